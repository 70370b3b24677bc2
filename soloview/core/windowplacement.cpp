#include "soloview/core/windowplacement.h"

#include <algorithm>

namespace soloview {

WindowRect FitOnScreen(const WindowRect& wanted, bool placed, const WindowRect& area, const FrameMargins& frame) {
  WindowRect r = wanted;
  const int frameW = frame.left + frame.right, frameH = frame.top + frame.bottom;
  r.width = std::max(1, std::min(wanted.width, area.width - frameW));
  r.height = std::max(1, std::min(wanted.height, area.height - frameH));
  if (!placed) {
    r.x = area.x + frame.left + (area.width - frameW - r.width) / 2;
    r.y = area.y + frame.top + (area.height - frameH - r.height) / 2;
  }
  // The framed window inside the area: first off the right and bottom edges, then off the left and
  // top ones (which win when the area is smaller than the frame itself).
  r.x = std::min(r.x, area.x + area.width - frame.right - r.width);
  r.y = std::min(r.y, area.y + area.height - frame.bottom - r.height);
  r.x = std::max(r.x, area.x + frame.left);
  r.y = std::max(r.y, area.y + frame.top);
  return r;
}

}  // namespace soloview
