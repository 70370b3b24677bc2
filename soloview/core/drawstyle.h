#pragma once
// Fonts, pens and colours of the report, and the display options a paint reads.
#include "common/canvas.h"
#include "soloview/core/pagelayout.h"
#include "soloview/core/series.h"
#include "soloview/core/trendcurve.h"

namespace soloview {

/// The four report fonts (face "MS Sans Serif", heights in 0.1 mm).
common::Font FontF1();  ///< 52, bold: page messages, report title, graph titles, map titles
common::Font FontF2();  ///< 29, light
common::Font FontF3();  ///< 29, light (a separate object of the same size)
common::Font FontF4();  ///< 20, light: key labels, small graphs' units

/// The smallest text the screen shows, in pixels.
constexpr int kMinScreenTextPixels = 9;
/// Pixels per 0.1 mm on a screen of that resolution: the device's own scale, enlarged when the
/// smallest report font (F4) would come out below kMinScreenTextPixels. Paper keeps its scale.
double ScreenScale(double dpi);

/// The fonts of a graph by size, and the width at which the hover readout wraps.
struct GraphFonts {
  common::Font title, axis, unit;
  int hoverWrap = 250;
};
GraphFonts FontsFor(GraphSize size);

common::Color SeriesColor(SeriesPen pen);
common::Pen NormalPen(SeriesPen pen);
common::Pen HeavyPen(SeriesPen pen);
common::Pen DottedPen(SeriesPen pen);

namespace colors {
constexpr common::Color kGrid{192, 192, 192};
constexpr common::Color kTick{0, 0, 0};
constexpr common::Color kBorder{0, 0, 0};
constexpr common::Color kAxis{64, 64, 64};
constexpr common::Color kReportDate{255, 0, 0};
constexpr common::Color kRawData{200, 200, 200};
constexpr common::Color kRawDot{128, 128, 128};
constexpr common::Color kTitle{0, 64, 32};
constexpr common::Color kAxisCaption{0, 0, 255};
constexpr common::Color kTickLabel{0, 0, 0};
constexpr common::Color kLegend{0, 32, 64};
constexpr common::Color kMessage{0, 80, 0};
constexpr common::Color kRed{255, 0, 0};
constexpr common::Color kYellow{255, 255, 0};
constexpr common::Color kGreen{0, 255, 0};
}  // namespace colors

/// What a paint shows: the display settings (read afresh for every paint) and the device.
struct RenderOptions {
  bool showRaw = true;
  bool showSmooth = true;
  bool showReportDates = true;
  int regionOpacity = 20;  ///< 0, 20 or 60
  bool printing = false;
  int smoothing = kDefaultSmoothing;
  GraphSize size = GraphSize::Medium;
};

/// The colour of a level band: on screen the full colour (blended with the opacity), on paper a
/// solid pale tint with k = 256 - opacity: red (255,k,k), yellow (255,255,k), green (k,255,k).
common::Color BandColor(common::Color band, int opacity, bool printing);

}  // namespace soloview
