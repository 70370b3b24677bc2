#pragma once
// One top-level window of the desktop as the window list saw it.
#include <cstdint>
#include <string>

namespace common {

struct WindowEntry {
  std::string title;            ///< window title, 8-bit text, at most 384 characters
  std::string className;        ///< class part of WM_CLASS, at most 384 characters
  std::uint32_t processId = 0;  ///< owning process from _NET_WM_PID; 0 when the window does not say
  unsigned long window = 0;     ///< the X window id

  friend bool operator==(const WindowEntry&, const WindowEntry&) = default;
};

}  // namespace common
