// A new window stays whole on the screen it opens on.
#include "soloview/core/windowplacement.h"

#include <gtest/gtest.h>

namespace soloview {
namespace {

TEST(WindowPlacement, TheFramedWindowLiesInsideTheWorkArea) {
  const FrameMargins frame{4, 26, 4, 4};
  struct Case {
    const char* what;
    WindowRect wanted;
    bool placed;
    WindowRect area;
    WindowRect want;
  } cases[] = {
      // 1000 x 760 on a 1024 x 768 screen: too tall with its title bar; shrunk and centred.
      {"too tall, not placed", {0, 0, 1000, 760}, false, {0, 0, 1024, 768}, {12, 26, 1000, 738}},
      {"fits, not placed: centred", {0, 0, 800, 600}, false, {0, 0, 1920, 1080}, {560, 251, 800, 600}},
      {"fits where it is", {100, 80, 800, 600}, true, {0, 0, 1920, 1080}, {100, 80, 800, 600}},
      {"below the bottom edge", {100, 600, 800, 600}, true, {0, 0, 1920, 1080}, {100, 476, 800, 600}},
      {"right of the right edge", {1500, 80, 800, 600}, true, {0, 0, 1920, 1080}, {1116, 80, 800, 600}},
      // The second screen of two side by side, with a panel at its top.
      {"second screen", {2000, 900, 1000, 760}, true, {1920, 30, 1280, 994}, {2000, 260, 1000, 760}},
      {"above and left of the area", {1800, 0, 1000, 760}, true, {1920, 30, 1280, 994}, {1924, 56, 1000, 760}},
      {"larger than the area", {0, 0, 3000, 3000}, true, {1920, 30, 1280, 994}, {1924, 56, 1272, 964}},
  };
  for (const Case& c : cases) {
    const WindowRect r = FitOnScreen(c.wanted, c.placed, c.area, frame);
    EXPECT_EQ(r, c.want) << c.what << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    EXPECT_GE(r.x - frame.left, c.area.x) << c.what;
    EXPECT_GE(r.y - frame.top, c.area.y) << c.what;
    EXPECT_LE(r.x + r.width + frame.right, c.area.x + c.area.width) << c.what;
    EXPECT_LE(r.y + r.height + frame.bottom, c.area.y + c.area.height) << c.what;
  }
}

}  // namespace
}  // namespace soloview
