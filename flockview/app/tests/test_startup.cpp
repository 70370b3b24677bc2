/*
 * Tests the startup path. ParseStartupArgs turns command-line words into a demo flag and a
 * document path, and MigrateEarlierProgramKey moves the user settings of the earlier program key
 * onto the current one. FirstRunConfiguration decides the data-file and report flags for a user
 * who was never configured. RunStartupSteps calls the StartupHooks in a fixed order and returns
 * what should happen next. The fixture clears the user tree and the machine settings key, then
 * points the machine LMSFolder value at a new temporary folder, so each test controls the shared
 * MiscSettings.ini through Shared().
 */
#include "flockview/app/core/startup.h"

#include <gtest/gtest.h>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

using platform::Hive;

// Only the exact word 'DEMO' selects demo mode; 'demo' and 'Demo' become the document path. After
// a path, 'DEMO' selects nothing and is not added to the path. Options starting with '-' are
// dropped, except '-t' and the word after it, which are appended after the path with spaces on
// either side; with no path the document path stays empty.
TEST(StartupArgsTest, OnlyTheUpperCaseWordSelectsDemoMode) {
  struct Case {
    std::vector<std::string> args;
    bool demo;
    std::string document;
  } cases[] = {
      {{}, false, ""},
      {{"DEMO"}, true, ""},
      {{"demo"}, false, "demo"},
      {{"Demo"}, false, "Demo"},
      {{"-style=fusion", "/data/jdoe.hsr", "DEMO"}, false, "/data/jdoe.hsr"},
      {{"/data/jdoe.hsr", "-t", "1700000000"}, false, "/data/jdoe.hsr -t 1700000000"},
      {{"-t", "1700000000", "jdoe.hsr"}, false, "jdoe.hsr -t 1700000000"},
      {{"DEMO", "-t", "1700000000"}, true, ""},
  };
  for (const Case& c : cases) {
    const StartupArgs a = ParseStartupArgs(c.args);
    EXPECT_EQ(a.demo, c.demo) << testing::PrintToString(c.args);
    EXPECT_EQ(a.DocumentPath(), c.document) << testing::PrintToString(c.args);
  }
}

class StartupTest : public ::testing::Test {
 protected:
  // The first-run table test calls SetUp again for each case, so every step here must work on a
  // second run; each call makes a new temporary folder.
  void SetUp() override {
    reg_ = &platform::Registry::Default();
    reg_->DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    reg_->DeleteKey(Hive::LocalMachine, "Software\\Tenvora\\Settings");
    lms_ = testsupport::MakeTempDir("lms");
    reg_->SetString(Hive::LocalMachine, kTenvoraMachineKey, "LMSFolder", lms_);
  }
  void Shared(const std::string& text) {
    ASSERT_TRUE(testsupport::WriteFile(lms_ + "/MiscSettings.ini", text));
  }
  // A missing value and a value of another type both give nullopt, so a string stored under the
  // same name reads as absent.
  std::optional<uint32_t> Number(const std::string& name) {
    auto v = reg_->Query(Hive::CurrentUser, kFlockviewKey, name);
    if (!v || v->type != platform::ValueType::Number) return std::nullopt;
    return v->number;
  }
  platform::Registry* reg_ = nullptr;
  std::string lms_;
  common::SettingsStore store_;
  platform::ScriptedUserInteraction ui_;
};

// Migration copies the earlier key's values and subkeys onto the current key, and the earlier
// value wins: AutoLoad becomes 0 over the stored 1. It returns true only when it moved something.
// A second call finds nothing to move and returns false.
TEST_F(StartupTest, SettingsOfTheEarlierNameMoveOverWithTheirSubkeys) {
  const std::string old = kEarlierProgramKey;
  reg_->SetString(Hive::CurrentUser, old, "LastRunVersion", "4.2.1.0");
  reg_->SetNumber(Hive::CurrentUser, old, "AutoLoad", 0);
  reg_->SetString(Hive::CurrentUser, old + "\\Recent", "File1", "/x/a.hsr");
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "AutoLoad", 1);
  EXPECT_TRUE(MigrateEarlierProgramKey(*reg_));
  EXPECT_EQ(Number("AutoLoad"), 0u);
  EXPECT_EQ(reg_->Query(Hive::CurrentUser, std::string(kFlockviewKey) + "\\Recent", "File1")->text, "/x/a.hsr");
  EXPECT_FALSE(reg_->KeyExists(Hive::CurrentUser, "Software\\Tenvora\\DEZIrod"));
  EXPECT_FALSE(MigrateEarlierProgramKey(*reg_));

  // Without a LastRunVersion the earlier key is left alone.
  reg_->SetNumber(Hive::CurrentUser, old, "AutoLoad", 0);
  // A key that holds values but no LastRunVersion is not moved; the call returns false and the key
  // stays.
  EXPECT_FALSE(MigrateEarlierProgramKey(*reg_));
  EXPECT_TRUE(reg_->KeyExists(Hive::CurrentUser, old));
}

