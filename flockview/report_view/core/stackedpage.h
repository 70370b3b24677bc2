#pragma once
// Drawing a page whose items are stacked down the column (the comparison and the trend): each item has
// a top and a height in document units, items are in document order, and an item may name (by index)
// the table header that is drawn again above a page that begins with it.
#include <algorithm>
#include <utility>
#include <vector>

#include "common/canvas.h"

namespace flockview::reportview {

/// Draws, through draw(canvas, item, x, y), the items that meet the band fromD..toD, each at the canvas
/// point of its top-left corner.
template <class Item, class DrawItem>
void DrawStackedItems(common::Canvas& canvas, const std::vector<Item>& items, common::Point origin, int fromD,
                      int toD, DrawItem draw) {
  canvas.SetTextBackground(std::nullopt);
  auto first = std::lower_bound(items.begin(), items.end(), fromD,
                                [](const Item& item, int d) { return item.top + item.height <= d; });
  for (auto it = first; it != items.end() && it->top < toD; ++it) draw(canvas, *it, origin.x, origin.y - it->top);
}

/// Draws page `page` of `pages` (first item, one past the last) with the page's top-left corner at
/// (margin, -margin): the repeated table header first when the page begins under one, then the page's
/// items below it. Nothing for a page that does not exist.
template <class Item, class DrawItem>
void DrawStackedPage(common::Canvas& canvas, const std::vector<Item>& items,
                     const std::vector<std::pair<int, int>>& pages, int page, int margin, DrawItem draw) {
  if (page < 0 || page >= static_cast<int>(pages.size())) return;
  const auto [from, to] = pages[static_cast<size_t>(page)];
  const Item& first = items[static_cast<size_t>(from)];
  const Item& last = items[static_cast<size_t>(to - 1)];
  const int repeat = first.header >= 0 ? items[static_cast<size_t>(first.header)].height : 0;
  canvas.SetTextBackground(std::nullopt);
  if (repeat > 0) draw(canvas, items[static_cast<size_t>(first.header)], margin, -margin);
  DrawStackedItems(canvas, items, common::Point{margin, -margin - repeat + first.top}, first.top, last.top + 1, draw);
}

}  // namespace flockview::reportview
