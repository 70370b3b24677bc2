/*
 * Tests the canvas by drawing into white QImages and reading back pixels. They cover the y-up
 * mapping of logical units, the effect of origin and scale, alpha blending in FillRect, face
 * mapping, text measurement and right-aligned text. Each QPainter is ended, either by leaving its
 * scope or by p.end(), before the pixels are read, so the drawing is complete.
 */
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "widgets/qtcanvas.h"

using common::Color;
using common::Rect;

namespace {
QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }
}  // namespace

TEST(QtCanvas, MapsTenthsOfMillimetresWithYUp) {
  QImage img(200, 100, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    // 1 pixel per unit; the logical point (0, 0) at the top-left, so y = -d is d pixels down.
    widgets::QtCanvas c(p, 1.0, 1.0, {0, 0});
    c.FillRect(Rect{10, -10, 50, -40}, Color{255, 0, 0}, 255);
    // Alpha 51 of 255 is 20%, so red and green blend to 255 × 0.8 ≈ 204 and blue stays 255.
    c.FillRect(Rect{100, -10, 150, -40}, Color{0, 0, 255}, 51);  // 20% blue over white
    EXPECT_EQ(c.Map(common::Point{30, -20}), QPointF(30, 20));
  }
  EXPECT_EQ(At(img, 30, 25), QColor(255, 0, 0));
  EXPECT_EQ(At(img, 5, 25), QColor(Qt::white));
  EXPECT_EQ(At(img, 30, 45), QColor(Qt::white));
  QColor blended = At(img, 120, 25);
  EXPECT_NEAR(blended.red(), 204, 2);
  EXPECT_NEAR(blended.green(), 204, 2);
  EXPECT_EQ(blended.blue(), 255);
}

TEST(QtCanvas, OriginAndScaleMoveTheDrawing) {
  QImage img(100, 100, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    // Pixel x is (140 - 100) × 0.5 = 20 to (180 - 100) × 0.5 = 40. Pixel y is (-100 - (-140)) ×
    // 0.5 = 20 to 40, which is why pixel 30 is inside and 10 and 45 are outside.
    widgets::QtCanvas c(p, 0.5, 0.5, {100, -100});  // logical (100, -100) at the top-left
    // PenStyle::None draws no outline, so only the brush colour fills the rectangle.
    c.SetPen(common::Pen{Color{0, 0, 0}, 0, common::PenStyle::None});
    c.SetBrush(common::Brush::Solid(Color{0, 160, 0}));
    c.Rectangle(Rect{140, -140, 180, -180});  // pixels 20..40
  }
  EXPECT_EQ(At(img, 30, 30), QColor(0, 160, 0));
  EXPECT_EQ(At(img, 10, 30), QColor(Qt::white));
  EXPECT_EQ(At(img, 45, 30), QColor(Qt::white));
}

TEST(QtCanvas, FontsAreMappedAndTextIsMeasured) {
  EXPECT_EQ(widgets::QtCanvas::MapFace("Arial"), "Liberation Sans");
  EXPECT_EQ(widgets::QtCanvas::MapFace("MS Sans Serif"), "Liberation Sans");
  EXPECT_EQ(widgets::QtCanvas::MapFace("Times New Roman"), "Liberation Serif");
  QImage img(400, 100, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  widgets::QtCanvas c(p, 1.0, 1.0);
  c.SetFont(common::Font{"Arial", 20, 400});
  common::TextSize one = c.MeasureText("M");
  common::TextSize four = c.MeasureText("MMMM");
  EXPECT_GT(one.width, 5);
  // The 3-pixel tolerance allows for rounding when four glyph advances are added.
  EXPECT_NEAR(four.width, 4 * one.width, 3);
  EXPECT_GE(one.height, 20);
  c.SetTextColor(Color{0, 0, 0});
  // Logical y = -10 is pixel row 10 at scale 1 with the origin at the top-left.
  c.Text({200, -10}, "MMMM", common::HAlign::Right, common::VAlign::Top);
  // The painter is ended here so the drawn text is in the image before it is scanned.
  p.end();
  // Right-aligned text ends at x = 200 and starts about its width to the left, below y = 10.
  int darkLeft = 400, darkRight = -1;
  // Rows 10 to 39 are scanned for the leftmost and rightmost pixels darker than mid-grey.
  for (int y = 10; y < 40; ++y)
    for (int x = 0; x < 400; ++x)
      if (img.pixelColor(x, y).red() < 128) {
        darkLeft = std::min(darkLeft, x);
        darkRight = std::max(darkRight, x);
      }
  EXPECT_LE(darkRight, 201);
  EXPECT_GE(darkRight, 190);
  EXPECT_NEAR(darkLeft, 200 - four.width, 4);
}
