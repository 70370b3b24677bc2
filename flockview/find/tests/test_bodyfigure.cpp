// The body figures: marker positions from the body-area table, hit testing, and what is drawn.
#include <gtest/gtest.h>

#include "common/recordingcanvas.h"
#include "common/vocabulary.h"
#include "flockview/find/core/bodyfigure.h"

using namespace flockview::find;

TEST(BodyFigureTest, MarkerPositions) {
  // Head (front, x 69, y -2), Fingers right (back, x 132, y 95), Neck (back, x 71, y 22).
  struct Case { const char* code; int left, top; } cases[] = {
      {"HE", 2 + 69 * 18 / 12, 10 + (-2 * 31) / 20},
      {"GR", 240 + 198, 10 + 147},
      {"NE", 240 + 106, 10 + 34},
      {"TR", 2 + 15, 10 + 127},
  };
  for (const Case& c : cases) {
    int area = -1;
    for (const auto& a : common::kBodyAreas)
      if (std::string(a.code) == c.code) area = a.index;
    MarkerPos p = MarkerPosition(area, 5, 7);
    EXPECT_EQ(p.left, 5 + c.left) << c.code;
    EXPECT_EQ(p.top, 7 + c.top) << c.code;
    EXPECT_EQ(MarkerAt(p.left + 3, p.top + 3, 5, 7), area) << c.code;
  }
  EXPECT_EQ(MarkerPosition(28).top, 7);  // -62 / 20 is -3: whole-number division towards zero
  EXPECT_EQ(MarkerAt(0, 0), -1);
  // Every marker fits the figures' area and no two overlap (each is hit at its own centre).
  for (int a = 0; a < 29; ++a) {
    MarkerPos p = MarkerPosition(a);
    EXPECT_LE(p.left + kMarkerSize, kFiguresWidth);
    EXPECT_LE(p.top + kMarkerSize, kFiguresHeight);
    EXPECT_EQ(MarkerAt(p.left + kMarkerSize / 2, p.top + kMarkerSize / 2), a);
  }
}

TEST(BodyFigureTest, DrawsTwoFiguresAndEveryMarker) {
  common::RecordingCanvas canvas;
  std::array<bool, 29> marked{};
  marked[28] = true;
  DrawBodyFigures(canvas, marked, true);
  int markers = 0, filled = 0;
  for (const auto& op : canvas.ops) {
    if (op.kind != common::RecordingCanvas::Kind::Ellipse) continue;
    if (op.rect.Width() != kMarkerSize) continue;
    ++markers;
    if (op.brush.color == common::Color{204, 32, 32}) ++filled;
  }
  EXPECT_EQ(markers, 29);
  EXPECT_EQ(filled, 1);
}
