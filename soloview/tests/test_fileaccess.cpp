#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "common/accesspassword.h"
#include "common/settingsstore.h"
#include "soloview/core/fileaccess.h"
#include "soloview/core/soloviewsettings.h"
#include "testsupport/testenv.h"

using namespace soloview;

namespace {

struct Access : ::testing::Test {
  common::SettingsStore& store = common::SettingsStore::Instance();
  std::string dir = testsupport::MakeTempDir("access");
  std::string guarded = dir + "/guarded.tid";
  void SetUp() override {
    FileAccess::Instance().Reset();
    ASSERT_TRUE(testsupport::WriteFile(guarded, "x"));
    common::AccessPassword(store, kSettingsKey).Set("Ok4u");
  }
  void TearDown() override {
    common::AccessPassword(store, kSettingsKey).Set("");
    FileAccess::Instance().Reset();
  }
  // Runs the headless check with the given standard input.
  bool Headless(std::vector<std::string> args, const std::string& input, std::string* errText = nullptr) {
    std::istringstream in(input);
    std::streambuf* old = std::cin.rdbuf(in.rdbuf());
    std::ostringstream err;
    bool ok = HeadlessFileAccess(args, err);
    std::cin.rdbuf(old);
    if (errText) *errText = err.str();
    return ok;
  }
};

}  // namespace

TEST_F(Access, TokenSkipsThePasswordForTheFirstOpenOnly) {
  platform::ScriptedUserInteraction ui;
  FileAccess::Instance().SetCommandLineFlag(true);
  EXPECT_TRUE(FileAccess::Instance().Check(guarded, ui, store));
  EXPECT_FALSE(FileAccess::Instance().CommandLineFlag());
  ui.passwords = {std::string("bad")};
  EXPECT_FALSE(FileAccess::Instance().Check(guarded, ui, store));
  EXPECT_FALSE(FileAccess::Instance().PasswordAccepted());
}

TEST_F(Access, HeadlessModesReadThePasswordFromStandardInput) {
  std::string err;
  EXPECT_FALSE(Headless({"--info", guarded, "--password-stdin"}, "wrong\n", &err));
  EXPECT_NE(err.find("refused"), std::string::npos);
  FileAccess::Instance().Reset();
  std::vector<std::string> args = {"--render", guarded, "out.png", "--password-stdin"};
  EXPECT_TRUE(Headless(args, "Ok4u\r\n"));
  FileAccess::Instance().Reset();
  // Without --password-stdin and no terminal there is no password: refused.
  EXPECT_FALSE(Headless({"--export-csv", guarded, "x.csv"}, ""));
  // Modes that open no file, and missing files, are left to the mode itself.
  EXPECT_TRUE(Headless({"--help"}, ""));
  EXPECT_TRUE(Headless({"--info", dir + "/missing.tid"}, ""));
  EXPECT_TRUE(Headless({"--info", dir + "/sample.tid"}, ""));
}
