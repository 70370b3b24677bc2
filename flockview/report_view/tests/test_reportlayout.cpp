/*
 * Tests CReportLayout, which places a built RecordReport's lines and charts on a column measured
 * through a recording canvas. The tests check that wrapped lines fit the width and that charts
 * come after all text. They check that pages cover every item without splitting one and that a
 * printed page's text stays within the paper's margins. They also check that help marks are drawn
 * only on request and hit-tested within their square. A fixture builds the report from generated
 * records.
 */
#include "flockview/report_view/core/reportlayout.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/recordingcanvas.h"

using namespace flockview;
using namespace flockview::reportview;
using common::RecordingCanvas;

namespace {

// Owns the records, so the pointers passed to BuildReport stay valid as long as the fixture lives.
// Record i gets 10 days in its average and desktop risk 0.1 * (i % 10), so 12 records cover
// 0.0..0.9, with 0.0 and 0.1 twice.
struct Fixture {
  std::vector<std::unique_ptr<CHSRRecord>> owned;
  std::vector<const CHSRRecord*> ptrs;
  RecordReport report;
  explicit Fixture(int n) {
    for (int i = 0; i < n; ++i) {
      owned.push_back(std::make_unique<CHSRRecord>());
      owned.back()->EditUsage().daysInAverage = 10;
      owned.back()->EditUsage().desktopRisk = 0.1f * static_cast<float>(i % 10);
      ptrs.push_back(owned.back().get());
    }
    ReportContext ctx;
    ctx.lastSearch = "Everyone";
    report = BuildReport(ptrs, ctx);
  }
};

TEST(ReportLayout, LinesFitTheWidthAndChartsFollowTheText) {
  Fixture f(12);
  RecordingCanvas canvas;
  CReportLayout layout(f.report, canvas);
  int lines = 0, pies = 0, bars = 0, lastLineBottom = 0, firstChartTop = -1;
  for (const auto& item : layout.Items()) {
    if (item.kind == CReportLayout::Kind::Line) {
      ++lines;
      lastLineBottom = item.top + item.height;
      for (const auto& text : item.wrapped) {
        canvas.SetFont(CReportLayout::BodyFont());
        // Each wrapped piece, measured in the body font and moved right by the text indent, must
        // end within the layout's width.
        EXPECT_LE(canvas.MeasureText(text).width + CReportLayout::kTextIndent, layout.Width()) << text;
      }
    } else {
      if (firstChartTop < 0) firstChartTop = item.top;
      item.kind == CReportLayout::Kind::Pies ? ++pies : ++bars;
    }
  }
  EXPECT_EQ(lines, static_cast<int>(f.report.lines.size()));
  EXPECT_EQ(pies, 3);  // five pies, two to a row
  EXPECT_EQ(bars, 5);
  // Every chart starts below the bottom of the last text line, and the layout's height extends
  // past the first chart.
  EXPECT_GT(firstChartTop, lastLineBottom);
  EXPECT_GT(layout.Height(), firstChartTop);
}

TEST(ReportLayout, PagesNeverSplitAnItemAndCoverEveryItem) {
  Fixture f(3);
  RecordingCanvas canvas;
  CReportLayout layout(f.report, canvas);
  // The usable height of a sheet is the paper's height less the top and bottom margins.
  const int pageHeight = CReportLayout::kPageHeight - 2 * CReportLayout::kMargin;
  const auto pages = layout.Pages(pageHeight);
  ASSERT_GE(pages.size(), 2u);
  int next = 0;
  // Pages are consecutive half-open item ranges [from, to). Each one starts where the last ended,
  // and its first item's top to its last item's bottom fits the usable height.
  for (const auto& [from, to] : pages) {
    EXPECT_EQ(from, next);
    const auto& items = layout.Items();
    EXPECT_LE(items[static_cast<size_t>(to - 1)].top + items[static_cast<size_t>(to - 1)].height -
                  items[static_cast<size_t>(from)].top,
              pageHeight);
    next = to;
  }
  // The last page ends at the item count, so every item lies on some page.
  EXPECT_EQ(next, static_cast<int>(layout.Items().size()));

  // A page draws inside the paper's margins.
  RecordingCanvas page;
  // Draws the second page.
  layout.DrawPage(page, 1, pageHeight);
  ASSERT_FALSE(page.ops.empty());
  for (const auto& op : page.ops) {
    if (op.kind != RecordingCanvas::Kind::Text) continue;
    // Text y values on a page run negative downward. Tops may rise at most 40 units above the top
    // margin line, and bottoms stay above the bottom margin.
    EXPECT_LE(op.rect.top, -CReportLayout::kMargin + 40) << op.text;
    EXPECT_GE(op.rect.bottom, -CReportLayout::kPageHeight + CReportLayout::kMargin) << op.text;
  }
}

TEST(ReportLayout, HelpMarksAreDrawnOnRequestAndHitInTheirSquare) {
  Fixture f(2);
  RecordingCanvas canvas;
  CReportLayout layout(f.report, canvas);
  const int lastSearch = 1;  // the line after the title
  // The last-search line carries help topic 36, the topic that HelpPage maps to SearchDesc.htm.
  ASSERT_EQ(f.report.lines[lastSearch].topic, 36);
  const CReportLayout::Item* item = nullptr;
  for (const auto& it : layout.Items())
    if (it.line == lastSearch) item = &it;
  ASSERT_NE(item, nullptr);
  // MarkPosition gives the corner of the item's help square in document units. The square reaches
  // 23 units right and down from it at 2 units per pixel, so LineAtMark needs the scale to size
  // it.
  const common::Point mark = layout.MarkPosition(*item);
  const double unitsPerPixel = 2.0;  // a 12-pixel square is 24 units
  EXPECT_EQ(layout.LineAtMark({mark.x, mark.y}, unitsPerPixel), lastSearch);
  EXPECT_EQ(layout.LineAtMark({mark.x + 23, mark.y + 23}, unitsPerPixel), lastSearch);
  EXPECT_EQ(layout.LineAtMark({mark.x + 25, mark.y}, unitsPerPixel), -1);
  EXPECT_EQ(layout.LineAtMark({mark.x, mark.y - 1}, unitsPerPixel), -1);
  EXPECT_EQ(layout.LineAtMark(layout.MarkPosition(layout.Items()[0]), unitsPerPixel), -1);  // title: no topic

  RecordingCanvas plain, marked;
  // Both calls draw only the band 0..200 at the origin. Only the second asks for help marks, and
  // it names the last-search line as the one to highlight.
  layout.Draw(plain, {0, 0}, 0, 200, false);
  layout.Draw(marked, {0, 0}, 0, 200, true, lastSearch);
  EXPECT_EQ(plain.FindText("?"), nullptr);
  ASSERT_NE(marked.FindText("?"), nullptr);
  // Only the band asked for is drawn: the charts far below are not.
  EXPECT_EQ(marked.FindText("Overall Population Risk"), nullptr);
  const auto ellipses = marked.OfKind(RecordingCanvas::Kind::Ellipse);
  ASSERT_FALSE(ellipses.empty());
  int hot = 0;
  for (const auto& e : ellipses)
    if (e.rect.Width() > CReportLayout::kMarkSize) ++hot;
  EXPECT_EQ(hot, 1);  // the highlighted mark is the larger one
}

}  // namespace
