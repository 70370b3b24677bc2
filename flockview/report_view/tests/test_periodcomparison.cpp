// Two periods of one group compared: matching by login, means as the averaged report takes them,
// risk bands, users of one period only, the CSV.
#include "flockview/report_view/core/periodcomparison.h"

#include <gtest/gtest.h>

#include <memory>

#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/reportaccumulator.h"

namespace flockview::reportview {
namespace {

// One user's record for one period: login, grouping value, and the three figures the comparison
// averages.
struct Spec {
  const char* login;
  const char* department;
  float risk, compliance, hours;
};

// Each record is named "Name of <login>" and gets the same strain and day counts, so only risk,
// compliance and hours differ between users and periods.
std::vector<std::unique_ptr<CHSRRecord>> Make(const std::vector<Spec>& specs) {
  std::vector<std::unique_ptr<CHSRRecord>> out;
  for (const Spec& s : specs) {
    auto r = std::make_unique<CHSRRecord>();
    r->SetNetworkLogin(s.login);
    r->SetName(std::string("Name of ") + s.login);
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

// The pointers borrow from v, so v must outlive every comparison built from them.
std::vector<const CHSRRecord*> Ptrs(const std::vector<std::unique_ptr<CHSRRecord>>& v) {
  std::vector<const CHSRRecord*> out;
  for (const auto& r : v) out.push_back(r.get());
  return out;
}

// Grouping key: records are split into groups by their department text.
std::string Department(const CHSRRecord& r) { return std::string(r.Department()); }

TEST(PeriodComparison, RisksBandsAndUsersOfOnePeriod) {
  auto before = Make({{"ann", "Sales", 0.80f, 0.20f, 6},
                      {"bob", "Sales", 0.60f, 0.40f, 5},
                      {"cy", "Support", 0.40f, 0.60f, 4},
                      {"dee", "Support", 0.20f, 0.80f, 3},   // left before the later period
                      {"ed", "Support", 0.50f, 0.50f, 4}});
  auto after = Make({{"ann", "Sales", 0.50f, 0.70f, 6},
                     {"bob", "Sales", 0.40f, 0.60f, 5},
                     {"cy", "Support", 0.40f, 0.60f, 4},
                     {"ed", "Support", 0.65f, 0.50f, 4},     // risk band rose
                     {"fay", "Support", 0.10f, 0.90f, 2}});  // joined
  // Sales should come first and Support second, with Everybody counted apart from c.groups.
  PeriodComparison c = ComparePeriods(Ptrs(before), Ptrs(after), Department);
  ASSERT_EQ(c.groups.size(), 2u);
  const ComparisonGroup& sales = c.groups[0];
  EXPECT_EQ(sales.name, "Sales");
  EXPECT_EQ(sales.usersBoth, 2);
  // Sales before is (0.80 + 0.60) / 2 = 0.70; after is (0.50 + 0.40) / 2 = 0.45.
  EXPECT_NEAR(sales.before.risk, 0.70, 1e-6);
  EXPECT_NEAR(sales.after.risk, 0.45, 1e-6);
  EXPECT_NEAR(sales.before.compliance, 0.30, 1e-6);
  EXPECT_NEAR(sales.after.compliance, 0.65, 1e-6);
  // By the bands of RiskBandBoundaries, 0.80 falls in band 0 and 0.60 in band 1; after, both 0.50
  // and 0.40 fall in band 2.
  EXPECT_EQ(sales.before.bands, (std::array<int, 4>{1, 1, 0, 0}));
  EXPECT_EQ(sales.after.bands, (std::array<int, 4>{0, 0, 2, 0}));

  const ComparisonGroup& support = c.groups[1];
  EXPECT_EQ(support.usersBoth, 2);
  EXPECT_EQ(support.onlyBefore, 1);
  EXPECT_EQ(support.onlyAfter, 1);
  EXPECT_NEAR(support.before.risk, 0.45, 1e-6);  // cy and ed only: dee and fay are counted apart
  // ed rises from 0.50 to 0.65, so the mean is (0.40 + 0.65) / 2 = 0.525.
  EXPECT_NEAR(support.after.risk, 0.525, 1e-6);
  EXPECT_EQ(c.everybody.name, "Everybody");
  EXPECT_EQ(c.everybody.usersBoth, 4);
  // dee (before only) and fay (after only) are the two users of one period.
  EXPECT_EQ(c.everybody.onlyBefore + c.everybody.onlyAfter, 2);

  // Only ed moved to a higher band, from 2 to 1; ann and bob fell, and cy stayed the same.
  ASSERT_EQ(c.risen.size(), 1u);
  EXPECT_EQ(c.risen[0].login, "ed");
  EXPECT_STREQ(RiskBandName(c.risen[0].bandBefore), "Average");
  EXPECT_STREQ(RiskBandName(c.risen[0].bandAfter), "Above Avg");
}

TEST(PeriodComparison, MeansAgreeWithTheAveragedReport) {
  auto before = Make({{"ann", "Sales", 0.81f, 0.21f, 6.5f}, {"bob", "Sales", 0.33f, 0.47f, 2.25f}});
  auto after = Make({{"ann", "Sales", 0.52f, 0.72f, 6.0f}, {"bob", "Sales", 0.41f, 0.66f, 3.5f}});
  // With no grouping function, every record falls into the single group "<No Value>".
  PeriodComparison c = ComparePeriods(Ptrs(before), Ptrs(after), nullptr);
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_EQ(c.groups[0].name, "<No Value>");
  CReportAccumulator acc;
  acc.Reset();
  for (const auto& r : after) acc.Add(*r);
  // The means must equal the accumulator's field sums over the two later records divided by 2,
  // exactly and not only approximately.
  EXPECT_DOUBLE_EQ(c.everybody.after.risk, acc.Sum(FieldCode("OK")) / 2);
  EXPECT_DOUBLE_EQ(c.everybody.after.hoursPerDay, acc.Sum(FieldCode("TH")) / 2);
  EXPECT_DOUBLE_EQ(c.everybody.after.compliance, acc.Sum(FieldCode("CD")) / 2);
}

TEST(PeriodComparison, RiskBandBoundaries) {
  struct Case {
    double risk;
    int band;
  };
  // Band 0 starts at 0.79, band 1 at 0.59 and band 2 at 0.3; 0.7899 is just under and falls one
  // band lower. Risk above 1 stays in band 0.
  for (const Case& c : {Case{0.79, 0}, Case{0.7899, 1}, Case{0.59, 1}, Case{0.5899, 2}, Case{0.3, 2},
                        Case{0.2999, 3}, Case{0, 3}, Case{1.2, 0}}) {
    EXPECT_EQ(RiskBand(c.risk), c.band) << c.risk;
  }
}

TEST(PeriodComparison, CsvRowsHoldBeforeAfterAndChange) {
  // The department starts with "=" and holds a comma, so it needs both quoting and a guard against
  // formula injection.
  auto before = Make({{"ann", "=Sales, East", 0.80f, 0.20f, 6}});
  auto after = Make({{"ann", "=Sales, East", 0.50f, 0.70f, 6}});
  std::string csv = ComparisonCsv(ComparePeriods(Ptrs(before), Ptrs(after), Department), "Department");
  // Only the first 101 characters of the header line are checked.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")).substr(0, 101),
            "Department,Users in both periods,Users before only,Users after only,Desktop risk % before,Desktop ris");
  // The department's value is quoted and cannot start a formula; risk 80.0 -> 50.0, change -30.0.
  EXPECT_NE(csv.find("\"'=Sales, East\",1,0,0,80.0,50.0,-30.0,20.0,70.0,50.0,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("Everybody,1,0,0,80.0,50.0,-30.0"), std::string::npos) << csv;
  // Nobody's band rose (ann went from band 0 to band 2), so the CSV has no risen-users section.
  EXPECT_EQ(csv.find("Users whose risk band rose"), std::string::npos);
}

}  // namespace
}  // namespace flockview::reportview
