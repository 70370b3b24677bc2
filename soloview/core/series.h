#pragma once
// One curve of a graph: a value per day of the window, its pen, legend label and kind.
#include <string>
#include <vector>

#include "soloview/core/ticks.h"

namespace soloview {

/// The in-band "no value" number of a series day.
constexpr double kNoValue = -2000000001.0;
inline bool IsNoValue(double v) { return v == kNoValue; }

/// The six series pens.
enum class SeriesPen { Blue, Green, Red, Olive, BlueDashed, GreenDashed };

struct CSeries {
  std::vector<double> values;  ///< one per day of the window; kNoValue = none
  SeriesPen pen = SeriesPen::Blue;
  std::string label;
  SeriesKind kind = SeriesKind::Number;
};

}  // namespace soloview
