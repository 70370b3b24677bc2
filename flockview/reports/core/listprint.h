#pragma once
// Printing the record list through the canvas: a band of white column titles on black at the top of
// every page, then one row per line. Units are the canvas's (0.1 mm, y up). The printed list is a
// paged document laid out for one printable area: its pages are that area's height, stacked.
#include <functional>
#include <string>
#include <vector>

#include "common/canvas.h"
#include "common/pageddocument.h"

namespace flockview {

class CListPrinter : public common::CPagedDocument {
 public:
  /// The text of a cell: row 0..rows-1, column 0..titles-1.
  using CellFn = std::function<std::string(size_t row, size_t column)>;

  CListPrinter(std::vector<std::string> titles, size_t rows, CellFn cell);

  /// Measures on the canvas for a printable area: the line height is that of "My"; lines per page
  /// the printable height / line height - 4 (at least 1); every column as wide as its widest text.
  /// When the columns are wider than the area the font is made smaller (to 1.6 mm at least).
  void Layout(common::Canvas& canvas, const common::Rect& printable);
  /// Pages: (rows - 1) / lines per page + 1, counting at least one row.
  int PageCount() const;
  int LineHeight() const { return lineHeight_; }
  int LinesPerPage() const { return linesPerPage_; }
  const std::vector<int>& ColumnWidths() const { return widths_; }
  /// Draws page 1..PageCount(): the title band one line below the top of the printable area, the
  /// rows from one and a half lines below the band.
  void DrawPage(common::Canvas& canvas, int page) const;

  /// The paged document: as wide as the printable area, its pages (of rows: first, one past the
  /// last) one under the other. The pages are those of the laid-out area; pageHeight is not used.
  int Width() const override { return area_.Width(); }
  int Height() const override { return PageCount() * area_.Height(); }
  void Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD) const override;
  std::vector<std::pair<int, int>> Pages(int pageHeight) const override;
  /// Draws page 0..PageCount()-1 with the printable area's top-left corner at canvas (0, 0).
  void DrawPage(common::Canvas& canvas, int page, int pageHeight) const override;
  /// The titles, then one line per row, cells separated by tabs.
  std::string PlainText() const override;

  /// The font the list is printed in when it fits the page.
  static common::Font PrintFont();
  /// The font of the last Layout.
  const common::Font& Font() const { return font_; }

 private:
  void Measure(common::Canvas& canvas);
  // Draws page 1..PageCount() with the printable area's top-left corner at canvas point topLeft.
  void DrawPageAt(common::Canvas& canvas, int page, common::Point topLeft) const;
  int LineWidth() const;

  std::vector<std::string> titles_;
  common::Font font_;
  size_t rows_;
  CellFn cell_;
  common::Rect area_{};
  int lineHeight_ = 40;
  int linesPerPage_ = 1;
  std::vector<int> widths_;
};

}  // namespace flockview
