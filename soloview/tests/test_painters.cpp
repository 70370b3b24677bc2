/*
 * Checks the painters against a RecordingCanvas, which keeps every drawing call so positions, pens
 * and colours can be inspected. Build makes a catalogue and a 7-day window of built series. Graph
 * pins one graph to a known rectangle, and Context sets the display options. DrawGraph draws one
 * graph; DrawReport draws a page after LayoutPage and ApplyLayout have placed every element.
 * Recorded y coordinates are the layout's distances from the top, negated.
 */
#include <gtest/gtest.h>

#include "common/recordingcanvas.h"
#include "soloview/core/catalogue.h"
#include "soloview/core/graphpainter.h"
#include "soloview/core/reportpainter.h"
#include "soloview/tests/samplefile.h"
#include "soloview/tests/tztest.h"

using namespace soloview;
using common::RecordingCanvas;
using soloview_test::Day;
using Kind = RecordingCanvas::Kind;

namespace {

// What DrawGraph needs besides the graph: the graphs built by BuildSeries, their window and the
// per-day has-record flags.
struct Built {
  std::vector<CGraph> graphs;
  ReportWindow window;
  std::vector<bool> hasRecord;
};

// Seven days (1..7 March 2024) with work every day but the 4th; "KP" keypresses 1000 × day.
Built Build() {
  Built b;
  b.graphs = BuildCatalogue(false, true, "/help/");
  std::vector<DayFields> days;
  for (int d = 1; d <= 7; ++d) {
    DayFields f;
    f.date = Day(2024, 3, d);
    // Day 4 has no work, so every series has no value there and splits into runs 1..3 and 5..7.
    f.workSecs = d == 4 ? 0 : 3600 * 4;
    f.keyClicks = 1000 * d;
    days.push_back(f);
  }
  b.window = ReportWindow::Compute(Day(2024, 3, 7), Day(2024, 3, 20), 7, 0);
  b.hasRecord = BuildSeries(b.graphs, days, b.window, false);
  return b;
}

// Every graph looked up gets the medium screen rectangle: left 100, top 250, width 1900, height
// 716. Coordinates in the tests follow from it.
CGraph& Graph(Built& b, const std::string& code) {
  for (CGraph& g : b.graphs)
    if (g.code == code) {
      g.rect = PageRect{100, 250, 1900, 716};
      return g;
    }
  throw std::runtime_error(code);
}

// One report marker falls on 3 March. An opacity of 0 turns the level regions off, as the region
// test checks.
GraphContext Context(const Built& b, bool raw, bool trend, int opacity, bool printing) {
  GraphContext c;
  c.window = &b.window;
  c.hasRecord = b.hasRecord;
  c.reportDates = {Day(2024, 3, 3)};
  c.options.showRaw = raw;
  c.options.showSmooth = trend;
  c.options.regionOpacity = opacity;
  c.options.printing = printing;
  return c;
}

}  // namespace

TEST(GraphPainter, DrawsFrameTitleCaptionsAndTicks) {
  soloview_test::ScopedTimeZone tz("UTC");
  Built b = Build();
  CGraph& kp = Graph(b, "KP");
  RecordingCanvas c;
  DrawGraph(c, kp, Context(b, true, false, 20, false));
  auto rects = c.OfKind(Kind::Rectangle);
  ASSERT_FALSE(rects.empty());
  // The frame from (100, 250) to (2000, 966) in layout units is recorded with y negated.
  EXPECT_EQ(rects[0].rect, (common::Rect{100, -250, 2000, -966}));
  const auto* title = c.FindText("Keypresses");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->points[0], (common::Point{125, -260}));
  EXPECT_EQ(title->color, (common::Color{0, 64, 32}));
  EXPECT_TRUE(c.FindText("Date (days)"));
  EXPECT_TRUE(c.FindText("(keys)"));
  // Only the first date label carries the year; later ones show month and day.
  EXPECT_TRUE(c.FindText("03/01/24"));
  EXPECT_TRUE(c.FindText("03/07"));
  // The y labels run from the rounded maximum down to 0 in whole numbers.
  EXPECT_TRUE(c.FindText("0"));
  EXPECT_TRUE(c.FindText("7000"));
}

