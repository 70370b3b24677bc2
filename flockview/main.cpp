// Flockview: the headless modes when the command line asks for one, else the window.
//
// Built with Qt there are two programs: flockview-qt holds the window and the modes that draw
// pages; flockview, the one people start, runs every other mode without loading the Qt libraries
// (their loading is a large part of a short mode's time) and hands the window and the drawing
// modes to flockview-qt beside it, with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "flockview/cli/headless.h"
#if defined(FLOCKVIEW_DRAWING_PROGRAM)
#include "common/installpaths.h"
#include "platform/safewrite.h"
#endif
#if defined(TENVORA_HAVE_UI)
#include "flockview/window/flockviewapp.h"
#define FLOCKVIEW_HAS_WINDOW 1
#endif

int main(int argc, char** argv) {
  // Past a file-size limit a write fails (EFBIG) and is reported like any failed write, rather than
  // the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
#if defined(FLOCKVIEW_DRAWING_PROGRAM)
  if (flockview::NeedsDrawing(std::vector<std::string>(argv + 1, argv + argc))) {
    const std::string folder = common::ProgramFolder();
    const std::string program = (folder.empty() ? std::string(".") : folder) + "/" FLOCKVIEW_DRAWING_PROGRAM;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "flockview: cannot start %s: %s\n", program.c_str(), platform::ErrnoWords(errno).c_str());
    return 1;
  }
#endif
  if (const auto code = flockview::RunHeadless(argc, argv)) return *code;
#ifdef FLOCKVIEW_HAS_WINDOW
  if (const auto code = flockview::CheckDisplay(std::cerr)) return *code;
  return flockview::RunWindowed(argc, argv);
#else
  std::fprintf(stderr,
               "flockview: this build has no window; see flockview --help for the headless modes\n");
  return 2;
#endif
}