// Each case writes a shared file with a data folder and a 14-day schedule period, then optionally
// the user's filing location and the general-setup ReportSchedule. An internet location, with its
// letter in either case, enables reports only. A network or client-id location enables data files,
// plus reports for a network location under schedule 1. An empty or '*L' location enables data
// files and warns about a local or 'default' data folder. An unknown letter returns false and
// writes neither flag.
TEST_F(StartupTest, FirstRunConfigurationFollowsTheFilingLocationAndSchedule) {
  struct Case {
    const char* name;
    std::string location;     // user value ReportFilingLocation ("" = none)
    int schedule;             // ReportSchedule in the general setup (-1 = absent)
    std::string dataFolder;   // shared Tenvora/DataFolder
    bool configured;
    int dataFiles, reports;   // -1 = not written
    bool driveWarning;
  } cases[] = {
      {"internet, lower case", "*i:https://hsr.example.org/pull", -1, "N:\\Data", true, 0, 1, false},
      {"network, schedule 0", "*N:N:\\Filing", 0, "N:\\Data", true, 1, 0, false},
      {"network, schedule 1", "*N:N:\\Filing", 1, "N:\\Data", true, 1, 1, false},
      {"client id, schedule 1", "*R:ACME", 1, "N:\\Data", true, 1, 0, false},
      {"empty counts as local", "", 1, "c:\\Tenvora\\Data", true, 1, 0, true},
      {"data folder DEFAULT", "*L", 0, "default", true, 1, 0, true},
      {"unknown kind", "*X:what", 1, "N:\\Data", false, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Shared("Tenvora\\DataFolder|" + c.dataFolder + "\nReports\\SchedulePeriod|14\n");
    if (!c.location.empty()) reg_->SetString(Hive::CurrentUser, kFlockviewKey, "ReportFilingLocation", c.location);
    if (c.schedule >= 0) reg_->SetNumber(Hive::CurrentUser, kGeneralSetupKey, "ReportSchedule", c.schedule);
    CAppConfig config(store_);
    ASSERT_TRUE(config.LoadSharedSettings(ui_));
    // A fresh interaction is used here, so the messages of the shared-settings load on ui_ are not
    // counted with the drive warning.
    platform::ScriptedUserInteraction ui;
    EXPECT_EQ(FirstRunConfiguration(config, ui), c.configured);
    // value_or(-1) becomes the largest uint32_t, the same value the case's -1 is cast to, so "not
    // written" compares equal.
    EXPECT_EQ(Number("DataFilesEnabled").value_or(-1), static_cast<uint32_t>(c.dataFiles));
    EXPECT_EQ(Number("ReportsEnabled").value_or(-1), static_cast<uint32_t>(c.reports));
    ASSERT_EQ(ui.messages.size(), c.driveWarning ? 1u : 0u);
    if (c.driveWarning) {
      EXPECT_EQ(ui.messages[0].text, kUnnetworkedFolderText);
      EXPECT_EQ(ui.messages[0].caption, kUnnetworkedFolderCaption);
    }
    // The default search period was derived on the way (from the shared file: 14 days).
    EXPECT_EQ(Number("DefaultAgingPeriod"), 14u);
  }
}

// Demo mode returns false and writes nothing, even with a filing location stored. A stored
// DataFilesEnabled marks the user as configured, so the later call also returns false and leaves
// ReportsEnabled unwritten.
TEST_F(StartupTest, FirstRunConfigurationRunsOnlyForANeverConfiguredUserOutsideDemoMode) {
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "ReportFilingLocation", "*I:https://x.example");
  CAppConfig demo(store_, true);
  EXPECT_FALSE(FirstRunConfiguration(demo, ui_));
  EXPECT_FALSE(Number("DataFilesEnabled"));
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "DataFilesEnabled", 1);
  CAppConfig config(store_);
  EXPECT_FALSE(FirstRunConfiguration(config, ui_));
  EXPECT_EQ(Number("DataFilesEnabled"), 1u);
  EXPECT_FALSE(Number("ReportsEnabled"));
}

