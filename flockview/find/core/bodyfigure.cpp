/*
 * Maps each of the 29 body-area table entries to a marker square in figure pixels, finds which
 * marker holds a point, and draws the front and back figures with their markers on a canvas whose
 * y grows upward, so every y is negated. MarkerPosition is the one mapping from table coordinates
 * to pixels: MarkerAt tests each area's square against it, and DrawBodyFigures places the markers
 * with it, so hits and drawing agree. The silhouettes use the same scale through Xform.
 */
#include "flockview/find/core/bodyfigure.h"

#include <vector>

#include "common/canvas.h"
#include "common/vocabulary.h"

namespace flockview::find {

MarkerPos MarkerPosition(int area, int figureLeft, int figureTop) {
  const common::BodyArea& a = common::kBodyAreas[area];
  // Example: an area on figure 1 with x 12, y 20 gives left 2 + 12*18/12 = 20 and top 10 +
  // 20*31/20 = 41. Any figure value other than 1 lands on the back figure at 240.
  return {figureLeft + (a.figure == 1 ? 2 : 240) + a.x * 18 / 12, figureTop + 10 + a.y * 31 / 20};
}

int MarkerAt(int x, int y, int figureLeft, int figureTop) {
  for (int area = 0; area < common::kBodyAreaCount; ++area) {
    const MarkerPos p = MarkerPosition(area, figureLeft, figureTop);
    // Each square is half-open (12 pixels from its corner). Areas are tried in table order, so
    // where squares overlap the lowest index wins.
    if (x >= p.left && x < p.left + kMarkerSize && y >= p.top && y < p.top + kMarkerSize)
      return area;
  }
  return -1;
}

namespace {

// The silhouette in the body-area table's own units (the same for both figures).
struct Xform {
  int offset;
  // Same scale as MarkerPosition, plus half a marker, so a silhouette point at table (x, y) falls
  // on the centre of a marker placed there; the y is negated for the canvas.
  common::Point operator()(double x, double y) const {
    return {offset + static_cast<int>(x * 18 / 12) + kMarkerSize / 2,
            -(10 + static_cast<int>(y * 31 / 20) + kMarkerSize / 2)};
  }
};

void DrawFigure(common::Canvas& c, int offset, bool front, bool enabled) {
  const Xform p{offset};
  const common::Color skin = enabled ? common::Color{238, 214, 190} : common::Color{225, 225, 225};
  const common::Color line = enabled ? common::Color{120, 96, 80} : common::Color{170, 170, 170};
  // Arms first, as broad strokes under the trunk: shoulder, elbow, wrist, hand on each side.
  const double arms[2][4][2] = {{{46, 38}, {45, 73}, {22, 87}, {9, 90}},
                                {{94, 38}, {95, 73}, {118, 87}, {131, 90}}};
  // Each arm is stroked twice, 17 wide in the line colour and then 14 wide in skin, leaving a thin
  // outline. Drawing the arms before the trunk lets the trunk cover the shoulder ends.
  for (const auto& arm : arms) {
    std::vector<common::Point> pts;
    for (const auto& pt : arm) pts.push_back(p(pt[0], pt[1]));
    c.SetPen({line, 17});
    c.Polyline(pts);
    c.SetPen({skin, 14});
    c.Polyline(pts);
  }
  c.SetPen({line, 1});
  c.SetBrush(common::Brush::Solid(skin));
  // Trunk: shoulders to hips.
  c.Polygon({p(52, 27), p(88, 27), p(100, 34), p(101, 46), p(95, 66), p(92, 100), p(48, 100),
             p(45, 66), p(39, 46), p(40, 34)});
  // Neck and head.
  c.Rectangle({p(64, 17).x, p(64, 17).y, p(77, 29).x, p(77, 29).y});
  const common::Point tl = p(59, -6), br = p(81, 20);
  c.Ellipse({tl.x, tl.y, br.x, br.y});
  if (front) {
    // Eyes' line and a mouth hint; the back figure shows the spine instead.
    c.Line(p(66, 14), p(75, 14));
  } else {
    // The dotted pen is left set; the next DrawFigure call sets its own pen before drawing.
    c.SetPen({line, 1, common::PenStyle::Dotted});
    c.Line(p(70, 30), p(70, 96));
  }
}

}  // namespace

void DrawBodyFigures(common::Canvas& c, const std::array<bool, 29>& marked, bool enabled) {
  DrawFigure(c, 2, true, enabled);
  DrawFigure(c, 240, false, enabled);
  c.SetFont({"Arial", 13, 700});
  c.SetTextColor(enabled ? common::Color{60, 60, 60} : common::Color{160, 160, 160});
  c.Text({2, 0}, "Front", common::HAlign::Left, common::VAlign::Top);
  c.Text({240, 0}, "Back", common::HAlign::Left, common::VAlign::Top);
  for (int area = 0; area < common::kBodyAreaCount; ++area) {
    // The default origin (0, 0) keeps the markers in the same figure pixels as the silhouettes.
    const MarkerPos m = MarkerPosition(area);
    // Both y edges are negated, so the bottom edge is -(top + 12).
    const common::Rect r{m.left, -m.top, m.left + kMarkerSize, -(m.top + kMarkerSize)};
    const common::Color on = enabled ? common::Color{204, 32, 32} : common::Color{150, 150, 150};
    const common::Color off{255, 255, 255};
    c.SetPen({enabled ? common::Color{90, 20, 20} : common::Color{150, 150, 150}, 1});
    c.SetBrush(common::Brush::Solid(marked[area] ? on : off));
    c.Ellipse(r);
  }
}

}  // namespace flockview::find
