// Flockview: the headless modes when the command line asks for one, else the window.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "flockview/cli/headless.h"
#if defined(TENVORA_HAVE_UI)
#include "flockview/window/flockviewapp.h"
#define FLOCKVIEW_HAS_WINDOW 1
#endif

int main(int argc, char** argv) {
  // Past a file-size limit a write fails (EFBIG) and is reported like any failed write, rather than
  // the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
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
