/*
 * Tests SettingsStore, which reads and writes settings in a user hive and a machine hive through
 * the platform registry. Constructing it makes sure the settings key exists in both hives. Number
 * writes can be blocked by a "<name>_Locked" value in the user's key. Machine settings go either
 * to an in-memory override list of "section\name|value" lines or to the machine hive, depending on
 * the selected backend. Per-user settings live under the user's name. ResolveLocation maps a
 * letter-prefixed path to a value and its type, and a named mutex guards restores.
 */
#include "common/settingsstore.h"

#include <gtest/gtest.h>

#include "platform/namedmutex.h"
#include "platform/registry.h"

namespace {

using common::SettingsStore;
using platform::Hive;

// Tests put values here straight through the registry and then read them through the store.
const char* const kKey = "Software\\Tenvora\\Flockview\\Flockview";

platform::Registry& Reg() { return platform::Registry::Default(); }

TEST(SettingsStore, CreatesTheSettingsKeysInBothHives) {
  Reg().DeleteKey(Hive::CurrentUser, "Software\\Tenvora\\Settings");
  SettingsStore store;
  EXPECT_TRUE(Reg().KeyExists(Hive::CurrentUser, "Software\\Tenvora\\Settings"));
  EXPECT_TRUE(Reg().KeyExists(Hive::LocalMachine, "Software\\Tenvora\\Settings"));
  // String reads are capped at this size: 253 characters fit, a longer stored value falls back to
  // the default, and even a default longer than the cap is cut to 254 characters.
  EXPECT_EQ(store.MaxValueSize(), 254u);
}

TEST(SettingsStore, ReadsNumbersFromNumberAndStringValues) {
  SettingsStore store;
  Reg().SetNumber(Hive::CurrentUser, kKey, "Width", 0xFFFFFFFEu);
  Reg().SetString(Hive::CurrentUser, kKey, "Count", "42");
  Reg().SetString(Hive::CurrentUser, kKey, "Word", "abc");
  Reg().SetString(Hive::CurrentUser, kKey, "Long", std::string(300, '7'));
  // A number value is taken as signed 32 bits, so 0xFFFFFFFE reads as -2; a string value is
  // parsed, "42" giving 42 and "abc" giving 0.
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, kKey, "Width", 5), -2);
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, kKey, "Count", 5), 42);
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, kKey, "Word", 5), 0);
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, kKey, "Long", 5), 5);  // unreadable string: default
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, kKey, "Missing", 7), 7);
  // A key that does not exist also gives the default.
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, "Software\\NoSuchKey", "Width", -3), -3);
}

TEST(SettingsStore, ReadsStringsWithinTheMaximumSize) {
  SettingsStore store;
  std::string fits(253, 'a');
  Reg().SetString(Hive::CurrentUser, kKey, "Fits", fits);
  Reg().SetString(Hive::CurrentUser, kKey, "TooLong", std::string(300, 'b'));
  Reg().SetNumber(Hive::CurrentUser, kKey, "Number", 9);
  EXPECT_EQ(store.ReadString(Hive::CurrentUser, kKey, "Fits", "d"), fits);
  EXPECT_EQ(store.ReadString(Hive::CurrentUser, kKey, "TooLong", "d"), "d");
  // A number-typed value does not satisfy a string read, so the default comes back.
  EXPECT_EQ(store.ReadString(Hive::CurrentUser, kKey, "Number", "d"), "d");
  EXPECT_EQ(store.ReadString(Hive::CurrentUser, kKey, "Missing", std::string(400, 'x')),
            std::string(254, 'x'));
}

TEST(SettingsStore, WriteNumberHonoursTheLockInTheUsersKey) {
  SettingsStore store;
  EXPECT_EQ(store.WriteNumber(Hive::CurrentUser, kKey, "Speed", 3), 0);
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, kKey, "Speed", 0), 3);

  Reg().SetNumber(Hive::CurrentUser, kKey, "Speed_Locked", 1);
  // With the lock set, the write still answers 0 but the stored value stays 3.
  EXPECT_EQ(store.WriteNumber(Hive::CurrentUser, kKey, "Speed", 8), 0);
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, kKey, "Speed", 0), 3);
  // The lock in the user's key also guards the machine hive's value of the same path.
  EXPECT_EQ(store.WriteNumber(Hive::LocalMachine, kKey, "Speed", 8), 0);
  EXPECT_FALSE(Reg().Query(Hive::LocalMachine, kKey, "Speed").has_value());

  Reg().SetNumber(Hive::CurrentUser, kKey, "Speed_Locked", 0);
  // A lock value of 0 no longer blocks, and negative numbers come back unchanged.
  store.WriteNumber(Hive::CurrentUser, kKey, "Speed", -8);
  EXPECT_EQ(store.ReadNumber(Hive::CurrentUser, kKey, "Speed", 0), -8);
  // Strings have no lock.
  Reg().SetNumber(Hive::CurrentUser, kKey, "Name_Locked", 1);
  store.WriteString(Hive::CurrentUser, kKey, "Name", "x");
  EXPECT_EQ(store.ReadString(Hive::CurrentUser, kKey, "Name", ""), "x");
}

