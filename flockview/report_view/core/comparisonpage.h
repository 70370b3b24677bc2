#pragma once
// The period comparison as a document: a title with the two periods and the compare field, a
// before/after bar chart of the share of users in each risk band (the whole group first, then each
// group; several charts of a few groups each so names stay readable), a table with one row per group
// (users in both periods, then before, after and change of each figure) and the users whose risk
// band rose. Drawn through the canvas on a column of fixed width, like the record report's layout, so
// the window, the printed pages, PDF and PNG show the same thing.
//
// Document coordinates: x from the left edge of the column, d downward from the document's top, both
// in 0.1 mm. Drawing maps a document point to the canvas point (origin.x + x, origin.y - d).
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/canvas.h"
#include "flockview/report_view/core/pageddocument.h"
#include "flockview/report_view/core/periodcomparison.h"
#include "flockview/report_view/core/reportlayout.h"

namespace flockview::reportview {

/// What the page says about the comparison besides its figures.
struct ComparisonTitles {
  std::string field;   ///< the compare field; "" = the whole group only
  std::string before;  ///< the earlier period, e.g. "10-14-2026 to 11-12-2026"
  std::string after;   ///< the later period
};

/// A period of local days as its period file names it: "%m-%d-%Y to %m-%d-%Y".
std::string PeriodRangeText(int64_t from, int64_t to);

class CComparisonPage : public CPagedDocument {
 public:
  static constexpr int kPageWidth = CReportLayout::kPageWidth, kPageHeight = CReportLayout::kPageHeight,
                       kMargin = CReportLayout::kMargin, kWidth = CReportLayout::kWidth;
  /// Groups (before/after pairs) per chart; the whole group's pair comes first.
  static constexpr int kPairsPerChart = 8;
  /// Users whose band rose that are listed; the rest are counted.
  static constexpr int kMaxRisenListed = 40;
  /// The narrowest column a screen lays the page out on; a narrower window scrolls sideways.
  static constexpr int kMinWidth = 900;

  enum class Kind { Line, Chart, TableHeader, TableRow, RisenHeader, RisenRow };
  struct Item {
    Kind kind = Kind::Line;
    int top = 0, height = 0;
    LineStyle style = LineStyle::Body;
    std::vector<std::string> wrapped;  ///< Line: its text broken to the width
    int first = 0, count = 0;          ///< Chart: the pairs drawn (index into Pairs())
    bool note = false;                 ///< Chart: the too-many-groups note goes below it
    int row = -1;                      ///< TableRow: index into Rows(); RisenRow: into risen
    int header = -1;                   ///< rows: the item index of their table's header
    int band = 0;                      ///< TableHeader, TableRow: which part of the wrapped table
  };

  /// One part of the figures table: the table wraps into parts of whole figures (before, after and
  /// change together), each starting with the group column, so no part is wider than the column
  /// (unless a single figure is).
  struct TableBand {
    std::vector<int> cells;   ///< indexes into RowCells() / TableColumns()
    std::vector<int> widths;  ///< of each cell's column, 0.1 mm
    bool counts = false;      ///< holds the three user counts
    std::vector<int> measures;  ///< the figures it holds
    int width = 0;
  };

  /// Lays out the comparison (copied), measuring text on the canvas, on a column `width` wide: text
  /// wraps to it and the figures table wraps into parts that fit it.
  CComparisonPage(PeriodComparison comparison, ComparisonTitles titles, common::Canvas& measure,
                  int width = kWidth);

  const PeriodComparison& Comparison() const { return comparison_; }
  const ComparisonTitles& Titles() const { return titles_; }
  const std::vector<Item>& Items() const { return items_; }
  /// The width the page needs: the column's, or more when one part of a table cannot be narrower.
  int Width() const override { return std::max(width_, contentWidth_); }
  const std::vector<TableBand>& Bands() const { return bands_; }
  const std::vector<int>& RisenWidths() const { return risenWidths_; }
  int Height() const override { return height_; }

  /// The groups the page shows in table order: each group of the field, then the whole group (only
  /// the whole group when there is no field).
  std::vector<const ComparisonGroup*> Rows() const;
  /// The groups charted, the whole group first; at most 1 + CBarGroup::kMaxGroups.
  std::vector<const ComparisonGroup*> Pairs() const;

  /// The column titles of the table and the cells of a row, as the page and its text show them.
  std::vector<std::string> TableColumns() const;
  static std::vector<std::string> RowCells(const ComparisonGroup& group);

  /// Draws the items that meet the band fromD..toD.
  void Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD) const override;
  /// The printed pages: for each, the first item and one past the last. No item straddles two
  /// pages; a page that begins inside a table repeats the table's header.
  std::vector<std::pair<int, int>> Pages(int pageHeight = kPageHeight - 2 * kMargin) const override;
  /// Draws one page (0-based) of Pages() with the page's top-left corner at canvas (0, 0).
  void DrawPage(common::Canvas& canvas, int page, int pageHeight = kPageHeight - 2 * kMargin) const override;

  /// The page as text: its lines, then the table and the risen users with cells separated by tabs.
  std::string PlainText() const override;

  static common::Font CellFont();
  static common::Font HeaderFont();

 private:
  void AddLine(common::Canvas& measure, const std::string& text, LineStyle style, int& d);
  void DrawItem(common::Canvas& canvas, const Item& item, int x, int y) const;
  void DrawChart(common::Canvas& canvas, const Item& item, const common::Rect& r) const;
  void DrawCells(common::Canvas& canvas, const std::vector<std::string>& cells, const std::vector<int>& widths,
                 int x, int y, int height, bool bold, const std::vector<common::Color>* colors,
                 int leftAligned) const;
  void LayOutTable(common::Canvas& measure);
  void LayOutRisen(common::Canvas& measure);
  std::vector<std::string> RisenCells(size_t index) const;
  int HeaderHeight(int item) const;

  PeriodComparison comparison_;
  ComparisonTitles titles_;
  int width_;
  int contentWidth_ = 0;
  int height_ = 0;
  std::vector<Item> items_;
  std::vector<TableBand> bands_;
  std::vector<int> risenWidths_;
};

}  // namespace flockview::reportview
