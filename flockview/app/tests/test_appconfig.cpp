/*
 * Tests CAppConfig, which works out folders, files and report settings. It reads current-user and
 * local-machine registry keys and, after LoadSharedSettings, a shared "key|value" file in the LMS
 * folder, parsed into the settings store's override list. SetUp clears the keys, makes a temporary
 * LMS folder and maps drive N: to a folder inside it, so Windows paths in the shared file resolve
 * on this machine. The tests cover path translation, the order in which values fall back, demo
 * mode, and how the default search period is derived and stored.
 */
#include "flockview/app/core/appconfig.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

using platform::Hive;

class AppConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = &platform::Registry::Default();
    reg_->DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    // Only the Settings subkey is deleted under the local machine key, and LMSFolder is set again
    // just below it.
    reg_->DeleteKey(Hive::LocalMachine, "Software\\Tenvora\\Settings");
    lms_ = testsupport::MakeTempDir("lms");
    reg_->SetString(Hive::LocalMachine, kTenvoraMachineKey, "LMSFolder", lms_);
    // The shared settings file is written on Windows: drive N: stands for a folder of this machine.
    reg_->SetString(Hive::LocalMachine, platform::kDriveTableKey, "N:", lms_ + "/n");
  }
  void WriteShared(const std::string& text) {
    ASSERT_TRUE(testsupport::WriteFile(lms_ + "/MiscSettings.ini", text));
  }
  platform::Registry* reg_ = nullptr;
  std::string lms_;
  common::SettingsStore store_;
  platform::ScriptedUserInteraction ui_;
};

TEST_F(AppConfigTest, SharedSettingsFileFeedsTheOverrideListWithBackslashes) {
  // The file mixes CRLF and LF endings and "\" and "/" separators; both lines must be read.
  WriteShared("Tenvora\\DataFolder|N:/Tenvora/Data\r\nReports/SchedulePeriod|14\n");
  CAppConfig config(store_);
  EXPECT_EQ(config.SharedSettingsPath(), lms_ + "/MiscSettings.ini");
  ASSERT_TRUE(config.LoadSharedSettings(ui_));
  EXPECT_TRUE(ui_.messages.empty());
  ASSERT_TRUE(store_.OverrideList().has_value());
  // "/" in the file is read as "\", so a section written with "/" is found too.
  EXPECT_EQ(store_.MachineReadNumber("Reports", "SchedulePeriod", 0), 14);
  // The folder, written with "/", is read with "\\" and comes back in native form.
  EXPECT_EQ(store_.MachineReadString("Tenvora", "DataFolder", ""), "N:\\Tenvora\\Data");
  // "N:\Tenvora\Data" resolves through the drive table into lms_ + "/n", giving the native path.
  EXPECT_EQ(config.TenvoraDataFolder(), lms_ + "/n/Tenvora/Data");
  EXPECT_EQ(config.DataFolder(), lms_ + "/n/Tenvora/Data");
}

TEST_F(AppConfigTest, RemoteDataFolderWinsOverDataFolder) {
  // RemDataFolder is chosen over DataFolder, and its trailing backslash is dropped: "N:\b\"
  // becomes lms_ + "/n/b".
  WriteShared("Tenvora\\DataFolder|N:\\a\nTenvora\\RemDataFolder|N:\\b\\\n");
  CAppConfig config(store_);
  ASSERT_TRUE(config.LoadSharedSettings(ui_));
  EXPECT_EQ(config.TenvoraDataFolder(), lms_ + "/n/b");
}

TEST_F(AppConfigTest, MissingSharedSettingsFileIsReportedAndLeavesTheListAbsent) {
  CAppConfig config(store_);
  // Without the file the load fails, shows one message, leaves the override list absent, and the
  // shared data folder stays empty.
  EXPECT_FALSE(config.LoadSharedSettings(ui_));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "The shared settings file: '" + lms_ +
                                      "/MiscSettings.ini' does not exist. You will only be able to "
                                      "run Flockview in demo mode.");
  EXPECT_EQ(ui_.messages[0].caption, "Contact Tenvora Support");
  EXPECT_FALSE(store_.OverrideList().has_value());
  EXPECT_EQ(config.TenvoraDataFolder(), "");
}

TEST_F(AppConfigTest, LmsFolderFallsBackToTheUsersGeneralSetup) {
  // With the machine value removed, LmsFolder comes from the current user's general setup key.
  reg_->DeleteValue(Hive::LocalMachine, kTenvoraMachineKey, "LMSFolder");
  reg_->SetString(Hive::CurrentUser, kGeneralSetupKey, "LMSFolder", "/somewhere/lms");
  CAppConfig config(store_);
  EXPECT_EQ(config.LmsFolder(), "/somewhere/lms");
}

