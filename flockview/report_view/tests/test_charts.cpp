/*
 * Tests the report's pie and bar charts and its text fitting by drawing into a recording canvas,
 * which keeps every drawing call with its kind, geometry, colours and font. Each test builds a
 * chart, lays it out or draws it into a rectangle, then finds recorded operations by kind or by
 * their text and checks positions, colours and labels. Rectangles grow downward into negative y,
 * so a rectangle's top is above its bottom. The last tests reach the charts only through the
 * common chart interface and through the report's layout.
 */
#include <gtest/gtest.h>

#include "common/recordingcanvas.h"
#include "flockview/report_view/core/bargroup.h"
#include "flockview/report_view/core/piechart.h"
#include "flockview/report_view/core/reportlayout.h"
#include "flockview/report_view/core/textfit.h"

using namespace flockview::reportview;
using common::RecordingCanvas;

namespace {

// The pie gets 900 by 520 and the bar group 1800 by 900, both with top at y 0 and the bottom below
// it.
const common::Rect kPieRect{0, 0, 900, -520};
const common::Rect kBarRect{0, 0, 1800, -900};

TEST(PieChart, SliceAnglesAndShareLabels) {
  // Angles are whole degrees, rounded: 360/7 = 51.4 gives 51, and 99999 of 100000 gives 359.996,
  // hence 360, while 1 of 100000 gives 0; a zero total gives 0 rather than dividing.
  EXPECT_EQ(CPieChartCtrl::SliceAngle(1, 3), 120);
  EXPECT_EQ(CPieChartCtrl::SliceAngle(1, 7), 51);
  EXPECT_EQ(CPieChartCtrl::SliceAngle(1, 8), 45);
  EXPECT_EQ(CPieChartCtrl::SliceAngle(5, 5), 360);
  EXPECT_EQ(CPieChartCtrl::SliceAngle(0, 5), 0);
  EXPECT_EQ(CPieChartCtrl::SliceAngle(1, 0), 0);
  EXPECT_EQ(CPieChartCtrl::SliceAngle(1, 100000), 0);  // no overflow with large sets
  EXPECT_EQ(CPieChartCtrl::SliceAngle(99999, 100000), 360);

  // The label is the slice's share of 360 degrees: below 6 degrees there is none, up to 59 degrees
  // a whole percent (59/360 = 16.4 gives "16%"), and from 60 degrees one decimal without the sign
  // (60/360 gives "16.7").
  EXPECT_EQ(CPieChartCtrl::ShareLabel(5), "");
  EXPECT_EQ(CPieChartCtrl::ShareLabel(6), "2%");
  EXPECT_EQ(CPieChartCtrl::ShareLabel(59), "16%");
  EXPECT_EQ(CPieChartCtrl::ShareLabel(60), "16.7");
  EXPECT_EQ(CPieChartCtrl::ShareLabel(90), "25.0");
  EXPECT_EQ(CPieChartCtrl::ShareLabel(120), "33.3");
}

TEST(PieChart, DrawsSlicesInOrderWithLabelsInTheirFonts) {
  CPieChartCtrl pie;
  pie.title = "Overall Population Risk";
  // The four pieces total 360 degrees, so the first slice starts at 90 and the second at 90 + 120
  // = 210.
  pie.AddPiece({200, 0, 0}, kSliceShadow, 120, "High Risk");
  pie.AddPiece({0, 200, 0}, kSliceShadow, 20, "Average Risk");
  pie.AddPiece({0, 0, 200}, kSliceShadow, 5, "Low Risk");
  pie.AddPiece({9, 9, 9}, kSliceShadow, 215, "Rest");
  RecordingCanvas canvas;
  pie.Draw(canvas, kPieRect);

  const auto pies = canvas.OfKind(RecordingCanvas::Kind::Pie);
  ASSERT_EQ(pies.size(), 4u);
  EXPECT_DOUBLE_EQ(pies[0].startDeg, 90);
  EXPECT_DOUBLE_EQ(pies[0].spanDeg, 120);
  EXPECT_DOUBLE_EQ(pies[1].startDeg, 210);
  EXPECT_EQ(pies[1].brush.color, (common::Color{0, 200, 0}));
  // The pie's diameter is eight tenths of the chart's height below the title band.
  EXPECT_EQ(pies[0].rect.Width(), (520 - 60) * 8 / 10);
  EXPECT_EQ(pies[0].rect.Height(), (520 - 60) * 8 / 10);

  // The 120 degree slice shows "33.3" in the large font and the shadow colour, while the 20 degree
  // slice (5.6%) shows "6%" in black in the small font.
  const auto* big = canvas.FindText("33.3");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->color, kSliceShadow);
  EXPECT_EQ(big->font, CPieChartCtrl::LargeFont());
  const auto* small = canvas.FindText("6%");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->color, (common::Color{0, 0, 0}));
  EXPECT_EQ(small->font, CPieChartCtrl::SmallFont());
  EXPECT_EQ(canvas.FindText("1%"), nullptr);  // 5 degrees: no label
  for (const char* legend : {"High Risk", "Average Risk", "Low Risk", "Rest", "Overall Population Risk"})
    EXPECT_NE(canvas.FindText(legend), nullptr) << legend;

  // Clear empties the pieces, so the control can be filled again.
  pie.Clear();
  EXPECT_TRUE(pie.Pieces().empty());
}

