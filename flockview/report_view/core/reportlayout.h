#pragma once
// Places a record report on a document of fixed width and draws it through the canvas: the report
// lines (wrapped to the width, each with its help mark) and, below them, the charts (pies two to a
// row, bar charts one to a row). The same layout paints the window, the printed pages, PDF and PNG.
//
// Document coordinates: x from the left edge of the text column, d downward from the document's top,
// both in 0.1 mm. Drawing maps a document point to the canvas point (origin.x + x, origin.y - d).
#include <string>
#include <vector>

#include "common/canvas.h"
#include "flockview/report_view/core/bargroup.h"
#include "flockview/report_view/core/pageddocument.h"
#include "flockview/report_view/core/piechart.h"
#include "flockview/report_view/core/recordreport.h"

namespace flockview::reportview {

class CReportLayout : public CPagedDocument {
 public:
  /// A4 paper and its margins, 0.1 mm.
  static constexpr int kPageWidth = 2100, kPageHeight = 2970, kMargin = 150;
  /// The width of the text column.
  static constexpr int kWidth = kPageWidth - 2 * kMargin;
  /// The help mark's size and the indent of the text behind it.
  static constexpr int kMarkSize = 28, kTextIndent = 45;

  enum class Kind { Line, Pies, Bar };
  struct Item {
    Kind kind = Kind::Line;
    int top = 0, height = 0;          ///< d of the item's top, its height
    int line = -1;                    ///< Line: index into the report lines
    std::vector<std::string> wrapped; ///< Line: its text broken to the width
    int pie[2] = {-1, -1};            ///< Pies: the one or two pies of the row
    int bar = -1;                     ///< Bar: index into the report's bar charts
  };

  /// Lays out the report (not owned; must outlive the layout), measuring text on the canvas.
  CReportLayout(const RecordReport& report, common::Canvas& measure, int width = kWidth);

  const std::vector<Item>& Items() const { return items_; }
  const RecordReport& Report() const { return report_; }
  int Width() const override { return width_; }
  /// The document height, 0.1 mm.
  int Height() const override { return height_; }

  /// Draws the items that meet the band fromD..toD, without help marks.
  void Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD) const override {
    Draw(canvas, origin, fromD, toD, false);
  }
  /// The same; helpMarks draws the marks of lines with a topic; hotLine (a report line index) draws
  /// its mark highlighted.
  void Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD, bool helpMarks,
            int hotLine = -1) const;

  /// The printed pages: for each, the first item and one past the last; an item never straddles
  /// two pages (an item taller than a page gets a page of its own).
  std::vector<std::pair<int, int>> Pages(int pageHeight = kPageHeight - 2 * kMargin) const override;
  /// Draws one page (0-based) of Pages() with the page's top-left corner at canvas (0, 0).
  void DrawPage(common::Canvas& canvas, int page, int pageHeight = kPageHeight - 2 * kMargin) const override;
  /// The report's text (one line per report line).
  std::string PlainText() const override { return report_.PlainText(); }

  /// The top-left corner of a line's help mark in document coordinates.
  common::Point MarkPosition(const Item& item) const;
  /// The report line whose help mark holds the document point: a point hits a mark when it lies in
  /// the square of markPixels device pixels (unitsPerPixel 0.1 mm each) whose top-left corner is the
  /// mark's position. -1 when none.
  int LineAtMark(common::Point doc, double unitsPerPixel, int markPixels = 12) const;
  /// The report line at a document point (any x), or -1.
  int LineAt(int d) const;

  static common::Font BodyFont();
  static common::Font TitleFont();
  static common::Font HeadingFont();
  static int LineHeight(LineStyle style);
  /// The font of a line of the style.
  static common::Font LineFont(LineStyle style);
  /// A line of text of the style wrapped to the width at blanks (at least one, perhaps empty, line).
  static std::vector<std::string> WrapLine(common::Canvas& measure, const std::string& text, LineStyle style,
                                           int width);
  /// Draws wrapped lines of the style from (x, y) downward, LineHeight apart, in colour.
  static void DrawWrapped(common::Canvas& canvas, const std::vector<std::string>& lines, LineStyle style,
                          common::Color color, int x, int y);

 private:
  void DrawLine(common::Canvas& canvas, const Item& item, common::Point at, bool mark, bool hot) const;
  CPieChartCtrl MakePie(const PieChartData& data) const;
  CBarGroup MakeBar(const BarChartData& data) const;

  const RecordReport& report_;
  int width_;
  int height_ = 0;
  std::vector<Item> items_;
  std::vector<CPieChartCtrl> pies_;  // one per report pie, in order
  std::vector<CBarGroup> bars_;      // one per report bar chart, in order
};

}  // namespace flockview::reportview
