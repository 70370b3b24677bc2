/*
 * Tests how Windows-style folders and paths map onto the native filesystem. Special folders live
 * either under a root named by an environment variable or in the usual Linux and XDG locations.
 * Windows path syntax is recognised, and drive-letter and UNC paths are converted through a drive
 * table kept in the registry's machine hive. EnvVar changes one environment variable for a scope
 * and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/registry.h"
#include "platform/specialfolders.h"
#include "platform/winpath.h"
#include "testsupport/testenv.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope.
class EnvVar {
 public:
  // Records whether the variable was set as well as its old value, so an unset variable and one
  // set to an empty string are restored differently; a null value unsets it.
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    had_ = old != nullptr;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace

TEST(SpecialFolders, EveryFolderLivesBelowTheFoldersRoot) {
  // Each special folder sits at root/name, where the name follows the enum except that
  // UserDocuments maps to Documents.
  std::string root = std::getenv("TENVORA_FOLDERS_ROOT");
  const std::pair<SpecialFolder, const char*> cases[] = {
      {SpecialFolder::ProgramFiles, "ProgramFiles"},   {SpecialFolder::CommonDocuments, "CommonDocuments"},
      {SpecialFolder::CommonAppData, "CommonAppData"}, {SpecialFolder::UserAppData, "UserAppData"},
      {SpecialFolder::UserDocuments, "Documents"},     {SpecialFolder::Temp, "Temp"}};
  for (auto [folder, name] : cases) {
    std::string expected = root + "/" + name;
    // The folder is removed first, so the next calls show that passing false only computes the
    // path, while the default call also creates the folder.
    fs::remove_all(expected);
    EXPECT_EQ(expected, GetSpecialFolder(folder, false));
    EXPECT_FALSE(fs::exists(expected));
    EXPECT_EQ(expected, GetSpecialFolder(folder));
    EXPECT_TRUE(fs::is_directory(expected)) << name;
  }
  EXPECT_EQ(root, SpecialFoldersRoot());
}

TEST(SpecialFolders, LinuxMappingWithoutTheRoot) {
  std::string home = std::getenv("HOME");
  // With the root variable unset, folders follow Linux conventions: fixed system paths for the
  // shared folders and XDG variables for the user's own.
  EnvVar noRoot("TENVORA_FOLDERS_ROOT", nullptr);
  EnvVar data("XDG_DATA_HOME", (home + "/data").c_str());
  EnvVar tmp("TMPDIR", (home + "/tmp").c_str());
  EXPECT_EQ("/", SpecialFoldersRoot());
  EXPECT_EQ("/opt", GetSpecialFolder(SpecialFolder::ProgramFiles, false));
  EXPECT_EQ("/srv/tenvora/documents", GetSpecialFolder(SpecialFolder::CommonDocuments, false));
  EXPECT_EQ("/var/lib", GetSpecialFolder(SpecialFolder::CommonAppData, false));
  EXPECT_EQ(home + "/data", GetSpecialFolder(SpecialFolder::UserAppData));
  EXPECT_EQ(home + "/tmp", GetSpecialFolder(SpecialFolder::Temp));
  EXPECT_EQ(home + "/Documents", GetSpecialFolder(SpecialFolder::UserDocuments, false));
  // UserDocuments follows XDG_DOCUMENTS_DIR from user-dirs.dirs in XDG_CONFIG_HOME, with $HOME
  // expanded; the other entries do not affect it.
  testsupport::WriteFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs",
                         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(home + "/Dokumente", GetSpecialFolder(SpecialFolder::UserDocuments, false));
  {
    EnvVar noData("XDG_DATA_HOME", nullptr);
    EnvVar noTmp("TMPDIR", nullptr);
    // Without XDG_DATA_HOME and TMPDIR, the defaults are ~/.local/share and /tmp.
    EXPECT_EQ(home + "/.local/share", GetSpecialFolder(SpecialFolder::UserAppData, false));
    EXPECT_EQ("/tmp", GetSpecialFolder(SpecialFolder::Temp, false));
  }
  // A folder that cannot be made comes back empty.
  testsupport::WriteFile(home + "/plainfile", "x");
  // The path runs through a regular file, so creating the folder has to fail.
  EnvVar blocked("XDG_DATA_HOME", (home + "/plainfile/data").c_str());
  EXPECT_EQ("", GetSpecialFolder(SpecialFolder::UserAppData));
}

TEST(WinPath, RecognisesWindowsPaths) {
  // A drive letter with a colon, a UNC prefix or any backslash marks a Windows path; a colon after
  // more than one character or after a digit does not.
  for (const char* p : {"N:\\Tenvora\\Data", "c:\\temp", "c:", "C:/x", "\\\\server\\share\\x", "Data\\x"})
    EXPECT_TRUE(IsWindowsPath(p)) << p;
  for (const char* p : {"/home/x", "relative/path", "", "ab:cd", "1:x"}) EXPECT_FALSE(IsWindowsPath(p)) << p;
}

TEST(WinPath, MapsThroughTheDriveTable) {
  Registry& reg = Registry::Default();
  // Drive table entries live in the machine hive: the value name is a drive or a UNC server and
  // share, and the value is its native folder. The trailing slash of the first entry is not
  // doubled in results.
  reg.SetString(Hive::LocalMachine, kDriveTableKey, "N:", "/mnt/network/");
  reg.SetString(Hive::LocalMachine, kDriveTableKey, "\\\\FileServer\\Tenvora", "/srv/share");
  std::string root = SpecialFoldersRoot();
  const std::pair<const char*, std::string> cases[] = {
      {"N:\\Tenvora\\Data", "/mnt/network/Tenvora/Data"},
      {"n:\\Tenvora\\Data\\", "/mnt/network/Tenvora/Data/"},
      {"N:", "/mnt/network"},
      {"N:\\..\\..\\etc\\passwd", "/mnt/network/etc/passwd"},
      {"N:\\a\\.\\b\\..\\c", "/mnt/network/a/c"},
      {"c:\\temp", root + "/temp"},
      {"C:\\..\\outside", root + "/outside"},
      {"\\Tenvora\\x", root + "/Tenvora/x"},
      {"Q:\\Stuff", "/mnt/q/Stuff"},
      {"q:/Stuff/../..", "/mnt/q"},
      {"\\\\fileserver\\TENVORA\\Reports\\r.hsr", "/srv/share/Reports/r.hsr"},
      {"\\\\Other\\Share\\x", "/mnt/other/share/x"},
      {"\\\\..\\..\\etc", "/mnt/_/_/etc"},
      {"\\\\?\\N:\\long", "/mnt/network/long"},
      {"\\\\?\\UNC\\fileserver\\tenvora\\y", "/srv/share/y"},
      {"Data\\Sub", "Data/Sub"},
      {"/already/native", "/already/native"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(out, ToNativePath(in)) << in;

  // A table entry for C: takes precedence over the folders root.
  reg.SetString(Hive::LocalMachine, kDriveTableKey, "C:", "/data/c");
  EXPECT_EQ("/data/c/temp", ToNativePath("c:\\temp"));
  // With the table gone, N: falls back to the default /mnt/n.
  reg.DeleteKey(Hive::LocalMachine, kDriveTableKey);
  EXPECT_EQ("/mnt/n/Tenvora", ToNativePath("N:\\Tenvora"));
}
