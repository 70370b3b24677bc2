#include "soloview/core/pagelayout.h"

#include <algorithm>

namespace soloview {

GraphSize GraphSizeFromSetting(int value) {
  if (value == 0) return GraphSize::Large;
  if (value == 2) return GraphSize::Small;
  return GraphSize::Medium;
}

int GraphHeight(GraphSize size) { return size == GraphSize::Large ? 1075 : 716; }

LayoutResult LayoutPage(const LayoutInput& in) {
  LayoutResult r;
  int g = 1900;
  r.pageWidth = in.pageWidth;
  if (!in.printing) {
    g = std::max(1900, in.clientWidth - 2 * in.leftMargin);
    r.pageWidth = static_cast<int>(static_cast<long long>(in.pageWidth) * g / 1900);
  }
  r.usableWidth = g;
  r.graphWidth = in.size == GraphSize::Small ? g / 2 - 25 : g;
  r.graphHeight = GraphHeight(in.size);

  int x = in.leftMargin, y = in.topMargin, page = 1;
  int lastHeight = r.graphHeight;
  auto advance = [&](int w, int h) {
    lastHeight = h;
    if (x + w + 50 + w > r.pageWidth + 100) {
      x = in.leftMargin;
      y += h + 50;
      if (y + h > in.pageHeight) {
        y = in.topMargin;
        ++page;
      }
    } else {
      x += w + 50;
    }
  };

  for (int i = 0; i < in.visibleGraphs; ++i) {
    r.graphs.push_back(PageRect{x, y, r.graphWidth, r.graphHeight});
    r.graphPages.push_back(page);
    advance(r.graphWidth, r.graphHeight);
  }
  // An odd number of graphs leaves a row half full: close it so the maps start on their own row.
  // (Full-width graphs always end their row, so no empty row is added after them.)
  if (in.visibleGraphs % 2 == 1 && x != in.leftMargin) advance(r.graphWidth, r.graphHeight);

  if (in.keyboardData) {
    const int mw = 1900, mh = 650;
    for (int i = 0; i < in.visibleMaps; ++i) {
      // A map that would not fit below the last row starts a new printer page.
      if (y + mh > in.pageHeight && !(x == in.leftMargin && y == in.topMargin)) {
        x = in.leftMargin;
        y = in.topMargin;
        ++page;
      }
      r.maps.push_back(PageRect{x, y, mw, mh});
      r.mapPages.push_back(page);
      advance(mw, mh);
    }
  }
  // The page count is that of the last placed element (an advance past it may open an empty page).
  r.pages = 1;
  for (int p : r.graphPages) r.pages = std::max(r.pages, p);
  for (int p : r.mapPages) r.pages = std::max(r.pages, p);
  r.totalHeight = y + lastHeight + 50;
  int right = 0;
  for (const PageRect& g : r.graphs) right = std::max(right, g.left + g.width);
  for (const PageRect& m : r.maps) right = std::max(right, m.left + m.width);
  r.extentWidth = std::max(r.pageWidth, right + in.leftMargin);
  return r;
}

int EstimateLastPage(GraphSize size, int visibleGraphs, bool frequencyMap, bool forceMap) {
  int c = visibleGraphs, b = 2;
  if (size == GraphSize::Large) b = 3;
  if (size == GraphSize::Small) c = (visibleGraphs + 1) / 2;
  int units = c * b + (frequencyMap ? 2 : 0) + (forceMap ? 2 : 0);
  return (units + 5) / 6;
}

}  // namespace soloview
