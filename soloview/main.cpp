// Soloview: the headless modes when the command line asks for one, else the viewer window.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "soloview/cli/headless.h"
#ifdef TENVORA_HAVE_UI
#include "soloview/ui/soloviewapp.h"
#endif

int main(int argc, char** argv) {
  // Past a file-size limit a write fails (EFBIG) and is reported like any failed write, rather than
  // the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const auto code = soloview::RunHeadless(argc, argv)) return *code;
#ifdef TENVORA_HAVE_UI
  if (const auto code = soloview::CheckDisplay(std::cerr)) return *code;
  return soloview::RunWindowed(argc, argv);
#else
  std::fprintf(
      stderr,
      "soloview: this build has no viewer window; see soloview --help for the headless modes\n");
  return 2;
#endif
}
