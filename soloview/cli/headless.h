#pragma once
// Soloview's headless modes: command-line options that do their work without a window and exit.
//
//   soloview --export-csv IN.tid OUT.csv   daily CSV of the file's records
//   soloview --info IN.tid                 header texts, record count, dates, portable flag
//   soloview --repair IN.tid               rewrites a file without its damaged records
//   soloview --help                        lists the modes
//
// Results go to standard output, messages to standard error; a failure exits non-zero with one line
// saying why. Any other command line (a file path, "TENVORA", nothing) opens the viewer window.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace soloview {

/// Runs the headless mode the command line asks for and returns its exit code; nullopt when the
/// command line asks for none (the caller then opens the window).
std::optional<int> RunHeadless(int argc, char** argv);

/// The same on explicit arguments (without the program name) and output streams.
std::optional<int> RunHeadless(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err);

}  // namespace soloview
