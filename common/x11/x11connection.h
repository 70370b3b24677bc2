#pragma once
// A connection to an X display, closed when the object goes. Xlib's default error handler ends the
// process on any protocol error; the connection replaces it for its lifetime with one that records
// errors, so a window that vanishes while it is being read is a failed call, not a crash.
#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace common {

class X11Connection {
 public:
  /// Opens the named display (empty: $DISPLAY). Null, with the reason in *error, when it cannot.
  static std::unique_ptr<X11Connection> Open(const std::string& name, std::string* error);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* Get() const { return display_; }
  /// The display's name as Xlib resolved it (":0", "host:1.0").
  std::string Name() const;

 private:
  explicit X11Connection(Display* display) : display_(display) {}
  Display* display_;
};

/// Runs the requests made while it lives under a recording error handler and tells afterwards
/// whether any of them failed. Synchronises with the server on both ends. Works on any connection;
/// restores the handler it found when it goes. One thread only, as Xlib's handler is per process.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  /// Synchronises and returns the first error code seen since the trap was set (0: none).
  int Check();

 private:
  Display* display_;
  int savedError_ = 0;
  void (*previousHandler_)() = nullptr;  ///< Xlib's error handler type, kept opaque here
};

}  // namespace common
