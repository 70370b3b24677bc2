/*
 * Tests the password gate that guarded commands go through. A hashed password under the current
 * user's registry key, the ReqPass value and demo mode decide whether CAccessGuard::AccessDenied
 * prompts at all. A scripted user interaction supplies one answer per prompt and records every
 * prompt and message, so each test can count questions. Once a password is accepted, the guard
 * does not ask again until ChangePassword stores a new one. Old scrambled passwords are still
 * accepted and are rewritten as hashes.
 */
#include "flockview/app/core/accessguard.h"

#include <gtest/gtest.h>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/databaseaccess.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

using platform::Hive;

class AccessGuardTest : public ::testing::Test {
 protected:
  // Both hives' keys are deleted, so no Access or ReqPass value from an earlier test, or from an
  // earlier loop row that calls SetUp by hand, reaches the next config.
  void SetUp() override {
    reg_ = &platform::Registry::Default();
    reg_->DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    reg_->DeleteKey(Hive::LocalMachine, "Software\\Tenvora");
    ResetDatabaseAccess();
  }
  void StoreHash(const std::string& plain) {
    // Only the hash of the plain text is written under Access, which is the form the guard checks
    // against and the form ChangePassword leaves behind.
    reg_->SetString(Hive::CurrentUser, kFlockviewKey, "Access", common::AccessPassword::Hash(plain, 1000));
  }
  platform::Registry* reg_ = nullptr;
  common::SettingsStore store_;
};

TEST_F(AccessGuardTest, AWrongPasswordIsRefusedAndAskedAgainARightOneOnce) {
  StoreHash("s3cret");
  CAppConfig config(store_);
  CAccessGuard guard(config);
  platform::ScriptedUserInteraction ui;
  // Answers are used one per prompt, in order; std::nullopt plays the user cancelling the prompt.
  ui.passwords = {std::string("guess"), std::nullopt, std::string("s3cret")};

  // The first call uses "guess": it is refused with one prompt and one error message, and
  // EnteredPassword still reports the wrong entry.
  EXPECT_TRUE(guard.AccessDenied(ui));
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0].first, "Please Enter Password");
  EXPECT_EQ(ui.prompts[0].second,
            "Accessing Health Status Report Database. Please enter your access password.");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Sorry, but the password you entered is not valid.");
  EXPECT_EQ(ui.messages[0].caption, "Incorrect password");
  EXPECT_EQ(guard.EnteredPassword(), "guess");

  // The cancel also shows the invalid-password message, which is why two messages are counted at
  // the end.
  EXPECT_TRUE(guard.AccessDenied(ui)) << "Cancel is an empty entry";
  EXPECT_EQ(guard.EnteredPassword(), "");
  // The third answer is right; the call after it succeeds without a prompt, so the prompt count
  // stays at 3.
  EXPECT_FALSE(guard.AccessDenied(ui));
  EXPECT_FALSE(guard.AccessDenied(ui));
  EXPECT_EQ(ui.prompts.size(), 3u) << "a right password is not asked for again";
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(AccessGuardTest, NoQuestionWithoutAPasswordWithoutReqPassOrInDemoMode) {
  struct Case {
    const char* name;
    const char* access;  // null: absent
    int reqPass;         // -1: absent
    bool demo;
    bool asks;
  } cases[] = {
      {"absent, no machine default: no password is built in", nullptr, -1, false, false},
      {"stored empty", "", 1, false, false},
      {"ReqPass 0", "hash", 0, false, false},
      {"demo mode", "hash", 1, true, false},
      {"password in force", "hash", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp is called again for each row so that registry values from the previous row are
    // cleared.
    SetUp();
    if (c.access) {
      // The marker "hash" stores a real hash of "pw"; any other text, here the empty string, is
      // stored verbatim.
      if (std::string(c.access) == "hash")
        StoreHash("pw");
      else
        reg_->SetString(Hive::CurrentUser, kFlockviewKey, "Access", c.access);
    }
    if (c.reqPass >= 0) reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReqPass", c.reqPass);
    CAppConfig config(store_, c.demo);
    CAccessGuard guard(config);
    platform::ScriptedUserInteraction ui;
    EXPECT_EQ(guard.AccessDenied(ui), c.asks) << "no answer scripted: a question is refused";
    EXPECT_EQ(ui.prompts.size(), c.asks ? 1u : 0u);
  }
}

TEST_F(AccessGuardTest, AnOldScrambledPasswordIsAcceptedAndReplacedByItsHash) {
  // The password is stored in the old scrambled form. A successful entry must leave a hash that
  // matches the same plain text in its place.
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "Access", common::AccessPassword::Scramble("abc"));
  CAppConfig config(store_);
  CAccessGuard guard(config);
  platform::ScriptedUserInteraction ui;
  ui.passwords = {std::string("abc")};
  EXPECT_FALSE(guard.AccessDenied(ui));
  const std::string stored = reg_->Query(Hive::CurrentUser, kFlockviewKey, "Access")->text;
  EXPECT_TRUE(common::AccessPassword::IsHashed(stored));
  EXPECT_TRUE(common::AccessPassword::Matches("abc", stored));
}

TEST_F(AccessGuardTest, ChangingThePasswordChecksTheOldOneAndTheRepeat) {
  StoreHash("old");
  CAppConfig config(store_);
  CAccessGuard guard(config);
  // The rows run in order against one guard and one registry. The third row changes the password
  // to "new", so the fourth row's "old" is then wrong. "new" against "neW" shows that the repeat
  // is compared case-sensitively.
  struct Case {
    PasswordChange change;
    bool changed;
    std::string text, caption;
  } cases[] = {
      {{"wrong", "new", "new"}, false, "Sorry, but the password you entered is not valid.", "Incorrect password"},
      {{"old", "new", "neW"}, false, kPasswordMismatchText, "Warning!"},
      {{"old", "new", "new"}, true, "Password changed", "Notice"},
      {{"old", "newer", "newer"}, false, "Sorry, but the password you entered is not valid.", "Incorrect password"},
  };
  for (const Case& c : cases) {
    platform::ScriptedUserInteraction ui;
    EXPECT_EQ(ChangePassword(guard, c.change, ui), c.changed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, c.text);
    EXPECT_EQ(ui.messages[0].caption, c.caption);
  }
  const std::string stored = reg_->Query(Hive::CurrentUser, kFlockviewKey, "Access")->text;
  EXPECT_TRUE(common::AccessPassword::Matches("new", stored));
  EXPECT_FALSE(stored.find("new") != std::string::npos) << "never stored in the clear";
  // The next guarded command asks for the new password (the one accepted before is forgotten).
  platform::ScriptedUserInteraction ui;
  // "old" is now refused and "new" accepted, and the call after that does not prompt, so only two
  // prompts are made.
  ui.passwords = {std::string("old"), std::string("new")};
  EXPECT_TRUE(guard.AccessDenied(ui));
  EXPECT_FALSE(guard.AccessDenied(ui));
  EXPECT_EQ(guard.EnteredPassword(), "new");
  EXPECT_FALSE(guard.AccessDenied(ui));
  EXPECT_EQ(ui.prompts.size(), 2u);
}

}  // namespace
}  // namespace flockview