TEST(GraphPainter, LevelRegionsOnScreenBlendAndOnPaperTint) {
  soloview_test::ScopedTimeZone tz("UTC");
  Built b = Build();
  CGraph& kp = Graph(b, "KP");
  // With rangeMax at 30000 both thresholds fall inside the plot, so three level regions are drawn.
  kp.rangeMax = 30000;  // thresholds 18000 / 12300 inside the plot
  RecordingCanvas screen;
  DrawGraph(screen, kp, Context(b, true, false, 60, false));
  auto fills = screen.OfKind(Kind::FillRect);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].color, (common::Color{255, 0, 0}));
  EXPECT_EQ(fills[1].color, (common::Color{255, 255, 0}));
  EXPECT_EQ(fills[2].color, (common::Color{0, 255, 0}));
  for (const auto& f : fills) EXPECT_EQ(f.alpha, 60);
  // Red from the plot top (120 below the graph top) down to the high threshold.
  EXPECT_EQ(fills[0].rect.top, -(250 + 120));
  EXPECT_EQ(fills[2].rect.bottom, -(250 + 616));
  EXPECT_EQ(fills[0].rect.bottom, fills[1].rect.top);

  // On paper the regions are pale tints drawn opaque (alpha 255) instead of blended colours, yet
  // opacity 0 still suppresses them.
  RecordingCanvas paper;
  DrawGraph(paper, kp, Context(b, true, false, 20, true));
  auto tints = paper.OfKind(Kind::FillRect);
  ASSERT_EQ(tints.size(), 3u);
  EXPECT_EQ(tints[0].color, (common::Color{255, 236, 236}));
  EXPECT_EQ(tints[1].color, (common::Color{255, 255, 236}));
  EXPECT_EQ(tints[2].color, (common::Color{236, 255, 236}));
  EXPECT_EQ(tints[0].alpha, 255);

  RecordingCanvas none;
  DrawGraph(none, kp, Context(b, true, false, 0, false));
  EXPECT_TRUE(none.OfKind(Kind::FillRect).empty());
  RecordingCanvas noPaper;
  DrawGraph(noPaper, kp, Context(b, true, false, 0, true));
  EXPECT_TRUE(noPaper.OfKind(Kind::FillRect).empty());
}

TEST(GraphPainter, ReportDateMarkerSitsAtItsDate) {
  soloview_test::ScopedTimeZone tz("UTC");
  Built b = Build();
  CGraph& kp = Graph(b, "KP");
  RecordingCanvas c;
  DrawGraph(c, kp, Context(b, true, false, 0, false));
  // 3 March is day 2 of 6 intervals across the plot 200..1850: x = 200 + 1650 × 2 / 6 = 750.
  int markers = 0;
  // The report marker is the only pure red line, running from the plot bottom up to the plot top.
  for (const auto& op : c.OfKind(Kind::Line))
    if (op.pen.color == common::Color{255, 0, 0}) {
      ++markers;
      EXPECT_EQ(op.points[0].x, 100 + 750);
      EXPECT_EQ(op.points[0].y, -(250 + 616));
      EXPECT_EQ(op.points[1].y, -(250 + 120));
    }
  EXPECT_EQ(markers, 1);
}

TEST(GraphPainter, RawLinesBreakAtMissingDaysAndTrendUsesBeziers) {
  soloview_test::ScopedTimeZone tz("UTC");
  Built b = Build();
  CGraph& kp = Graph(b, "KP");
  RecordingCanvas raw;
  DrawGraph(raw, kp, Context(b, true, false, 0, false));
  auto lines = raw.OfKind(Kind::Polyline);
  // The axes, then the two runs of days 1..3 and 5..7.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].points.size(), 3u);
  EXPECT_EQ(lines[2].points.size(), 3u);
  EXPECT_EQ(lines[1].pen, (common::Pen{{0, 0, 192}, 3, common::PenStyle::Solid}));
  EXPECT_EQ(lines[1].points[0].x, 100 + 200 + 1);
  EXPECT_TRUE(raw.OfKind(Kind::Bezier).empty());
  EXPECT_TRUE(raw.FindText("Keypresses"));

  RecordingCanvas both;
  DrawGraph(both, kp, Context(b, true, true, 0, false));
  auto curves = both.OfKind(Kind::Bezier);
  ASSERT_EQ(curves.size(), 2u);  // one per segment
  // Three points give a chain with the start point plus three points for each of two pieces: 1 + 2
  // × 3 = 7.
  EXPECT_EQ(curves[0].points.size(), 7u);
  EXPECT_EQ(curves[0].pen.width, 5);  // the heavy blue pen
  // Raw values under a trend curve are grey with dots; the legend starts with "Raw Data".
  EXPECT_EQ(both.OfKind(Kind::Polyline)[1].pen.color, (common::Color{200, 200, 200}));
  // One dot for each of the six days that have a value.
  EXPECT_EQ(both.OfKind(Kind::Ellipse).size(), 6u + 2u + 1u);  // six days, two legend dots, help icon
  const auto* rawLegend = both.FindText("Raw Data");
  const auto* seriesLegend = both.FindText("Keypresses");
  ASSERT_TRUE(rawLegend && seriesLegend);
  // Two entries: the series (last) takes row 0 of the right column, "Raw Data" row 1.
  EXPECT_GT(rawLegend->points[0].y, -(250 + 200));
  EXPECT_LT(rawLegend->points[0].y, seriesLegend->points[0].y);
  // The dotted line joins the two segments over the missing day.
  int dotted = 0;
  for (const auto& op : both.OfKind(Kind::Line)) dotted += op.pen.style == common::PenStyle::Dotted;
  // Exactly one dotted line bridges the gap at day 4 between the two segments.
  EXPECT_EQ(dotted, 1);
}

