/*
 * Smooths a day series into a running trend that is split into segments at missing days. Also
 * turns a list of points into Bezier control points for drawing a smooth curve through them.
 */
#include "soloview/core/trendcurve.h"

#include <algorithm>

#include "soloview/core/series.h"

namespace soloview {

int TrendWindow(int days, int smoothingLevel) {
  // 31 days at level 4 gives a window of 7, and the window never falls below 3.
  return std::max(3, days / std::max(1, smoothingLevel));
}

std::vector<std::vector<TrendPoint>> TrendSegments(const std::vector<double>& values,
                                                   const std::vector<bool>& hasRecord, int window) {
  std::vector<std::vector<TrendPoint>> segments;
  std::vector<TrendPoint> current;
  auto endSegment = [&] {
    if (!current.empty()) segments.push_back(std::move(current));
    current.clear();
  };
  bool haveA = false;
  double a = 0;
  const int n = static_cast<int>(values.size());
  const int w = std::max(1, window);
  for (int j = 0; j < n; ++j) {
    double v = values[j];
    if (IsNoValue(v)) {
      endSegment();
      continue;
    }
    if (!haveA) {
      if (v == 0) {
        endSegment();
        continue;
      }
      double sum = 0;
      int count = 0;
      // The trend starts at the mean of the positive values among the next w days: w 3 over 4, 0,
      // 8 gives 6.
      for (int k = j; k < std::min(n, j + w); ++k)
        if (!IsNoValue(values[k]) && values[k] > 0) {
          sum += values[k];
          ++count;
        }
      a = count > 0 ? sum / count : v;
      haveA = true;
    } else if (j < static_cast<int>(hasRecord.size()) ? hasRecord[j] : true) {
      // Each recorded day moves the average a w-th of the way: a 6, value 9 and w 3 give 7. haveA
      // is not reset at a gap, so a later segment continues the earlier average.
      a = (a * (w - 1) + v) / w;
    }
    current.push_back(TrendPoint{j, a});
  }
  endSegment();
  return segments;
}

std::vector<common::Point> BezierChain(const std::vector<common::Point>& p) {
  std::vector<common::Point> out;
  const size_t n = p.size();
  if (n < 2) return out;
  out.reserve(1 + 3 * (n - 1));
  out.push_back(p[0]);
  for (size_t i = 0; i + 1 < n; ++i) {
    common::Point c1 = p[i], c2 = p[i + 1];
    if (i > 0) {
      c1.x += (p[i].x - p[i - 1].x) / 6;
      c1.y += (p[i].y - p[i - 1].y) / 6;
    }
    if (i + 2 < n) {
      c2.x += (p[i + 1].x - p[i + 2].x) / 6;
      c2.y += (p[i + 1].y - p[i + 2].y) / 6;
    }
    out.push_back(c1);
    out.push_back(c2);
    out.push_back(p[i + 1]);
  }
  return out;
}

}  // namespace soloview
