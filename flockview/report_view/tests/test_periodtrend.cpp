// A trend over many periods: the periods back to back, each period's figures as the comparison
// takes them, groups that are missing from a period, the CSV.
#include "flockview/report_view/core/periodtrend.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "common/localcalendar.h"
#include "flockview/report_view/core/reportaccumulator.h"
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
    r->networkLogin = s.login;
    r->department = s.department;
    r->desktopRisk = s.risk;
    r->overallBreakCompliance = s.compliance;
    r->activeHours = s.hours;
    r->mouseStrain = 1000;
    r->keyboardStrain = 500;
    r->daysInAverage = 10;
    r->daysInPeriod = 14;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<const CHSRRecord*> Ptrs(const std::vector<std::unique_ptr<CHSRRecord>>& v) {
  std::vector<const CHSRRecord*> out;
  for (const auto& r : v) out.push_back(r.get());
  return out;
}

std::string Department(const CHSRRecord& r) { return r.department; }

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