TEST(ReportPainter, HeaderLinesAndPageMessages) {
  ReportHeader h{"Pat", "pexample", "E1", "Finance", "Leeds", "Example Works"};
  // With a profile name the second argument is not used. The page part is added only when the
  // third argument is true.
  EXPECT_EQ(ReportTitleLine(h, "ignored", false, 0, 0), "Soloview Report for Pat");
  EXPECT_EQ(ReportTitleLine(h, "", true, 2, 5), "Soloview Report for Pat       Page 2 of 5");
  // Without a profile name the title falls back to the text passed in.
  EXPECT_EQ(ReportTitleLine(ReportHeader{}, "pat.tid - Soloview", false, 0, 0),
            "Report name:pat.tid - Soloview");
  EXPECT_EQ(ReportSecondLine(h),
            "Example Works:  Username: pexample  -  ID#: E1  -  Dept.: Finance  -  Site: Leeds");
  ReportHeader deptOnly;
  deptOnly.department = "Sales";
  // Empty fields are left out together with their separators, so a department alone prints without
  // dashes.
  EXPECT_EQ(ReportSecondLine(deptOnly), "Dept.: Sales");

  std::vector<CGraph> graphs(2);
  std::vector<CKbd> maps = BuildKeyboardMaps();
  ReportScene scene;
  scene.graphs = &graphs;
  scene.maps = &maps;
  LayoutResult layout;
  RecordingCanvas empty;
  // With no data loaded the page shows only kNoFileMessage, in dark green. With data loaded but
  // every graph and map hidden it shows only kHiddenAllMessage.
  DrawReport(empty, scene, layout, 0);
  ASSERT_EQ(empty.Texts().size(), 1u);
  EXPECT_EQ(empty.Texts()[0], kNoFileMessage);
  EXPECT_EQ(empty.ops[0].color, (common::Color{0, 80, 0}));
  for (auto& g : graphs) g.visible = false;
  for (auto& m : maps) m.visible = false;
  scene.dataLoaded = true;
  RecordingCanvas hidden;
  DrawReport(hidden, scene, layout, 0);
  EXPECT_EQ(hidden.Texts(), std::vector<std::string>{kHiddenAllMessage});
}

TEST(ReportPainter, PaperPagesDrawOnlyTheirGraphs) {
  soloview_test::ScopedTimeZone tz("UTC");
  Built b = Build();
  std::vector<CKbd> maps = BuildKeyboardMaps();
  ReportScene scene;
  scene.graphs = &b.graphs;
  scene.maps = &maps;
  scene.dataLoaded = true;
  scene.header.profileName = "Pat";
  scene.context.window = &b.window;
  scene.context.hasRecord = b.hasRecord;
  scene.context.options.printing = true;
  LayoutInput in;
  in.pageWidth = 2100;
  in.pageHeight = 2970;
  in.printing = true;
  in.visibleGraphs = static_cast<int>(b.graphs.size());
  LayoutResult layout = LayoutPage(in);
  ApplyLayout(b.graphs, maps, layout, false);
  // 24 medium graphs at three per A4 page make 8 pages, so page 2 holds graphs 3 to 5 (counting
  // from zero).
  EXPECT_EQ(layout.pages, 8);  // 24 medium graphs, three to an A4 page
  RecordingCanvas page2;
  DrawReport(page2, scene, layout, 2);
  EXPECT_TRUE(page2.FindText("Soloview Report for Pat       Page 2 of 8"));
  EXPECT_TRUE(page2.FindText(b.graphs[3].title));
  EXPECT_TRUE(page2.FindText(b.graphs[5].title));
  EXPECT_FALSE(page2.FindText(b.graphs[2].title));
  EXPECT_FALSE(page2.FindText(b.graphs[6].title));
}

