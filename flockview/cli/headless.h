#pragma once
// Flockview's headless modes: command-line options that do their work without a window and exit.
//
//   flockview --check DB.hsr    reads a report database, prints its record count and the records
//                               renumbered on opening
//   flockview --help            lists the modes
//
// Results go to standard output, messages and progress to standard error; a failure exits non-zero
// with one line saying why. Any other command line (a database path, "DEMO", nothing) opens the
// window.
//
// Adding a mode: write its function (HeadlessModeFn) in its own file in this folder, declare it
// below, and add one row to the table in headless.cpp.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace flockview {

/// What a mode receives: the arguments after its option, and the streams to write to.
struct HeadlessIo {
  const std::vector<std::string>& args;
  std::ostream& out;
  std::ostream& err;
};

/// A mode's work; returns the exit code.
using HeadlessModeFn = int (*)(HeadlessIo& io);

/// One row of the mode table.
struct HeadlessMode {
  const char* option;  ///< "--check"
  const char* usage;   ///< arguments after the option, for --help ("DB.hsr")
  const char* help;    ///< one line for --help
  HeadlessModeFn run;
};

/// The modes, in the order --help lists them.
const std::vector<HeadlessMode>& HeadlessModes();

/// Runs the headless mode the command line asks for and returns its exit code; nullopt when the
/// command line asks for none (the caller then opens the window).
std::optional<int> RunHeadless(int argc, char** argv);
/// The same on explicit arguments (without the program name) and streams.
std::optional<int> RunHeadless(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err);

// ---- The modes (one file each) ----

int CheckMode(HeadlessIo& io);  ///< --check DB.hsr (checkmode.cpp)
int BuildMode(HeadlessIo& io);      ///< --build ... (enginemodes.cpp)
int DemoMode(HeadlessIo& io);       ///< --demo [--users N] (enginemodes.cpp)
int SyncMode(HeadlessIo& io);       ///< --sync (enginemodes.cpp)
int ExportCsvMode(HeadlessIo& io);  ///< --export-csv DB.hsr OUT.csv (enginemodes.cpp)
int EmailMode(HeadlessIo& io);      ///< --email DB.hsr --from ... (emailmode.cpp)

}  // namespace flockview