TEST(SettingsStore, DeletesValuesAndKeys) {
  SettingsStore store;
  const std::string key = std::string(kKey) + "\\Sub";
  store.WriteString(Hive::CurrentUser, key, "A", "1");
  store.WriteString(Hive::CurrentUser, key, "B", "2");
  // DeleteValue removes one value and leaves its neighbour; DeleteKey then removes the whole
  // subkey.
  store.DeleteValue(Hive::CurrentUser, key, "A");
  EXPECT_EQ(store.ReadString(Hive::CurrentUser, key, "A", "gone"), "gone");
  EXPECT_EQ(store.ReadString(Hive::CurrentUser, key, "B", ""), "2");
  store.DeleteKey(Hive::CurrentUser, key);
  EXPECT_FALSE(Reg().KeyExists(Hive::CurrentUser, key));
}

TEST(SettingsStore, OverrideListServesMachineSettings) {
  SettingsStore store;
  // The override list is the machine backend a new store starts with.
  EXPECT_EQ(store.GetMachineBackend(), SettingsStore::MachineBackend::OverrideList);
  // No list: defaults, writes do nothing.
  EXPECT_EQ(store.MachineReadString("Reports", "MedResp1", "def"), "def");
  store.MachineWriteString("Reports", "MedResp1", "x");
  // A write with no list in place does not create one.
  EXPECT_FALSE(store.OverrideList().has_value());

  store.SetOverrideList(std::vector<std::string>{"Tenvora\\HRDataFile|N:\\hr.csv",
                                                 "Tenvora\\HRDataFileEncoded|1",
                                                 "Tenvora\\HRDataFileX|2", "Reports\\Level|-5"});
  EXPECT_EQ(store.MachineReadString("Tenvora", "HRDataFile", ""), "N:\\hr.csv");
  EXPECT_EQ(store.MachineReadNumber("Tenvora", "HRDataFileEncoded", 0), 1);
  EXPECT_EQ(store.MachineReadNumber("Reports", "Level", 0), -5);
  EXPECT_EQ(store.MachineReadNumber("Tenvora", "HRData", 9), 9);  // needs the whole name and "|"

  store.MachineWriteNumber("Reports", "Level", -1);               // written unsigned
  store.MachineWriteString("Reports", "New", "text");
  const auto& list = *store.OverrideList();
  // -1 is stored as the unsigned 4294967295 in the entry's own slot, a new name is appended at the
  // end, and reading the unsigned text as a number yields -1 again.
  EXPECT_EQ(list[3], "Reports\\Level|4294967295");
  EXPECT_EQ(list.back(), "Reports\\New|text");
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(store.MachineReadNumber("Reports", "Level", 0), -1);
}

TEST(SettingsStore, RegistryBackendUsesTheMachineHive) {
  SettingsStore store;
  // With the registry backend, each section becomes a subkey of the machine hive's settings key.
  store.SetMachineBackend(SettingsStore::MachineBackend::Registry);
  store.MachineWriteString("Reports", "MedResp2", "text");
  store.MachineWriteNumber("Reports", "Count", 12);
  EXPECT_EQ(Reg().Query(Hive::LocalMachine, "Software\\Tenvora\\Settings\\Reports", "MedResp2")->text,
            "text");
  EXPECT_EQ(store.MachineReadString("Reports", "MedResp2", ""), "text");
  EXPECT_EQ(store.MachineReadNumber("Reports", "Count", 0), 12);
}

