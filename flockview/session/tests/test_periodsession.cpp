// The period session in the core: periods built through the group build (the readers run on every
// core) and opened with the build's user table, a find from a preset with an HR criterion, the
// found set with Hide Resolved, the report inputs, and a settings snapshot taken once.
#include "flockview/session/periodsession.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "common/userdatafile.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "platform/progress.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview::session {
namespace {

using platform::Hive;

// Each test starts with the program's registry key deleted and a fresh temporary root holding
// data, work and hr folders, so settings from earlier runs cannot leak in.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Registry& reg = platform::Registry::Default();
    reg.DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    root_ = testsupport::MakeTempDir("session");
    for (const char* sub : {"data", "work", "hr"}) std::filesystem::create_directories(root_ + "/" + sub);
    // The settings point the work folder, data folder and HR data file into the temporary root
    // before any config or session reads them.
    reg.SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", root_ + "/work");
    reg.SetString(Hive::CurrentUser, kFlockviewKey, "DataFolderOverride", root_ + "/data");
    reg.SetString(Hive::CurrentUser, kFlockviewKey, "HRDataFile", root_ + "/hr/people.csv");
    std::string hr = "PKey=Login,Name,Email,EmployeeID,Key=Location,Key=Department\n";
    // Twenty users; the even ones in Boston. Users 0..9 have data in March, all of them in April.
    for (int i = 0; i < 20; ++i) {
      const std::string login = "u" + std::to_string(i);
      hr += login + ",Name" + std::to_string(i) + "," + login + "@x.org,E" + std::to_string(i) + "," +
            (i % 2 == 0 ? "Boston" : "Lima") + ",Ops\n";
      common::UserDataFile file;
      file.SetProfileName(login);
      for (int month : {3, 4}) {
        // Users u10 to u19 skip March, so March has 10 users with data and April has 20.
        if (month == 3 && i >= 10) continue;
        // Each user gets five days per month, with the record date at 10:00, the day from 9:00 to
        // 17:00, and work seconds that grow with the index, e.g. u3 gets 3600 + 180 = 3780.
        for (int d = 1; d <= 5; ++d) {
          common::DailyRecord r = common::DailyRecord::Fresh();
          const int64_t midnight = common::LocalDate(2024, month, d);
          r.Date = static_cast<uint32_t>(midnight + 10 * 3600);
          r.StartOfDay = static_cast<uint32_t>(midnight + 9 * 3600);
          r.EndOfDay = static_cast<uint32_t>(midnight + 17 * 3600);
          r.WorkSecs = 3600 + 60 * i;
          r.MinsActive = 60;
          file.AppendRecord(r);
        }
      }
      ASSERT_EQ(file.Save(root_ + "/data/" + login + ".tid"), "");
    }
    ASSERT_TRUE(testsupport::WriteFile(root_ + "/hr/people.csv", hr));
    // The access rights file holds a line for the user running the test, so loading the rights
    // finds that user.
    ASSERT_TRUE(testsupport::WriteFile(root_ + "/hr/UMAccess.txt", platform::UserName() + ",+\n"));
  }
  std::string root_;
};

