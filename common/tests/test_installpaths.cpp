#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/installpaths.h"

namespace fs = std::filesystem;

namespace {

// A prefix with bin/ and, when asked, the help pages of an installation.
class InstallPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tenvora-installpaths-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "prefix/bin");
    if (const char* v = std::getenv("TENVORA_HELP_DIR")) saved_ = v;
    unsetenv("TENVORA_HELP_DIR");
  }
  void TearDown() override {
    fs::remove_all(root_);
    if (!saved_.empty()) setenv("TENVORA_HELP_DIR", saved_.c_str(), 1);
  }
  static void Page(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<html></html>\n";
  }
  fs::path root_;
  std::string saved_;
};

TEST_F(InstallPaths, AProgramFindsTheHelpPagesOfItsOwnPrefix) {
  const std::string bin = (root_ / "prefix/bin").string();
  EXPECT_EQ(common::HelpRootFor(bin), "");  // nothing installed yet (and no /opt/Tenvora/Help here)
  Page(root_ / "prefix/share/tenvora/help/Flockview/index.htm");
  EXPECT_EQ(common::HelpRootFor(bin), (root_ / "prefix/share/tenvora/help").string());
  // The build tree has the same layout: build/flockview/flockview beside build/share.
  EXPECT_EQ(common::HelpRootFor((root_ / "prefix/flockview").string()),
            (root_ / "prefix/share/tenvora/help").string());
  // TENVORA_HELP_DIR comes first when it holds help pages, and is passed over when it does not.
  Page(root_ / "dev/help/Soloview/index.htm");
  setenv("TENVORA_HELP_DIR", (root_ / "dev/help").c_str(), 1);
  EXPECT_EQ(common::HelpRootFor(bin), (root_ / "dev/help").string());
  setenv("TENVORA_HELP_DIR", (root_ / "nothing").c_str(), 1);
  EXPECT_EQ(common::HelpRootFor(bin), (root_ / "prefix/share/tenvora/help").string());
}

}  // namespace