TEST(PieChart, RoundedAnglesThatFallShortAreClosedByTheLastSlice) {
  CPieChartCtrl pie;
  // Seven rounded slices of 51 degrees cover only 357; the last one is stretched so that the
  // circle ends at 90 + 360 = 450 degrees, while the others keep 51.
  for (int i = 0; i < 7; ++i) pie.AddPiece({1, 2, 3}, kSliceShadow, CPieChartCtrl::SliceAngle(1, 7), "x");
  RecordingCanvas canvas;
  const auto g = pie.Layout(canvas, kPieRect);
  EXPECT_DOUBLE_EQ(g.slices[5].spanDeg, 51);
  EXPECT_DOUBLE_EQ(g.slices[6].startDeg + g.slices[6].spanDeg, 450);
}

TEST(BarGroup, ThirtyOneGroupsDrawThirtyBarsAndTheNote) {
  CBarGroup bars;
  bars.title = "Population Risk by Department";
  bars.series = {{"High", {200, 0, 0}}, {"Low", {0, 200, 0}}};
  // Each of the 31 groups has values 1 and 3 out of a total of 4, so each bar is a quarter "High"
  // and three quarters "Low".
  for (int i = 0; i < 31; ++i) bars.groups.push_back({"G" + std::to_string(i), {1, 3}, 4});
  RecordingCanvas canvas;
  const auto g = bars.Layout(canvas, kBarRect);
  EXPECT_EQ(g.bars.size(), 30u);
  EXPECT_EQ(g.note, "NOTE: There are 31 groups. Only displaying the first 30 groups.");
  bars.Draw(canvas, kBarRect);
  const auto* note = canvas.FindText(g.note);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->color, (common::Color{200, 50, 50}));
  EXPECT_LT(note->rect.top, g.plot.bottom);  // under the chart
  EXPECT_EQ(canvas.FindText("G30"), nullptr);
  EXPECT_NE(canvas.FindText("G29"), nullptr);
  // Each bar is nine tenths of its equal share, and stacks to the full plot height.
  const int share = g.plot.Width() / 30;
  // The plot width divided by 30 is truncated and then scaled by nine tenths, so the bar may
  // differ by one unit.
  EXPECT_NEAR(g.bars[0].rect.Width(), share * 9 / 10, 1);
  // The first series sits on top: the "High" segment reaches the full height, "Low" lies below it.
  EXPECT_EQ(g.bars[0].segments[0].rect.top - g.plot.bottom, g.plot.Height() - 10);
  EXPECT_EQ(g.bars[0].segments[1].rect.bottom, g.plot.bottom);
  EXPECT_EQ(g.bars[0].segments[1].rect.top, g.bars[0].segments[0].rect.bottom);
  EXPECT_NEAR(g.bars[0].segments[1].rect.Height(), 3 * g.bars[0].segments[0].rect.Height(), 1);
  // At exactly the 30-group limit no note is made.
  EXPECT_EQ(CBarGroup::TooManyGroupsNote(30), "");
}

