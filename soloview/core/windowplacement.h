#pragma once
// Where a new top-level window goes: on the screen it opens on, whole. Plain numbers in pixels, so
// the rule is tested without a display; the window code feeds it the screen's work area and the
// window manager's frame.
namespace soloview {

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

/// The thickness of the window manager's frame around the client area.
struct FrameMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

/// The client rectangle for a window that wants `wanted` (its client size; its position is kept when
/// the framed window fits there) on a screen whose work area is `area`: no larger than the area less
/// the frame, and moved so that the frame lies inside the area. A window with no position yet
/// (placed = false) is centred on the area.
WindowRect FitOnScreen(const WindowRect& wanted, bool placed, const WindowRect& area, const FrameMargins& frame);

}  // namespace soloview
