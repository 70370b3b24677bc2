#pragma once
// Test helpers for code that talks to an X display: a private Xvfb server and windows with chosen
// titles, classes and process ids.
#include <memory>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace testsupport {

/// A private virtual X server for one test process. Starts Xvfb on the first free display of
/// :91 to :99 (no TCP, no reset when the last client leaves), waits until it accepts connections
/// and points DISPLAY at it. The server is stopped (and DISPLAY restored) when the object goes,
/// or when the test process dies.
class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Ok() const { return pid_ > 0; }
  const std::string& Error() const { return error_; }
  const std::string& DisplayName() const { return name_; }  ///< ":93"

 private:
  int pid_ = -1;
  std::string name_;
  std::string error_;
  std::optional<std::string> savedDisplay_;
};

/// What a test window says about itself. Unset fields leave the property off the window.
struct TestWindow {
  std::optional<std::string> title;      ///< the title, as _NET_WM_NAME (UTF-8) or WM_NAME
  bool titleAsWmName = false;            ///< write the title as WM_NAME (8-bit) instead
  std::optional<std::string> className;  ///< class part of WM_CLASS (instance "test")
  std::optional<long> processId;         ///< _NET_WM_PID
};

/// Creates an unmapped top-level window with those properties; the window lives as long as the
/// connection. Returns the window id.
unsigned long CreateTestWindow(Display* display, const TestWindow& spec);

}  // namespace testsupport
