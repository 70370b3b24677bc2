// A trend over many periods: the periods back to back, each period's figures as the comparison
// takes them, groups that are missing from a period, the CSV.
#include "flockview/report_view/core/periodtrend.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include <filesystem>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "common/userdatafile.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/report_view/core/reportaccumulator.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "testsupport/testenv.h"
#include "testsupport/tzscope.h"

namespace flockview::reportview {
namespace {

struct Spec {
  const char* login;
  const char* department;
  float risk, compliance, hours;
};

std::vector<std::unique_ptr<CHSRRecord>> Make(const std::vector<Spec>& specs) {
  std::vector<std::unique_ptr<CHSRRecord>> out;
  for (const Spec& s : specs) {
    auto r = std::make_unique<CHSRRecord>();
    r->SetNetworkLogin(s.login);
    r->SetDepartment(s.department);
    r->EditUsage().desktopRisk = s.risk;
    r->EditUsage().overallBreakCompliance = s.compliance;
    r->EditUsage().activeHours = s.hours;
    r->EditUsage().mouseStrain = 1000;
    r->EditUsage().keyboardStrain = 500;
    r->EditUsage().daysInAverage = 10;
    r->EditUsage().daysInPeriod = 14;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<const CHSRRecord*> Ptrs(const std::vector<std::unique_ptr<CHSRRecord>>& v) {
  std::vector<const CHSRRecord*> out;
  for (const auto& r : v) out.push_back(r.get());
  return out;
}

// The folders of a company in root (data, work, HR, filing, master), its HR file (ann in Sales, bob
// in Support) and rights that show everybody; this user's settings cleared. The data files are the
// test's own.
void MakeTrendCompany(const std::string& root) {
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  for (const char* sub : {"data", "work", "hr", "filing", "master"}) std::filesystem::create_directories(root + "/" + sub);
  ASSERT_TRUE(testsupport::WriteFile(root + "/hr/people.csv",
                                     "PKey=Login,Name,Email,EmployeeID,Key=Department\n"
                                     "ann,Ann,ann@x.org,E1,Sales\nbob,Bob,bob@x.org,E2,Support\n"));
  ASSERT_TRUE(testsupport::WriteFile(root + "/hr/UMAccess.txt", platform::UserName() + ",+\n"));
}

// The settings a build of that company runs with.
struct TrendCompanySettings {
  explicit TrendCompanySettings(const std::string& root) : config(store) {
    config.OverrideDataFolder(root + "/data");
    config.OverrideWorkFolder(root + "/work");
    config.OverrideHRDataFile(root + "/hr/people.csv");
  }
  common::SettingsStore store;
  CAppConfig config;
};

std::string Department(const CHSRRecord& r) { return std::string(r.Department()); }

TEST(PeriodTrend, PeriodsLieBackToBackOldestFirstAcrossAClockChange) {
  testsupport::ScopedTimeZone tz("Europe/London");  // clocks go forward on 31 March 2024
  struct Case {
    int count, days;
  };
  for (const Case c : {Case{2, 1}, Case{3, 30}, Case{12, 7}, Case{2, 366}}) {
    const int64_t to = common::LocalDate(2024, 4, 10) + 15 * 3600;  // any time of the last day
    const std::vector<BuildPeriod> periods = TrendPeriods(to, c.count, c.days);
    ASSERT_EQ(periods.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(periods.back().to, common::LocalDate(2024, 4, 10));
    for (size_t i = 0; i < periods.size(); ++i) {
      EXPECT_EQ(periods[i].from, common::LocalMidnight(periods[i].from)) << i;
      EXPECT_EQ(periods[i].Days(), c.days) << c.count << "x" << c.days << " period " << i;
      if (i > 0) {
        EXPECT_EQ(periods[i].from, common::AddLocalDays(periods[i - 1].to, 1)) << i;
      }
    }
  }
  const std::vector<BuildPeriod> three = TrendPeriods(common::LocalDate(2024, 4, 10), 3, 10);
  EXPECT_EQ(common::FormatLocal(three[0].from, "%m-%d-%Y"), "03-12-2024");
  EXPECT_EQ(common::FormatLocal(three[0].to, "%m-%d-%Y"), "03-21-2024");
  EXPECT_EQ(common::FormatLocal(three[2].from, "%m-%d-%Y"), "04-01-2024");
}

TEST(PeriodTrend, EachPeriodHasItsOwnUsersAndMeans) {
  const std::vector<BuildPeriod> periods = TrendPeriods(common::LocalDate(2024, 4, 10), 3, 10);
  auto first = Make({{"ann", "Sales", 0.80f, 0.20f, 6}, {"bob", "Sales", 0.60f, 0.40f, 5}});
  // Support appears in the second period only; ann is listed twice (the first record counts).
  auto second = Make({{"ann", "Sales", 0.50f, 0.70f, 6},
                      {"ann", "Sales", 0.99f, 0.00f, 9},
                      {"bob", "Sales", 0.40f, 0.60f, 4},
                      {"cy", "Support", 0.20f, 0.90f, 3}});
  auto third = Make({{"bob", "Sales", 0.31f, 0.66f, 4}, {"dee", "", 0.10f, 0.95f, 2}});
  CTrendBuilder builder(periods, Department);
  builder.AddPeriod(0, Ptrs(first));
  builder.AddPeriod(2, Ptrs(third));  // in any order
  builder.AddPeriod(1, Ptrs(second));
  const PeriodTrend t = builder.Finish();
  ASSERT_EQ(t.periods.size(), 3u);
  ASSERT_EQ(t.groups.size(), 3u);
  EXPECT_EQ(t.groups[0].name, "<No Value>");
  EXPECT_EQ(t.groups[1].name, "Sales");
  EXPECT_EQ(t.groups[2].name, "Support");
  const TrendGroup& sales = t.groups[1];
  ASSERT_EQ(sales.periods.size(), 3u);
  EXPECT_EQ(sales.periods[0].users, 2);
  EXPECT_NEAR(sales.periods[0].risk, 0.70, 1e-6);
  EXPECT_EQ(sales.periods[0].bands, (std::array<int, 4>{1, 1, 0, 0}));
  EXPECT_EQ(sales.periods[1].users, 2);
  EXPECT_NEAR(sales.periods[1].risk, 0.45, 1e-6);
  EXPECT_NEAR(sales.periods[1].hoursPerDay, 5.0, 1e-6);
  EXPECT_EQ(sales.periods[2].users, 1);
  EXPECT_EQ(t.groups[2].periods[0].users, 0);
  EXPECT_EQ(t.groups[2].periods[1].users, 1);
  EXPECT_EQ(t.groups[2].periods[2].users, 0);
  EXPECT_EQ(t.everybody.name, "Everybody");
  EXPECT_EQ(t.everybody.periods[1].users, 3);
  // The same means as the comparison's figures of that period's records (ann once).
  auto once = Make({{"ann", "Sales", 0.50f, 0.70f, 6}, {"bob", "Sales", 0.40f, 0.60f, 4}, {"cy", "Support", 0.20f, 0.90f, 3}});
  const PeriodFigures expected = FiguresOf(Ptrs(once));
  EXPECT_DOUBLE_EQ(t.everybody.periods[1].risk, expected.risk);
  EXPECT_DOUBLE_EQ(t.everybody.periods[1].compliance, expected.compliance);
  EXPECT_DOUBLE_EQ(t.everybody.periods[1].keyboardStrain, expected.keyboardStrain);
}

std::vector<std::string> Lines(const std::string& csv) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(csv.substr(start, end - start));
  EXPECT_EQ(start, csv.size()) << "every line ends in CR LF";
  return lines;
}

TEST(PeriodTrend, CsvRowsPerGroupAndPeriodWithEmptyFiguresWhereAGroupHadNobody) {
  const std::vector<BuildPeriod> periods = TrendPeriods(common::LocalDate(2024, 4, 10), 2, 10);
  auto first = Make({{"ann", "=Sales, East", 0.80f, 0.25f, 6.125f}, {"bob", "=Sales, East", 0.20f, 0.75f, 2}});
  auto second = Make({{"ann", "=Sales, East", 0.50f, 0.70f, 6}, {"cy", "Support", 0.40f, 0.50f, 3}});
  CTrendBuilder builder(periods, Department);
  builder.AddPeriod(0, Ptrs(first));
  builder.AddPeriod(1, Ptrs(second));
  const std::vector<std::string> lines = Lines(TrendCsv(builder.Finish(), "Department"));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "Department,Period from,Period to,Users,Desktop risk %,Break compliance %,Hours at computer per day,"
            "Mouse strain,Keyboard strain,High risk %,Above Avg risk %,Average risk %,Low risk %");
  // The value is quoted and cannot start a formula; hours with two decimals, the rest with one.
  EXPECT_EQ(lines[1], "\"'=Sales, East\",03-22-2024,03-31-2024,2,50.0,50.0,4.06,1000.0,500.0,50.0,0.0,0.0,50.0");
  EXPECT_EQ(lines[2], "\"'=Sales, East\",04-01-2024,04-10-2024,1,50.0,70.0,6.00,1000.0,500.0,0.0,0.0,100.0,0.0");
  EXPECT_EQ(lines[3], "Support,03-22-2024,03-31-2024,0,,,,,,,,,");
  EXPECT_EQ(lines[4], "Support,04-01-2024,04-10-2024,1,40.0,50.0,3.00,1000.0,500.0,0.0,0.0,100.0,0.0");
  EXPECT_EQ(lines[5].substr(0, 35), "Everybody,03-22-2024,03-31-2024,2,5");
  EXPECT_EQ(lines[6].substr(0, 35), "Everybody,04-01-2024,04-10-2024,2,4");
  // Without a field the whole group only, under "Group".
  CTrendBuilder whole(periods, nullptr);
  whole.AddPeriod(0, Ptrs(first));
  const std::vector<std::string> wholeLines = Lines(TrendCsv(whole.Finish(), ""));
  ASSERT_EQ(wholeLines.size(), 3u);
  EXPECT_EQ(wholeLines[0].substr(0, 12), "Group,Period");
  EXPECT_EQ(wholeLines[1], "Everybody,03-22-2024,03-31-2024,2,50.0,50.0,4.06,1000.0,500.0,50.0,0.0,0.0,50.0");
  EXPECT_EQ(wholeLines[2], "Everybody,04-01-2024,04-10-2024,0,,,,,,,,,");
}

TEST(PeriodTrend, AMinimumGroupSizeHidesEveryRowOfFewerUsers) {
  // Per K: a group of one, a group of two and everybody of three, in one period.
  const std::vector<BuildPeriod> periods = TrendPeriods(common::LocalDate(2024, 4, 10), 1, 10);
  auto records = Make({{"ann", "Sales", 0.80f, 0.25f, 6}, {"bob", "Sales", 0.20f, 0.75f, 2},
                       {"cy", "Support", 0.40f, 0.50f, 3}});
  struct Case {
    int k;
    bool salesShown, supportShown, everybodyShown;
  } cases[] = {{0, true, true, true}, {1, true, true, true}, {2, true, false, true},
               {3, false, false, true}, {4, false, false, false}};
  for (const Case& c : cases) {
    CTrendBuilder builder(periods, Department);
    builder.AddPeriod(0, Ptrs(records));
    PeriodTrend trend = builder.Finish();
    HideSmallTrendGroups(trend, c.k);
    const std::vector<std::string> lines = Lines(TrendCsv(trend, "Department"));
    ASSERT_EQ(lines.size(), 4u) << "K " << c.k;
    const std::string under = "<" + std::to_string(c.k);
    auto check = [&](const std::string& line, const std::string& group, int users, bool shown) {
      const std::string head = group + ",04-01-2024,04-10-2024,";
      ASSERT_EQ(line.substr(0, head.size()), head) << line;
      std::string hidden = head;
      for (int i = 0; i < 10; ++i) hidden += (i ? "," : "") + under;
      if (shown) {
        EXPECT_EQ(line.substr(head.size(), 2), std::to_string(users) + ",") << "K " << c.k << ": " << line;
        EXPECT_EQ(line.find('<'), std::string::npos) << line;
      } else {
        EXPECT_EQ(line, hidden) << "K " << c.k;
      }
    };
    check(lines[1], "Sales", 2, c.salesShown);
    check(lines[2], "Support", 1, c.supportShown);
    check(lines[3], "Everybody", 3, c.everybodyShown);
    // Hidden figures are gone from the trend itself, not only from its CSV.
    for (const TrendGroup* g : {&trend.groups[0], &trend.groups[1], &trend.everybody})
      if (g->periods[0].hiddenUnder > 0) {
        EXPECT_EQ(g->periods[0].users, 0);
        EXPECT_EQ(g->periods[0].risk, 0);
      }
  }
}

// A working day of March 2024 with `completed` of six breaks taken.
common::DailyRecord Day(int day, int completed) {
  common::DailyRecord r = common::DailyRecord::Fresh();
  const int64_t midnight = common::LocalDate(2024, 3, day);
  r.Date = static_cast<uint32_t>(midnight + 10 * 3600);
  r.StartOfDay = static_cast<uint32_t>(midnight + 9 * 3600);
  r.EndOfDay = static_cast<uint32_t>(midnight + 17 * 3600);
  r.WorkSecs = 6 * 3600;
  r.KbdWorkSecs = r.PtrWorkSecs = 3 * 3600;
  r.MinsActive = r.MinsActiveWithBT = 360;
  r.BreaksCompleted = static_cast<uint16_t>(completed);
  r.BreaksSkipped = static_cast<uint16_t>(6 - completed);
  r.KeyClicks = 5000;
  return r;
}

TEST(PeriodTrend, RunBuildsEveryPeriodOnceReadsThemAndReusesThemAfterwards) {
  const std::string root = testsupport::MakeTempDir("runtrend");
  ASSERT_NO_FATAL_FAILURE(MakeTrendCompany(root));
  // ann takes more breaks each week; bob has data in the last week only.
  for (const char* login : {"ann", "bob"}) {
    common::UserDataFile file;
    file.SetVersionText("v5.0.17");
    for (int week = 0; week < 3; ++week)
      for (int d = 1; d <= 7; ++d)
        if (login[0] == 'a' || week == 2) file.AppendRecord(Day(week * 7 + d, 1 + 2 * week));
    ASSERT_EQ(file.Save(root + "/data/" + login + ".tid"), "");
  }
  TrendCompanySettings settings(root);
  CAppConfig& config = settings.config;
  platform::ScriptedUserInteraction ui;
  CGroupBuild build(config, ui);
  TrendRequest request;
  request.to = common::LocalDate(2024, 3, 21);
  request.count = 3;
  request.days = 7;
  request.field = "department";  // spelt as the header spells it in the result
  platform::Progress progress;
  const TrendRun run = RunTrend(build, request, progress, ui);
  ASSERT_TRUE(run.Ok()) << run.detail;
  EXPECT_EQ(run.field, "Department");
  EXPECT_EQ(build.FilesRead(), 2);  // each data file once for the three periods
  ASSERT_EQ(run.outcomes.size(), 3u);
  ASSERT_EQ(run.trend.groups.size(), 2u);
  const TrendGroup& sales = run.trend.groups[0];
  const TrendGroup& support = run.trend.groups[1];
  EXPECT_EQ(sales.name, "Sales");
  EXPECT_EQ(support.periods[0].users, 0);
  EXPECT_EQ(support.periods[2].users, 1);
  EXPECT_EQ(run.trend.everybody.periods[2].users, 2);
  for (size_t p = 0; p < 3; ++p) {
    // Each period's figures are those of its period file's records.
    HsrRecordList records;
    HsrLoadOptions options;
    ASSERT_EQ(CHSRDatabase::Load(run.outcomes[p].path, records, options, ui).error, "");
    std::vector<const CHSRRecord*> all;
    for (const auto& r : records) all.push_back(r.get());
    const PeriodFigures expected = FiguresOf(all);
    EXPECT_DOUBLE_EQ(run.trend.everybody.periods[p].risk, expected.risk) << p;
    EXPECT_DOUBLE_EQ(run.trend.everybody.periods[p].compliance, expected.compliance) << p;
    if (p > 0) {
      EXPECT_GT(sales.periods[p].compliance, sales.periods[p - 1].compliance) << p;
    }
  }
  // A second run reuses the period files; a cancelled one says so.
  const TrendRun again = RunTrend(build, request, progress, ui);
  ASSERT_TRUE(again.Ok());
  EXPECT_EQ(build.FilesRead(), 0);
  for (const BuildOutcome& o : again.outcomes) EXPECT_TRUE(o.reused);
  platform::Progress cancelled;
  cancelled.Cancel();
  request.force = true;
  EXPECT_EQ(RunTrend(build, request, cancelled, ui).failure, TrendRun::Failure::Cancelled);
  request.field = "Floor";
  request.force = false;
  const TrendRun noColumn = RunTrend(build, request, progress, ui);
  EXPECT_EQ(noColumn.failure, TrendRun::Failure::NoColumn);
  EXPECT_EQ(noColumn.detail, "Floor");
}

TEST(PeriodTrend, TheTrendSummedAsItsFilesAreWrittenIsTheTrendReadFromThem) {
  const std::string root = testsupport::MakeTempDir("writtentrend");
  // Everybody is shown, so cal (a data file without an HR row) has a record too.
  ASSERT_NO_FATAL_FAILURE(MakeTrendCompany(root));
  for (const char* login : {"ann", "bob", "cal"}) {
    common::UserDataFile file;
    file.SetVersionText("v5.0.17");
    for (int d = 1; d <= 21; ++d)
      if (login[0] != 'b' || d > 7) file.AppendRecord(Day(d, 1 + (d + login[0]) % 5));
    ASSERT_EQ(file.Save(root + "/data/" + login + ".tid"), "");
  }
  // Submitted reports: ann's (merged into her record) and one of zoe, who has neither data file nor
  // HR row (her report stays a record of its own, of a login the user table does not know).
  auto report = [](const std::string& login, int day, float risk) {
    CHSRRecord r;
    r.SetNetworkLogin(login);
    r.endOfPeriod = static_cast<int32_t>(common::LocalDate(2024, 3, day) + 12 * 3600);
    r.EditSurvey().reason = 3;
    r.EditUsage().desktopRisk = risk;
    r.SetComments("Sore wrist");
    return r.Encode() + "\n";
  };
  ASSERT_TRUE(testsupport::WriteFile(root + "/filing/SubmittedHSRs.hsr", report("ann", 16, 0) + report("zoe", 17, 0.9f)));
  platform::Registry& reg = platform::Registry::Default();
  const std::string key = "Software\\Tenvora\\Flockview\\Flockview";
  reg.SetString(platform::Hive::CurrentUser, key, "MasterDatabasePath", root + "/master");
  reg.SetString(platform::Hive::CurrentUser, key, "ReportFilingLocation", "*N:" + root + "/filing");
  reg.SetNumber(platform::Hive::CurrentUser, key, "ReportsEnabled", 1);
  TrendCompanySettings settings(root);
  CAppConfig& config = settings.config;
  platform::ScriptedUserInteraction ui;
  TrendRequest request;
  request.to = common::LocalDate(2024, 3, 21);
  request.count = 3;
  request.days = 7;
  request.field = "Department";
  request.force = true;
  platform::Progress progress;
  CGroupBuild written(config, ui);
  const TrendRun summed = RunTrend(written, request, progress, ui);
  ASSERT_TRUE(summed.Ok()) << summed.detail;
  for (const BuildOutcome& o : summed.outcomes) ASSERT_FALSE(o.reused);
  // zoe's record is in the later period's file and in its figures; her row is made as a read of the
  // file makes it.
  EXPECT_NE(testsupport::ReadFile(summed.outcomes[2].path).find("RUzoe"), std::string::npos);
  EXPECT_EQ(summed.trend.everybody.periods[2].users, 4);
  const std::shared_ptr<CUserRow> zoe = written.Users().FindRow("zoe");
  ASSERT_TRUE(zoe);
  EXPECT_TRUE(zoe->withoutHRData);
  ASSERT_TRUE(written.Users().FindRow("cal"));

  // The same periods read back from their files by a build of their own.
  request.force = false;
  CGroupBuild reader(config, ui);
  const TrendRun read = RunTrend(reader, request, progress, ui);
  ASSERT_TRUE(read.Ok()) << read.detail;
  for (const BuildOutcome& o : read.outcomes) ASSERT_TRUE(o.reused);
  EXPECT_EQ(reader.FilesRead(), 0);
  const std::string csv = TrendCsv(summed.trend, summed.field);
  EXPECT_EQ(csv, TrendCsv(read.trend, read.field));
  EXPECT_EQ(summed.trend.groups.size(), read.trend.groups.size());
  EXPECT_EQ(Lines(csv).size(), 1 + 3 * (read.trend.groups.size() + 1));
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

TEST(PeriodTrend, PeriodOfAPeriodFileName) {
  struct Case {
    const char* path;
    bool ok;
  };
  for (const Case c : {Case{"/w/Data From 03-01-2024 to 03-30-2024.hsr", true},
                       Case{"Data From 03-01-2024 to 03-30-2024-DEMO.hsr", true},
                       Case{"/w/Data From 03-01-2024 to 03-30-2024.hsr.bak", false},
                       Case{"/w/Data From 04-01-2024 to 04-31-2024.hsr", false},
                       Case{"/w/Data From 03-30-2024 to 03-01-2024.hsr", false},
                       Case{"/w/Master.hsr", false}, Case{"/w/Data From 03-01-2024.hsr", false}}) {
    BuildPeriod p;
    EXPECT_EQ(PeriodOfFile(c.path, &p), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(p.from, common::LocalDate(2024, 3, 1));
      EXPECT_EQ(p.to, common::LocalDate(2024, 3, 30));
      EXPECT_EQ(p.Days(), 30);
    }
  }
}

}  // namespace
}  // namespace flockview::reportview
