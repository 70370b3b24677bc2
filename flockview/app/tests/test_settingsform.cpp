/*
 * Tests the settings form. LoadSettingsForm fills a SettingsForm from a CAppConfig, and the test
 * then edits its text and flag fields. PlanSettingsWrites turns the form into an ordered list of
 * SettingWrite name and value pairs. ApplySettingsWrites or AcceptSettingsForm stores that list,
 * and AcceptSettingsForm may also show a warning through the scripted user interaction.
 * SplitFilingLocation and ComposeFilingLocation convert between the stored filing-location text
 * and the form's source and text fields. Every config a test makes shares the fixture's store and
 * interaction, and SetUp empties the user registry tree first, so stored values never carry from
 * one test to the next.
 */
#include "flockview/app/core/settingsform.h"

#include <gtest/gtest.h>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

using platform::Hive;

class SettingsFormTest : public ::testing::Test {
 protected:
  // Removing the whole user tree means each test starts with no stored settings, so values such as
  // the 30-day aging period come from the config's defaults.
  void SetUp() override {
    reg_ = &platform::Registry::Default();
    reg_->DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
  }
  platform::Registry* reg_ = nullptr;
  common::SettingsStore store_;
  // Records each message instead of showing it, so tests can check the text and caption of every
  // warning.
  platform::ScriptedUserInteraction ui_;
};

// A location is '*', a letter, ':' and the text. The letter picks the source whatever its case, so
// '*r:' works like '*R:'. '*L' and the empty string both give None with no text.
TEST_F(SettingsFormTest, FilingLocationSelectsItsSourceByTheSecondLetter) {
  struct Case {
    std::string location;
    ReportSource source;
    std::string text;
  } cases[] = {
      {"*N:N:\\Filing", ReportSource::NetworkFolder, "N:\\Filing"},
      {"*r:ACME", ReportSource::ClientId, "ACME"},
      {"*I:https://x.example/pull", ReportSource::InternetUrl, "https://x.example/pull"},
      {"*L", ReportSource::None, ""},
      {"", ReportSource::None, ""},
  };
  for (const Case& c : cases) {
    SettingsForm f;
    SplitFilingLocation(c.location, f);
    EXPECT_EQ(f.source, c.source) << c.location;
    // Reads the text field that the chosen source fills. For None this reads internetUrl, which
    // must then be empty.
    const std::string shown = f.source == ReportSource::NetworkFolder ? f.networkFolder
                              : f.source == ReportSource::ClientId    ? f.clientId
                                                                      : f.internetUrl;
    EXPECT_EQ(shown, c.text) << c.location;
    // None is skipped because '*L' and '' both load as None, so neither can be rebuilt exactly.
    // For the others composing upper-cases the letter, so '*r:' plus text comes back as '*R:' plus
    // the same text.
    if (c.source != ReportSource::None) {
      EXPECT_EQ(ComposeFilingLocation(f), "*" + std::string(1, static_cast<char>(std::toupper(c.location[1]))) +
                                              ":" + c.text);
    }
  }
}

// The second constructor argument selects demo mode. The form then shows the config's data folder
// as demoFolder, yet no planned write names DataFolderOverride. A normal config leaves demoFolder
// empty.
TEST_F(SettingsFormTest, DemoModeShowsTheDemoFolderAndNeverStoresIt) {
  CAppConfig demo(store_, true);
  const SettingsForm f = LoadSettingsForm(demo);
  EXPECT_FALSE(f.demoFolder.empty());
  EXPECT_EQ(f.demoFolder, demo.DataFolder());
  for (const SettingWrite& w : PlanSettingsWrites(demo, f)) EXPECT_NE(w.name, "DataFolderOverride");
  CAppConfig normal(store_);
  EXPECT_EQ(LoadSettingsForm(normal).demoFolder, "");
}

