/*
 * Records drawing calls as Op entries in the public ops list for later inspection. The header's
 * setters only store pen, brush, font and text state. Each drawing method copies that state into a
 * fresh Op through Base, fills in its own geometry and appends it, so each op holds the state in
 * force when it was drawn. The query methods scan ops in recorded order.
 */
#include "common/recordingcanvas.h"

namespace common {

RecordingCanvas::Op RecordingCanvas::Base(Kind kind) const {
  // color starts as the text colour and alpha as 255; FillRect overwrites both.
  Op op{kind, {}, {}, pen_, brush_, font_, textColor_, 255, {}, HAlign::Left, VAlign::Top,
        textBackground_, 0, 0};
  return op;
}

void RecordingCanvas::Line(Point from, Point to) {
  Op op = Base(Kind::Line);
  op.points = {from, to};
  ops.push_back(std::move(op));
}

void RecordingCanvas::Polyline(const std::vector<Point>& points) {
  Op op = Base(Kind::Polyline);
  op.points = points;
  ops.push_back(std::move(op));
}

void RecordingCanvas::Polygon(const std::vector<Point>& points) {
  Op op = Base(Kind::Polygon);
  op.points = points;
  ops.push_back(std::move(op));
}

void RecordingCanvas::Bezier(const std::vector<Point>& points) {
  Op op = Base(Kind::Bezier);
  op.points = points;
  ops.push_back(std::move(op));
}

void RecordingCanvas::Ellipse(const Rect& bounds) {
  Op op = Base(Kind::Ellipse);
  op.rect = bounds;
  ops.push_back(std::move(op));
}

void RecordingCanvas::Pie(const Rect& bounds, double startDeg, double spanDeg) {
  Op op = Base(Kind::Pie);
  op.rect = bounds;
  op.startDeg = startDeg;
  op.spanDeg = spanDeg;
  ops.push_back(std::move(op));
}

void RecordingCanvas::Rectangle(const Rect& r) {
  Op op = Base(Kind::Rectangle);
  op.rect = r;
  ops.push_back(std::move(op));
}

void RecordingCanvas::FillRect(const Rect& r, Color color, int alpha) {
  Op op = Base(Kind::FillRect);
  op.rect = r;
  op.color = color;
  op.alpha = alpha;
  ops.push_back(std::move(op));
}

void RecordingCanvas::Text(Point at, const std::string& text, HAlign h, VAlign v) {
  Op op = Base(Kind::Text);
  TextSize size = MeasureText(text);
  // The box comes from the measured size. With a 40-high font, abc is 60 wide, so centred at x 100
  // it spans 70 to 130; middle-aligned at y 500 its top is 520 and its bottom 480. Larger y is
  // higher, so the box runs from top down to top minus the height.
  int left = h == HAlign::Left ? at.x : h == HAlign::Center ? at.x - size.width / 2 : at.x - size.width;
  int top = v == VAlign::Top ? at.y
            : v == VAlign::Middle ? at.y + size.height / 2
            : at.y + size.height;  // baseline and bottom: the text lies above the point
  op.rect = Rect{left, top, left + size.width, top - size.height};
  op.points = {at};
  op.text = text;
  op.halign = h;
  op.valign = v;
  ops.push_back(std::move(op));
}

TextSize RecordingCanvas::MeasureText(const std::string& text) {
  // Width counts bytes, so each byte of a multi-byte UTF-8 character adds half a font height.
  return TextSize{static_cast<int>(text.size()) * font_.height / 2, font_.height};
}

void RecordingCanvas::DrawImage(const Rect& dest, const Image& image) {
  // Only the destination box is recorded; the image itself is not kept.
  Op op = Base(Kind::Image);
  op.rect = dest;
  ops.push_back(std::move(op));
}

std::vector<std::string> RecordingCanvas::Texts() const {
  std::vector<std::string> out;
  for (const Op& op : ops)
    if (op.kind == Kind::Text) out.push_back(op.text);
  return out;
}

std::vector<RecordingCanvas::Op> RecordingCanvas::OfKind(Kind kind) const {
  std::vector<Op> out;
  for (const Op& op : ops)
    if (op.kind == kind) out.push_back(op);
  return out;
}

// The pointer points into ops and becomes invalid once ops grows or is cleared.
const RecordingCanvas::Op* RecordingCanvas::FindText(const std::string& text) const {
  for (const Op& op : ops)
    if (op.kind == Kind::Text && op.text == text) return &op;
  return nullptr;
}

}  // namespace common
