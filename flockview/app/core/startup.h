#pragma once
// Flockview's start-up, the part that is not windows: the command line with its "DEMO" word, the
// move of the settings kept under the program's earlier name, the steps that follow once the main
// window exists (restore mutex, shared settings file, period cache clean, first-run configuration)
// and the decision between building the user database with the automatic load and opening the
// Settings dialog. The window supplies hooks for what it owns (cache, build, its timers).
#include <functional>
#include <string>
#include <vector>

namespace platform {
class Registry;
class UserInteraction;
}  // namespace platform

namespace flockview {

class CAppConfig;

/// Main window timers: open the document path, automatic load, open Settings.
constexpr int kTimerOpenPath = 1000;
constexpr int kTimerAutoLoad = 1001;
constexpr int kTimerSettings = 1002;
/// Milliseconds before timers 1001 and 1002 fire.
constexpr int kStartupTimerDelayMs = 1000;

/// What the command line asks for (program name excluded).
struct StartupArgs {
  bool demo = false;  ///< the file argument was exactly "DEMO"
  std::string file;   ///< database file to open; empty for none
  std::string time;   ///< the report time given with "-t" after the file; empty for none
  /// The file with its "-t TIME" as the main window opens it.
  std::string DocumentPath() const { return time.empty() ? file : file + " -t " + time; }
};
/// The first argument that is not a switch is the file argument; "DEMO" (this case only) selects
/// demo mode and is not a file. "-t" takes the next argument as the report time; other arguments
/// that begin with "-" are skipped.
StartupArgs ParseStartupArgs(const std::vector<std::string>& args);

/// "Software\\Tenvora\\DEZIrod\\DEZIrod": the program's key under its earlier name.
extern const char* const kEarlierProgramKey;
/// When the earlier key holds a LastRunVersion, copies it with all values and subkeys to Flockview's
/// key and deletes "Software\\Tenvora\\DEZIrod". True when settings were moved.
bool MigrateEarlierProgramKey(platform::Registry& registry);

/// Texts of the first-run configuration.
extern const char* const kUnnetworkedFolderText;     // "Warning: Data folder appears to be ..."
extern const char* const kUnnetworkedFolderCaption;  // "Folder Configuration"
extern const char* const kConfiguredText;            // "Flockview has attempted to configure ..."
extern const char* const kConfiguredCaption;         // "Configuring Flockview"

/// The filing location as stored (user value, machine value, shared settings file), without the
/// report synchronisation's checks; empty when none.
std::string StoredFilingLocation(CAppConfig& config);

/// Configures a user who never ran Flockview (DataFilesEnabled absent) from Tenvora's settings.
/// Returns whether it changed anything. Skipped in demo mode.
bool FirstRunConfiguration(CAppConfig& config, platform::UserInteraction& ui);

/// What the window owns and start-up asks of it. Every hook is optional.
struct StartupHooks {
  std::function<bool()> takeRestoreMutex;
  std::function<void(bool refresh)> cleanPeriodCache;
  std::function<void()> startBuild;                 ///< the start-up build of the user database
  std::function<void(int timerId, int ms)> startTimer;
};

/// What start-up decided.
enum class StartupNext {
  OpenSettings,  ///< first-run configuration changed settings: timer 1002 opens the Settings dialog
  AutoLoad,      ///< timer 1001 runs the automatic load
  OpenedFile,    ///< a file from the command line was opened: no automatic load replaces it
};

/// The steps after the main window exists, in order: restore mutex, shared settings file (its
/// message when missing), period cache clean without refresh, first-run configuration (its message
/// and timer 1002 when it configured), else the start-up build when data files are enabled and
/// timer 1001 unless a file from the command line is open.
StartupNext RunStartupSteps(CAppConfig& config, platform::UserInteraction& ui, const StartupHooks& hooks,
                            bool openedFile = false);

/// The program's own executable (the running process's image), else the installation folder +
/// "/flockview".
std::string OwnExecutablePath(CAppConfig& config);
/// The argument vector of the restart in demo mode: the program itself and "DEMO".
std::vector<std::string> DemoRestartCommand(const std::string& executable);

}  // namespace flockview
