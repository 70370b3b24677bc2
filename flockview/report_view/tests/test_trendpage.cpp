// The trend page: round axes, names moved apart, a chart per figure with continuation charts, the
// whole group's line heavier on every chart, a legend that never covers a line's last point, gaps
// where a group had nobody, the table and the page's text.
#include "flockview/report_view/core/trendpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/localcalendar.h"
#include "common/recordingcanvas.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/periodtrend.h"

namespace flockview::reportview {
namespace {

using Op = common::RecordingCanvas::Op;
using OpKind = common::RecordingCanvas::Kind;

TEST(TrendPage, AxesAreRoundAndHoldEveryValue) {
  struct Case {
    double min, max;
  };
  for (const Case c : {Case{0, 100}, Case{42.3, 47.8}, Case{0.61, 0.64}, Case{1234.5, 2890.1}, Case{50, 50},
                       Case{0, 0}, Case{-3, 12}, Case{6.25, 6.26}}) {
    const TrendAxis a = NiceAxis(c.min, c.max, 6);
    EXPECT_LE(a.low, c.min + 1e-9) << c.min << ".." << c.max;
    EXPECT_GE(a.high, c.max - 1e-9) << c.min << ".." << c.max;
    EXPECT_LT(a.low, a.high);
    const double ticks = (a.high - a.low) / a.step;
    EXPECT_NEAR(ticks, std::round(ticks), 1e-6);
    EXPECT_LE(ticks + 1, 6 + 1e-9) << c.min << ".." << c.max;
    const double mantissa = a.step / std::pow(10.0, std::floor(std::log10(a.step)));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 2.5) < 1e-6 ||
                std::abs(mantissa - 5) < 1e-6)
        << a.step;
    // The labels show the step: 2.5 needs a decimal, 20 none.
    EXPECT_NEAR(a.step * std::pow(10.0, a.decimals), std::round(a.step * std::pow(10.0, a.decimals)), 1e-6);
  }
  EXPECT_EQ(NiceAxis(0, 100, 6).step, 20);
  EXPECT_EQ(NiceAxis(0, 100, 6).decimals, 0);
}

TEST(TrendPage, NamesMoveApartKeepingTheirOrder) {
  // Far apart: where asked.
  EXPECT_EQ(SpreadLabels({100, 300, 500}, 30, 0, 600), (std::vector<int>{100, 300, 500}));
  // Three on one spot: spread downward, the first stays highest.
  const std::vector<int> crowded = SpreadLabels({200, 200, 205}, 30, 0, 600);
  EXPECT_EQ(crowded[2], 205);
  EXPECT_EQ(crowded[0], 175);
  EXPECT_EQ(crowded[1], 145);
  // At the bottom: pushed up so that none leaves the range.
  const std::vector<int> low = SpreadLabels({5, 0, 10, 2}, 30, 0, 600);
  for (int y : low) EXPECT_GE(y, 0);
  std::vector<int> sorted = low;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i) EXPECT_GE(sorted[i] - sorted[i - 1], 30);
}

// A trend of `groups` departments over `periods` periods; department 1 (B) has nobody in period 5.
PeriodTrend MakeTrend(int groups, int periods) {
  PeriodTrend t;
  t.periods = TrendPeriods(common::LocalDate(2026, 11, 30), periods, 30);
  auto figures = [](int g, int p) {
    PeriodFigures f;
    f.users = 10 + g;
    f.risk = 0.7 - 0.02 * p - 0.01 * g;
    f.compliance = 0.3 + 0.03 * p;
    f.hoursPerDay = 5 + 0.1 * g;
    f.mouseStrain = 1500 - 10 * p;
    f.keyboardStrain = 900 + g;
    f.bands = {g % 3, 2, 3, f.users - 5 - g % 3};
    return f;
  };
  for (int g = 0; g < groups; ++g) {
    TrendGroup group{"Department " + std::string(1, static_cast<char>('A' + g)), {}};
    for (int p = 0; p < periods; ++p) group.periods.push_back(g == 1 && p == 5 ? PeriodFigures{} : figures(g, p));
    t.groups.push_back(group);
  }
  t.everybody.name = "Everybody";
  for (int p = 0; p < periods; ++p) t.everybody.periods.push_back(figures(0, p));
  return t;
}

