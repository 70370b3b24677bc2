#pragma once
// Draws one graph of the catalogue through the canvas (screen and paper alike) and builds the text
// of the hover readout.
#include <functional>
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
  size_t separatorLength = 0;  ///< leading characters that only separate it from the piece before
};
struct HoverReadout {
  int64_t date = 0;               ///< the hovered date (seconds since 1970)
  std::vector<HoverPiece> pieces; ///< date text first, then each series' value
};
/// The readout at fraction f (0..1) across the plot; empty pieces when the head series has no days
/// or the plot is narrower than the number of days.
HoverReadout BuildHoverReadout(const CGraph& graph, const ReportWindow& window, double f);

/// A readout piece placed on its line: x from the readout's left edge, line from 0.
struct PlacedHoverPiece {
  std::string text;
  common::Color color;
  int x = 0;
  int line = 0;
};
/// Lays the readout out in lines: a piece that would end more than wrapWidth beyond the date text
/// starts a new line, and a piece that starts a line drops its separator. width measures a text.
std::vector<PlacedHoverPiece> WrapHoverReadout(const HoverReadout& readout,
                                               const std::function<int(const std::string&)>& width,
                                               int wrapWidth);

}  // namespace soloview
