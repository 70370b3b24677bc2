#pragma once
// The windowed Flockview program: the application object (configuration, access password, group
// build, the Settings dialog and its reload, the change-password flow, the restart in demo mode),
// the main window and the start-up sequence.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/startup.h"
#include "flockview/app/ui/appdialogs.h"
#include "flockview/window/mainframe.h"

class QMainWindow;
class QWidget;

namespace common {
class SettingsStore;
}
namespace platform {
class Progress;
class UserInteraction;
}
namespace flockview::find {
struct FindSession;
}

namespace flockview {

class CAccessGuard;
class CAppConfig;
class CGroupBuild;

/// Runs the window; returns the exit code.
int RunWindowed(int argc, char** argv);

}  // namespace flockview

namespace flockview::ui {

/// The version this program writes as LastRunVersion and into crash reports.
extern const char* const kFlockviewVersion;  // "5.0.17.0"

class CFlockviewApp {
 public:
  struct Options {
    bool demo = false;
    /// The dialogs (default: the Qt ones).
    std::optional<AppDialogs> dialogs;
    /// Starts a program with an argument vector; "" on success, else why not (default: spawn).
    std::function<std::string(const std::vector<std::string>& argv)> spawn;
    /// The seam for messages (not owned; default: Qt message boxes over the window).
    platform::UserInteraction* ui = nullptr;
    /// This program's executable (default: the running one).
    std::string programPath;
    /// Seed of the demo company's random numbers (0: the clock, a new company each day).
    uint32_t demoSeed = 0;
    /// The main window's seams (unset: the platform's; spawn unset: the one above).
    CMainFrame::Seams seams;
    /// The main window's fixed facts; empty fields take the program's (demo: always this run's).
    CMainFrame::Options window;
  };

  CFlockviewApp(common::SettingsStore& store, Options options);
  virtual ~CFlockviewApp();
  CFlockviewApp(const CFlockviewApp&) = delete;
  CFlockviewApp& operator=(const CFlockviewApp&) = delete;

  /// The main window (created with the application object, not yet shown).
  QMainWindow* Window();
  CAppConfig& Config();
  /// The description of the current found set (the report's "Last Search").
  std::string LastSearch() const;
  CAccessGuard& Guard();
  CGroupBuild& Build();
  platform::UserInteraction& Interaction();
  /// The find state of the window: the description of the found set and the last dates.
  find::FindSession& FindState();
  const AppDialogs& Dialogs() const;


  /// The start-up steps once the window is shown: the file of the command line is handed to the
  /// window, then restore mutex, shared settings, cache clean, first-run configuration and the
  /// window timer (1002 Settings or 1001 automatic load).
  StartupNext Start(const StartupArgs& args);

  /// The Settings dialog after the access check (denied: as Cancel without showing it). OK stores
  /// the form in its order, then the database is closed (save question), the period cache cleaned
  /// with refresh, the user database reset and the automatic load run; Cancel runs only the
  /// automatic load. True on OK.
  bool ShowSettings(QWidget* parent);
  /// "Reset Password": the change-password dialog and its outcome.
  void ResetPassword(QWidget* parent);
  /// Closes the main window and, once it is closed, starts this program with "DEMO".
  void RestartInDemoMode();

  /// Builds the group database (default period; force: rebuilt from the source files) on the
  /// calling thread, which may be a worker of the window, reporting to progress. Shows nothing: the
  /// caller hands the outcome to Build().Conclude on the window's thread.
  BuildOutcome BuildDatabase(bool force, platform::Progress& progress);

  /// What the reload after Settings asks of the window: close the database (with the save
  /// question; false when the operator cancelled) and run the automatic load. Virtual for tests
  /// that watch the reload without a window's database.
  virtual bool CloseDatabase();
  virtual void AutomaticLoad();

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace flockview::ui