TEST(TrendPage, ChartsPerFigureWithTheWholeGroupHeavierAndTheLegendBesideTheLastPoints) {
  common::RecordingCanvas measure;
  const int groups = 10, periods = 12;
  const CTrendPage page(MakeTrend(groups, periods), "Department", measure);
  std::vector<const CTrendPage::Item*> charts;
  for (const auto& item : page.Items())
    if (item.kind == CTrendPage::Kind::Chart) charts.push_back(&item);
  const size_t figures = TrendFigures().size();
  ASSERT_EQ(charts.size(), 2 * figures);  // 1 + 7 lines, then 1 + 3
  for (const CTrendPage::Item* chart : charts) {
    common::RecordingCanvas canvas;
    page.Draw(canvas, {0, 0}, chart->top, chart->top + 1);
    const int lines = 1 + chart->count;
    EXPECT_LE(lines, CTrendPage::kLinesPerChart);
    // Polylines: one per line, except Department B broken by its empty period into two.
    std::vector<const Op*> polylines;
    for (const Op& op : canvas.ops)
      if (op.kind == OpKind::Polyline) polylines.push_back(&op);
    const bool hasB = chart->first == 0;
    ASSERT_EQ(polylines.size(), static_cast<size_t>(lines + (hasB ? 1 : 0))) << chart->figure;
    // The whole group's line: black, heavier than every other, drawn last (on top), all periods.
    const Op& whole = *polylines.back();
    EXPECT_EQ(whole.pen.color, CTrendPage::LineColor(0));
    EXPECT_EQ(whole.points.size(), static_cast<size_t>(periods));
    for (size_t i = 0; i + 1 < polylines.size(); ++i) EXPECT_GT(whole.pen.width, polylines[i]->pen.width);
    // Points lie left of the legend; every name of the chart is there, right of the last points.
    int rightmost = 0;
    for (const Op* p : polylines)
      for (const common::Point& pt : p->points) rightmost = std::max(rightmost, pt.x);
    const Op* everybody = canvas.FindText("Everybody");
    ASSERT_NE(everybody, nullptr);
    EXPECT_GT(everybody->rect.left, rightmost);
    for (int i = 0; i < chart->count; ++i) {
      const Op* name = canvas.FindText("Department " + std::string(1, static_cast<char>('A' + chart->first + i)));
      ASSERT_NE(name, nullptr) << chart->first + i;
      EXPECT_GT(name->rect.left, rightmost);
    }
    // Period labels under the axis: the latest period's last day always.
    const Op* latest = canvas.FindText("11-30");
    ASSERT_NE(latest, nullptr);
    EXPECT_LT(latest->rect.top, whole.points.back().y);
    EXPECT_NE(canvas.FindText("2026"), nullptr);
  }
  EXPECT_EQ(charts[0]->first, 0);
  EXPECT_EQ(charts[1]->first, 7);
  EXPECT_EQ(charts[1]->count, 3);

  // The table: one row per group and period, the whole group last; the text holds them all.
  const std::string text = page.PlainText();
  EXPECT_EQ(text.rfind("Trend over 12 periods by Department\n", 0), 0u) << text;
  EXPECT_NE(text.find("Chart: Desktop risk % (continued) (Everybody, Department H, Department I, Department J)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nDepartment\tPeriod\tUsers\tDesktop risk %\t"), std::string::npos);
  EXPECT_NE(text.find("\nDepartment B\t" + PeriodRangeText(page.Trend().periods[5].from, page.Trend().periods[5].to) +
                      "\t0\t-\t-\t-\t-\t-\t-\t-\t-\t-\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nEverybody\t" + PeriodRangeText(page.Trend().periods[11].from, page.Trend().periods[11].to) +
                      "\t10\t48.0\t63.0\t5.00\t1390.0\t900.0\t0.0\t20.0\t30.0\t50.0\n"),
            std::string::npos)
      << text;
  size_t rows = 0;
  for (const auto& item : page.Items()) rows += item.kind == CTrendPage::Kind::TableRow;
  EXPECT_EQ(rows, static_cast<size_t>((groups + 1) * periods));

  // Pages: no item is cut, and a page that starts among the rows repeats the header.
  const auto pages = page.Pages();
  ASSERT_GT(pages.size(), 2u);
  for (const auto& [from, to] : pages) {
    const auto& first = page.Items()[static_cast<size_t>(from)];
    const auto& last = page.Items()[static_cast<size_t>(to - 1)];
    const int repeat = first.header >= 0 ? page.Items()[static_cast<size_t>(first.header)].height : 0;
    EXPECT_LE(last.top + last.height - first.top + repeat, CTrendPage::kPageHeight - 2 * CTrendPage::kMargin);
  }
}