TEST(ReportPainter, ScreenBandSkipsElementsOutOfView) {
  soloview_test::ScopedTimeZone tz("UTC");
  Built b = Build();
  std::vector<CKbd> maps = BuildKeyboardMaps();
  ReportScene scene;
  scene.graphs = &b.graphs;
  scene.maps = &maps;
  scene.dataLoaded = true;
  scene.context.window = &b.window;
  LayoutInput in;
  in.visibleGraphs = static_cast<int>(b.graphs.size());
  LayoutResult layout = LayoutPage(in);
  ApplyLayout(b.graphs, maps, layout, false);
  // Only elements that reach into the band from visibleTop to visibleBottom are drawn. Graph 3
  // ends above the band and graph 6 starts below it, so their titles are absent.
  scene.visibleTop = b.graphs[4].rect.top + 10;  // inside the fifth graph
  scene.visibleBottom = scene.visibleTop + 800;  // down into the sixth
  RecordingCanvas c;
  DrawReport(c, scene, layout, 0);
  EXPECT_FALSE(c.FindText(b.graphs[3].title));
  EXPECT_TRUE(c.FindText(b.graphs[4].title));
  EXPECT_TRUE(c.FindText(b.graphs[5].title));
  EXPECT_FALSE(c.FindText(b.graphs[6].title));
}

TEST(GraphPainter, HoverReadoutWrapsWithoutALeadingSeparator) {
  soloview_test::ScopedTimeZone tz("UTC");
  Built b = Build();
  CGraph& mc = Graph(b, "MC");  // four series: right, middle, left and all clicks
  // Hovering at 3.5 / 7 of the width falls on the fourth day. The readout has one piece for the
  // date and one for each of the four series.
  HoverReadout r = BuildHoverReadout(mc, b.window, 3.5 / 7);  // the 4th: a day without work
  ASSERT_EQ(r.pieces.size(), 5u);
  EXPECT_EQ(r.pieces[2].text, ", <No Data>");
  auto width = [](const std::string& t) { return static_cast<int>(t.size()) * 10; };
  // The date is 170 wide; with a wrap width of 200 two values fit on a line.
  const auto placed = WrapHoverReadout(r, width, 200);
  ASSERT_EQ(placed.size(), 5u);
  std::vector<int> lines;
  for (const auto& p : placed) {
    lines.push_back(p.line);
    if (p.x == 0 && p.line > 0) {
      EXPECT_NE(p.text.substr(0, 1), ",") << p.text;
      EXPECT_EQ(p.text, "<No Data>");
    }
  }
  EXPECT_EQ(lines, (std::vector<int>{0, 0, 0, 1, 1}));
  EXPECT_EQ(placed[3].x, 0);
  EXPECT_EQ(placed[4].x, width("<No Data>"));
  // Pieces that stay on their line keep their separator.
  EXPECT_EQ(placed[2].text, ", <No Data>");
}

namespace {

// A text's box inside its graph: x right and d down from the graph's top-left corner.
struct TextBox {
  std::string text;
  int x1, d1, x2, d2;
  // Boxes overlap only when both axes overlap strictly; boxes that merely touch do not count.
  bool Meets(const TextBox& o) const { return x1 < o.x2 && o.x1 < x2 && d1 < o.d2 && o.d1 < d2; }
};

std::string Describe(const CGraph& g, const TextBox& a, const TextBox& b) {
  return g.code + " " + std::to_string(g.rect.width) + "x" + std::to_string(g.rect.height) + ": '" +
         a.text + "' meets '" + b.text + "'";
}

}  // namespace

