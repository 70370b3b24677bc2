// Small groups in group reports: with a minimum group size K no group of fewer than K users is shown
// on its own in the report's bar charts, the report book or the period comparison, and no member of
// a hidden group is named anywhere.
#include "flockview/report_view/core/mingroup.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/recordingcanvas.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/reportbook.h"
#include "flockview/report_view/core/reportlayout.h"
#include "flockview/reports/core/userrow.h"

namespace flockview::reportview {
namespace {

constexpr int kDepartmentColumn = 3;

// A company of groups of given sizes; the members of group g are "<g>-login<i>", named
// "Person <g> <i>" with the e-mail "<g>.<i>@example.com". Risk is low before and high after.
struct Company {
  std::vector<std::unique_ptr<CHSRRecord>> owned;
  std::vector<const CHSRRecord*> before, after;

  void AddGroup(const std::string& group, int users) {
    for (int i = 0; i < users; ++i) {
      for (int period = 0; period < 2; ++period) {
        auto r = std::make_unique<CHSRRecord>();
        r->SetNetworkLogin(group + "-login" + std::to_string(i));
        r->SetName("Person " + group + " " + std::to_string(i));
        r->SetEmailAddress(group + "." + std::to_string(i) + "@example.com");
        r->SetDepartment(group);
        r->EditUsage().desktopRisk = period == 0 ? 0.1f : 0.9f;
        r->EditUsage().overallBreakCompliance = 0.5f;
        r->EditUsage().timedBreaksEnabled = 100;
        r->EditUsage().activeHours = 5;
        r->EditUsage().daysInAverage = 10;
        r->EditUsage().daysInPeriod = 14;
        r->EditUsage().mouseStrain = 1000;
        r->EditUsage().keyboardStrain = 500;
        r->userRow = std::make_shared<CUserRow>(std::string(r->NetworkLogin()));
        r->userRow->SetColumn(kDepartmentColumn, group);
        (period == 0 ? before : after).push_back(r.get());
        owned.push_back(std::move(r));
      }
    }
  }
  std::vector<std::string> Members(const std::string& group) const {
    std::vector<std::string> out;
    for (const auto& r : owned)
      if (std::string(r->Department()) == group) out.insert(out.end(), {std::string(r->NetworkLogin()), std::string(r->Name()), std::string(r->EmailAddress())});
    return out;
  }
};

std::string Department(const CHSRRecord& r) { return std::string(r.Department()); }

struct Case {
  int k;
  std::vector<std::pair<std::string, int>> groups;  // name, users
  std::vector<std::string> shown;                   // groups shown on their own (charts: + "Other")
  std::vector<std::string> hidden;                  // groups of fewer than K users
  bool noteUnderChart;                              // the merged bar was left out
};

// K = 0 (off), K = 1, and groups of K - 1, K and K + 1 users; two small groups that together reach K.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {0, {{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}}, {"Alpha", "Beta", "Gamma"}, {}, false},
      {1, {{"Beta", 1}, {"Gamma", 2}}, {"Beta", "Gamma"}, {}, false},
      {12, {{"Alpha", 11}, {"Beta", 12}, {"Gamma", 13}}, {"Beta", "Gamma"}, {"Alpha"}, true},
      {12, {{"Alpha", 11}, {"Delta", 11}, {"Gamma", 13}}, {"Gamma", "Other (groups under 12)"}, {"Alpha", "Delta"}, false},
      {5, {{"Alpha", 4}}, {}, {"Alpha"}, true},
  };
  return cases;
}

std::string Describe(const Case& c) {
  std::string s = "K=" + std::to_string(c.k) + ":";
  for (const auto& [name, users] : c.groups) s += " " + name + "=" + std::to_string(users);
  return s;
}

TEST(MinGroup, PlanKeepsMergesAndLeavesOut) {
  EXPECT_EQ(OtherGroupName(12), "Other (groups under 12)");
  struct PlanCase {
    int k;
    std::vector<int> users;
    std::vector<size_t> kept, merged;
    bool otherShown;
  };
  const PlanCase cases[] = {
      {0, {0, 1, 2}, {0, 1, 2}, {}, false},   {1, {0, 1, 2}, {1, 2}, {0}, false},
      {12, {11, 12, 13}, {1, 2}, {0}, false}, {12, {11, 1, 13}, {2}, {0, 1}, true},
      {12, {6, 6}, {}, {0, 1}, true},         {12, {6, 5}, {}, {0, 1}, false},
  };
  for (const PlanCase& c : cases) {
    const MinGroupPlan plan = PlanMinGroups(c.users, c.k);
    EXPECT_EQ(plan.kept, c.kept) << c.k;
    EXPECT_EQ(plan.merged, c.merged) << c.k;
    EXPECT_EQ(plan.otherShown, c.otherShown) << c.k;
    EXPECT_EQ(plan.note.empty(), c.merged.empty() || c.otherShown) << c.k;
  }
}