TEST(TrendPage, GroupsUnderTheMinimumSizeShowNoFiguresAndNoLine) {
  // Department A has 10 users in every period, B 11, C 12; with K = 11 A is hidden everywhere.
  PeriodTrend trend = MakeTrend(3, 4);
  for (PeriodFigures& f : trend.everybody.periods) f.users = 33;
  HideSmallTrendGroups(trend, 11);
  common::RecordingCanvas measure;
  const CTrendPage page(trend, "Department", measure);
  EXPECT_EQ(page.Groups().size(), 2u);  // A has no point to draw
  EXPECT_EQ(page.Rows().size(), 4u);    // but keeps its rows in the table
  for (const auto& item : page.Items()) {
    common::RecordingCanvas canvas;
    page.Draw(canvas, {0, 0}, item.top, item.top + 1);
    if (item.kind == CTrendPage::Kind::Chart) {
      EXPECT_EQ(canvas.FindText("Department A"), nullptr);
      EXPECT_NE(canvas.FindText("Department B"), nullptr);
    }
    if (item.kind == CTrendPage::Kind::TableRow && item.row < 4) {
      const Op* hidden = canvas.FindText("fewer than 11 users: no figures are shown");
      ASSERT_NE(hidden, nullptr) << item.row;
      for (const Op& op : canvas.ops) {
        if (op.kind == OpKind::Text) {
          EXPECT_NE(op.text, "10");  // the number of users is not shown
        }
      }
    }
  }
  const std::string text = page.PlainText();
  EXPECT_NE(text.find("\nDepartment A\t" + PeriodRangeText(trend.periods[0].from, trend.periods[0].to) +
                      "\tfewer than 11\tfewer than 11\t"),
            std::string::npos)
      << text;
}

TEST(TrendPage, WholeGroupOnlyHasOneChartPerFigure) {
  common::RecordingCanvas measure;
  const CTrendPage page(MakeTrend(3, 2), "", measure);
  size_t charts = 0;
  for (const auto& item : page.Items()) charts += item.kind == CTrendPage::Kind::Chart;
  EXPECT_EQ(charts, TrendFigures().size());
  EXPECT_EQ(page.Rows().size(), 1u);
  EXPECT_EQ(page.PlainText().rfind("Trend over 2 periods\n", 0), 0u);
}

// Laid out on any column from the narrowest to wider than the paper, the table's dates stand whole,
// every figure column gets its share and the table spans the column.
TEST(TrendPage, OnAnyColumnTheTablesDatesStandWhole) {
  const PeriodTrend trend = MakeTrend(3, 4);
  for (const int width : {CTrendPage::kMinWidth, 1400, CTrendPage::kWidth, 2600}) {
    common::RecordingCanvas canvas;
    const CTrendPage page(trend, "Department", canvas, width);
    EXPECT_EQ(page.Width(), width);
    canvas.ops.clear();
    page.Draw(canvas, {0, 0}, 0, page.Height() + 1);
    for (const BuildPeriod& period : trend.periods) {
      const std::string dates = PeriodRangeText(period.from, period.to);
      int whole = 0;
      for (const Op& op : canvas.OfKind(OpKind::Text)) {
        whole += op.text == dates;
        const bool cut = op.text.size() > 3 && op.text.compare(op.text.size() - 3, 3, "...") == 0 &&
                         op.text.rfind(dates.substr(0, 5), 0) == 0;
        EXPECT_FALSE(cut) << width << ": " << op.text;
      }
      EXPECT_EQ(whole, 4) << width << " " << dates;  // three departments and everybody
    }
    // The rows span the column: the rule under the header runs from 0 to the width.
    bool spans = false;
    for (const Op& op : canvas.OfKind(OpKind::Line))
      spans = spans || (op.points.size() == 2 && op.points[0].x == 0 && op.points[1].x == width);
    EXPECT_TRUE(spans) << width;
  }
}

}  // namespace
}  // namespace flockview::reportview
