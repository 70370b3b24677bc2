/*
 * Starts a private Xvfb for tests and creates windows carrying chosen properties. The constructor
 * walks displays 91 to 99, skips any with a lock file, forks Xvfb, and polls every 50 ms for up to
 * 15 s. It waits until the socket exists, the lock file names this child and a client can connect,
 * then points DISPLAY at the server. The destructor sends SIGTERM, waits about 2 s, falls back to
 * SIGKILL and restores DISPLAY. CreateTestWindow sets the requested properties and syncs, so other
 * connections see them at once.
 */
#include "common/x11/tests/xvfbserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace testsupport {
namespace {

// True only when a client connection opens; that connection is closed again at once.
bool Accepts(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

// The process id in the display's lock file: the server that owns display n (-1: none). Two
// tests may race for one display; only the winner's id is in the file.
int LockOwner(int n) {
  std::ifstream in("/tmp/.X" + std::to_string(n) + "-lock");
  int pid = -1;
  // A missing or unreadable lock file gives -1, which never equals a child's pid.
  if (!(in >> pid)) return -1;
  return pid;
}

// Starts Xvfb on display n. Returns its pid, or -1.
int StartXvfb(int n) {
  pid_t pid = fork();
  // The parent returns here with the child's pid, or -1 when fork fails; only the child runs the
  // lines below.
  if (pid != 0) return pid;
  // The child gets SIGTERM when the test process dies, so the server does not outlive a crashed
  // run.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Xvfb's chatter goes to /dev/null; if that cannot be opened, the child keeps the test's
  // streams.
  int devnull = open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
  }
  std::string display = ":" + std::to_string(n);
  execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
         "640x480x24", static_cast<char*>(nullptr));
  // Reached only when execlp fails, for example when Xvfb is not on PATH. _exit skips the copied
  // parent's atexit handlers and stdio buffers.
  _exit(127);
}

}  // namespace

XvfbServer::XvfbServer() {
  namespace fs = std::filesystem;
  if (const char* old = std::getenv("DISPLAY")) savedDisplay_ = old;
  // The loop ends at the first success, because pid_ is then no longer negative.
  for (int n = 91; n <= 99 && pid_ < 0; ++n) {
    std::error_code ec;
    // The error_code overload keeps an unreadable /tmp from throwing; that case counts as "no
    // lock".
    if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock", ec)) continue;
    int pid = StartXvfb(n);
    // A failed fork ends the whole search rather than trying the next display.
    if (pid < 0) {
      error_ = "cannot start Xvfb";
      return;
    }
    const std::string name = ":" + std::to_string(n);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // The child has already been reaped here, so it needs no kill below.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;  // lost the display to someone else, or Xvfb is missing
        break;
      }
      // The socket alone could belong to a server that won a race for this display, so the lock
      // owner must also be this child and it must accept a client.
      if (fs::exists(socket, ec) && LockOwner(n) == pid && Accepts(name)) {
        pid_ = pid;
        name_ = name;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // On a timeout with the child still running, it is killed and reaped so no zombie is left, and
    // the next display is tried.
    if (pid_ < 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) {
    // Keeps the more specific "cannot start Xvfb" message when fork failed.
    if (error_.empty()) error_ = "no Xvfb server could be started on displays :91 to :99";
    return;
  }
  // Code under test that opens the default display now reaches this server.
  setenv("DISPLAY", name_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // At most 100 polls of 20 ms, about 2 s of grace after SIGTERM.
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The server is still running: SIGKILL, then a blocking wait reaps it.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  if (savedDisplay_) {
    setenv("DISPLAY", savedDisplay_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

unsigned long CreateTestWindow(Display* display, const TestWindow& spec) {
  Window root = DefaultRootWindow(display);
  Window window = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
  if (spec.title) {
    const std::string& title = *spec.title;
    if (spec.titleAsWmName) {
      XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()),
                      static_cast<int>(title.size()));
    } else {
      XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                      XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()),
                      static_cast<int>(title.size()));
    }
  }
  if (spec.className) {
    // WM_CLASS is instance then class, each NUL-terminated; the size counts both NULs.
    std::string wmClass = std::string("test") + '\0' + *spec.className + '\0';
    XChangeProperty(display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(wmClass.data()),
                    static_cast<int>(wmClass.size()));
  }
  if (spec.processId) {
    // Xlib takes format-32 property data as an array of long.
    long pid = *spec.processId;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  // Waits until the server has applied every request, so another connection reads the finished
  // window.
  XSync(display, False);
  return window;
}

}  // namespace testsupport
