/*
 * Lays out and draws the record list for printing and exposes it as a paged document. Layout must
 * run before any drawing or page query, because it sets the font, line height, lines per page and
 * column widths that every other method reads. Cell texts come from the cell callback: once per
 * cell while measuring, then again each time a row is drawn or copied as text. Pages are stacked
 * vertically, each the printable area's height, and each repeats the title band.
 */
#include "flockview/reports/core/listprint.h"

#include <algorithm>

namespace flockview {

CListPrinter::CListPrinter(std::vector<std::string> titles, size_t rows, CellFn cell)
    : titles_(std::move(titles)), rows_(rows), cell_(std::move(cell)) {}

common::Font CListPrinter::PrintFont() {
  common::Font f;
  f.face = "Arial";
  f.height = 32;  // 3.2 mm, about 9 points
  return f;
}

void CListPrinter::Measure(common::Canvas& canvas) {
  canvas.SetFont(font_);
  // The line height is at least 1 so the division below never divides by zero; four lines per page
  // are held back for the space above and around the title band.
  lineHeight_ = std::max(1, canvas.MeasureText("My").height);
  linesPerPage_ = std::max(1, area_.Height() / lineHeight_ - 4);
  widths_.assign(titles_.size(), 0);
  for (size_t c = 0; c < titles_.size(); ++c) {
    int w = canvas.MeasureText(titles_[c]).width;
    // Every cell of every row is measured, so laying out a large list calls the cell callback rows
    // x columns times, and twice that when the font is shrunk.
    for (size_t r = 0; r < rows_; ++r) w = std::max(w, canvas.MeasureText(cell_(r, c)).width);
    widths_[c] = w;
  }
}

int CListPrinter::LineWidth() const {
  int total = 0;
  // Each column counts one line height of gap after it, the last column included.
  for (int w : widths_) total += w + lineHeight_;
  return total;
}

void CListPrinter::Layout(common::Canvas& canvas, const common::Rect& printable) {
  area_ = printable;
  font_ = PrintFont();
  Measure(canvas);
  // A list wider than the page is printed in a smaller font, down to 1.6 mm, so no column is cut.
  const int width = LineWidth();
  if (width > printable.Width() && width > 0) {
    // The height is scaled by the ratio of page width to list width in integer arithmetic: 32 x
    // 1800 / 2400 gives 24. The widths are then measured again in the new font.
    const int smaller = font_.height * printable.Width() / width;
    font_.height = std::max(16, smaller);
    Measure(canvas);
  }
}

int CListPrinter::PageCount() const {
  // An empty list still has one page, since 0 rows count as 1. With 250 rows and 100 lines per
  // page, 249 / 100 + 1 gives 3.
  const size_t rows = std::max<size_t>(rows_, 1);
  return static_cast<int>((rows - 1) / static_cast<size_t>(linesPerPage_) + 1);
}

void CListPrinter::DrawPage(common::Canvas& canvas, int page) const {
  DrawPageAt(canvas, page, {area_.left, area_.top});
}

void CListPrinter::DrawPageAt(common::Canvas& canvas, int page, common::Point topLeft) const {
  if (page < 1 || page > PageCount()) return;
  // The area moved so that its top-left corner is topLeft.
  const common::Rect area{topLeft.x, topLeft.y, topLeft.x + area_.Width(), topLeft.y - area_.Height()};
  const int lh = lineHeight_;
  canvas.SetFont(font_);
  canvas.SetTextBackground(std::nullopt);
  // The title band.
  const int bandTop = area.top - lh;
  int right = area.left;
  // The band spans the columns with gaps only between them, plus half a line, clipped to the
  // area's right edge.
  for (size_t c = 0; c < widths_.size(); ++c) right += widths_[c] + (c + 1 < widths_.size() ? lh : 0);
  right = std::min(right + lh / 2, area.right);
  canvas.FillRect(common::Rect{area.left, bandTop, right, bandTop - lh}, common::Color{0, 0, 0});
  canvas.SetTextColor(common::Color{255, 255, 255});
  int x = area.left;
  for (size_t c = 0; c < titles_.size(); ++c) {
    canvas.Text(common::Point{x + lh / 4, bandTop}, titles_[c], common::HAlign::Left,
                common::VAlign::Top);
    x += widths_[c] + lh;
  }
  // The rows of this page.
  canvas.SetTextColor(common::Color{0, 0, 0});
  // Page p shows rows from (p - 1) x linesPerPage up to the next page's first row, cut at the row
  // count.
  const size_t first = static_cast<size_t>(page - 1) * static_cast<size_t>(linesPerPage_);
  const size_t last = std::min(rows_, first + static_cast<size_t>(linesPerPage_));
  int y = bandTop - lh - lh / 2;
  for (size_t r = first; r < last; ++r, y -= lh) {
    x = area.left;
    for (size_t c = 0; c < titles_.size(); ++c) {
      canvas.Text(common::Point{x + lh / 4, y}, cell_(r, c), common::HAlign::Left,
                  common::VAlign::Top);
      x += widths_[c] + lh;
    }
  }
}

void CListPrinter::Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD) const {
  const int pageHeight = std::max(1, area_.Height());
  for (int page = 0; page < PageCount(); ++page) {
    const int top = page * pageHeight;
    // fromD and toD bound the requested band in document units measured from the top; pages wholly
    // outside it are skipped. A page's top sits at origin.y minus its offset because y grows
    // upward.
    if (top + pageHeight <= fromD || top >= toD) continue;
    DrawPageAt(canvas, page + 1, {origin.x, origin.y - top});
  }
}

std::vector<std::pair<int, int>> CListPrinter::Pages(int) const {
  std::vector<std::pair<int, int>> pages;
  for (int page = 0; page < PageCount(); ++page) {
    const size_t first = static_cast<size_t>(page) * static_cast<size_t>(linesPerPage_);
    pages.emplace_back(static_cast<int>(first),
                       static_cast<int>(std::min(rows_, first + static_cast<size_t>(linesPerPage_))));
  }
  return pages;
}

// This overload numbers pages from 0, while DrawPageAt numbers them from 1.
void CListPrinter::DrawPage(common::Canvas& canvas, int page, int) const { DrawPageAt(canvas, page + 1, {0, 0}); }

std::string CListPrinter::PlainText() const {
  std::string text;
  auto line = [&text](const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c) text += (c ? "\t" : "") + cells[c];
    text += "\n";
  };
  line(titles_);
  // One cells vector is reused for every row.
  std::vector<std::string> cells(titles_.size());
  for (size_t r = 0; r < rows_; ++r) {
    for (size_t c = 0; c < titles_.size(); ++c) cells[c] = cell_(r, c);
    line(cells);
  }
  return text;
}

}  // namespace flockview
