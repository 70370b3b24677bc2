/*
 * Defines the report's four fonts, the screen scale, the per-size font sets, and the pens and band
 * colours that the painter uses. Series pens share a colour per hue. Their width depends on the
 * hue and on normal or heavy use, and dashing depends on the pen kind.
 */
#include "soloview/core/drawstyle.h"

#include <algorithm>

namespace soloview {

namespace {
common::Font MakeFont(int height, int weight) { return common::Font{"MS Sans Serif", height, weight}; }
}  // namespace

common::Font FontF1() { return MakeFont(52, 700); }
common::Font FontF2() { return MakeFont(29, 300); }
common::Font FontF3() { return MakeFont(29, 300); }
common::Font FontF4() { return MakeFont(20, 300); }

double ScreenScale(double dpi) {
  // Dividing dots per inch by 254 (tenths of a millimetre per inch) gives pixels per 0.1 mm. The
  // readable floor is 9/20 = 0.45. At 96 dpi the device scale is 0.378, so 0.45 is used and F4
  // renders at 9 px.
  const double device = dpi / 254.0;
  const double readable = static_cast<double>(kMinScreenTextPixels) / FontF4().height;
  return std::max(device, readable);
}

GraphFonts FontsFor(GraphSize size) {
  switch (size) {
    // Large graphs use F2 for units as well as axes. Small graphs drop one font size and wrap the
    // hover readout at 150.
    case GraphSize::Large: return {FontF1(), FontF2(), FontF2(), 250};
    case GraphSize::Small: return {FontF2(), FontF3(), FontF4(), 150};
    default: return {FontF1(), FontF2(), FontF3(), 250};
  }
}

common::Color SeriesColor(SeriesPen pen) {
  switch (pen) {
    case SeriesPen::Blue:
    case SeriesPen::BlueDashed: return {0, 0, 192};
    case SeriesPen::Green:
    case SeriesPen::GreenDashed: return {0, 160, 0};
    case SeriesPen::Red: return {224, 0, 0};
    case SeriesPen::Olive: return {192, 192, 0};
  }
  // This is reached only for a pen value outside the listed cases.
  return {0, 0, 0};
}

namespace {
bool Dashed(SeriesPen pen) { return pen == SeriesPen::BlueDashed || pen == SeriesPen::GreenDashed; }
// Blue pens are 3 wide and the others 2. HeavyPen adds 2 to either width.
int NormalWidth(SeriesPen pen) { return pen == SeriesPen::Blue || pen == SeriesPen::BlueDashed ? 3 : 2; }
}  // namespace

common::Pen NormalPen(SeriesPen pen) {
  return {SeriesColor(pen), NormalWidth(pen),
          Dashed(pen) ? common::PenStyle::Dashed : common::PenStyle::Solid};
}

common::Pen HeavyPen(SeriesPen pen) {
  return {SeriesColor(pen), NormalWidth(pen) + 2,
          Dashed(pen) ? common::PenStyle::Dashed : common::PenStyle::Solid};
}

common::Pen DottedPen(SeriesPen pen) { return {SeriesColor(pen), 2, common::PenStyle::Dotted}; }

common::Color BandColor(common::Color band, int opacity, bool printing) {
  if (!printing) return band;
  // Opacity 20 gives k = 236. Opacity 0 would give 256 and is clamped to 255, which is white. A
  // channel that is nonzero in the band colour stays at 255.
  uint8_t k = static_cast<uint8_t>(std::clamp(256 - opacity, 0, 255));
  return common::Color{band.r ? uint8_t(255) : k, band.g ? uint8_t(255) : k, band.b ? uint8_t(255) : k};
}

}  // namespace soloview
