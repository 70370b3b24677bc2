#pragma once
// Axis scales of a graph: the y range rounded to a tick step with its number of intervals, the
// date ticks of the x axis, and the texts written for values.
#include <cstdint>
#include <string>
#include <vector>

namespace soloview {

/// A y axis: the (adjusted) range and the number of tick intervals between min and max.
struct YAxisScale {
  double min = 0, max = 0;
  int intervals = 1;
};

/// Most y intervals that fit: plot height ÷ (1.25 × height of "0123"), at least 1.
int MaxYIntervals(int plotHeight, int textHeight);

/// Rounds the range outward to whole tick steps (or, for time-of-day graphs, to whole hours) and
/// picks the number of intervals, at most nMax: every tick value is a multiple of the step. A range
/// of zero width is widened so it always has an interval.
YAxisScale ComputeYAxis(double min, double max, int nMax, bool timeOfDay);

/// One date tick of the x axis.
struct XTick {
  int dayIndex = 0;  ///< day of the window
  int64_t day = 0;   ///< its local midnight
  int x = 0;         ///< position (same units as left/right)
  std::string label; ///< "%m/%d", with "/%y" when the year changes (always on the first)
};

/// Number of x intervals: min(D, plot width ÷ (4/3 of the width of "88/88/88")), at least 1.
int XIntervals(int dayCount, int plotWidth, int labelWidth);

/// The ticks for the window's days (local midnights, first to last) across left..right.
std::vector<XTick> ComputeXTicks(const std::vector<int64_t>& days, int left, int right,
                                 int labelWidth);

/// How a value is read: a plain number, a time of day (minutes after midnight) or hours.
enum class SeriesKind : int { Number = 0, TimeOfDay = 1, Hours = 2 };

/// The text of a value: "<No Data>" for the no-value number; "08:30a" style clock times; hours as a
/// duration text in the hover readout; otherwise "%.0f" / "%.1f" / "%.2f" by the range width.
std::string ValueText(double value, SeriesKind kind, double rangeWidth, bool hover);

}  // namespace soloview