// A canvas whose text runs wider than the recording canvas's rule, as a hinted screen font at a small
// size does: seven tenths of the font height per character.
class WideTextCanvas : public RecordingCanvas {
 public:
  common::TextSize MeasureText(const std::string& text) override {
    const common::TextSize size = RecordingCanvas::MeasureText(text);
    // Integer scaling: a width of 100 measured by the recording canvas becomes 140.
    return {size.width * 7 / 5, size.height};
  }
};

TEST(BarGroup, LegendNamesAreNeverCutAtTheChartsEdge) {
  CBarGroup bars;
  bars.title = "Break Taking Behavior by Department";
  bars.series = {{"75%+ compliance", {0, 150, 0}},
                 {"50-75% compliance", {150, 150, 0}},
                 {"25-50% compliance", {200, 120, 0}},
                 {"<25% compliance", {200, 0, 0}},
                 {"Breaks disabled", {120, 120, 120}}};
  bars.groups = {{"Sales", {1, 2, 1, 0, 1}, 5}, {"IT", {3, 0, 0, 1, 0}, 4}};
  // The full-size chart and a narrower 1200 by 700 one; the names must fit both.
  for (const common::Rect& r : {kBarRect, common::Rect{0, 0, 1200, -700}}) {
    WideTextCanvas canvas;
    const auto g = bars.Layout(canvas, r);
    bars.Draw(canvas, r);
    for (const BarSeries& s : bars.series) {
      const auto* text = canvas.FindText(s.name);
      ASSERT_NE(text, nullptr) << s.name;
      EXPECT_LE(text->rect.right, r.right) << s.name << " in a chart " << r.Width() << " wide";
      // Each legend name starts right of the plot and ends inside the chart.
      EXPECT_GT(text->rect.left, g.plot.right) << s.name;
    }
    EXPECT_GT(g.plot.Width(), r.Width() / 2 - 20);  // the plot keeps most of the chart
  }
}

TEST(BarGroup, StackingScaledToTheTotal) {
  // Running totals 1, 2 and 4 out of 4, scaled to a height of 400, give tops of 100, 200 and 400.
  EXPECT_EQ(CBarGroup::StackTops({1, 1, 2}, 4, 400), (std::vector<int>{100, 200, 400}));
  // Within 1% of the total the last segment ends at the full height; beyond it, it does not.
  EXPECT_EQ(CBarGroup::StackTops({0.333, 0.333, 0.33}, 1, 1000).back(), 1000);
  EXPECT_EQ(CBarGroup::StackTops({0.3, 0.3, 0.3}, 1, 1000).back(), 900);
  // A zero total yields zero tops instead of dividing by zero.
  EXPECT_EQ(CBarGroup::StackTops({0, 0}, 0, 1000), (std::vector<int>{0, 0}));
}

