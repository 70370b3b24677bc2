#pragma once
// The desktop's top-level windows and a search over them by title.
//
// The snapshot follows the window manager's client list (_NET_CLIENT_LIST, oldest first) when the
// root window has one, else the root window's children from bottom to top. For every window it
// reads the title (_NET_WM_NAME, else WM_NAME), the class (class part of WM_CLASS) and the process
// id (_NET_WM_PID, 0 when missing). A window that cannot be read (it went away meanwhile) is
// skipped, and so are windows whose title IsListedWindowTitle() rejects. A snapshot keeps at most
// 1024 windows; it is taken fresh for every search and dropped after it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/x11/windowentry.h"
#include "common/x11/windowsearch.h"

typedef struct _XDisplay Display;

namespace common {

class WindowList {
 public:
  /// Works on the given connection (not owned; it must outlive the list).
  explicit WindowList(Display* display);

  /// A fresh snapshot: kept windows in enumeration order, at most kWindowSnapshotLimit.
  std::vector<WindowEntry> TakeSnapshot();

  /// Searches a fresh snapshot (rules in windowsearch.h) and keeps copies of the first
  /// kWindowResultLimit matches. Returns their number.
  std::size_t FindWindows(const std::string& pattern,
                          const std::optional<std::string>& className = std::nullopt);

  /// The first match of the last search, or null when it found nothing. The table belongs to the
  /// list and stays valid until the next search.
  const WindowEntry* Results() const { return results_.empty() ? nullptr : results_.data(); }
  std::size_t ResultCount() const { return results_.size(); }

 private:
  std::vector<unsigned long> TopLevelWindows();
  bool ReadEntry(unsigned long window, WindowEntry* entry);

  Display* display_;
  std::vector<WindowEntry> results_;
};

}  // namespace common
