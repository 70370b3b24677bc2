// Wardroom: asks the running monitoring product to open its Administrator Console. No window of its
// own; messages are Qt message boxes. Exit status 0 when the product took the command, 1 otherwise,
// 2 for a bad command line.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/x11/x11connection.h"
#include "platform/userinteraction.h"
#include "wardroom/consolelauncher.h"
#include "wardroom/desktoplaunchersystem.h"
#include "widgets/qtuserinteraction.h"

namespace {

const char kUsage[] =
    "Usage: wardroom\n"
    "Starts the installed monitoring product (Tenvora or Pallwick) when it is not running and asks\n"
    "it to open its Administrator Console. Needs the X display of the desktop session (DISPLAY).\n"
    "  --help   show this text\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "wardroom: unknown argument \"%s\"; Wardroom takes no arguments (see --help)\n",
                 argv[i]);
    return 2;
  }

  std::string error;
  std::unique_ptr<common::X11Connection> display = common::X11Connection::Open("", &error);
  if (!display) {
    std::fprintf(stderr,
                 "wardroom: %s; the Administrator Console can only be opened from a desktop session "
                 "with an X display\n",
                 error.c_str());
    return 1;
  }

  QApplication app(argc, argv);
  widgets::QtUserInteraction ui;
  platform::SetDefaultUserInteraction(&ui);
  wardroom::DesktopLauncherSystem system(display->Get());
  wardroom::ConsoleLauncher launcher(system, ui);
  const wardroom::LaunchOutcome outcome = launcher.Run();
  platform::SetDefaultUserInteraction(nullptr);
  return outcome == wardroom::LaunchOutcome::CommandSent ? 0 : 1;
}