TEST_F(SessionTest, BuildsTwoPeriodsAndFindsByHrColumnInEach) {
  common::SettingsStore store;
  CAppConfig config(store);
  CPeriodSession session(config);
  platform::ScriptedUserInteraction ui;
  CGroupBuild& build = session.GroupBuild(ui);
  // The clock is fixed at 1 May 2024, so both periods lie wholly before it whatever the real date
  // is.
  build.threads = 2;
  build.clock = common::LocalDate(2024, 5, 1);
  const std::vector<BuildPeriod> periods = {{common::LocalDate(2024, 3, 1), common::LocalDate(2024, 3, 7)},
                                            {common::LocalDate(2024, 4, 1), common::LocalDate(2024, 4, 7)}};
  std::vector<BuildOutcome> outcomes;
  {
    platform::Progress progress;
    outcomes = session.BuildPeriods(periods, true, progress, ui);
  }
  ASSERT_EQ(outcomes.size(), 2u);
  platform::Progress progress;
  // The preset's text, which the check below shows is described as a find on Location "BOSTON".
  const std::string boston = "PDESC=x\nT\xB9" "F=BOSTON\nB\xB9" "F=1\n";
  // Even users are in Boston: March has u0 to u8, which is 5 users; April has u0 to u18, which is
  // 10 users.
  const size_t expected[2] = {5, 10};  // Boston users with data in the period
  for (size_t p = 0; p < 2; ++p) {
    ASSERT_FALSE(outcomes[p].path.empty());
    ASSERT_NE(outcomes[p].path, kLoadFailed);
    ASSERT_EQ(session.OpenBuilt(outcomes[p].path, ui, progress), "");
    // Each period holds one record per user with data, Boston and Lima together: 10 in March and
    // 20 in April.
    EXPECT_EQ(session.Records().size(), 2 * expected[p]);
    ASSERT_NE(session.Users(), nullptr);
    EXPECT_EQ(session.Users(), &build.Users());  // the build's table, not loaded again
    const PresetFindOutcome found = session.ApplyPreset(boston, find::FindMode::New);
    ASSERT_TRUE(found.ok) << found.error;
    EXPECT_EQ(found.description, "If Location is \"BOSTON\"");
    const std::vector<const CHSRRecord*> records = session.FoundRecords();
    ASSERT_EQ(records.size(), expected[p]);
    for (const CHSRRecord* r : records) {
      ASSERT_NE(r->userRow, nullptr);
      // The criterion "BOSTON" matches rows that hold "Boston", so the match does not depend on
      // case.
      EXPECT_EQ(r->userRow->Column(5), "Boston");
    }
    // The report's inputs: the find's description and the compare fields of the settings.
    const reportview::ReportContext context = session.ReportInputs();
    // ReportInputs carries the preset find's description as the last search.
    EXPECT_EQ(context.lastSearch, found.description);
    EXPECT_EQ(context.compare[0].name, "Location");
    EXPECT_TRUE(context.compare[0].Chosen());
    EXPECT_EQ(context.databasePath, outcomes[p].path);
  }
}

TEST_F(SessionTest, HideResolvedAndTheSnapshotTakenOnce) {
  // HideResolved and CompField0 are written before the config and session exist, so the snapshot
  // carries them.
  platform::Registry::Default().SetNumber(Hive::CurrentUser, kFlockviewKey, "HideResolved", 1);
  platform::Registry::Default().SetString(Hive::CurrentUser, kFlockviewKey, "CompField0", "Department");
  common::SettingsStore store;
  CAppConfig config(store);
  CPeriodSession session(config);
  EXPECT_TRUE(session.hideResolved);
  EXPECT_EQ(session.compareFields[0], "Department");
  EXPECT_EQ(session.Settings().userTable.hrLocation, root_ + "/hr/people.csv");
  // Later changes of the settings do not reach a session made before them.
  platform::Registry::Default().SetNumber(Hive::CurrentUser, kFlockviewKey, "HideResolved", 0);
  platform::Registry::Default().SetString(Hive::CurrentUser, kFlockviewKey, "HRDataFile", "/elsewhere.csv");
  // A session made after the change does see the new HR file, so the earlier session's value comes
  // from its own snapshot.
  EXPECT_TRUE(CPeriodSession(config).Settings().userTable.hrLocation == "/elsewhere.csv");
  EXPECT_EQ(session.Settings().userTable.hrLocation, root_ + "/hr/people.csv");

  // A three-record database in which only u2 is resolved.
  const std::string db = root_ + "/db.hsr";
  std::string bytes;
  for (int n = 1; n <= 3; ++n) {
    CHSRRecord r;
    r.SetNetworkLogin("u" + std::to_string(n));
    r.reportStatus = n == 2 ? kResolved : kNoActionYet;
    bytes += r.Encode() + "\n";
  }
  ASSERT_TRUE(testsupport::WriteFile(db, bytes));
  platform::ScriptedUserInteraction ui;
  platform::Progress progress;
  // Open finds all three records even with Hide Resolved on; the filter applies only in
  // FoundRecords.
  ASSERT_EQ(session.Open(db, ui, progress), "");
  EXPECT_EQ(session.Found().size(), 3u);
  std::vector<std::string> logins;
  for (const CHSRRecord* r : session.FoundRecords()) logins.push_back(std::string(r->NetworkLogin()));
  // With Hide Resolved on, the resolved u2 is left out of FoundRecords.
  EXPECT_EQ(logins, (std::vector<std::string>{"u1", "u3"}));
  // Clearing the session's public flag takes effect at once, without a new snapshot.
  session.hideResolved = false;
  EXPECT_EQ(session.FoundRecords().size(), 3u);
  // A database that is not there is named.
  EXPECT_NE(session.Open(root_ + "/none.hsr", ui, progress).find("none.hsr"), std::string::npos);
}

}  // namespace
}  // namespace flockview::session
