/*
 * Tests common::AccessPassword in two layers. The first covers the static forms: Scramble reverses
 * itself, and Hash gives salted text that Matches checks. The second covers a password object
 * bound to a settings store over a temporary registry. That object reads the user's Access value
 * and falls back to the machine's AccessDefault. It replaces a scrambled value with a hash once
 * the right password is entered, and its Check asks through a scripted interaction.
 */
#include <gtest/gtest.h>

#include "common/accesspassword.h"
#include "platform/registry.h"
#include "testsupport/testenv.h"

using common::AccessPassword;

namespace {
const char* kKey = "Software\\Tenvora\\Soloview\\Soloview";

struct AccessPasswordStore : ::testing::Test {
  std::string dir = testsupport::MakeTempDir("access");
  platform::Registry reg{dir + "/user.reg", dir + "/machine.reg"};
  common::SettingsStore store{&reg};
  // Reads the user's stored value, giving "<absent>" when none exists so that a missing value
  // differs from an empty one.
  std::string Access() {
    auto v = reg.Query(platform::Hive::CurrentUser, kKey, "Access");
    return v ? v->text : "<absent>";
  }
};
}  // namespace

TEST(AccessPasswordForms, ScrambledAndHashedValuesMatchOnlyTheirPassword) {
  EXPECT_EQ(AccessPassword::Scramble("abc"), std::string("\x2b\x28\x29"));
  EXPECT_EQ(AccessPassword::Scramble(AccessPassword::Scramble("Secret")), "Secret");
  std::string h = AccessPassword::Hash("Secret", 1000);
  EXPECT_TRUE(AccessPassword::IsHashed(h));
  EXPECT_EQ(h.find("Secret"), std::string::npos);
  EXPECT_NE(h, AccessPassword::Hash("Secret", 1000));  // salted
  EXPECT_TRUE(AccessPassword::Matches("Secret", h));
  EXPECT_FALSE(AccessPassword::Matches("secret", h));
  EXPECT_FALSE(AccessPassword::Matches("", h));
  // Matches also accepts a scrambled stored value, and it compares case-sensitively.
  EXPECT_TRUE(AccessPassword::Matches("Secret", AccessPassword::Scramble("Secret")));
  EXPECT_FALSE(AccessPassword::Matches("SECRET", AccessPassword::Scramble("Secret")));
  // Damaged hashes never match.
  for (std::string bad : {std::string("$pbkdf2-sha256$"), std::string("$pbkdf2-sha256$0$00$00"),
                          h.substr(0, h.size() - 1), std::string("$pbkdf2-sha256$1000$zz$00")})
    EXPECT_FALSE(AccessPassword::Matches("Secret", bad)) << bad;
}

TEST_F(AccessPasswordStore, ScrambledValueIsReplacedByItsHashOnceEntered) {
  reg.SetString(platform::Hive::CurrentUser, kKey, "Access", AccessPassword::Scramble("Gate7"));
  AccessPassword pw(store, kKey);
  EXPECT_TRUE(pw.Required());
  EXPECT_FALSE(pw.Accept("gate7"));
  EXPECT_EQ(Access(), AccessPassword::Scramble("Gate7"));  // a wrong entry changes nothing
  // The right entry replaces the scrambled value with a hash, and later entries are checked
  // against that hash.
  EXPECT_TRUE(pw.Accept("Gate7"));
  EXPECT_TRUE(AccessPassword::IsHashed(Access()));
  EXPECT_TRUE(pw.Accept("Gate7"));
  EXPECT_FALSE(pw.Accept("Gate8"));
}

TEST_F(AccessPasswordStore, CheckAsksOnceAndReportsWrongEntries) {
  AccessPassword pw(store, kKey);
  platform::ScriptedUserInteraction ui;
  EXPECT_TRUE(pw.Check(ui));  // nothing stored and no default: no password
  EXPECT_TRUE(ui.messages.empty());

  pw.Set("Open");
  EXPECT_TRUE(AccessPassword::IsHashed(Access()));
  // The scripted interaction hands these out one per prompt; nullopt acts as a cancelled prompt.
  ui.passwords = {std::string("wrong"), std::nullopt, std::string("Open")};
  // The wrong entry fails this whole Check after one message, without asking a second time.
  EXPECT_FALSE(pw.Check(ui));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Sorry, but the password you entered is not valid.");
  EXPECT_EQ(ui.messages[0].caption, "Incorrect password");
  EXPECT_FALSE(pw.Check(ui));  // cancelled
  EXPECT_TRUE(pw.Check(ui));
  EXPECT_TRUE(pw.Check(ui));  // accepted once: no more prompts
  EXPECT_TRUE(ui.passwords.empty());
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(AccessPasswordStore, DefaultComesFromTheMachineSettingAndEmptyMeansNone) {
  reg.SetString(platform::Hive::LocalMachine, kKey, "AccessDefault", AccessPassword::Scramble("abc"));
  AccessPassword pw(store, kKey);
  EXPECT_TRUE(pw.Required());
  EXPECT_TRUE(pw.Accept("abc"));
  EXPECT_EQ(Access(), "<absent>");  // the default itself is not copied into the user's value
  // An empty user value takes precedence over the machine default and turns the password off.
  reg.SetString(platform::Hive::CurrentUser, kKey, "Access", "");
  EXPECT_FALSE(pw.Required());
}
