#pragma once
// Draws one graph of the catalogue through the canvas (screen and paper alike) and builds the text
// of the hover readout.
#include <string>
#include <vector>

#include "common/canvas.h"
#include "soloview/core/drawstyle.h"
#include "soloview/core/graph.h"
#include "soloview/core/reportwindow.h"
#include "soloview/core/ticks.h"

namespace soloview {

/// What a graph is drawn against: the window, the per-day has-record flags and the days that carry
/// a health status report, plus the display options.
struct GraphContext {
  const ReportWindow* window = nullptr;
  std::vector<bool> hasRecord;
  std::vector<int64_t> reportDates;  ///< local midnights of flagged records
  RenderOptions options;
};

/// The graph's y axis as drawn: its range rounded to the tick step for the axis font's height.
YAxisScale GraphAxis(const CGraph& graph, int axisTextHeight);

/// Draws the graph at its rectangle (page coordinates; the page's top is at y = 0). Nothing is drawn
/// for a graph without series or one not built.
void DrawGraph(common::Canvas& canvas, const CGraph& graph, const GraphContext& context);

/// Band limits of the level regions as distances below the graph's top, from the plot top down:
/// three bands {colour, top, bottom}. Empty when the graph has no thresholds.
struct LevelBand {
  common::Color color;
  int top = 0, bottom = 0;
};
std::vector<LevelBand> LevelBands(const CGraph& graph, double axisMin, double axisMax);

/// The x of day j of n across the plot, and the y of a value (distance below the graph's top).
int DayX(const CGraph& graph, int j, int n);
int ValueY(const CGraph& graph, double v, double axisMin, double axisMax);

/// One piece of the hover readout: its text and colour (the series' pen colour; black for the date).
struct HoverPiece {
  std::string text;
  common::Color color;
};
struct HoverReadout {
  int64_t date = 0;               ///< the hovered date (seconds since 1970)
  std::vector<HoverPiece> pieces; ///< date text first, then each series' value
};
/// The readout at fraction f (0..1) across the plot; empty pieces when the head series has no days
/// or the plot is narrower than the number of days.
HoverReadout BuildHoverReadout(const CGraph& graph, const ReportWindow& window, double f);

}  // namespace soloview
