#pragma once
// The headless commands of the group database engine. Each takes the arguments that follow its mode
// flag, prints its result on out, talks to the operator through ui (messages and progress go to
// standard error in the console) and returns the exit code: 0 on success, 1 on failure, 2 for bad
// arguments. Settings come from the settings store; flags override them for this run only.
//
//   --build [--from YYYY-MM-DD --to YYYY-MM-DD] [--force] [--data DIR] [--work DIR] [--hr FILE]
//   --demo [--users N] [--work DIR]
//   --sync
//   --export-csv DB.hsr OUT.csv [--records N,N,...]
#include <ostream>
#include <string>
#include <vector>

namespace platform {
class UserInteraction;
}

namespace flockview {

/// Builds (or reuses) the period file and prints its path.
int RunBuildCommand(const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err, platform::UserInteraction& ui);
/// Prepares the demo company in the work folder, builds its default period and prints the path.
int RunDemoCommand(const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err, platform::UserInteraction& ui);
/// Synchronises the reports of the filing location into the master database and prints its path.
/// The access password is taken from TENVORA_ACCESS_PASSWORD, else asked through ui.
int RunSyncCommand(const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err, platform::UserInteraction& ui);
/// Exports a report database (all records, or those numbered) as CSV and prints the file's path.
int RunExportCsvCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err, platform::UserInteraction& ui);

/// One-line usages of the commands above, for --help.
extern const char* const kEngineCommandUsage[4];

/// Reads "YYYY-MM-DD" as the local midnight of that date; false when it is not a real date.
bool ParseCommandDate(const std::string& text, int64_t* midnight);

}  // namespace flockview
