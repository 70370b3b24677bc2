#pragma once
// The windowed Soloview program: start-up (recent-file list migration, the restore mutex, the
// command line with the "TENVORA" token and "Z:\ChooseReportToView"), the main window and the loop.
#include <optional>
#include <string>
#include <vector>

namespace soloview {

/// What the command line asks of the window.
struct StartupRequest {
  bool token = false;         ///< "TENVORA" (also "-TENVORA", "/TENVORA") was given
  std::string file;           ///< the file to open, empty for none
  bool chooseFile = false;    ///< "Z:\ChooseReportToView": start empty and ask for a file
};

/// Reads the parameters (without the program name).
StartupRequest ParseStartup(const std::vector<std::string>& args);

/// Moves an old recent-file list ("Software\Tenvora\Tenvora Reports\Recent File List") to
/// Soloview's and deletes the old "Tenvora Reports" key. True when something was moved.
bool MigrateRecentFiles();

/// Runs the window; returns the exit code.
int RunWindowed(int argc, char** argv);

}  // namespace soloview