TEST_F(SettingsFormTest, OkWritesEveryValueInItsOrder) {
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "HRDataFile", "/hr/people.csv");
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "DataFolderOverride", "/data/tid");
  CAppConfig config(store_);
  SettingsForm f = LoadSettingsForm(config);
  EXPECT_EQ(f.dataFolder, "/data/tid");
  // The default aging period is 30 days, since nothing else was stored for it.
  EXPECT_EQ(f.agingDays, "30");
  f.reports = true;
  f.source = ReportSource::ClientId;
  f.clientId = "ACME";
  f.masterFolder = "/srv/master";
  // Typed day counts below 3 are raised before they are stored. '1' is planned as
  // DefaultAgingPeriod 3 and '0' as IgnoreInactiveUsersThresholdDays 3, while the enabling flags
  // ReportAgingEnabled and IgnoreInactiveUsers are still planned as 1.
  f.agingDays = "1";
  f.inactiveDays = "0";
  // Minutes 7 and days 12 are above any raise, so they are planned exactly as typed.
  f.relInactiveMins = "7";
  f.relInactiveDays = "12";
  f.autoLoad = false;

  using W = SettingWrite;
  // The list fixes both which names are written and their order. Flags are planned as the numbers
  // 0 or 1, and paths and locations as strings.
  const std::vector<SettingWrite> expected = {
      W{"ReportsEnabled", 1},
      W{"ReportFilingLocation", std::string("*R:ACME")},
      W{"MasterDatabasePath", std::string("/srv/master")},
      W{"ReportFilingLocation", std::string("*R:ACME")},
      // HRDataFile and DataFolderOverride are unchanged: not written.
      W{"DataFilesEnabled", 1},
      W{"ReportAgingEnabled", 1},
      W{"DefaultAgingPeriod", 3},
      W{"ReqPass", 1},
      W{"AutoLoad", 0},
      W{"CheckStatusReports", 0},
      W{"IgnoreRelInactive", 1},
      W{"IgnoreRelInactiveDays", 12},
      W{"IgnoreRelInactiveMins", 7},
      W{"IgnoreInactiveUsers", 1},
      W{"IgnoreInactiveUsersThresholdDays", 3},
      W{"MinGroupSize", 0},
  };
  EXPECT_EQ(PlanSettingsWrites(config, f), expected);

  // Accepting applies the plan. Turning automatic loading off while data files stay on gives
  // exactly one message, captioned "Warning".
  AcceptSettingsForm(config, f, ui_);
  EXPECT_EQ(config.ReadString("ReportFilingLocation", ""), "*R:ACME");
  EXPECT_EQ(config.ReadNumber("DefaultAgingPeriod", 0), 3);
  EXPECT_EQ(config.ReadNumber("AutoLoad", 1), 0);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, kAutoLoadWarningText);
  EXPECT_EQ(ui_.messages[0].caption, "Warning");

  // Reading the stored values back gives the same form.
  const SettingsForm again = LoadSettingsForm(config);
  // Planning again from the reloaded form gives a list of the same length. The raised day counts
  // come back as "3", so a second save stores the same values.
  EXPECT_EQ(PlanSettingsWrites(config, again).size(), expected.size());
  EXPECT_EQ(again.source, ReportSource::ClientId);
  EXPECT_EQ(again.clientId, "ACME");
  EXPECT_EQ(again.agingDays, "3");
  EXPECT_EQ(again.inactiveDays, "3");
  EXPECT_FALSE(again.autoLoad);
}

// With reports off, the planned filing location is the one that was loaded ('*N:N:\old'), not one
// composed from the edited network folder. The changed HR file and data folder are still written,
// after the report entries.
TEST_F(SettingsFormTest, ChangedPathsAreWrittenAndReportsOffKeepsTheLoadedLocation) {
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "ReportFilingLocation", "*N:N:\\old");
  CAppConfig config(store_);
  SettingsForm f = LoadSettingsForm(config);
  f.reports = false;
  f.networkFolder = "N:\\ignored while reports are off";
  f.hrDataFile = "/hr/new.csv";
  f.dataFolder = "/data/new";
  f.dataFiles = false;
  const auto plan = PlanSettingsWrites(config, f);
  ASSERT_GE(plan.size(), 6u);
  EXPECT_EQ(plan[0], (SettingWrite{"ReportsEnabled", 0}));
  EXPECT_EQ(plan[1].name, "MasterDatabasePath");
  EXPECT_EQ(plan[2], (SettingWrite{"ReportFilingLocation", std::string("*N:N:\\old")}));
  EXPECT_EQ(plan[3], (SettingWrite{"HRDataFile", std::string("/hr/new.csv")}));
  EXPECT_EQ(plan[4], (SettingWrite{"DataFilesEnabled", 0}));
  EXPECT_EQ(plan[5], (SettingWrite{"DataFolderOverride", std::string("/data/new")}));
  AcceptSettingsForm(config, f, ui_);
  EXPECT_TRUE(ui_.messages.empty()) << "automatic loading matters only with data files";
}

