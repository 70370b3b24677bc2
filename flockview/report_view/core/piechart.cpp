/*
 * Lays out and paints a pie chart with a legend for a report row, in 0.1 mm units with y growing
 * upward. Draw first calls Layout, which derives every rectangle, angle and label position from
 * pieces_ and from the canvas's text measurement. It then paints the title, the shadow, the
 * slices, the share labels and the legend from that Geometry, so the two must agree on fonts and
 * line height. AddPiece appends slices in drawing order, and SliceAngle and ShareLabel turn counts
 * into whole-degree angles and label text.
 */
#include "flockview/report_view/core/piechart.h"

#include <algorithm>
#include <cmath>

#include "flockview/report_view/core/reportformat.h"
#include "flockview/report_view/core/textfit.h"

namespace flockview::reportview {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kTitleBand = 60;
constexpr int kBox = 28;
}  // namespace

common::Font CPieChartCtrl::LargeFont() { return {"Arial", 30, 700}; }
common::Font CPieChartCtrl::SmallFont() { return {"Arial", 24, 400}; }

void CPieChartCtrl::AddPiece(common::Color color, common::Color shadow, int angle, std::string label) {
  pieces_.push_back({color, shadow, angle, std::move(label)});
}

// Rounds to the nearest degree with halves going up, in 64-bit arithmetic so count x 360 cannot
// overflow an int; e.g. 1 of 7 gives (360 + 3) / 7 = 51, and 1 of 3 gives 120.
int CPieChartCtrl::SliceAngle(int count, int total) {
  if (total <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(count) * 360 + total / 2) / total);
}

std::string CPieChartCtrl::ShareLabel(int angle) {
  // e.g. 90 degrees gives "25.0" and 36 degrees gives "10%".
  if (angle <= 5) return {};
  const double share = angle * 100.0 / 360.0;
  return angle >= 60 ? Printf("%.1f", share) : Printf("%.0f%%", share);
}

CPieChartCtrl::Geometry CPieChartCtrl::Layout(common::Canvas& canvas, const common::Rect& r) const {
  Geometry g;
  g.titleAt = {(r.left + r.right) / 2, r.top};
  // The title sits in a band at the top; the chart rectangle is what lies below it.
  const int below = r.top - kTitleBand;
  // The diameter is the smaller of 80% of the height under the title band and half the width; e.g.
  // r = {0, 520, 1800, 0} gives below 460, diameter min(368, 900) = 368, cy 230 and the pie square
  // {70, 414, 438, 46}.
  const int diameter = std::min((below - r.bottom) * 8 / 10, r.Width() / 2);
  const int cy = r.bottom + (below - r.bottom) / 2;
  const int left = r.left + 70;
  g.pie = {left, cy + diameter / 2, left + diameter, cy - diameter / 2};
  const double radius = diameter / 2.0;
  const common::Point centre{left + diameter / 2, cy};
  // Slices start at 90 degrees, twelve o'clock, and each follows the last counter-clockwise by its
  // span.
  double start = 90;
  int sum = 0;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const CPieChartPiece& p = pieces_[i];
    SliceGeometry s;
    s.startDeg = start;
    s.spanDeg = p.angle;
    // e.g. seven equal slices of 51 degrees sum to 357; the gap of 3 is within the count of 7, so
    // the last span becomes 360 - 306 = 54. Larger gaps are left as they are.
    sum += p.angle;
    // The last slice closes the circle when the rounded angles leave a gap of a few degrees.
    if (i + 1 == pieces_.size() && sum != 360 && std::abs(sum - 360) <= static_cast<int>(pieces_.size()))
      s.spanDeg = 360 - (start - 90);
    s.shareLabel = ShareLabel(p.angle);
    s.smallFont = p.angle < 25;
    // The label direction uses the possibly widened span, so the label sits at the middle of the
    // slice as drawn.
    const double mid = (start + s.spanDeg / 2) * kPi / 180;
    const double at = s.smallFont ? radius * 1.2 : radius * 0.6;  // small slices: outside
    s.labelAt = {centre.x + static_cast<int>(std::lround(std::cos(mid) * at)),
                 centre.y + static_cast<int>(std::lround(std::sin(mid) * at))};
    start += s.spanDeg;
    g.slices.push_back(std::move(s));
  }
  // Legend beside the pie, its entries centred on the pie's middle.
  canvas.SetFont(SmallFont());
  // Boxes sit 90 units right of the pie and text 15 past the box; the text width is at least 100
  // even when the rectangle is narrower.
  const int textLeft = g.pie.right + 90 + kBox + 15;
  const int textWidth = std::max(100, r.right - textLeft);
  const int lineHeight = SmallFont().height + 4;
  int total = 0;
  // Labels are wrapped first so the block's height (lines x lineHeight plus 14 per entry) is
  // known; the first entry's top then sits half that height above cy.
  std::vector<std::vector<std::string>> lines;
  for (const CPieChartPiece& p : pieces_) {
    lines.push_back(WrapWords(canvas, p.label, textWidth));
    total += static_cast<int>(lines.back().size()) * lineHeight + 14;
  }
  int y = cy + total / 2;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    LegendEntry e;
    e.box = {g.pie.right + 90, y, g.pie.right + 90 + kBox, y - kBox};
    e.textAt = {textLeft, y + 2};
    e.lines = lines[i];
    // Each entry moves y down by its own height, so entries stack without overlap in slice order.
    y -= static_cast<int>(e.lines.size()) * lineHeight + 14;
    g.legend.push_back(std::move(e));
  }
  return g;
}

