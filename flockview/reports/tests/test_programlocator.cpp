// Finding Soloview: beside the running program (installed side by side, or in the build tree), then
// in the installation folder, then on the PATH; a file that cannot be run is passed over.
#include "flockview/reports/core/programlocator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testsupport/testenv.h"

using namespace flockview;

namespace {

// Writes a tiny shell script at path, creating its folders first; mode 0644 leaves out every
// execute bit, so the file exists but cannot be run.
std::string Program(const std::string& path, bool runnable = true) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EXPECT_TRUE(testsupport::WriteFile(path, "#!/bin/sh\n"));
  ::chmod(path.c_str(), runnable ? 0755 : 0644);
  return path;
}

TEST(ProgramLocatorTest, OrderOfThePlaces) {
  const std::string root = testsupport::MakeTempDir("locate");
  const std::string bin = root + "/prefix/bin", build = root + "/build", install = root + "/opt/Tenvora";
  const std::string onPath = root + "/path2";
  Program(bin + "/flockview");
  Program(build + "/flockview/flockview");
  std::filesystem::create_directories(root + "/path1");
  // Only path2 ever holds soloview: the relative entry, the empty path1 folder and the empty entry
  // between the two colons must all be passed over before it.
  const std::string path = "relative:" + root + "/path1::" + onPath;
  struct Case {
    const char* what;
    std::vector<std::string> present;  // soloview files made before the lookup
    std::string running;
    std::string expected;
  } cases[] = {
      {"installed side by side", {bin + "/soloview", install + "/soloview", onPath + "/soloview"},
       bin + "/flockview", bin + "/soloview"},
      {"build tree", {build + "/soloview/soloview", install + "/soloview"}, build + "/flockview/flockview",
       build + "/soloview/soloview"},
      {"installation folder", {install + "/soloview", onPath + "/soloview"}, bin + "/flockview",
       install + "/soloview"},
      {"PATH", {onPath + "/soloview"}, bin + "/flockview", onPath + "/soloview"},
      {"nowhere", {}, bin + "/flockview", ""},
  };
  // Each case starts with no soloview in any of the four places, so a file left by an earlier case
  // cannot win a later lookup.
  for (const Case& c : cases) {
    for (const char* f : {"/prefix/bin/soloview", "/build/soloview/soloview", "/opt/Tenvora/soloview",
                          "/path2/soloview"})
      std::filesystem::remove(root + f);
    for (const std::string& p : c.present) Program(p);
    // Arguments: the name sought, the running program's path, the installation folder and a
    // PATH-style list.
    const ProgramLocation found = LocateProgram("soloview", c.running, install, path);
    EXPECT_EQ(found.path, c.expected) << c.what;
  }
  // Every place is named when nothing is found.
  const ProgramLocation none = LocateProgram("soloview", bin + "/flockview", install, path);
  // The places in the order tried. The second is the running program's folder's parent plus
  // soloview/soloview, as build/flockview/flockview gives build/soloview/soloview. PATH counts as
  // one entry.
  EXPECT_EQ(none.searched, (std::vector<std::string>{bin + "/soloview", root + "/prefix/soloview/soloview",
                                                     install + "/soloview", "PATH"}));
  const std::string text = ProgramNotFoundText("Soloview", none);
  EXPECT_NE(text.find("Soloview could not be found"), std::string::npos) << text;
  EXPECT_NE(text.find("'" + install + "/soloview'"), std::string::npos) << text;
  EXPECT_NE(text.find("the folders of PATH"), std::string::npos) << text;
}

TEST(ProgramLocatorTest, AFileThatCannotRunIsPassedOver) {
  const std::string root = testsupport::MakeTempDir("locate");
  // The file beside the running program is not executable, so the lookup must fall through to the
  // PATH folder.
  Program(root + "/bin/soloview", false);
  Program(root + "/other/soloview");
  EXPECT_EQ(LocateProgram("soloview", root + "/bin/flockview", "", root + "/other").path,
            root + "/other/soloview");
  // A folder named like the program is no program.
  std::filesystem::create_directories(root + "/inst/soloview");
  // With no running path and an empty PATH, only the installation folder is tried, and a directory
  // there does not count.
  EXPECT_EQ(LocateProgram("soloview", "", root + "/inst", "").path, "");
}

}  // namespace