TEST(MinGroup, BarChartsMergeSmallGroupsAndNameNoOne) {
  for (const Case& c : Cases()) {
    Company company;
    for (const auto& [name, users] : c.groups) company.AddGroup(name, users);
    ReportContext context;
    context.compare[0] = {"Department", kDepartmentColumn};
    context.minGroup = c.k;
    const RecordReport report = BuildReport(company.after, context);
    ASSERT_EQ(report.bars.size(), 5u) << Describe(c);
    for (const BarChartData& bars : report.bars) {
      std::vector<std::string> names;
      for (const BarGroupData& g : bars.groups) names.push_back(g.name);
      EXPECT_EQ(names, c.shown) << Describe(c) << " " << bars.title;
      EXPECT_EQ(bars.note, c.noteUnderChart ? SmallGroupsLeftOutNote(c.k) : "") << Describe(c);
    }
    if (c.shown.size() == 2 && c.shown[1].starts_with("Other")) {
      EXPECT_EQ(report.bars[0].groups[1].total, 22) << "the merged bar counts both small groups";
    }
    // What the page draws: the note under the chart, no hidden group's name.
    common::RecordingCanvas canvas;
    CReportLayout layout(report, canvas);
    for (size_t page = 0; page < layout.Pages().size(); ++page) layout.DrawPage(canvas, static_cast<int>(page));
    for (const std::string& group : c.hidden) EXPECT_EQ(canvas.FindText(group), nullptr) << Describe(c) << group;
    EXPECT_EQ(canvas.FindText(SmallGroupsLeftOutNote(c.k)) != nullptr, c.noteUnderChart) << Describe(c);
  }
}

TEST(MinGroup, ReportBookLeavesOutSmallGroups) {
  for (const Case& c : Cases()) {
    Company company;
    for (const auto& [name, users] : c.groups) company.AddGroup(name, users);
    std::vector<ReportBookEntry> entries = PlanReportBook(company.after, Department);
    HideSmallReports(entries, c.k);
    const std::string contents = ContentsPage(entries, "Department", "the period").PlainText();
    int everybodyUsers = 0;
    for (const auto& [name, users] : c.groups) everybodyUsers += users;
    for (const ReportBookEntry& e : entries) {
      int users = e.group == "Everybody" ? everybodyUsers : 0;
      for (const auto& [name, n] : c.groups)
        if (name == e.group) users = n;
      const bool hidden = c.k > 0 && users < c.k;
      EXPECT_EQ(e.hiddenUnder > 0, hidden) << Describe(c) << " " << e.group;
      EXPECT_EQ(e.records.empty(), hidden) << Describe(c) << " " << e.group;
      const std::string line = "   " + e.group + ": fewer than " + std::to_string(c.k) + " users \u2014 not reported\n";
      EXPECT_EQ(contents.find(line) != std::string::npos, hidden) << Describe(c) << "\n" << contents;
    }
  }
}

TEST(MinGroup, ComparisonHidesSmallRowsAndTheRisenList) {
  for (const Case& c : Cases()) {
    Company company;
    for (const auto& [name, users] : c.groups) company.AddGroup(name, users);
    PeriodComparison comparison = ComparePeriods(company.before, company.after, Department);
    HideSmallGroups(comparison, c.k);
    const std::string csv = ComparisonCsv(comparison, "Department");
    common::RecordingCanvas measure;
    const CComparisonPage page(comparison, {"Department", "before", "after"}, measure);
    const std::string text = page.PlainText();
    for (const ComparisonGroup& g : comparison.groups) {
      const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), g.name) != c.hidden.end();
      EXPECT_EQ(g.hiddenUnder > 0, hidden) << Describe(c) << g.name;
      // The CSV row: the name, then "<K" in every cell; on the page "fewer than K".
      const std::string csvRow = g.name + ",<" + std::to_string(c.k) + ",<" + std::to_string(c.k) + ",";
      EXPECT_EQ(csv.find("\r\n" + csvRow) != std::string::npos, hidden) << Describe(c) << "\n" << csv;
      const std::string pageRow = g.name + "\tfewer than " + std::to_string(c.k) + "\t";
      EXPECT_EQ(text.find(pageRow) != std::string::npos, hidden) << Describe(c) << "\n" << text;
    }
    const bool everybodyHidden = c.groups.size() == 1;  // only the last case's whole group is under K
    EXPECT_EQ(comparison.everybody.hiddenUnder > 0, everybodyHidden) << Describe(c);
    EXPECT_EQ(csv.find("\r\nEverybody,<") != std::string::npos, everybodyHidden) << Describe(c);
    // Every user's risk band rose: with K the list is left out and said so once.
    EXPECT_EQ(comparison.risen.empty(), c.k > 0) << Describe(c);
    const std::string note = RisenLeftOutNote(c.k);
    EXPECT_EQ(csv.find(note) != std::string::npos, c.k > 0) << Describe(c);
    const size_t first = text.find(note);
    EXPECT_EQ(first != std::string::npos, c.k > 0) << Describe(c);
    if (first != std::string::npos) {
      EXPECT_EQ(text.find(note, first + 1), std::string::npos);
    }
    for (const std::string& group : c.hidden)
      for (const std::string& who : company.Members(group)) {
        EXPECT_EQ(csv.find(who), std::string::npos) << Describe(c) << who;
        EXPECT_EQ(text.find(who), std::string::npos) << Describe(c) << who;
      }
    if (c.k == 0) {
      EXPECT_NE(csv.find(company.Members("Alpha")[1]), std::string::npos) << "K 0 changes nothing";
    }
  }
}

}  // namespace
}  // namespace flockview::reportview
