/*
 * Computes axis scales for a graph. MaxYIntervals caps the interval count ComputeYAxis may choose,
 * XIntervals caps the date ticks ComputeXTicks spreads across the plot, and ValueText formats a
 * value for labels and the hover readout.
 */
#include "soloview/core/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/timeunit.h"
#include "common/localcalendar.h"
#include "soloview/core/series.h"

namespace soloview {

int MaxYIntervals(int plotHeight, int textHeight) {
  if (textHeight <= 0) return std::max(1, plotHeight);
  // A plot 400 high with text 40 high fits 400 / 50 = 8 intervals.
  int n = static_cast<int>(plotHeight / (1.25 * textHeight));
  return std::max(1, n);
}

YAxisScale ComputeYAxis(double min, double max, int nMax, bool timeOfDay) {
  nMax = std::max(1, nMax);
  YAxisScale s;
  if (timeOfDay) {
    s.min = std::floor(min / 60.0) * 60.0;
    s.max = std::min(1440.0, std::ceil(max / 60.0) * 60.0);
    if (s.max <= s.min) s.max = std::min(1440.0, s.min + 60.0);
    // An empty range grows by an hour: 480..480 becomes 480..540. At the day's end, 1440..1440
    // cannot grow upward and becomes 1380..1440.
    if (s.max <= s.min) s.min = s.max - 60.0;
    // Half-hour intervals are halved until they fit: 480..1080 has 20, which with nMax 8 becomes
    // 10 and then 5.
    int n = static_cast<int>((s.max - s.min) / 30.0);
    while (n > nMax) n /= 2;
    s.intervals = std::max(1, n);
    return s;
  }
  static const double kSteps[] = {0.5,  1,    2.5,  5,    10,   20,    25,    50,   100,
                                  200,  250,  500,  1000, 2000, 2500,  5000,  10000, 25000};
  double width = max - min;
  // A NaN or inverted range counts as zero width, which the smallest step then widens: 3..3
  // becomes 3..3.5.
  if (!(width > 0)) width = 0;
  const double q = width / nMax;
  // Every tick lies on a multiple of the step, so the labels read 0, 10, 20 ... and never 0, 11,
  // 22 ...: the range is widened outward to whole steps and the intervals are counted in steps. A
  // step whose whole-step range would need more intervals than fit gives way to the next one.
  std::vector<double> candidates;
  for (double c : kSteps)
    if (c >= q) candidates.push_back(c);
  // A spread beyond the table's largest step uses q itself as the step, at least 50000.
  if (candidates.empty()) candidates.push_back(std::max(50000.0, q));
  for (size_t i = 0; i < candidates.size(); ++i) {
    const double step = candidates[i];
    const double low = std::floor(min / step + 1e-9) * step;
    // The 0.999999 factor keeps a max lying exactly on a step from adding an interval. With min 3,
    // max 47 and nMax 5, q is 8.8, and step 10 gives 0..50 in 5 intervals, so it is taken. If no
    // step fits, the last one tried stays.
    const int count = std::max(1, 1 + static_cast<int>(std::floor(0.999999 * (max - low) / step)));
    s.min = low;
    s.max = low + step * count;
    s.intervals = count;
    if (count <= nMax) break;
  }
  return s;
}

int XIntervals(int dayCount, int plotWidth, int labelWidth) {
  int byWidth = labelWidth > 0 ? static_cast<int>(plotWidth / (4.0 / 3.0 * labelWidth)) : dayCount;
  return std::max(1, std::min(dayCount, byWidth));
}

std::vector<XTick> ComputeXTicks(const std::vector<int64_t>& days, int left, int right,
                                 int labelWidth) {
  std::vector<XTick> ticks;
  if (days.empty()) return ticks;
  int d = static_cast<int>(days.size()) - 1;
  int m = XIntervals(d, right - left, labelWidth);
  int64_t first = days.front(), last = days.back();
  int lastYear = -1;
  for (int k = 0; k <= m; ++k) {
    XTick t;
    // Tick days are spread by integer division: 30 intervals with m 12 give days 0, 2, 5, 7, 10
    // and so on up to 30.
    t.dayIndex = d == 0 ? 0 : k * d / m;
    t.day = days[t.dayIndex];
    t.x = last == first ? left
                        : left + static_cast<int>((right - left) * static_cast<double>(t.day - first) /
                                                  static_cast<double>(last - first));
    int year = common::LocalTm(t.day).tm_year;
    // lastYear starts at -1, so the first label always carries the year.
    t.label = common::FormatLocal(t.day, year == lastYear ? "%m/%d" : "%m/%d/%y");
    lastYear = year;
    ticks.push_back(std::move(t));
    if (d == 0) break;
  }
  return ticks;
}

std::string ValueText(double value, SeriesKind kind, double rangeWidth, bool hover) {
  if (IsNoValue(value)) return "<No Data>";
  char buf[64];
  if (kind == SeriesKind::TimeOfDay) {
    int v = static_cast<int>(std::clamp(value, 0.0, 1439.0));
    int h = v / 60, m = v % 60;
    int h12 = h % 12 == 0 ? 12 : h % 12;
    std::snprintf(buf, sizeof buf, "%02d:%02d%c", h12, m, h < 12 ? 'a' : 'p');
    return buf;
  }
  if (kind == SeriesKind::Hours && hover)
    return common::CSeconds(static_cast<int32_t>(std::lround(value * 3600.0))).DurationText();
  const char* fmt = rangeWidth >= 50 ? "%.0f" : rangeWidth >= 5 ? "%.1f" : "%.2f";
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

}  // namespace soloview
