// A stand-in for the monitoring product in Wardroom's tests. It shows a main window, optionally
// holds the product's named mutex, waits for one command message and reports what happened, one
// line at a time, to the file named by FAKE_PRODUCT_REPORT:
//   "started <number of arguments>", "pid <process id>", "ready", "command <data.l[0]> <data.l[1]>".
// FAKE_PRODUCT_TITLE sets the window title (default "Tenvora-Main"); FAKE_PRODUCT_NO_WINDOW
// makes it start without a window; FAKE_PRODUCT_HOLD_MUTEX makes it hold "TenvoraApplication".
// It ends after the command, after 30 seconds, or when terminated.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/x11/windowcommand.h"
#include "platform/namedmutex.h"

namespace {

void Report(const std::string& line) {
  const char* path = std::getenv("FAKE_PRODUCT_REPORT");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Report("started " + std::to_string(argc - 1));
  Report("pid " + std::to_string(getpid()));
  std::unique_ptr<platform::NamedMutex> mutex;
  if (std::getenv("FAKE_PRODUCT_HOLD_MUTEX")) {
    mutex = std::make_unique<platform::NamedMutex>("TenvoraApplication");
    if (!mutex->TryLock(1000)) {
      Report("mutex busy");
      return 3;
    }
  }
  if (std::getenv("FAKE_PRODUCT_NO_WINDOW")) {
    Report("ready");
    sleep(30);
    return 0;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    Report("no display");
    return 3;
  }
  const char* titleEnv = std::getenv("FAKE_PRODUCT_TITLE");
  const std::string title = titleEnv ? titleEnv : "Tenvora-Main";
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  const char wmClass[] = "tenvora\0Tenvora";
  XChangeProperty(display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(wmClass), sizeof wmClass);
  long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapWindow(display, window);
  XSync(display, False);
  const Atom command = XInternAtom(display, common::kWindowCommandAtom, False);
  Report("ready");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == command &&
          event.xclient.window == window) {
        Report("command " + std::to_string(event.xclient.data.l[0]) + " " +
               std::to_string(event.xclient.data.l[1]));
        XCloseDisplay(display);
        return 0;
      }
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 100);
  }
  XCloseDisplay(display);
  return 0;
}
