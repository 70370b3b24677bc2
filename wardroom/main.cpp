// Wardroom: asks the running monitoring product to open its Administrator Console. No window of its
// own; messages are Qt message boxes. Exit status 0 when the product took the command, 1 otherwise,
// 2 for a bad command line.
#include <QApplication>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "common/cmdline.h"
#include "common/x11/x11connection.h"
#include "platform/userinteraction.h"
#include "wardroom/consolelauncher.h"
#include "wardroom/desktoplaunchersystem.h"
#include "widgets/qtuserinteraction.h"

namespace {

// Wardroom has one command line: no arguments. The table checks it and prints --help.
const common::CmdTable& Modes() {
  static const common::CmdTable table(
      "wardroom",
      {{"", "", {},
        "start the installed monitoring product (Tenvora or Pallwick) when it is not running and ask "
        "it to open its Administrator Console; needs the X display of the desktop session (DISPLAY)"}});
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto code =
          Modes().Run(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr))
    return *code;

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
