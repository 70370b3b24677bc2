/*
 * Opens X connections and records asynchronous X errors in one process-wide variable. The first
 * open installs RecordError and the last close restores the previous handler. Each X11ErrorTrap
 * syncs, saves and clears the recorded error. On destruction it restores both the error and the
 * handler, so traps can nest.
 */
#include "common/x11/x11connection.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace common {
namespace {

// The first error code seen by the recording handler since the innermost trap was set. Errors
// outside any trap (on a connection opened here) are recorded too, and otherwise ignored.
int g_firstError = 0;
int g_openConnections = 0;
XErrorHandler g_previousHandler = nullptr;

int RecordError(Display*, XErrorEvent* event) {
  // Only the first error is kept; a code of 0 is stored as -1 so that any error reads as nonzero.
  if (g_firstError == 0) g_firstError = event->error_code ? event->error_code : -1;
  return 0;
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::Open(const std::string& name, std::string* error) {
  // An empty name falls back to DISPLAY.
  const char* wanted = name.empty() ? std::getenv("DISPLAY") : name.c_str();
  if (!wanted || !*wanted) {
    if (error) *error = "no X display: DISPLAY is not set";
    return nullptr;
  }
  Display* display = XOpenDisplay(wanted);
  if (!display) {
    if (error) *error = std::string("cannot open X display \"") + wanted + "\"";
    return nullptr;
  }
  if (g_openConnections++ == 0) g_previousHandler = XSetErrorHandler(RecordError);
  if (error) error->clear();
  return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::~X11Connection() {
  XCloseDisplay(display_);
  if (--g_openConnections == 0) XSetErrorHandler(g_previousHandler);
}

std::string X11Connection::Name() const { return DisplayString(display_); }

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
  // Syncing first keeps errors from earlier requests from being charged to this trap.
  XSync(display_, False);
  savedError_ = g_firstError;
  g_firstError = 0;
  previousHandler_ = reinterpret_cast<void (*)()>(XSetErrorHandler(RecordError));
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previousHandler_));
  // Restoring the saved error lets an enclosing trap still see an error it recorded before this
  // one began.
  g_firstError = savedError_;
}

int X11ErrorTrap::Check() {
  // The sync makes errors for every request sent so far arrive before the value is read.
  XSync(display_, False);
  return g_firstError;
}

}  // namespace common