void CPieChartCtrl::Draw(common::Canvas& canvas, const common::Rect& r) const {
  const Geometry g = Layout(canvas, r);
  DrawChartTitle(canvas, g.titleAt, title, LargeFont());
  // Layout runs even with no slices; only the title and emptyText are drawn, the text centred in
  // the area under the title band.
  if (pieces_.empty()) {
    canvas.SetFont(SmallFont());
    canvas.Text({(r.left + r.right) / 2, (r.top - kTitleBand + r.bottom) / 2}, emptyText,
                common::HAlign::Center, common::VAlign::Middle);
    return;
  }
  // A light shadow under the pie, then the slices.
  common::Rect shadow = g.pie;
  // The shadow is the pie square moved 12 right and 12 down (y up), filled with the first slice's
  // shadow colour and no outline.
  shadow.left += 12;
  shadow.right += 12;
  shadow.top -= 12;
  shadow.bottom -= 12;
  canvas.SetPen({kSliceShadow, 0, common::PenStyle::None});
  canvas.SetBrush(common::Brush::Solid(pieces_.front().shadow));
  canvas.Ellipse(shadow);
  // A white 3-unit outline separates adjacent slices.
  canvas.SetPen({{255, 255, 255}, 3, common::PenStyle::Solid});
  for (size_t i = 0; i < pieces_.size(); ++i) {
    if (g.slices[i].spanDeg <= 0) continue;
    canvas.SetBrush(common::Brush::Solid(pieces_[i].color));
    canvas.Pie(g.pie, g.slices[i].startDeg, g.slices[i].spanDeg);
  }
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const SliceGeometry& s = g.slices[i];
    if (s.shareLabel.empty()) continue;
    canvas.SetFont(s.smallFont ? SmallFont() : LargeFont());
    // Small-slice labels sit outside the pie, so they are black; the others sit inside in their
    // piece's shadow colour.
    canvas.SetTextColor(s.smallFont ? common::Color{0, 0, 0} : pieces_[i].shadow);
    canvas.Text(s.labelAt, s.shareLabel, common::HAlign::Center, common::VAlign::Middle);
  }
  canvas.SetFont(SmallFont());
  canvas.SetTextColor({0, 0, 0});
  canvas.SetPen({{64, 64, 64}, 0, common::PenStyle::Solid});
  // Must equal the line height Layout used, or wrapped legend lines would not fit the heights the
  // entries were spaced for.
  const int lineHeight = SmallFont().height + 4;
  for (size_t i = 0; i < g.legend.size(); ++i) {
    const LegendEntry& e = g.legend[i];
    canvas.SetBrush(common::Brush::Solid(pieces_[i].color));
    canvas.Rectangle(e.box);
    for (size_t k = 0; k < e.lines.size(); ++k)
      canvas.Text({e.textAt.x, e.textAt.y - static_cast<int>(k) * lineHeight}, e.lines[k]);
  }
}

}  // namespace flockview::reportview