TEST(BarGroup, SegmentLabelsFallBackToShorterForms) {
  // A proportional measure: a full stop is half as wide as other characters.
  auto widthBelow = [](double n) {
    return [n](const std::string& s) {
      double w = 0;
      for (char c : s) w += c == '.' ? 0.5 : 1;
      return w <= n;
    };
  };
  // Under this measure "25.6%" is 4.5 wide, so a limit of 4 falls back to "26%" (3 wide), 2 to
  // "26", and 1 to nothing.
  EXPECT_EQ(CBarGroup::ShareLabel(0.256, widthBelow(9)), "25.6%");
  EXPECT_EQ(CBarGroup::ShareLabel(0.256, widthBelow(4)), "26%");
  EXPECT_EQ(CBarGroup::ShareLabel(0.256, widthBelow(2)), "26");
  EXPECT_EQ(CBarGroup::ShareLabel(0.256, widthBelow(1)), "");
  // "12345" is 5 wide and "12.3k" is 4.5 wide, so a limit of 4.5 takes the short form, 3 takes
  // "12k", and 2 leaves no label.
  EXPECT_EQ(CBarGroup::ValueLabel(12345, widthBelow(9)), "12345");
  EXPECT_EQ(CBarGroup::ValueLabel(12345, widthBelow(4.5)), "12.3k");
  EXPECT_EQ(CBarGroup::ValueLabel(12345, widthBelow(3)), "12k");
  EXPECT_EQ(CBarGroup::ValueLabel(12345, widthBelow(2)), "");
}

TEST(BarGroup, OneSeriesDrawsTheDottedOverallAverage) {
  // 42.25 and 100 keep one decimal, while 1234.6 is rounded to a whole number.
  EXPECT_EQ(CBarGroup::AverageLabel(42.25), "Overall Avg. 42.2");
  EXPECT_EQ(CBarGroup::AverageLabel(100), "Overall Avg. 100.0");
  EXPECT_EQ(CBarGroup::AverageLabel(1234.6), "Overall Avg. 1235");

  CBarGroup bars;
  bars.title = "Relative Mouse Strain by Department";
  bars.series = {{"Mean strain", {40, 90, 170}}};
  bars.groups = {{"Sales", {2000}, 2000}, {"A rather long department name", {1000}, 1000}};
  // The average of 1500 lies between the bars of 2000 and 1000, so its line must pass between
  // their tops.
  bars.overallAverage = 1500;
  RecordingCanvas canvas;
  bars.Draw(canvas, kBarRect);
  const auto g = bars.Layout(canvas, kBarRect);
  ASSERT_TRUE(g.averageLine);
  bool dotted = false;
  // The average line is the dotted one whose two ends both lie at the height of the average.
  for (const auto& op : canvas.OfKind(RecordingCanvas::Kind::Line))
    if (op.pen.style == common::PenStyle::Dotted && op.points[0].y == g.averageY && op.points[1].y == g.averageY)
      dotted = true;
  EXPECT_TRUE(dotted);
  EXPECT_NE(canvas.FindText("Overall Avg. 1500"), nullptr);
  EXPECT_NE(canvas.FindText("2000"), nullptr);
  // The taller bar is twice the shorter, and the average line lies between them.
  EXPECT_NEAR(g.bars[0].rect.Height(), 2 * g.bars[1].rect.Height(), 1);
  EXPECT_GT(g.averageY, g.bars[1].rect.top);
  EXPECT_LT(g.averageY, g.bars[0].rect.top);
  // Group names are broken to the bar width.
  std::string joined;
  // The font is set before each measure, since widths depend on the canvas's current font.
  for (const auto& line : g.bars[1].nameLines) {
    canvas.SetFont(CBarGroup::LabelFont());
    EXPECT_LE(canvas.MeasureText(line).width, g.bars[1].rect.Width());
    joined += line;
  }
  // Joining the broken lines gives back the whole name, so breaking loses no characters.
  EXPECT_EQ(joined, "A rather long department name");
}

