// The same work through the period session as the window uses it (its own user table and loaded
// records, adopted) and through the headless modes: a find with an HR criterion, refined with AND
// and OR, the record report with compare fields, and the e-mail recipients give the same records
// and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/cli/tests/headlessrun.h"
#include "flockview/find/core/findcriteria.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/windowjobs.h"
#include "platform/progress.h"
#include "flockview/session/periodsession.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"
#include "platform/progress.h"

namespace {
// Work that reports its progress to nobody.
platform::Progress& NoProgress() {
  // A function-local static, so every caller shares one Progress object that is built on first
  // use; the window-side loads need a progress sink, and these tests never look at what it
  // receives.
  static platform::Progress silent;
  return silent;
}
}  // namespace


using namespace flockview;

namespace {

using flockview::clitest::Headless;
using flockview::clitest::Outcome;

// Each test gets a fresh temporary folder with a six-record database, an HR CSV, an access file
// and three find presets. Per-user settings point at that HR file and name Location and Department
// as compare fields. Both the session the window uses and the headless runs read these same
// settings, and that shared input is what makes their outputs comparable.
class PeriodSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTempDir("periodsession");
    db = dir + "/db.hsr";
    std::string bytes;
    // Six users, right clicks 10 x number; users 2, 4 and 6 in Boston.
    for (int n = 1; n <= 6; ++n) {
      CHSRRecord r;
      r.SetNetworkLogin("user" + std::to_string(n));
      r.SetEmailAddress(std::string(r.NetworkLogin()) + "@x.org");
      r.EditUsage().rightClicks = 10 * n;
      r.reportStatus = kNoActionYet;
      // No recordNumber is set, so the file holds six unnumbered records; the check test below
      // expects all six to be renumbered when the file is opened.
      bytes += r.Encode() + "\n";
    }
    ASSERT_TRUE(testsupport::WriteFile(db, bytes));
    const std::string hr = dir + "/hr.csv";
    // user4's Location is lowercase "boston" while the Boston preset asks for "BOSTON", yet every
    // test expects users 2, 4 and 6, so the HR comparison must ignore case.
    ASSERT_TRUE(testsupport::WriteFile(hr, "PKey=Login,Name,Key=Location,Key=Department\n"
                                           "user1,A,Lima,Sales\nuser2,B,Boston,Sales\nuser3,C,Lima,Ops\n"
                                           "user4,D,boston,Ops\nuser5,E,Lima,Ops\nuser6,F,Boston,Ops\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir + "/UMAccess.txt", platform::UserName() + ",+\n"));
    common::SettingsStore& store = common::SettingsStore::Instance();
    store.WriteString(platform::Hive::CurrentUser, kFlockviewKey, "HRDataFile", hr);
    // A second fresh temporary folder that the tests leave empty.
    store.WriteString(platform::Hive::CurrentUser, kFlockviewKey, "DataFolderOverride",
                      testsupport::MakeTempDir("nodata"));
    store.WriteNumber(platform::Hive::CurrentUser, kFlockviewKey, "HideResolved", 0);
    // These two compare fields are the ones the report test expects to see as "Population Risk by
    // Location" and "Population Risk by Department" chart titles.
    store.WriteString(platform::Hive::CurrentUser, kFlockviewKey, "CompField0", "Location");
    store.WriteString(platform::Hive::CurrentUser, kFlockviewKey, "CompField1", "Department");
    // Presets: Boston (an HR criterion), over 25 right clicks, over 55 right clicks.
    ASSERT_TRUE(testsupport::WriteFile(dir + "/boston.hfp", "PDESC=x\nT\xB9" "F=BOSTON\nB\xB9" "F=1\n"));
    // Right clicks are 10 x n, so over25 matches users 3 to 6 (30..60) and over55 matches only
    // user 6 (60).
    Clicks("over25", 25);
    Clicks("over55", 55);
  }
  void TearDown() override {
    common::SettingsStore::Instance().DeleteValue(platform::Hive::CurrentUser, kFlockviewKey, "HRDataFile");
  }
  // Stores a preset under dir that checks "BRC" and puts the threshold in "TRC" on the mouse page;
  // the report-mode test builds a preset the same way and reads it back as "If over 15 right
  // clicks/day".
  void Clicks(const std::string& name, int over) {
    find::CFindCriteria c;
    c.Page(find::CFindCriteria::kMouse).SetChecked("BRC", true);
    c.Page(find::CFindCriteria::kMouse).SetText("TRC", std::to_string(over));
    ASSERT_EQ(find::StorePreset(c, dir, name, "d").status, find::StoreResult::Stored);
  }
  std::string Preset(const std::string& name) { return dir + "/" + name + ".hfp"; }
  std::string dir, db;
};

// The window's way: its own user table and the records it loaded, adopted by a session.
struct WindowSide {
  // Member order matters: config is declared before period and so is constructed first, and period
  // is built from it. users and records must outlive period, because Adopt receives their
  // addresses.
  CAppConfig config{common::SettingsStore::Instance()};
  CUserTable users;
  HsrRecordList records;
  session::CPeriodSession period{config};
  explicit WindowSide(const std::string& db) {
    platform::ScriptedUserInteraction quiet;
    // UserTableSetup derives the table's setup from the session's own settings and the database
    // path; a ScriptedUserInteraction with nothing scripted stands in for any prompt.
    EXPECT_TRUE(users.Load(session::UserTableSetup(period.Settings(), db), quiet, NoProgress()).ok);
    HsrLoadOptions load;
    load.users = &users;
    // The load is given the user table, so the HR rows are available to the HR criterion the
    // Boston preset uses.
    EXPECT_EQ(CHSRDatabase::Load(db, records, load, quiet).error, "");
    // The file stores no numbers, and the found output prints recordNumber. The expected "2 4 6"
    // for users 2, 4 and 6 means numbering follows file order from 1.
    NumberRecords(records);
    // The session takes the path and the window's own list and table instead of loading its own.
    // This adopted path is the one compared with the headless modes.
    period.Adopt(db, &records, &users);
  }
  // Returns the find description on the first line, then one found record number per line. This is
  // the same shape headless --find prints, which is why callers cut at the first newline.
  std::string Found(const std::string& presetPath, find::FindMode mode) {
    std::string text;
    EXPECT_EQ(session::ReadPresetFile(presetPath, text), "");
    const session::PresetFindOutcome outcome = period.ApplyPreset(text, mode);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    std::string out = outcome.description + "\n";
    for (const CHSRRecord* r : period.FoundRecords()) out += std::to_string(r->recordNumber) + "\n";
    return out;
  }
};

// The steps are chained. New Boston gives 2, 4, 6. AND over25 keeps 4 and 6. OR over55 adds 6,
// which is already there. OR Boston brings back 2. The window keeps its found set between steps,
// while each headless run starts fresh and receives the previous result through --within.
TEST_F(PeriodSessionTest, FindsTheSameRecordsInTheWindowAndTheModes) {
  struct Step {
    const char* preset;
    find::FindMode mode;
    const char* modeText;
    const char* found;  // the records after the step
  };
  const Step steps[] = {
      {"boston", find::FindMode::New, "new", "2\n4\n6\n"},
      {"over25", find::FindMode::And, "and", "4\n6\n"},
      {"over55", find::FindMode::Or, "or", "4\n6\n"},
      {"boston", find::FindMode::Or, "or", "2\n4\n6\n"},
  };
  WindowSide window(db);
  std::string previous;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.preset);
    const std::string inWindow = window.Found(Preset(s.preset), s.mode);
    // Only the record lines are compared, because the window's description grows with each step.
    EXPECT_EQ(inWindow.substr(inWindow.find('\n') + 1), s.found);
    std::vector<std::string> args = {"--find", Preset(s.preset), db, "--mode", s.modeText};
    // previous is the last headless output with its description line, written whole to the file
    // that --within reads.
    if (!previous.empty()) {
      ASSERT_TRUE(testsupport::WriteFile(dir + "/found.txt", previous));
      args.push_back("--within");
      args.push_back(dir + "/found.txt");
    }
    const Outcome r = Headless(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // The records agree; the window's description is cumulative, the mode's the step's own.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), s.found);
    // Only for a New find are the two descriptions the same text, so only then is the whole output
    // compared.
    if (s.mode == find::FindMode::New) {
      EXPECT_EQ(r.out, inWindow);
    }
    previous = r.out;
  }
}

