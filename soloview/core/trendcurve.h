#pragma once
// The trend curve of a series: a running average walked day by day, cut into segments where days
// have no value, each segment drawn as a chain of cubic Bezier pieces.
#include <vector>

#include "common/canvas.h"

namespace soloview {

/// Smoothing level bounds and default (changed by Ctrl+Up / Ctrl+Down, not stored).
constexpr int kMinSmoothing = 1, kMaxSmoothing = 16, kDefaultSmoothing = 8;

/// The averaging window W = max(3, days ÷ smoothing level).
int TrendWindow(int days, int smoothingLevel);

/// One point of the curve: the day index and the running average there.
struct TrendPoint {
  int day = 0;
  double value = 0;
};

/// The curve's segments for the values (kNoValue = none) and per-day has-record flags.
/// A day without a value ends the segment; the running average carries on across the gap.
std::vector<std::vector<TrendPoint>> TrendSegments(const std::vector<double>& values,
                                                   const std::vector<bool>& hasRecord, int window);

/// The Bezier chain through the points: the start, then per piece P_i + (P_i - P_(i-1)) / 6,
/// P_(i+1) + (P_(i+1) - P_(i+2)) / 6 and P_(i+1) (integer division; a missing neighbour adds
/// nothing). Fewer than two points give an empty chain.
std::vector<common::Point> BezierChain(const std::vector<common::Point>& points);

}  // namespace soloview