// Every graph is drawn on both catalogues, at four sizes, in three raw/trend combinations. Texts
// are then sorted by colour: blue captions except the x-axis caption, black tick labels, the dark
// green title and dark blue legend entries.
TEST(GraphPainter, CaptionsTickLabelsLegendsAndTitlesNeverOverlap) {
  soloview_test::ScopedTimeZone tz("UTC");
  // A month of busy days: wide tick labels and every series filled.
  std::vector<DayFields> days;
  for (int d = 1; d <= 31; ++d) days.push_back(DayFields::FromRecord(soloview_test::SampleRecord(Day(2024, 3, d), d)));
  const ReportWindow window = ReportWindow::Compute(Day(2024, 3, 31), Day(2024, 4, 1), 31, 0);
  struct Size {
    GraphSize size;
    int width, height;
  } sizes[] = {{GraphSize::Large, 1900, 1075}, {GraphSize::Medium, 1900, 716},
               {GraphSize::Medium, 2800, 716}, {GraphSize::Small, 925, 716}};
  const std::pair<bool, bool> displays[] = {{true, true}, {true, false}, {false, true}};
  int graphsChecked = 0;
  for (bool portable : {false, true}) {
    std::vector<CGraph> graphs = BuildCatalogue(portable, true, "/help/");
    const std::vector<bool> hasRecord = BuildSeries(graphs, days, window, portable);
    for (const Size& size : sizes)
      for (const auto& [raw, trend] : displays)
        for (CGraph& g : graphs) {
          g.rect = PageRect{100, 250, size.width, size.height};
          GraphContext ctx;
          ctx.window = &window;
          ctx.hasRecord = hasRecord;
          ctx.options.showRaw = raw;
          ctx.options.showSmooth = trend;
          ctx.options.size = size.size;
          RecordingCanvas c;
          DrawGraph(c, g, ctx);
          std::vector<TextBox> caption, labels, legend, title;
          for (const auto& op : c.OfKind(Kind::Text)) {
            // The recorded y is negated, so -y minus the graph top gives the distance down from
            // the graph's top edge.
            TextBox b{op.text, op.rect.left - g.rect.left, -op.rect.top - g.rect.top,
                      op.rect.right - g.rect.left, -op.rect.bottom - g.rect.top};
            if (op.color == common::Color{0, 0, 255} && op.text != "Date (days)") caption.push_back(b);
            if (op.color == common::Color{0, 0, 0}) labels.push_back(b);
            if (op.color == common::Color{0, 64, 32}) title.push_back(b);
            if (op.color == common::Color{0, 32, 64}) {
              b.x2 += 10 + 150 + 6;  // the sample line and its end marks right of the label
              legend.push_back(b);
            }
          }
          ASSERT_EQ(title.size(), 1u);
          ASSERT_GE(caption.size(), 2u) << g.code;
          // Letters of different columns and the unit stay apart; so do captions and tick labels.
          for (size_t i = 0; i < caption.size(); ++i) {
            for (size_t j = i + 1; j < caption.size(); ++j) {
              // A vertical caption is written letter by letter, so single letters with the same
              // centre (x1 + x2) belong to one column and may sit close together.
              const bool sameColumn = caption[i].text.size() == 1 && caption[j].text.size() == 1 &&
                                      caption[i].x1 + caption[i].x2 == caption[j].x1 + caption[j].x2;
              if (!sameColumn) {
                EXPECT_FALSE(caption[i].Meets(caption[j])) << Describe(g, caption[i], caption[j]);
              }
            }
            for (const TextBox& l : labels) EXPECT_FALSE(caption[i].Meets(l)) << Describe(g, caption[i], l);
            EXPECT_GE(caption[i].x1, 0) << g.code;
            EXPECT_LE(caption[i].d2, g.rect.height) << g.code;
          }
          // Legend entries: apart from each other, the title and every label, above the plot.
          ASSERT_EQ(legend.size(), g.series.size() + (raw && trend ? 1 : 0));
          for (size_t i = 0; i < legend.size(); ++i) {
            for (size_t j = i + 1; j < legend.size(); ++j)
              EXPECT_FALSE(legend[i].Meets(legend[j])) << Describe(g, legend[i], legend[j]);
            EXPECT_FALSE(legend[i].Meets(title[0])) << Describe(g, legend[i], title[0]);
            for (const TextBox& l : labels) EXPECT_FALSE(legend[i].Meets(l)) << Describe(g, legend[i], l);
            EXPECT_GT(legend[i].x1, 0) << g.code;
            EXPECT_GT(legend[i].d1, 0) << g.code;
            // Every legend entry must end above the plot top.
            EXPECT_LE(legend[i].d2, g.PlotTop()) << legend[i].text;
          }
          ++graphsChecked;
        }
  }
  // 24 desktop plus 25 portable graphs, each drawn at 4 sizes in 3 display combinations, make 588
  // checks.
  EXPECT_EQ(graphsChecked, (24 + 25) * 4 * 3);
}