// Through the chart interface: each chart says its height and draws its title centred over it in
// black; a bar group's plot is white in a sunken frame (dark left and top, light right and bottom).
TEST(Chart, TitleAndPlotFrameThroughTheInterface) {
  CPieChartCtrl pie;
  pie.title = "Overall Population Risk";
  pie.AddPiece({200, 0, 0}, kSliceShadow, 120, "High");
  pie.AddPiece({0, 200, 0}, kSliceShadow, 240, "Low");
  CBarGroup bars;
  bars.title = "Population Risk by Department";
  bars.series = {{"High", {200, 0, 0}}, {"Low", {0, 200, 0}}};
  bars.groups = {{"IT", {1, 3}, 4}, {"Sales", {2, 2}, 4}};
  struct Case {
    const CChart* chart;
    std::string title;
    int height;
    bool framed;
  };
  // The pie asks for 520 units and is unframed; the bar group asks for 900 units and has the
  // sunken frame.
  const std::vector<Case> cases = {{&pie, pie.title, 520, false}, {&bars, bars.title, 900, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.chart->Height(1800), c.height) << c.title;
    // The chart is drawn 100 units in and 100 units down, its rectangle as tall as the chart asked
    // for.
    const common::Rect r{100, -100, 1700, -100 - c.height};
    RecordingCanvas canvas;
    c.chart->Draw(canvas, r);
    const auto* title = canvas.FindText(c.title);
    ASSERT_NE(title, nullptr) << c.title;
    EXPECT_EQ(title->color, (common::Color{0, 0, 0}));
    EXPECT_EQ(title->halign, common::HAlign::Center);
    // The title sits at the top of the chart's rectangle and is drawn without a background fill.
    EXPECT_EQ(title->rect.top, r.top);
    EXPECT_FALSE(title->textBackground.has_value());
    // The frame: a white fill, then its four edges in order around the plot.
    bool found = false;
    // The bound i + 4 < size leaves room for the four edge lines that must follow the white fill.
    for (size_t i = 0; i + 4 < canvas.ops.size() && !found; ++i) {
      const auto& fill = canvas.ops[i];
      if (fill.kind != RecordingCanvas::Kind::FillRect || fill.color != common::Color{255, 255, 255}) continue;
      const common::Rect p = fill.rect;
      const std::vector<std::pair<common::Point, common::Point>> edges = {
          {{p.left, p.bottom}, {p.left, p.top}}, {{p.left, p.top}, {p.right, p.top}},
          {{p.right, p.top}, {p.right, p.bottom}}, {{p.right, p.bottom}, {p.left, p.bottom}}};
      found = true;
      for (size_t k = 0; k < 4; ++k) {
        const auto& line = canvas.ops[i + 1 + k];
        // The left and top edges use the dark colour and the right and bottom edges the light one,
        // each with a pen 4 wide.
        found = found && line.kind == RecordingCanvas::Kind::Line && line.points.size() == 2 &&
                line.points[0] == edges[k].first && line.points[1] == edges[k].second &&
                line.pen.color == (k < 2 ? CBarGroup::kDarkEdge : CBarGroup::kLightEdge) && line.pen.width == 4;
      }
    }
    EXPECT_EQ(found, c.framed) << c.title;
  }
  // The report's layout gives each chart row the height its charts ask for.
  RecordReport report;
  // Three pies and one bar group produce three chart items, two of pie height and one of bar
  // height, so the three pies share two rows.
  report.pies.resize(3);
  report.bars.resize(1);
  RecordingCanvas measure;
  const CReportLayout layout(report, measure);
  std::vector<int> heights;
  for (const auto& item : layout.Items())
    if (item.kind != CReportLayout::Kind::Line) heights.push_back(item.height);
  EXPECT_EQ(heights, (std::vector<int>{CPieChartCtrl::kHeight, CPieChartCtrl::kHeight, CBarGroup::kHeight}));
}

TEST(TextFit, WrapsAtBlanksAndBreaksLongWords) {
  RecordingCanvas canvas;
  canvas.SetFont({"Arial", 20, 400});  // 10 units a character
  // At 10 units a character, "one two" is 70 wide and fits within 80, while adding " three" would
  // not.
  EXPECT_EQ(WrapWords(canvas, "one two three", 80), (std::vector<std::string>{"one two", "three"}));
  // A word with no blank is cut into pieces of 5 characters, which is 50 units.
  EXPECT_EQ(WrapWords(canvas, "abcdefghijkl", 50), (std::vector<std::string>{"abcde", "fghij", "kl"}));
  EXPECT_EQ(BreakChars(canvas, "abcdefg", 30), (std::vector<std::string>{"abc", "def", "g"}));
}

}  // namespace
