/*
 * Sends the two ClientMessages described in the header: an activation request to the root window
 * and a command to the target window. Each function runs its requests inside an X11ErrorTrap, so
 * an asynchronous X error such as a vanished window comes back as a message string.
 */
#include "common/x11/windowcommand.h"

#include <X11/Xlib.h>

#include "common/x11/x11connection.h"

namespace common {
namespace {

// Failure("the command cannot be delivered", 3) gives "the command cannot be delivered (X error
// 3)".
std::string Failure(const char* what, int code) {
  return std::string(what) + " (X error " + std::to_string(code) + ")";
}

}  // namespace

std::string BringWindowForward(Display* display, unsigned long window) {
  X11ErrorTrap trap(display);
  Window root = DefaultRootWindow(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.serial = 0;
  event.xclient.send_event = True;
  event.xclient.display = display;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // request from an ordinary application
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = 0;
  // EWMH requires the request on the root window with these substructure masks, so that the window
  // manager receives it.
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XRaiseWindow(display, window);
  // A single check collects errors from both the request and the raise.
  int error = trap.Check();
  return error ? Failure("the window cannot be brought forward", error) : std::string();
}

std::string PostWindowCommand(Display* display, unsigned long window, long command,
                              long argument) {
  X11ErrorTrap trap(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.send_event = True;
  event.xclient.display = display;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, kWindowCommandAtom, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = command;
  event.xclient.data.l[1] = argument;
  // XSendEvent returns zero when it cannot convert the event; Check then syncs, which flushes the
  // event.
  Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  int error = trap.Check();
  if (error) return Failure("the command cannot be delivered", error);
  // Reported without a code, because no X error was recorded.
  if (!sent) return "the command cannot be delivered";
  return {};
}

}  // namespace common
