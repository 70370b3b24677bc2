/*
 * Tests how records are folded into report sums and how BuildReport turns a list of records and a
 * ReportContext into report lines, pie charts and bar charts. Each report line carries a topic
 * number, and HasLine can match on it. Rec builds a record with a fixed usage summary, and tests
 * then change single fields. Set keeps the records alive while handing BuildReport the const
 * pointers it takes. The fixture pins the time zone to UTC and supplies a context whose database
 * file name carries the report period.
 */
#include "flockview/report_view/core/recordreport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "flockview/app/core/usertable.h"
#include "flockview/report_view/core/reportaccumulator.h"
#include "testsupport/tzscope.h"

using namespace flockview;
using namespace flockview::reportview;

namespace {

// A record with a usage summary: one day of data unless told otherwise.
std::unique_ptr<CHSRRecord> Rec(int number, double risk = 0.4) {
  // The fixed values give known outputs: 20 of 30 days is 67%, and startOfDay 510 and endOfDay
  // 1020 are minutes, shown as 08:30AM and 05:00PM.
  auto r = std::make_unique<CHSRRecord>();
  r->recordNumber = number;
  r->SetNetworkLogin("user" + std::to_string(number));
  r->EditUsage().daysInAverage = 20;
  r->EditUsage().daysInPeriod = 30;
  r->EditUsage().desktopRisk = static_cast<float>(risk);
  r->EditUsage().activeHours = 5;
  r->EditUsage().timedBreaksEnabled = 100;
  r->EditUsage().overallBreakCompliance = 0.8f;
  r->EditUsage().basicBreakCompliance = 0.6f;
  r->EditUsage().microBreakCompliance = 0.5f;
  r->EditUsage().microBreaksEnabled = 100;
  r->EditUsage().microBreaksTaken = 3;
  r->EditUsage().microBreaksSkipped = 1;
  r->EditUsage().startOfDay = 510;
  r->EditUsage().endOfDay = 1020;
  r->EditUsage().mouseStrain = 2000;
  r->EditUsage().keyboardStrain = 1000;
  return r;
}

// Add returns a reference that stays valid as more records are added. The record lives on the heap
// behind its unique_ptr, so only the pointer moves when the vector grows.
struct Set {
  std::vector<std::unique_ptr<CHSRRecord>> owned;
  std::vector<const CHSRRecord*> ptrs;
  CHSRRecord& Add(std::unique_ptr<CHSRRecord> r) {
    owned.push_back(std::move(r));
    ptrs.push_back(owned.back().get());
    return *owned.back();
  }
};

// A negative topic matches a line with any topic, so tests can check the wording alone.
bool HasLine(const RecordReport& report, const std::string& text, int topic = -1) {
  for (const ReportLine& l : report.lines)
    if (l.text == text && (topic < 0 || l.topic == topic)) return true;
  return false;
}

class RecordReportTest : public ::testing::Test {
 protected:
  // Period ends are formatted from seconds in the local zone, so UTC makes the expected title
  // strings hold on any machine.
  testsupport::ScopedTimeZone zone_{"UTC"};
  ReportContext ctx_ = [] {
    ReportContext c;
    // PeriodText reads the report period from this file name, which puts the period into the first
    // line of every report.
    c.databasePath = "/work/Data From 03-01-2024 to 03-30-2024.hsr";
    c.lastSearch = "All records";
    // Maps a medical care code to display text, so a record with a zero code shows "Medical Care:
    // care 0".
    c.medicalCareText = [](int code) { return "care " + std::to_string(code); };
    return c;
  }();
};

// After Reset, sums and common values hold kNoValueMarker until the first Add.
TEST(ReportAccumulator, MarkersSumsCommonValuesAndCounts) {
  CReportAccumulator acc;
  acc.Reset();
  EXPECT_EQ(acc.Sum(FieldCode("DA")), kNoValueMarker);
  EXPECT_EQ(acc.reason.Get(), kNoValueMarker);

  CHSRRecord a, b, c;
  a.EditUsage().daysInAverage = -5;  // the first value replaces the marker, whatever it is
  b.EditUsage().daysInAverage = 7;
  c.EditUsage().daysInAverage = 3;
  a.EditSurvey().reason = b.EditSurvey().reason = c.EditSurvey().reason = 4;
  a.EditSurvey().currentDiscomfort = 1;
  b.EditSurvey().currentDiscomfort = 2;
  a.EditSurvey().antiInflammatories = c.EditSurvey().antiInflammatories = true;
  b.EditSurvey().contactRequested = true;
  b.surveyIncluded = 1;
  a.SetNetworkLogin("ann");
  b.SetNetworkLogin("ann");
  c.SetNetworkLogin("bob");
  a.endOfPeriod = 300;
  b.endOfPeriod = 100;
  c.endOfPeriod = 200;
  b.reportStatus = 3;
  acc.Add(a);
  EXPECT_EQ(acc.Sum(FieldCode("DA")), -5);
  acc.Add(b);
  acc.Add(c);
  // The sum is -5 + 7 + 3 = 5.
  EXPECT_EQ(acc.Sum(FieldCode("DA")), 5);
  EXPECT_EQ(acc.Sum(FieldCode("WD")), 72);  // default 24 each
  EXPECT_EQ(acc.Sum(FieldCode("NM")), 0);   // a text field is not summed
  // All three records share reason 4, so it is kept. Logins and discomfort differ, so they become
  // the various markers.
  EXPECT_EQ(acc.reason.Get(), 4);
  EXPECT_EQ(acc.currentDiscomfort.Get(), kVariousMarker);
  EXPECT_EQ(acc.login.Get(), "<Various>");
  // Only the records with the flag set are counted, here 2 for the medicine and 1 for the contact
  // request. A nonzero surveyIncluded counts as a missing survey.
  EXPECT_EQ(acc.yesAntiInflammatories, 2);
  EXPECT_EQ(acc.yesContact, 1);
  EXPECT_EQ(acc.missingSurveys, 1);
  // The end of period is tracked as a minimum and a maximum over all records, which are 100 and
  // 300 here.
  EXPECT_EQ(acc.earliestEnd, 100);
  EXPECT_EQ(acc.latestEnd, 300);
  EXPECT_EQ(acc.highestStatus, 3);
  EXPECT_EQ(acc.Count(), 3);
}

// Every field the field table marks as summed is summed from its own member, and only those are.
TEST(ReportAccumulator, SumsEveryFieldTheTableMarksFromItsOwnMember) {
  // Collects every field code that the field table flags for summing.
  std::set<int> marked;
  for (const HsrFieldInfo& f : HsrFields())
    if (f.reportSum) marked.insert(f.code);
  const std::vector<int>& summed = CReportAccumulator::SummedCodes();
  // Set equality shows the two lists hold the same codes. The size check also shows SummedCodes
  // holds no duplicates.
  EXPECT_EQ(std::set<int>(summed.begin(), summed.end()), marked);
  EXPECT_EQ(summed.size(), marked.size());

  // A single default record gives each field's default contribution. Two records should then sum
  // to twice that.
  CReportAccumulator base;
  base.Reset();
  base.Add(CHSRRecord());
  for (int code : marked) {
    CHSRRecord r;
    // Every summed code must be writable through SetNumberField, or the loop below would test
    // nothing.
    ASSERT_TRUE(r.SetNumberField(code, 1234));
    CReportAccumulator acc;
    acc.Reset();
    acc.Add(r);
    acc.Add(r);
    // Two records at 1234 each sum to 2468.
    EXPECT_EQ(acc.Sum(code), 2468) << FieldCodeText(code);
    // Setting one code must not change any other sum, which catches two codes read from the same
    // member.
    for (int other : marked) {
      if (other == code) continue;
      EXPECT_EQ(acc.Sum(other), 2 * base.Sum(other)) << FieldCodeText(other) << " with " << FieldCodeText(code);
    }
  }
}

TEST_F(RecordReportTest, NoRecordGivesTheTwoPromptLines) {
  // With no records, the report is only the two prompt lines.
  const RecordReport r = BuildReport({}, ctx_);
  EXPECT_EQ(r.PlainText(), "Select 1 or more reports from\nthe left to generate a report.\n");
}

TEST_F(RecordReportTest, SingleRecordWithoutDaysShowsSurveyAndTheNoDataLine) {
  Set s;
  CHSRRecord& r = s.Add(Rec(1));
  // Zero days of use leaves the survey lines in place. It adds the no-data line at the end and
  // produces no pie charts.
  r.EditUsage().daysInAverage = 0;
  r.EditSurvey().reason = 3;
  r.EditSurvey().contactRequested = true;
  r.SetEmailAddress("a@b.c");
  r.SetPhone("555");
  r.EditSurvey().painKillers = true;
  const RecordReport report = BuildReport(s.ptrs, ctx_);
  EXPECT_EQ(report.lines[0].text, "Report based on usage data and health status report from 03-01-2024 to 03-30-2024");
  EXPECT_TRUE(HasLine(report, "Last Search: All records", 36));
  EXPECT_TRUE(HasLine(report, "Reason for Report: Workload higher than usual", 3));
  EXPECT_TRUE(HasLine(report, "Discomfort aids used: Pain Killers ", 6));
  EXPECT_TRUE(HasLine(report, "My workstation setup is causing me discomfort: Yes", 6));
  EXPECT_TRUE(HasLine(report, "CONTACT REQUESTED -- Contact Information: Email=a@b.c Phone=555", 7));
  EXPECT_TRUE(HasLine(report, "Medical Care: care 0", 5));
  EXPECT_EQ(report.lines.back().text, "No data for this user during the report period (i.e. 0 days of computer use)");
  EXPECT_TRUE(report.pies.empty());
}

// Compliance is 100% minus the exceeded percentage, floored at zero, with one decimal below 10%.
// For example, {2, 4} averages to 3, giving 97%, and 150 floors to 0.0%.
TEST_F(RecordReportTest, RestrictionComplianceFromThePercentagePassed) {
  // WE holds the percentage by which the work restriction was passed, averaged over the days.
  struct Case {
    std::vector<float> exceeded;  // one record each
    const char* compliance;
  } cases[] = {
      {{0}, "100%"},        {{3}, "97%"},        {{2, 4}, "97%"},  // the demo company's range
      {{50}, "50%"},        {{95}, "5.0%"},      {{100}, "0.0%"},
      {{150}, "0.0%"},      {{0, 100}, "50%"},
  };
  for (const Case& c : cases) {
    Set set;
    for (size_t i = 0; i < c.exceeded.size(); ++i) {
      CHSRRecord& r = set.Add(Rec(static_cast<int>(i) + 1));
      // A length of 8.5 hours is shown as "8h 30m".
      r.EditUsage().workRestrictionLength = 8.5f;
      r.EditUsage().workRestrictionExceeded = c.exceeded[i];
    }
    const RecordReport report = BuildReport(set.ptrs, ctx_);
    // A single record uses "Avg" wording, and more than one record uses "Overall avg".
    const std::string prefix = c.exceeded.size() == 1 ? "   Avg" : "   Overall avg";
    EXPECT_TRUE(HasLine(report, prefix + " Work Restriction length: 8h 30m/day;   Restriction compliance: " +
                                    c.compliance, 23))
        << c.exceeded[0] << " -> " << c.compliance;
  }
}

// A single record at risk 0.62 shows 62% (Above Average). The pair at 0.62 and 0.2 averages to
// 0.41, shown as 41% (Average). The mouse strains 2000 and 0 average to 1000, which is rated Low.
TEST_F(RecordReportTest, SingleAndAveragedWording) {
  Set one;
  one.Add(Rec(1, 0.62));
  const RecordReport single = BuildReport(one.ptrs, ctx_);
  EXPECT_TRUE(HasLine(single, "   Avg days of computer use: 20 of the 30 days in report period (67%)", 8));
  EXPECT_TRUE(HasLine(single, "   Avg daily risk level: 62% (Above Average)", 12));
  EXPECT_TRUE(HasLine(single, "   Avg start of day: 08:30AM;   end of day: 05:00PM", 9));
  EXPECT_TRUE(HasLine(single, "   Avg microbreak compliance: 50%", 24));
  EXPECT_TRUE(HasLine(single, "   % of time RarurEdive was enabled: 100%", 19));
  EXPECT_TRUE(HasLine(single, "   RarurEdive set to suggest: 0s breaks; every: 0s", 21));
  EXPECT_TRUE(HasLine(single, "   Avg Work Restriction length: No hourly limit set;   Restriction compliance: 100%", 23));
  EXPECT_TRUE(HasLine(single, "   Avg strain/day from mouse:2000 (Average);   keyboard:1000 (Average)", 27));
  EXPECT_TRUE(HasLine(single, "   Computer type: Unknown; # Monitors: 0; # Keyboards: 0; # Pointers: 0", 37));

  Set two;
  two.Add(Rec(1, 0.62));
  CHSRRecord& b = two.Add(Rec(2, 0.2));
  b.EditUsage().mouseStrain = 0;
  b.EditUsage().workRestrictionLength = 8;
  b.EditSurvey().reason = 5;
  // The integer mean of 510 and 511 is 510, so the averaged start of day stays at 08:30AM.
  b.EditUsage().startOfDay = 511;
  const RecordReport averaged = BuildReport(two.ptrs, ctx_);
  EXPECT_TRUE(HasLine(averaged, "   Overall avg days of computer use: 20 of the 30 days in report period (67%)", 8));
  EXPECT_TRUE(HasLine(averaged, "   Overall avg daily risk level: 41% (Average)", 12));
  EXPECT_TRUE(HasLine(averaged, "   Overall avg start of day: 08:30AM;   end of day: 05:00PM", 9));  // integer mean
  EXPECT_TRUE(HasLine(averaged, "   Overall Microbreak compliance: 50%", 24));
  EXPECT_TRUE(HasLine(averaged, "   Overall avg strain/day from mouse: 1000 (Low);   keyboard: 1000 (Average)", 27));
  EXPECT_TRUE(HasLine(averaged, "   Overall avg Work Restriction length: 16h 0m/day;   Restriction compliance: 100%", 23));
  EXPECT_TRUE(HasLine(averaged, "Reason for Report: <Various>", 3));
  EXPECT_TRUE(HasLine(averaged, "Discomfort aids used: Anti-Inflammatories(0%) Pain-Killers(0%) Wrist-Braces(0%)", 6));
  EXPECT_TRUE(HasLine(averaged, "Contact requested by 0 users.", 7));
  EXPECT_TRUE(HasLine(averaged, "   Computer type(s): Unknown; Avg # Monitors: 0.00; Avg # Keyboards: 0.00; Avg # Pointers: 0.00", 37));
  EXPECT_FALSE(averaged.pies.empty());
  // Averaged wording only where the wording differs.
  EXPECT_FALSE(HasLine(averaged, "   Avg microbreak compliance: 50%"));
}

// A nonzero surveyIncluded marks a record without a survey. If only some records lack one, the
// title names both sources and a note line is added. If all lack one, the title names usage data
// only.
TEST_F(RecordReportTest, TitleLinesFollowSurveysAndPeriods) {
  Set s;
  s.Add(Rec(1)).surveyIncluded = 1;
  s.Add(Rec(2));
  s.Add(Rec(3));
  RecordReport r = BuildReport(s.ptrs, ctx_);
  EXPECT_EQ(r.lines[0].text,
            "Report on 3 users, based on usage data and health status reports from 03-01-2024 to 03-30-2024");
  EXPECT_TRUE(HasLine(r, "Note: Some of the surveys in this averaged report did not include user surveys.", 1));

  for (auto& rec : s.owned) rec->surveyIncluded = 1;
  r = BuildReport(s.ptrs, ctx_);
  EXPECT_EQ(r.lines[0].text, "Report on 3 users, based on usage data from 03-01-2024 to 03-30-2024");
  EXPECT_FALSE(HasLine(r, "Note: Some of the surveys in this averaged report did not include user surveys."));

  for (auto& rec : s.owned) rec->surveyIncluded = 0;
  // Nonzero period ends switch the title to a submitted-by range, from the earliest end to the
  // latest. The ends are seconds since the epoch, formatted in the UTC fixture zone.
  s.owned[0]->endOfPeriod = 86400;            // 02-01-1970 00:00
  s.owned[1]->endOfPeriod = 86400 * 2;
  s.owned[2]->endOfPeriod = 86400 * 3 + 90;  // 04-01-1970 00:01
  r = BuildReport(s.ptrs, ctx_);
  EXPECT_EQ(r.lines[0].text, "Reports submitted by <Various> from 02-01-1970 00:00 thru 04-01-1970 00:01");

  // Zero ends bring back the period wording. The highest status, 2, adds "Work In Progress", and
  // with data files off the period is "<Unknown>".
  for (auto& rec : s.owned) rec->endOfPeriod = 0;
  s.owned[1]->reportStatus = 2;
  ReportContext off = ctx_;
  off.dataFilesEnabled = false;
  r = BuildReport(s.ptrs, off);
  EXPECT_EQ(r.lines[0].text, "Report based on usage data and health status report from <Unknown> -- Status: Work In Progress");
}

// The identity line shows each configured user column. A column whose value differs between rows
// shows "<Various>", and a shared value is shown as is.
TEST_F(RecordReportTest, IdentityLineAndQuestionsOfTheAveragedReport) {
  auto rowA = std::make_shared<CUserRow>("ann");
  rowA->SetColumn(1, "12-03-2024");
  rowA->SetColumn(2, "Ann");
  rowA->SetColumn(3, "Sales");
  auto rowB = std::make_shared<CUserRow>("bob");
  rowB->SetColumn(1, "12-03-2024");
  rowB->SetColumn(2, "Bob");
  rowB->SetColumn(3, "Sales");
  Set s;
  CHSRRecord& a = s.Add(Rec(1));
  CHSRRecord& b = s.Add(Rec(2));
  CHSRRecord& c = s.Add(Rec(3));
  a.userRow = rowA;
  b.userRow = rowB;
  c.userRow = rowB;
  a.SetVersion("v9.1");
  b.SetVersion("v9.1");
  c.SetVersion("v9.1");
  a.EditSurvey().antiInflammatories = true;
  b.EditSurvey().antiInflammatories = true;
  a.EditSurvey().contactRequested = true;
  ReportContext ctx = ctx_;
  // Column specs may carry a prefix before "=". Only the part after it is shown as the label.
  ctx.hrColumns = ReportContext::HrColumnsOf({"PKey=Login", "Name", "Key=Department"});
  const RecordReport r = BuildReport(s.ptrs, ctx);
  EXPECT_TRUE(HasLine(r, "   Login: <Various>; Name: <Various>; Department: Sales; Version: v9.1; Last Computer Usage: 12-03-2024", 2));
  EXPECT_TRUE(HasLine(r, "Discomfort aids used: Anti-Inflammatories(66%) Pain-Killers(0%) Wrist-Braces(0%)", 6));
  EXPECT_TRUE(HasLine(r, "I believe my discomfort is work-related: 67% yes, 33% no", 6));
  EXPECT_TRUE(HasLine(r, "Contact requested by 1 user.", 7));

  // A custom question text replaces the contact wording. One request among three records gives 33%
  // yes, 67% no.
  ctx.questions[3] = "Call me";
  const RecordReport asked = BuildReport(s.ptrs, ctx);
  EXPECT_TRUE(HasLine(asked, "Call me: 33% yes, 67% no", 7));
}

// Six risks set two records in each pair of neighbouring risk levels. The first two records form
// the "East" group and the other four form "West".
TEST_F(RecordReportTest, ChartCategoriesAndCompareGroups) {
  Set s;
  const double risks[] = {0.8, 0.79, 0.6, 0.59, 0.3, 0.29};
  int n = 0;
  for (double risk : risks) {
    CHSRRecord& r = s.Add(Rec(++n, risk));
    r.userRow = std::make_shared<CUserRow>("u");
    r.userRow->SetColumn(3, n <= 2 ? "East" : "West");
  }
  s.owned[0]->EditUsage().timedBreaksEnabled = 0;
  s.owned[1]->EditUsage().overallBreakCompliance = 0.24f;
  s.owned[2]->EditUsage().overallBreakCompliance = 0.5f;
  s.owned[3]->EditUsage().microBreaksEnabled = 0;
  s.owned[4]->EditUsage().microBreaksTaken = 0;
  s.owned[4]->EditUsage().microBreaksSkipped = 0;  // no micro-breaks at all counts as over 75%
  s.owned[5]->surveyIncluded = 1;      // no survey: left out of the discomfort charts
  s.owned[0]->EditSurvey().currentDiscomfort = 4;
  s.owned[0]->EditUsage().mouseStrain = 1000.4f;
  ReportContext ctx = ctx_;
  // Compare slot 0 groups records by user column 3.
  ctx.compare[0] = {"Department", 3};
  const RecordReport r = BuildReport(s.ptrs, ctx);
  ASSERT_EQ(r.pies.size(), 5u);
  auto counts = [](const PieChartData& p) {
    std::vector<int> c;
    for (const auto& cat : p.categories) c.push_back(cat.count);
    return c;
  };
  EXPECT_EQ(r.pies[0].title, "Overall Population Risk");
  // 0.59 held as a float lies just below 0.59: average, not above average.
  EXPECT_EQ(counts(r.pies[0]), (std::vector<int>{2, 1, 2, 1}));
  EXPECT_EQ(r.pies[1].title, "Overall Break Behavior");
  EXPECT_EQ(counts(r.pies[1]), (std::vector<int>{3, 1, 0, 1, 1}));
  EXPECT_EQ(counts(r.pies[2]), (std::vector<int>{5, 0, 0, 0, 1}));
  EXPECT_EQ(r.pies[3].total, 5);
  // The record without a survey is left out of the discomfort pie, so its total is 5 of 6.
  EXPECT_EQ(counts(r.pies[3]), (std::vector<int>{4, 0, 0, 0, 1}));
  EXPECT_EQ(r.pies[4].categories[1].label, "Minort Discomfort");

  ASSERT_EQ(r.bars.size(), 5u);  // the second compare slot is empty: not charted
  EXPECT_EQ(r.bars[0].title, "Population Risk by Department");
  ASSERT_EQ(r.bars[0].groups.size(), 2u);
  EXPECT_EQ(r.bars[0].groups[0].name, "East");
  // Both East records fall in the first risk category.
  EXPECT_EQ(r.bars[0].groups[0].values, (std::vector<double>{2, 0, 0, 0}));
  EXPECT_EQ(r.bars[0].groups[1].total, 4);
  EXPECT_EQ(r.bars[2].title, "Current Discomfort by Business Department");
  EXPECT_EQ(r.bars[3].title, "Relative Mouse Strain by Department");
  // The East record at 1000.4 is rounded to 1000 before it is averaged with 2000.
  EXPECT_DOUBLE_EQ(r.bars[3].groups[0].values[0], 1500);  // (1000 + 2000) / 2, each rounded
  EXPECT_DOUBLE_EQ(r.bars[3].overallAverage, (1000 + 5 * 2000) / 6.0);
  EXPECT_EQ(r.bars[4].title, "Relative Keyboard Strain by Department");

  // The text of the report (a copy, the text file) carries the charts after the report lines.
  const std::string text = r.PlainText();
  // PlainText is each line's text plus a newline, followed by ChartsText.
  std::string lines;
  for (const ReportLine& line : r.lines) lines += line.text + "\n";
  EXPECT_EQ(text, lines + r.ChartsText());
  // The chart text begins with a blank line and a "Charts" heading.
  EXPECT_EQ(r.ChartsText().rfind("\nCharts\n", 0), 0u);
  EXPECT_NE(text.find("\nOverall Population Risk: " + r.pies[0].categories[0].label + " 2, "), std::string::npos) << text;
  EXPECT_NE(text.find("(of 6)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPopulation Risk by Department\n   East: " + r.bars[0].series[0] + " 2, "), std::string::npos) << text;
  EXPECT_NE(text.find("\nRelative Mouse Strain by Department\n   East: "), std::string::npos) << text;
  EXPECT_EQ(BuildReport({}, ctx).ChartsText(), "");  // the prompt lines have no charts

  // With an empty compare slot, the bar chart keeps a placeholder title and has no groups. Turning
  // off overall break compliance changes the title of the second pie.
  ctx.compare[0] = {};
  ctx.useOverallBreakCompliance = false;
  const RecordReport none = BuildReport(s.ptrs, ctx);
  EXPECT_EQ(none.pies[1].title, "RarurEdive Break Behavior");
  EXPECT_EQ(none.bars[0].title, "Population Risk by <Select field to compare from toolbar>");
  EXPECT_TRUE(none.bars[0].groups.empty());
}

// The second argument false always gives "<Unknown>", and so does a file name without the period
// pattern.
TEST(PeriodText, FromThePeriodFileName) {
  EXPECT_EQ(PeriodText("/w/Data From 03-01-2024 to 03-30-2024.hsr", true), "03-01-2024 to 03-30-2024");
  EXPECT_EQ(PeriodText("/w/Data From 03-01-2024 to 03-30-2024.hsr", false), "<Unknown>");
  EXPECT_EQ(PeriodText("/w/Master Database.hsr", true), "<Unknown>");
}

}  // namespace