// A value whose '_Locked' companion is 1 keeps its stored value on accept: ReqPass stays 1 and
// DefaultAgingPeriod stays 60 even though the form asks otherwise. The unlocked CheckStatusReports
// takes the form's value, and skipping a locked value shows no message.
TEST_F(SettingsFormTest, LockedNumbersStayAsTheAdministratorSetThem) {
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReqPass", 1);
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReqPass_Locked", 1);
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "DefaultAgingPeriod", 60);
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "DefaultAgingPeriod_Locked", 1);
  CAppConfig config(store_);
  SettingsForm f = LoadSettingsForm(config);
  EXPECT_EQ(f.agingDays, "60");
  f.requirePassword = false;
  f.agingDays = "10";
  f.checkStatusReports = true;
  AcceptSettingsForm(config, f, ui_);
  EXPECT_EQ(config.ReadNumber("ReqPass", 0), 1);
  EXPECT_EQ(config.ReadNumber("DefaultAgingPeriod", 0), 60);
  EXPECT_EQ(config.ReadNumber("CheckStatusReports", 0), 1);
  EXPECT_TRUE(ui_.messages.empty()) << "a locked value is not a failed write";
}

// The argument is whether data files are on. Without them the label also names data status
// reports; '&&' is a literal ampersand, and the single '&' before H marks the shortcut letter.
TEST_F(SettingsFormTest, TheReportBoxNamesDataStatusReportsWithoutDataFiles) {
  EXPECT_EQ(ReportsCheckText(true), "Flockview should look for &Health Status Reports");
  EXPECT_EQ(ReportsCheckText(false),
            "Flockview should look for &Health Status Reports && Data Status Reports");
}

}  // namespace
}  // namespace flockview

namespace flockview {
namespace {

// Typed group sizes are planned as a number: '12' stays 12, '5000' becomes 1000, and the
// non-numeric 'x' becomes 0. When the machine hive holds a locked MinGroupSize of 8, the form
// loads '8' as locked, the plan holds no MinGroupSize write, and the effective size stays 8.
TEST_F(SettingsFormTest, MinimumGroupSizeIsWrittenUnlessTheOrganisationLockedIt) {
  struct Case {
    bool machineLock;
    const char* typed;
    int stored;  // -1: not written
  };
  const Case cases[] = {{false, "12", 12}, {false, "5000", 1000}, {false, "x", 0}, {true, "3", -1}};
  for (const Case& c : cases) {
    // Both hives are cleared for each case because the fixture clears only the user tree, and the
    // previous case may have set the machine lock.
    reg_->DeleteKey(platform::Hive::LocalMachine, "Software\\Tenvora\\Flockview");
    reg_->DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora\\Flockview");
    if (c.machineLock) {
      reg_->SetNumber(platform::Hive::LocalMachine, kFlockviewKey, "MinGroupSize", 8);
      reg_->SetNumber(platform::Hive::LocalMachine, kFlockviewKey, "MinGroupSize_Locked", 1);
    }
    CAppConfig config(store_);
    SettingsForm f = LoadSettingsForm(config);
    EXPECT_EQ(f.minGroupLocked, c.machineLock);
    EXPECT_EQ(f.minGroup, c.machineLock ? "8" : "0");
    f.minGroup = c.typed;
    const auto plan = PlanSettingsWrites(config, f);
    const auto write = std::find_if(plan.begin(), plan.end(), [](const SettingWrite& w) { return w.name == "MinGroupSize"; });
    if (c.stored < 0) {
      EXPECT_EQ(write, plan.end()) << c.typed;
    } else {
      ASSERT_NE(write, plan.end()) << c.typed;
      EXPECT_EQ(*write, (SettingWrite{"MinGroupSize", c.stored}));
    }
    ApplySettingsWrites(config, plan);
    // With the lock the machine value wins. Otherwise the value just planned is what MinGroupSize
    // returns.
    EXPECT_EQ(config.MinGroupSize(), c.machineLock ? 8 : c.stored) << c.typed;
  }
  // Removes the machine-hive values so that later tests do not see this lock.
  reg_->DeleteKey(platform::Hive::LocalMachine, "Software\\Tenvora\\Flockview");
}

}  // namespace
}  // namespace flockview
