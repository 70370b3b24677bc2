#pragma once
// The charts of the report pages behind one small interface: a chart says how tall it is at a width
// and draws itself in a rectangle through the canvas (measuring its text there). The record report's
// layout places its pies and bar groups through it. The pieces every chart draws alike - the title
// centred over it, a white plot in a sunken frame - are drawn here once.
#include <string>

#include "common/canvas.h"

namespace flockview::reportview {

class CChart {
 public:
  virtual ~CChart() = default;
  /// The height (0.1 mm) the chart takes at a width.
  virtual int Height(int width) const = 0;
  /// Draws the chart in r (0.1 mm, y up).
  virtual void Draw(common::Canvas& canvas, const common::Rect& r) const = 0;
};

/// A chart's title in black, its top centre at topCentre, on no background.
void DrawChartTitle(common::Canvas& canvas, common::Point topCentre, const std::string& title,
                    const common::Font& font);

/// A white plot area in a sunken 3-D frame: dark (grey 64) on the left and top, light (grey 160) on
/// the right and bottom.
void DrawSunkenPlot(common::Canvas& canvas, const common::Rect& plot);

}  // namespace flockview::reportview
