#pragma once
// The canvas over a QPainter: maps 0.1 mm logical units (y up) onto the painter's device.
//
// A logical point (x, y) lands on device pixel ((x - origin.x) * scaleX, (origin.y - y) * scaleY):
// origin is the logical point at the device's top-left corner and the scales are device pixels per
// 0.1 mm. Font faces of the Windows world are mapped to installed ones ("Arial" and "MS Sans Serif"
// to Liberation Sans, "Times New Roman" to Liberation Serif). The painter is not owned.
#include <QFont>
#include <QPainter>
#include <QString>

#include "common/canvas.h"

namespace widgets {

class QtCanvas : public common::Canvas {
 public:
  QtCanvas(QPainter& painter, double scaleX, double scaleY, common::Point origin = {0, 0});

  /// Pixels per 0.1 mm for a device of the given resolution in dots per inch.
  static double ScaleForDpi(double dpi) { return dpi / 254.0; }
  /// The installed face used for a requested face name.
  static QString MapFace(const std::string& face);
  /// The Qt font for a canvas font at the given scale (pixels per 0.1 mm).
  static QFont MakeFont(const common::Font& font, double scaleY);

  void SetPen(const common::Pen& pen) override;
  void SetBrush(const common::Brush& brush) override;
  void SetFont(const common::Font& font) override;
  void SetTextColor(common::Color color) override;
  void SetTextBackground(std::optional<common::Color> color) override;

  void Line(common::Point from, common::Point to) override;
  void Polyline(const std::vector<common::Point>& points) override;
  void Polygon(const std::vector<common::Point>& points) override;
  void Bezier(const std::vector<common::Point>& points) override;
  void Ellipse(const common::Rect& bounds) override;
  void Pie(const common::Rect& bounds, double startDeg, double spanDeg) override;
  void Rectangle(const common::Rect& r) override;
  void FillRect(const common::Rect& r, common::Color color, int alpha = 255) override;
  void Text(common::Point at, const std::string& text, common::HAlign h = common::HAlign::Left,
            common::VAlign v = common::VAlign::Top) override;
  common::TextSize MeasureText(const std::string& text) override;
  void DrawImage(const common::Rect& dest, const common::Image& image) override;

  QPointF Map(common::Point p) const;
  QRectF Map(const common::Rect& r) const;

 private:
  void ApplyPen();
  void ApplyBrush();
  QPainter& painter_;
  double sx_, sy_;
  common::Point origin_;
  common::Pen pen_;
  common::Brush brush_ = common::Brush::Hollow();
  QFont font_;
  common::Color textColor_;
  std::optional<common::Color> textBackground_;
};

}  // namespace widgets