// The hooks only log their calls, so the log shows the order: mutex, cache clean (without refresh
// in every case here), an optional build, then a timer. In this test timer 1002 goes with
// OpenSettings and 1001 with AutoLoad, each after 1000 ms.
TEST_F(StartupTest, StartupStepsRunInOrderAndChooseSettingsOrTheAutomaticLoad) {
  std::vector<std::string> log;
  StartupHooks hooks;
  hooks.takeRestoreMutex = [&] { log.push_back("mutex"); return true; };
  hooks.cleanPeriodCache = [&](bool refresh) { log.push_back(refresh ? "clean+refresh" : "clean"); };
  hooks.startBuild = [&] { log.push_back("build"); };
  hooks.startTimer = [&](int id, int ms) { log.push_back("timer " + std::to_string(id) + "/" + std::to_string(ms)); };

  // Never configured, no shared settings file: its message, then the configuration message and 1002.
  {
    CAppConfig config(store_);
    platform::ScriptedUserInteraction ui;
    EXPECT_EQ(RunStartupSteps(config, ui, hooks), StartupNext::OpenSettings);
    EXPECT_EQ(log, (std::vector<std::string>{"mutex", "clean", "timer 1002/1000"}));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].caption, "Contact Tenvora Support");
    EXPECT_EQ(ui.messages[1].text, kConfiguredText);
    EXPECT_EQ(ui.messages[1].caption, kConfiguredCaption);
  }
  // Configured with data files: the build, then 1001; no message with a shared settings file.
  log.clear();
  // From here on the shared settings file exists, so loading it shows no message.
  Shared("Tenvora\\DataFolder|N:\\Data\n");
  {
    CAppConfig config(store_);
    platform::ScriptedUserInteraction ui;
    EXPECT_EQ(RunStartupSteps(config, ui, hooks), StartupNext::AutoLoad);
    EXPECT_EQ(log, (std::vector<std::string>{"mutex", "clean", "build", "timer 1001/1000"}));
    EXPECT_TRUE(ui.messages.empty());
    // After the shared settings are loaded, the store holds an override list.
    EXPECT_TRUE(store_.OverrideList().has_value());
  }
  // Reports only: no build, still the automatic load; a file given on the command line: no timer.
  log.clear();
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "DataFilesEnabled", 0);
  {
    CAppConfig config(store_);
    EXPECT_EQ(RunStartupSteps(config, ui_, hooks), StartupNext::AutoLoad);
    EXPECT_EQ(log, (std::vector<std::string>{"mutex", "clean", "timer 1001/1000"}));
    log.clear();
    // The extra true means a file was given on the command line. The steps then return OpenedFile
    // and start no timer.
    EXPECT_EQ(RunStartupSteps(config, ui_, hooks, true), StartupNext::OpenedFile);
    EXPECT_EQ(log, (std::vector<std::string>{"mutex", "clean"}));
  }
  // Demo mode: data files count as enabled whatever is stored, and no first-run configuration.
  log.clear();
  reg_->DeleteValue(Hive::CurrentUser, kFlockviewKey, "DataFilesEnabled");
  {
    CAppConfig config(store_, true);
    EXPECT_EQ(RunStartupSteps(config, ui_, hooks), StartupNext::AutoLoad);
    EXPECT_EQ(log, (std::vector<std::string>{"mutex", "clean", "build", "timer 1001/1000"}));
    // Demo mode counts data files as enabled without storing DataFilesEnabled.
    EXPECT_FALSE(Number("DataFilesEnabled"));
  }
}

// OwnExecutablePath gives the running binary, here the test executable. The restart command is
// that path followed by the single word 'DEMO', which ParseStartupArgs reads as demo mode.
TEST_F(StartupTest, DemoRestartStartsTheProgramItselfWithOneArgument) {
  CAppConfig config(store_);
  const std::string self = OwnExecutablePath(config);
  EXPECT_EQ(self.substr(self.rfind('/') + 1), "flockview_app_tests");
  EXPECT_EQ(DemoRestartCommand(self), (std::vector<std::string>{self, "DEMO"}));
}

}  // namespace
}  // namespace flockview