TEST_F(AppConfigTest, FoldersFollowTheSettingsAndDemoMode) {
  const std::string work = testsupport::MakeTempDir("work") + "/sub";
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", work);
  // Trailing "/" and "\" are dropped from the stored folders, and the master database file name is
  // appended to the path.
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "DataFolderOverride", "/data/tid/");
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "MasterDatabasePath", "/srv/master\\");
  CAppConfig config(store_);
  EXPECT_EQ(config.DataFolder(), "/data/tid");
  EXPECT_EQ(config.WorkFolder(), work);
  EXPECT_TRUE(std::filesystem::is_directory(work));  // created on demand
  EXPECT_EQ(config.MasterDatabaseFile(), "/srv/master/Master Database.hsr");
  // In demo mode the data folder becomes the work folder, and data files count as enabled even
  // though the stored value is 0.
  config.SetDemo(true);
  EXPECT_EQ(config.DataFolder(), work);
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "DataFilesEnabled", 0);
  EXPECT_TRUE(config.DataFilesEnabled());
  config.SetDemo(false);
  EXPECT_FALSE(config.DataFilesEnabled());
}

TEST_F(AppConfigTest, DefaultsWithoutSettings) {
  CAppConfig config(store_);
  EXPECT_TRUE(config.DataFilesEnabled());
  EXPECT_FALSE(config.ReportsEnabled());
  EXPECT_TRUE(config.ReportAgingEnabled());
  EXPECT_EQ(config.MasterDatabaseFolder(), config.InstallationFolder());
  EXPECT_EQ(config.HRDataFile(), "");
  // The last 10 characters are the work folder's own name under a default parent.
  EXPECT_EQ(config.WorkFolder().substr(config.WorkFolder().size() - 10), "/Flockview");
}

TEST_F(AppConfigTest, HRDataFileFallsBackToTheSharedSetting) {
  WriteShared("Tenvora\\HRDataFile|https://hr.example/list.csv\n");
  CAppConfig config(store_);
  ASSERT_TRUE(config.LoadSharedSettings(ui_));
  EXPECT_EQ(config.HRDataFile(), "https://hr.example/list.csv");
  // A value written after the config was built is still found, and the user's own setting wins
  // over the shared one.
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "HRDataFile", "/hr/people.csv");
  EXPECT_EQ(config.HRDataFile(), "/hr/people.csv");
}

// One row per scenario. -1 means the value is not stored, and an empty profile means none.
struct PeriodCase {
  const char* name;
  const char* shared;      // shared settings file
  const char* profile;     // CurProfile ("" = none)
  int schedule, period;    // user's ReportSchedule/SchedulePeriod (-1 = not stored)
  int dsrSchedule;         // user's DSRReportSchedule (-1 = not stored)
  int expected;
  bool agingStaysOn;
};

TEST_F(AppConfigTest, DefaultSearchPeriodIsDerivedFromTheReportSchedules) {
  const PeriodCase cases[] = {
      {"schedule 1 uses its period", "", "Office", 1, 21, -1, 21, true},
      {"weekly schedule", "", "Office", 2, -1, -1, 7, true},
      {"larger of the two schedules", "", "Office", 2, -1, 1, 30, true},  // DSR period default 30
      {"shared schedule as default", "Reports\\ReportSchedule|1\nReports\\SchedulePeriod|45\n",
       "Office", -1, -1, -1, 45, true},
      {"no profile: periods straight from the file",
       "Reports\\SchedulePeriod|10\nReports\\DSRSchedulePeriod|12\n", "", -1, -1, -1, 12, true},
      {"nothing at all", "", "", -1, -1, -1, 30, false},
  };
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs per row to clear the registry. store_ and ui_ are fixture members and are not
    // reset.
    SetUp();
    WriteShared(c.shared);
    if (*c.profile) reg_->SetString(Hive::CurrentUser, kGeneralSetupKey, "CurProfile", c.profile);
    if (c.schedule >= 0) reg_->SetNumber(Hive::CurrentUser, kGeneralSetupKey, "ReportSchedule", c.schedule);
    if (c.period >= 0) reg_->SetNumber(Hive::CurrentUser, kGeneralSetupKey, "SchedulePeriod", c.period);
    if (c.dsrSchedule >= 0)
      reg_->SetNumber(Hive::CurrentUser, kGeneralSetupKey, "DSRReportSchedule", c.dsrSchedule);
    CAppConfig config(store_);
    ASSERT_TRUE(config.LoadSharedSettings(ui_));
    EXPECT_EQ(config.DefaultSearchPeriod(), c.expected);
    EXPECT_EQ(config.ReportAgingEnabled(), c.agingStaysOn);
    // A derived period is stored and then read back as it is.
    if (c.agingStaysOn) {
      // The derived period is written under DefaultAgingPeriod, which is why the next test's
      // stored value is taken as is.
      EXPECT_EQ(config.ReadNumber("DefaultAgingPeriod", -1), c.expected);
    } else {
      EXPECT_EQ(config.ReadNumber("DefaultAgingPeriod", -1), -1);
    }
  }
}

TEST_F(AppConfigTest, StoredDefaultSearchPeriodWins) {
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "DefaultAgingPeriod", 9);
  CAppConfig config(store_);
  EXPECT_EQ(config.DefaultSearchPeriod(), 9);
}

}  // namespace
}  // namespace flockview
