#pragma once
// A document laid out on a column of fixed width and cut into printed pages: the record report, the
// comparison, the trend and the record list. One page view shows, zooms, prints, previews and copies
// any of them, and one set of functions renders any of them to PDF, PNG and text.
//
// Document coordinates: x from the left edge of the column, d downward from the document's top, both
// in 0.1 mm. Drawing maps a document point to the canvas point (origin.x + x, origin.y - d).
#include <string>
#include <utility>
#include <vector>

#include "common/canvas.h"

namespace common {

class CPagedDocument {
 public:
  virtual ~CPagedDocument() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  /// Draws what meets the band fromD..toD.
  virtual void Draw(Canvas& canvas, Point origin, int fromD, int toD) const = 0;
  /// The printed pages of pageHeight (0.1 mm, between the paper's margins): for each, the first
  /// item and one past the last.
  virtual std::vector<std::pair<int, int>> Pages(int pageHeight) const = 0;
  /// Draws one page (0-based) of Pages() with the page's top-left corner at canvas (0, 0).
  virtual void DrawPage(Canvas& canvas, int page, int pageHeight) const = 0;
  /// The document as text (what copying puts on the clipboard).
  virtual std::string PlainText() const = 0;
};

/// Cuts a column of `count` items into pages of `pageHeight`: each page from its first item to one past
/// its last. top(i) and height(i) place item i; repeat(i) is the height of the header repeated above
/// a page that begins with item i (0: none); keepsWithNext(i) is true for a heading or table header,
/// which never ends a page when something follows it.
template <class Top, class Height, class Repeat, class KeepsWithNext>
std::vector<std::pair<int, int>> PageBreaks(int count, int pageHeight, Top top, Height height, Repeat repeat,
                                            KeepsWithNext keepsWithNext) {
  std::vector<std::pair<int, int>> pages;
  int start = 0;
  while (start < count) {
    const int pageTop = top(start) - repeat(start);
    int end = start + 1;
    while (end < count && top(end) + height(end) - pageTop <= pageHeight) ++end;
    while (end < count && end - 1 > start && keepsWithNext(end - 1)) --end;
    pages.emplace_back(start, end);
    start = end;
  }
  return pages;
}

}  // namespace common
