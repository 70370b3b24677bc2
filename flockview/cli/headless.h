#pragma once
// Flockview's headless modes: command-line options that do their work without a window and exit.
// `flockview --help` lists them; the table in headless.cpp is the one place they are declared.
//
// Results go to standard output, warnings and errors to standard error; a failure exits non-zero
// with one line saying why (1 the work failed, 2 the command line is wrong). A command line without
// a mode (a database path, "DEMO", nothing) opens the window.
//
// Adding a mode:
//   1. Write its function in its own file in this folder:
//        int FindMode(HeadlessIo& io);
//      io.args holds the parsed command line: io.args[0], io.args.size() are the operands (their
//      count already checked), io.args.Has("--force") and io.args.Value("--from") the options.
//      Print the result on io.out. Return io.UsageError("why") for a mistake the table cannot see
//      (exit 2), io.Fail("why") when the work fails (exit 1).
//   2. Add one row to the table in headless.cpp:
//        {"--find", "DB.hsr", {{"--field", "NAME", "the field to search"}}, "find records ...",
//        FindMode},
//      The operand text sets the operand count ("[X]" optional, "X..." one or more).
//   3. List the file among the sources of tenvora_flockview_cli in flockview/CMakeLists.txt.
// A mode that opens a report database first calls GrantDatabaseAccess (the window's password
// check); a long mode talks to the core through a HeadlessConsole, which draws the progress line on
// a terminal and keeps warnings quiet under --quiet (work that takes a platform::Progress gets
// `platform::Progress progress(&console.Sink());`). Every mode accepts --quiet and
// --password-stdin.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/cmdline.h"

namespace flockview {

/// What a mode receives: the parsed arguments and the streams to use.
using HeadlessIo = common::CmdIo;
/// A mode's work; returns the exit code.
using HeadlessModeFn = common::CmdModeFn;
/// One row of the mode table.
using HeadlessMode = common::CmdMode;

/// The mode table (also prints --help).
const common::CmdTable& HeadlessModes();

/// Runs the headless mode the command line asks for and returns its exit code; nullopt when the
/// command line opens the window (the caller then opens it).
std::optional<int> RunHeadless(int argc, char** argv);
/// The same on explicit arguments (without the program name) and streams.
std::optional<int> RunHeadless(const std::vector<std::string>& args, std::istream& in,
                               std::ostream& out, std::ostream& err);
std::optional<int> RunHeadless(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err);

/// Before the window opens: without a display prints one line naming the headless modes and returns
/// 2; nullopt when the window can open.
std::optional<int> CheckDisplay(std::ostream& err);

/// True when the command line (without the program name) opens the window or draws pages (the
/// report, a comparison or trend into a PDF): the work of the program built with Qt. The other
/// modes, the help and every mistake of the command line need no Qt.
bool NeedsDrawing(const std::vector<std::string>& args);

// ---- The modes (one file each) ----

int CheckMode(HeadlessIo& io);      ///< --check DB.hsr (checkmode.cpp)
int BuildMode(HeadlessIo& io);      ///< --build ... (enginemodes.cpp)
int DemoMode(HeadlessIo& io);       ///< --demo [--users N] (enginemodes.cpp)
int SyncMode(HeadlessIo& io);       ///< --sync (enginemodes.cpp)
int ExportCsvMode(HeadlessIo& io);  ///< --export-csv DB.hsr OUT.csv (enginemodes.cpp)
int FindRecordsMode(HeadlessIo& io);  ///< --find PRESET.hfp DB.hsr ... (findmode.cpp)
int ReportMode(HeadlessIo& io);     ///< --report DB.hsr ... OUT (reportmode.cpp)
int CompareMode(HeadlessIo& io);    ///< --compare OUT.csv --from ... (comparemode.cpp)
int TrendMode(HeadlessIo& io);      ///< --trend OUT.csv --periods N ... (trendmode.cpp)
int EmailMode(HeadlessIo& io);      ///< --email DB.hsr --from ... (emailmode.cpp)

class CGroupBuild;
/// Why a build of the data folder gave a period without users: no data files, access rights that
/// show the operator nobody, or too little use in the period (enginemodes.cpp).
std::string NoUsersReason(CGroupBuild& build, const std::string& dataFolder);
class CAppConfig;
/// Applies --min-group K to the configuration of this run: 0 when there is none or it is taken, else
/// the exit code (2 outside 0-1000, 1 when it would lower a locked setting), the reason printed.
int TakeMinGroupOption(HeadlessIo& io, CAppConfig& config);

/// Reads "YYYY-MM-DD" as the local midnight of that date; false when it is not a real date.
bool ParseCommandDate(const std::string& text, int64_t* midnight);

}  // namespace flockview
