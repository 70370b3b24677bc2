// Soloview: the headless modes when the command line asks for one, else the viewer window.
#include <cstdio>
#include <iostream>

#include "soloview/cli/headless.h"
#include "soloview/core/fileaccess.h"
#ifdef TENVORA_HAVE_UI
#include "soloview/ui/renderfile.h"
#include "soloview/ui/soloviewapp.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Every headless mode that opens a file passes the same access check as the window.
  if (!soloview::HeadlessFileAccess(args, std::cerr)) return 1;
#ifdef TENVORA_HAVE_UI
  if (!args.empty() && args[0] == "--render") return soloview::RunRenderStandalone(argc, argv, args);
#endif
  if (const auto code = soloview::RunHeadless(args, std::cout, std::cerr)) {
    if (args[0] == "--help") {
#ifdef TENVORA_HAVE_UI
      std::cout << "  --render IN.tid OUT.pdf|OUT.png [--days N] [--size large|medium|small]\n"
                   "                              write the printed pages (PDF) or the screen page (PNG)\n";
#endif
      std::cout << "Modes that open a file ask for the access password on the terminal, or read it from\n"
                   "the first line of standard input with --password-stdin.\n";
    }
    return *code;
  }
#ifdef TENVORA_HAVE_UI
  return soloview::RunWindowed(argc, argv);
#else
  std::fprintf(stderr, "soloview: this build has no viewer window; see soloview --help for the headless modes\n");
  return 2;
#endif
}
