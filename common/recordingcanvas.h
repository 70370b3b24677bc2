#pragma once
// A canvas that draws nothing and records every drawing call with the state it was made in, so tests
// can check what report code drew (which lines, where, in which pen) without looking at pixels.
// Text is measured by a fixed rule: each character is half the font height wide, the text is one
// font height tall.
#include <string>
#include <vector>

#include "common/canvas.h"

namespace common {

class RecordingCanvas : public Canvas {
 public:
  enum class Kind { Line, Polyline, Polygon, Bezier, Ellipse, Pie, Rectangle, FillRect, Text, Image };

  /// One recorded call: its points or rectangle plus the pen, brush, font and text state in force.
  struct Op {
    Kind kind;
    std::vector<Point> points;  ///< Line (2), Polyline, Polygon, Bezier
    Rect rect;                  ///< Ellipse, Pie, Rectangle, FillRect, Image, Text (its box)
    Pen pen;
    Brush brush;
    Font font;
    Color color;                ///< text colour for Text, fill colour for FillRect
    int alpha = 255;            ///< FillRect
    std::string text;           ///< Text
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    std::optional<Color> textBackground;
    double startDeg = 0, spanDeg = 0;  ///< Pie
  };

  std::vector<Op> ops;

  void SetPen(const Pen& pen) override { pen_ = pen; }
  void SetBrush(const Brush& brush) override { brush_ = brush; }
  void SetFont(const Font& font) override { font_ = font; }
  void SetTextColor(Color color) override { textColor_ = color; }
  void SetTextBackground(std::optional<Color> color) override { textBackground_ = color; }

  void Line(Point from, Point to) override;
  void Polyline(const std::vector<Point>& points) override;
  void Polygon(const std::vector<Point>& points) override;
  void Bezier(const std::vector<Point>& points) override;
  void Ellipse(const Rect& bounds) override;
  void Pie(const Rect& bounds, double startDeg, double spanDeg) override;
  void Rectangle(const Rect& r) override;
  void FillRect(const Rect& r, Color color, int alpha = 255) override;
  void Text(Point at, const std::string& text, HAlign h = HAlign::Left, VAlign v = VAlign::Top) override;
  TextSize MeasureText(const std::string& text) override;
  void DrawImage(const Rect& dest, const Image& image) override;

  /// The recorded texts, in order.
  std::vector<std::string> Texts() const;
  /// The ops of one kind, in order.
  std::vector<Op> OfKind(Kind kind) const;
  /// The first Text op whose text equals the given one; nullptr when none.
  const Op* FindText(const std::string& text) const;

 private:
  Op Base(Kind kind) const;
  Pen pen_;
  Brush brush_ = Brush::Hollow();
  Font font_;
  Color textColor_;
  std::optional<Color> textBackground_;
};

}  // namespace common
