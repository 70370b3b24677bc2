/*
 * Implements the common::Canvas drawing calls on a QPainter. Document points, in 0.1 mm with y
 * growing upward from the origin, are mapped to device pixels as x' = (x - origin.x)*sx and y' =
 * (origin.y - y)*sy. The pen and brush are kept as common values and turned into Qt objects each
 * time they are set, so the painter always carries them. The font and text colour are applied only
 * inside each Text call and restored after it. Faces common on Windows are replaced with
 * Liberation families.
 */
#include "common/asciistring.h"
#include "widgets/qtcanvas.h"
#include "widgets/qttext.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace widgets {

namespace {
QColor ToQ(common::Color c, int alpha = 255) { return QColor(c.r, c.g, c.b, alpha); }
}  // namespace

// Sets the render hints on the shared painter, which affects all later drawing on it. The default
// font, pen and brush are applied so the painter starts in step with the canvas's state.
QtCanvas::QtCanvas(QPainter& painter, double scaleX, double scaleY, common::Point origin)
    : painter_(painter), sx_(scaleX), sy_(scaleY), origin_(origin) {
  painter_.setRenderHint(QPainter::Antialiasing, true);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  font_ = MakeFont(common::Font{}, sy_);
  ApplyPen();
  ApplyBrush();
}

// Compares names case-insensitively; an empty face becomes Liberation Sans. Any other name passes
// through unchanged as Latin-1.
QString QtCanvas::MapFace(const std::string& face) {
  const std::string lower = common::AsciiLower(face);
  if (lower == "times new roman" || lower == "times") return QStringLiteral("Liberation Serif");
  if (lower == "courier new" || lower == "courier") return QStringLiteral("Liberation Mono");
  if (lower == "arial" || lower == "ms sans serif" || lower == "microsoft sans serif" ||
      lower == "helvetica" || lower.empty())
    return QStringLiteral("Liberation Sans");
  return QString::fromLatin1(face.c_str());
}