TEST_F(PeriodSessionTest, EmailAndFindPickTheSamePeopleForAnHrPreset) {
  const Outcome found = Headless({"--find", Preset("boston"), db});
  ASSERT_EQ(found.code, 0) << found.err;
  EXPECT_EQ(found.out, "If Location is \"BOSTON\"\n2\n4\n6\n");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/body.txt", "Hello\n"));
  const Outcome mail = Headless({"--email", db, "--from", "me@x.org", "--subject", "Hi", "--body",
                                 dir + "/body.txt", "--find", Preset("boston"), "--dry-run"});
  ASSERT_EQ(mail.code, 0) << mail.err;
  EXPECT_EQ(mail.out, "user2@x.org\nuser4@x.org\nuser6@x.org\n");
  // A preset the e-mail cannot read is named.
  const Outcome missing = Headless({"--email", db, "--from", "me@x.org", "--subject", "Hi", "--body",
                                    dir + "/body.txt", "--find", dir + "/none.hfp", "--dry-run"});
  // An unreadable preset fails the e-mail with exit code 1, and its file name is in the error.
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.hfp"), std::string::npos) << missing.err;
}

// The report built from the window's found records and ReportInputs must equal the headless
// --report text byte for byte. A context assembled by ReportInputsFor from the window's own pieces
// must then give that same text.
TEST_F(PeriodSessionTest, TheReportTextAndChartsAreThoseOfTheModes) {
  WindowSide window(db);
  window.Found(Preset("boston"), find::FindMode::New);
  const reportview::ReportContext context = window.period.ReportInputs();
  const reportview::RecordReport report = reportview::BuildReport(window.period.FoundRecords(), context);
  // Every bar chart groups by a compare field.
  ASSERT_FALSE(report.bars.empty());
  std::string titles;
  for (const reportview::BarChartData& bar : report.bars) titles += bar.title + "\n";
  EXPECT_NE(titles.find("Population Risk by Location\n"), std::string::npos) << titles;
  EXPECT_NE(titles.find("Population Risk by Department\n"), std::string::npos) << titles;
  // No chart title may contain kSelectCompareField, since both saved compare fields name HR
  // columns that exist.
  EXPECT_EQ(titles.find(reportview::kSelectCompareField), std::string::npos) << titles;
  const Outcome r = Headless({"--report", db, dir + "/out.txt", "--find", Preset("boston")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(testsupport::ReadFile(dir + "/out.txt"), report.PlainText());
  // The window's own inputs (its compare boxes, its find description) give the same context.
  const reportview::ReportContext same = session::ReportInputsFor(
      window.config, db, window.period.FindState().cumulative, window.users.Header(), {"Location", "Department"});
  EXPECT_EQ(reportview::BuildReport(window.period.FoundRecords(), same).PlainText(), report.PlainText());
}

TEST_F(PeriodSessionTest, CheckAndExportReadTheDatabaseAsTheWindowOpensAFile) {
  // The window's way: the database file opened (every record numbered), the chosen rows exported
  // by its export job. The command-line export writes no HR columns, so neither does this one.
  platform::ScriptedUserInteraction quiet;
  CHSRDatabase window(quiet);
  ASSERT_TRUE(window.Open(db, false));
  const Outcome check = Headless({"--check", db});
  ASSERT_EQ(check.code, 0) << check.err;
  // The expected line is built from the window's own counts, so --check must agree with Open on
  // both the record count and the renumbered count.
  EXPECT_EQ(check.out, "records: " + std::to_string(window.Records().size()) + "\nrenumbered: " +
                           std::to_string(window.Renumbered().size()) +
                           " (6 stored without a number, as period databases store their records)\n");
  const struct {
    const char* records;            // --records ("" for none)
    std::set<int32_t> chosen;       // the rows chosen in the window (empty: all)
  } cases[] = {{"", {}}, {"2,5", {2, 5}}, {"6,1", {1, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    ExportJob job;
    job.path = dir + "/window.csv";
    job.records = &window.Records();
    job.selectedOnly = !c.chosen.empty();
    // chosen collects pointers to the records whose number is in the set; selectedOnly stays false
    // when the set is empty, and the whole list is exported.
    for (const auto& r : window.Records())
      if (c.chosen.count(r->recordNumber)) job.chosen.insert(r.get());
    platform::Progress progress;
    ASSERT_EQ(RunExportJob(job, progress), "");
    std::vector<std::string> args = {"--export-csv", db, dir + "/mode.csv"};
    if (*c.records) {
      args.push_back("--records");
      args.push_back(c.records);
    }
    const Outcome r = Headless(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string csv = testsupport::ReadFile(dir + "/mode.csv");
    EXPECT_EQ(csv, testsupport::ReadFile(dir + "/window.csv"));
    // One header line plus one line per exported record: 1 + 6 = 7 for all, 1 + 2 = 3 for each
    // pair.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + (c.chosen.empty() ? 6 : static_cast<long>(c.chosen.size())));
  }
}

// A library is found only for a name ending exactly in "-DEMO.hsr" with demouserlib.txt in the
// same folder. Lowercase "-demo", no suffix, or a folder without the library all give "".
TEST(DemoLibrary, OnlyAPeriodFileOfDemoModeFindsTheLibraryBesideIt) {
  const std::string dir = testsupport::MakeTempDir("demolib");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/demouserlib.txt", "PKey=Login\n"));
  EXPECT_EQ(session::DemoLibraryBeside(dir + "/Data From 01-01-2026 to 01-30-2026-DEMO.hsr"),
            dir + "/demouserlib.txt");
  EXPECT_EQ(session::DemoLibraryBeside(dir + "/Data From 01-01-2026 to 01-30-2026-demo.hsr"), "");
  EXPECT_EQ(session::DemoLibraryBeside(dir + "/Data From 01-01-2026 to 01-30-2026.hsr"), "");
  EXPECT_EQ(session::DemoLibraryBeside(testsupport::MakeTempDir("nolib") + "/x-DEMO.hsr"), "");
}

}  // namespace
