#pragma once
// The drawing surface that report code paints on, whatever the device (window, printer, PDF, image).
//
// Logical units are 0.1 mm; x grows to the right and y grows UPWARD, so a point d units below the
// top of the page is drawn at y = -d. Every drawing call uses the current pen (outlines, lines),
// the current brush (fills) and the current font and text colour (text). Implementations map the
// units onto their device; text sizes are measured on the device and returned in logical units.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace common {

struct Color {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

enum class PenStyle { Solid, Dashed, Dotted, None };

/// A pen: colour, width in 0.1 mm (0 = the thinnest line the device draws) and style.
struct Pen {
  Color color;
  int width = 0;
  PenStyle style = PenStyle::Solid;
  friend bool operator==(const Pen&, const Pen&) = default;
};

/// A solid brush, or none (shapes are outlined only).
struct Brush {
  Color color;
  bool none = false;
  static Brush Solid(Color c) { return Brush{c, false}; }
  static Brush Hollow() { return Brush{{}, true}; }
  friend bool operator==(const Brush&, const Brush&) = default;
};

/// A font by face name, character height in 0.1 mm and weight (400 normal, 700 bold).
struct Font {
  std::string face = "Arial";
  int height = 30;
  int weight = 400;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// A rectangle given by two corners in logical units (y up): left < right, bottom < top.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return top - bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct TextSize {
  int width = 0, height = 0;
};

enum class HAlign { Left, Center, Right };
/// Which part of the text lies on the given y: its top, its middle, its baseline or its bottom.
enum class VAlign { Top, Middle, Baseline, Bottom };

/// A picture of 32-bit pixels 0xAARRGGBB, row 0 at the top.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void SetPen(const Pen& pen) = 0;
  virtual void SetBrush(const Brush& brush) = 0;
  virtual void SetFont(const Font& font) = 0;
  virtual void SetTextColor(Color color) = 0;
  /// Text background: a colour paints an opaque box behind text; nullopt draws text transparently.
  virtual void SetTextBackground(std::optional<Color> color) = 0;

  virtual void Line(Point from, Point to) = 0;
  virtual void Polyline(const std::vector<Point>& points) = 0;
  /// Closed polygon: filled with the brush, outlined with the pen.
  virtual void Polygon(const std::vector<Point>& points) = 0;
  /// Chain of cubic Bezier pieces: the start point, then three points (two controls and the end)
  /// per piece. Counts other than 1 + 3n ignore the incomplete last piece.
  virtual void Bezier(const std::vector<Point>& points) = 0;
  /// Ellipse inscribed in the rectangle; filled with the brush, outlined with the pen.
  virtual void Ellipse(const Rect& bounds) = 0;
  /// Pie slice of the ellipse inscribed in the rectangle, from startDeg turning spanDeg degrees
  /// counter-clockwise (0 = three o'clock).
  virtual void Pie(const Rect& bounds, double startDeg, double spanDeg) = 0;
  /// Rectangle filled with the brush and outlined with the pen.
  virtual void Rectangle(const Rect& r) = 0;
  /// Fills the rectangle with the colour blended over what is there with alpha 0..255 (255 opaque).
  virtual void FillRect(const Rect& r, Color color, int alpha = 255) = 0;
  /// Draws text at the point with the given alignment.
  virtual void Text(Point at, const std::string& text, HAlign h = HAlign::Left,
                    VAlign v = VAlign::Top) = 0;
  /// Size of the text in the current font, in logical units.
  virtual TextSize MeasureText(const std::string& text) = 0;
  /// Draws the image stretched over the rectangle.
  virtual void DrawImage(const Rect& dest, const Image& image) = 0;
};

}  // namespace common
