#pragma once
// The body figures of the discomfort-location page: where each of the 29 area markers sits, which
// marker a point hits, and the drawing of both figures with their markers through the canvas.
//
// Positions are in figure pixels with y growing downward from the figures' top-left corner. A
// marker's top-left corner is left = (2 on the front figure, 240 on the back) + x * 18 / 12 and
// top = 10 + y * 31 / 20 (whole-number arithmetic) from the body-area table's x and y.
#include <array>
#include <cstdint>

namespace common {
class Canvas;
}

namespace flockview::find {

/// Size of a marker and of the area both figures take, in figure pixels.
constexpr int kMarkerSize = 12;
constexpr int kFiguresWidth = 450;
constexpr int kFiguresHeight = 180;

struct MarkerPos {
  int left = 0, top = 0;
};

/// The top-left corner of a body area's marker (area: index of the body-area table).
MarkerPos MarkerPosition(int area, int figureLeft = 0, int figureTop = 0);
/// The body area whose marker holds the point, or -1.
int MarkerAt(int x, int y, int figureLeft = 0, int figureTop = 0);

/// Draws both figures and the markers (marked ones filled) with the figures' top-left corner at the
/// canvas point (0, 0), one figure pixel per canvas unit, y down the page (canvas y = -pixel y).
/// enabled false draws them greyed.
void DrawBodyFigures(common::Canvas& canvas, const std::array<bool, 29>& marked, bool enabled);

}  // namespace flockview::find