TEST(SettingsStore, PerTenvoraUserSettingsNeedAUserName) {
  SettingsStore store;
  Reg().SetString(Hive::CurrentUser, "Software\\Tenvora\\Settings\\ann\\Display", "Mode", "big");
  // An empty name and "_UNNAMEDUSER" both mean no user: reads give the default and writes are
  // dropped, which the query after the loop confirms.
  for (const char* off : {"", "_UNNAMEDUSER"}) {
    store.SetTenvoraUserName(off);
    EXPECT_EQ(store.UserReadString("Display", "Mode", "def"), "def");
    store.UserWriteNumber("Display", "Size", 3);
  }
  EXPECT_FALSE(Reg().Query(Hive::CurrentUser, "Software\\Tenvora\\Settings\\_UNNAMEDUSER\\Display", "Size"));
  // With a real name, values are found under settings, then the name, then the section.
  store.SetTenvoraUserName("ann");
  EXPECT_EQ(store.UserReadString("Display", "Mode", "def"), "big");
  store.UserWriteNumber("Display", "Size", 3);
  EXPECT_EQ(store.UserReadNumber("Display", "Size", 0), 3);
}

TEST(SettingsStore, ResolvesLocationStrings) {
  SettingsStore store;
  Reg().SetString(Hive::CurrentUser, "Software\\Tenvora\\Settings\\GeneralSetup", "Foo", "bar");
  Reg().SetNumber(Hive::CurrentUser, "Software\\Tenvora\\Settings\\GeneralSetup", "Neg", 0xFFFFFFFFu);
  Reg().SetString(Hive::CurrentUser, "Software\\Tenvora\\Status", "Last", "today");
  Reg().SetString(Hive::CurrentUser, "Software\\Tenvora\\StatusX", "Odd", "glued");
  store.SetOverrideList(std::vector<std::string>{"Tenvora\\DataFolder|N:\\Data"});

  // The first letter picks the source and its case does not matter: U is the user settings, W is
  // the status key in the user hive, M is the machine settings, and a backslash must follow. type
  // is 1 for a string, 4 for a number (given as signed decimal, so 0xFFFFFFFF shows as -1), and 0
  // when a U value is missing or the text is not a location; a missing M value still reports 1. An
  // empty W section reads the status key itself.
  struct Case {
    const char* location;
    const char* expected;
    int type;
  } cases[] = {
      {"U\\GeneralSetup\\Foo", "bar", 1},
      {"u\\GeneralSetup\\Neg", "-1", 4},
      {"U\\GeneralSetup\\Missing", "D", 0},
      {"W\\\\Last", "today", 1},
      {"W\\X\\Odd", "glued", 1},  // the section is appended to the status key without a separator
      {"M\\Tenvora\\DataFolder", "N:\\Data", 1},
      {"m\\Tenvora\\Missing", "D", 1},
      {"X\\Section\\Value", "D", 0},
      {"M/Tenvora\\DataFolder", "D", 0},
      {"M", "D", 0},
      {"", "D", 0},
      {"literal text", "D", 0},
  };
  for (const Case& c : cases) {
    // Set to -1 first, so a call that never writes the type shows up.
    int type = -1;
    EXPECT_EQ(store.ResolveLocation(c.location, "D", &type), c.expected) << c.location;
    EXPECT_EQ(type, c.type) << c.location;
  }
}

TEST(SettingsStore, DefaultTenvoraSettingText) {
  // The default text is "1" for Enabled in one section and "-1" for every other pair tried.
  EXPECT_EQ(SettingsStore::DefaultTenvoraSettingText("RarurEdive", "Enabled"), "1");
  EXPECT_EQ(SettingsStore::DefaultTenvoraSettingText("RarurEdive", "Other"), "-1");
  EXPECT_EQ(SettingsStore::DefaultTenvoraSettingText("Reports", "Enabled"), "-1");
}

TEST(SettingsStore, RestoreMutexIsTakenOnceAndReleased) {
  SettingsStore store;
  EXPECT_FALSE(store.HoldsRestoreMutex());
  // Answers true whenever the mutex is held, including a repeat call while it is already held.
  EXPECT_TRUE(store.TakeRestoreMutex());
  EXPECT_TRUE(store.TakeRestoreMutex());  // later calls change nothing
  EXPECT_TRUE(store.HoldsRestoreMutex());
  // A second handle on the same named mutex cannot lock it while the store holds it, and can once
  // the store releases it.
  platform::NamedMutex other(common::kRestoreMutexName);
  EXPECT_FALSE(other.TryLock(0));
  store.ReleaseRestoreMutex();
  EXPECT_FALSE(store.HoldsRestoreMutex());
  EXPECT_TRUE(other.TryLock(0));
}

TEST(SettingsStore, InstanceIsOneObject) {
  // Instance hands out one shared object.
  EXPECT_EQ(&SettingsStore::Instance(), &SettingsStore::Instance());
}

}  // namespace