QFont QtCanvas::MakeFont(const common::Font& font, double scaleY) {
  QFont f(MapFace(font.face));
  // The sans-serif hint keeps the fallback sans-serif when the Liberation family is not installed.
  if (font.face.empty() || MapFace(font.face).startsWith("Liberation Sans"))
    f.setStyleHint(QFont::SansSerif);
  // The height in 0.1 mm times sy, rounded, at least 1 pixel: a height of 40 at sy 0.5 gives 20
  // px.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.height * scaleY))));
  // A weight of zero or below means normal (400); anything else is clamped to the 100..900 range.
  int weight = std::clamp(font.weight <= 0 ? 400 : font.weight, 100, 900);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QPointF QtCanvas::Map(common::Point p) const {
  // Flips y about the origin: with origin (0,0) and sx = sy = 2, the point (10, -30) maps to (20,
  // 60).
  return QPointF((p.x - origin_.x) * sx_, (origin_.y - p.y) * sy_);
}

QRectF QtCanvas::Map(const common::Rect& r) const {
  QPointF a = Map(common::Point{r.left, r.top});
  QPointF b = Map(common::Point{r.right, r.bottom});
  // normalized() gives a positive size whichever corner ends up higher after the y flip.
  return QRectF(a, b).normalized();
}

void QtCanvas::ApplyPen() {
  if (pen_.style == common::PenStyle::None) {
    painter_.setPen(Qt::NoPen);
    return;
  }
  QPen pen(ToQ(pen_.color));
  // The width is scaled by sx and never goes below one pixel. A width of 0 also makes the pen
  // cosmetic, one device pixel under any transform.
  double width = pen_.width * sx_;
  pen.setWidthF(width < 1.0 ? 1.0 : width);
  pen.setCosmetic(pen_.width == 0);
  switch (pen_.style) {
    case common::PenStyle::Dashed: pen.setStyle(Qt::DashLine); break;
    case common::PenStyle::Dotted: pen.setStyle(Qt::DotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  // Only solid lines get round caps; flat caps keep the dashes and dots at their own length.
  pen.setCapStyle(pen_.style == common::PenStyle::Solid ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter_.setPen(pen);
}

void QtCanvas::ApplyBrush() {
  if (brush_.none)
    painter_.setBrush(Qt::NoBrush);
  else
    painter_.setBrush(QBrush(ToQ(brush_.color)));
}

void QtCanvas::SetPen(const common::Pen& pen) {
  pen_ = pen;
  ApplyPen();
}

void QtCanvas::SetBrush(const common::Brush& brush) {
  brush_ = brush;
  ApplyBrush();
}

void QtCanvas::SetFont(const common::Font& font) { font_ = MakeFont(font, sy_); }
void QtCanvas::SetTextColor(common::Color color) { textColor_ = color; }
void QtCanvas::SetTextBackground(std::optional<common::Color> color) { textBackground_ = color; }

void QtCanvas::Line(common::Point from, common::Point to) {
  painter_.drawLine(Map(from), Map(to));
}

void QtCanvas::Polyline(const std::vector<common::Point>& points) {
  if (points.empty()) return;
  QPolygonF poly;
  poly.reserve(static_cast<int>(points.size()));
  for (const auto& p : points) poly << Map(p);
  painter_.drawPolyline(poly);
}

void QtCanvas::Polygon(const std::vector<common::Point>& points) {
  if (points.empty()) return;
  QPolygonF poly;
  poly.reserve(static_cast<int>(points.size()));
  for (const auto& p : points) poly << Map(p);
  painter_.drawPolygon(poly);
}

void QtCanvas::Bezier(const std::vector<common::Point>& points) {
  // Needs a start point plus three points per cubic segment; leftover points are ignored. With 6
  // points, one segment is drawn and the last two points are dropped.
  if (points.size() < 4) return;
  QPainterPath path(Map(points[0]));
  for (size_t i = 1; i + 2 < points.size(); i += 3)
    path.cubicTo(Map(points[i]), Map(points[i + 1]), Map(points[i + 2]));
  // The brush is cleared so the open path is not filled; restore() brings back the canvas's brush.
  painter_.save();
  painter_.setBrush(Qt::NoBrush);
  painter_.drawPath(path);
  painter_.restore();
}

void QtCanvas::Ellipse(const common::Rect& bounds) { painter_.drawEllipse(Map(bounds)); }

void QtCanvas::Pie(const common::Rect& bounds, double startDeg, double spanDeg) {
  // Qt takes angles in sixteenths of a degree: 90 degrees becomes 1440.
  painter_.drawPie(Map(bounds), static_cast<int>(std::lround(startDeg * 16)),
                   static_cast<int>(std::lround(spanDeg * 16)));
}

void QtCanvas::Rectangle(const common::Rect& r) { painter_.drawRect(Map(r)); }

void QtCanvas::FillRect(const common::Rect& r, common::Color color, int alpha) {
  painter_.fillRect(Map(r), ToQ(color, std::clamp(alpha, 0, 255)));
}

void QtCanvas::Text(common::Point at, const std::string& text, common::HAlign h,
                    common::VAlign v) {
  const QString s = QtText(text);  // UTF-8, or an older 8-bit text as Windows-1252
  // The metrics are taken on the painter's device, so widths match that device's resolution and
  // agree with MeasureText on the same device.
  QFontMetricsF fm(font_, painter_.device());
  double width = fm.horizontalAdvance(s);
  QPointF p = Map(at);
  double left = h == common::HAlign::Left ? p.x()
                : h == common::HAlign::Center ? p.x() - width / 2
                                              : p.x() - width;
  // Top puts the baseline one ascent below the point, Middle centres the glyph box on it, Baseline
  // uses the point itself, and anything else puts the bottom of the descent at the point.
  double baseline = v == common::VAlign::Top ? p.y() + fm.ascent()
                    : v == common::VAlign::Middle ? p.y() + (fm.ascent() - fm.descent()) / 2
                    : v == common::VAlign::Baseline ? p.y()
                                                    : p.y() - fm.descent();
  // The background box runs from one ascent above the baseline and covers the font's full height.
  if (textBackground_)
    painter_.fillRect(QRectF(left, baseline - fm.ascent(), width, fm.height()),
                      ToQ(*textBackground_));
  // save/restore keeps the text colour from replacing the drawing pen.
  painter_.save();
  painter_.setFont(font_);
  painter_.setPen(ToQ(textColor_));
  painter_.drawText(QPointF(left, baseline), s);
  painter_.restore();
}

common::TextSize QtCanvas::MeasureText(const std::string& text) {
  const QString s = QtText(text);  // UTF-8, or an older 8-bit text as Windows-1252
  QFontMetricsF fm(font_, painter_.device());
  // Device pixels are divided back by the scales into 0.1 mm units, then rounded.
  return common::TextSize{static_cast<int>(std::lround(fm.horizontalAdvance(s) / sx_)),
                          static_cast<int>(std::lround(fm.height() / sy_))};
}

void QtCanvas::DrawImage(const common::Rect& dest, const common::Image& image) {
  // Empty images, and images with fewer pixel elements than width*height, draw nothing.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height)
    return;
  // This QImage constructor uses the pixel buffer in place; it lives only within this call, while
  // image is still alive.
  QImage img(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
             image.width * 4, QImage::Format_ARGB32);
  painter_.drawImage(Map(dest), img);
}

}  // namespace widgets
