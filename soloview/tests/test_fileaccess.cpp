/*
 * Checks FileAccess, a singleton that decides whether a guarded file may be opened. The
 * command-line flag lets the first Check pass without a password; later checks ask through the
 * scripted UI. The fixture sets the stored access password before each test, then clears it and
 * resets the singleton afterwards, because both outlive a single test.
 */
#include <gtest/gtest.h>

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
};

}  // namespace

// The first Check uses up the flag. The second Check therefore asks for a password, and the
// scripted wrong answer is refused.
TEST_F(Access, TokenSkipsThePasswordForTheFirstOpenOnly) {
  platform::ScriptedUserInteraction ui;
  FileAccess::Instance().SetCommandLineFlag(true);
  EXPECT_TRUE(FileAccess::Instance().Check(guarded, ui, store));
  EXPECT_FALSE(FileAccess::Instance().CommandLineFlag());
  ui.passwords = {std::string("bad")};
  EXPECT_FALSE(FileAccess::Instance().Check(guarded, ui, store));
  EXPECT_FALSE(FileAccess::Instance().PasswordAccepted());
}
