// The main window's database: open, close, save, the automatic load (the group build or the
// synchronised master database), rebuilding from the source files, and the long work behind them.
#include <QFileDialog>
#include <QPrinter>
#include <QLabel>
#include <QTimer>

#include <ctime>

#include "common/settingsstore.h"
#include "flockview/app/core/accessguard.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/reportsync.h"
#include "flockview/reports/core/windowjobs.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/longwork.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframe.h"
#include "flockview/window/mainframeparts.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview::ui {

using namespace frame;

namespace {

// DemoRefuses shows this text with the caption below.
const char* const kDemoText = "This feature is not available in demo mode";
const char* const kDemoCaption = "Demo Mode";
// Appended to both wordings of BuildNotDoneText.
const char* const kRebuildHint =
    "To build it, choose File > Export Records > Rebuild Database from Source Files.";
// Shown when the user picks the master database file in the Open dialog; that file is then not
// opened.
const char* const kMasterWarning =
    "You don't directly open the MasterDatabase file -- this file is automatically opened by "
    "Flockview after configuration is completed in the settings window.";

}  // namespace

// ---- Database ----

CHSRDatabase& CMainFrame::Database() { return d_->db; }
CFoundSet& CMainFrame::FoundSet() { return d_->db.FoundSet(); }

// For example, a cancelled build gives the cancelled sentence followed by the rebuild hint.
std::string BuildNotDoneText(bool cancelled) {
  return std::string(cancelled ? "Building the database was cancelled, so no records are shown. "
                               : "The database could not be built, so no records are shown. ") +
         kRebuildHint;
}

bool CMainFrame::DataFilesMode() const { return app_.Config().DataFilesEnabled(); }

bool CMainFrame::AccessAllowed() { return !app_.Guard().AccessDenied(ui_); }

std::string CMainFrame::FilingLocation() { return CReportSync(app_.Config(), ui_).FilingLocation(false); }

// force is passed through to the build unchanged. The result is the built path, or empty on
// failure, together with the cancelled flag.
std::pair<std::string, bool> CMainFrame::BuildGroupDatabase(bool force) {
  BuildOutcome outcome;
  RunWork({"Building Database", true}, [&](platform::Progress& progress, platform::UserInteraction&) {
    outcome = app_.BuildDatabase(force, progress);
  });
  // The build's notices and its file count, on the window's thread.
  app_.Build().Conclude(outcome);
  // kLoadFailed becomes an empty path, so callers only need to test the path for existence.
  return {outcome.path == kLoadFailed ? std::string() : outcome.path, outcome.cancelled};
}

// When it returns true the user has already been told, and callers return at once.
bool CMainFrame::DemoRefuses() {
  if (!options_.demo) return false;
  ui_.Message(kDemoText, kDemoCaption, platform::Buttons::Ok, platform::Icon::Information);
  return true;
}

// Close may decline. The list and report are then left as they were, and each caller stops.
bool CMainFrame::CloseDatabase() {
  const bool closed = d_->db.Close(DataFilesMode());
  if (closed) {
    list_->ClearRows();
    UpdateTitle();
    ShowReport();
  }
  return closed;
}

// The database adopts the records only if the load reports no error. On error the title and list
// are refreshed and the closed state stays. On success the title is left to OpenDatabase.
bool CMainFrame::LoadDatabase(const std::string& path) {
  LoadedDatabase loaded;
  CUserRows* users = &app_.Build().Users();
  statusLine_->setText(tr("Reading User Data"));
  RunWork({"Reading User Data", false}, [&](platform::Progress& progress, platform::UserInteraction& worker) {
    loaded = RunLoadJob(path, users, progress, worker);
  });
  if (!loaded.result.error.empty()) {
    UpdateTitle();
    RefillList();
    return false;
  }
  d_->db.Adopt(path, std::move(loaded.records), false);
  return true;
}

bool CMainFrame::RunWork(const LongWorkOptions& options,
                         const std::function<void(platform::Progress&, platform::UserInteraction&)>& work) {
  // Calls can nest. Only the outermost call clears the working flag and runs any report or status
  // update asked for meanwhile; std::exchange clears each flag so each update runs once.
  const bool outer = !d_->working;
  d_->working = true;
  const bool finished = RunLongWork(this, ui_, options, work);
  if (outer) {
    d_->working = false;
    if (std::exchange(d_->reportPending, false)) ShowReport();
    if (std::exchange(d_->statusPending, false)) UpdateStatusLine();
  }
  return finished;
}

// An empty path is refused before the current database is closed.
bool CMainFrame::OpenDatabase(const std::string& path, bool refreshList) {
  if (path.empty()) return false;
  if (!CloseDatabase()) return false;
  if (!LoadDatabase(path)) return false;
  UpdateTitle();
  if (refreshList) ConfigureColumns();
  return true;
}

void CMainFrame::AutomaticLoad() {
  timer1001_->stop();
  // AutoLoad defaults to 1, so only an explicit 0 turns the automatic load off.
  if (settings_.ReadNumber(platform::Hive::CurrentUser, kPrefsKey, "AutoLoad", 1) == 0) return;
  if (!CloseDatabase()) return;
  if (DataFilesMode()) {
    const auto [built, cancelled] = BuildGroupDatabase(false);
    // A failed build gives an empty path, which is not a file, so a failure and a cancel both stop
    // here with the matching message.
    if (cancelled || !IsFile(platform::ToNativePath(built))) {
      TellBuildNotDone(cancelled);
      return;
    }
    // Access is checked after the build, so a refusal leaves the freshly built file unopened.
    if (!AccessAllowed()) return;
    OpenDatabase(platform::ToNativePath(built), true);
    return;
  }
  const bool reports =
      settings_.ReadNumber(platform::Hive::CurrentUser, kPrefsKey, "ReportsEnabled", 0) != 0;
  if (reports && !FilingLocation().empty()) SynchroniseAndOpen();
}

void CMainFrame::SynchroniseAndOpen() {
  if (d_->db.Loaded()) {
    CloseDatabase();  // a cancel here does not stop the synchronisation; the open asks again
  } else if (!AccessAllowed()) {
    return;
  }
  const std::string password = app_.Guard().EnteredPassword();
  RunWork({"Synchronizing Reports", true}, [&](platform::Progress&, platform::UserInteraction& worker) {
    (void)RunSyncJob(app_.Config(), password, true, worker);
  });
  const std::string location = FilingLocation();
  // The master database is opened only for a location of the form '*' followed by 'I', 'N' or 'R';
  // an ordinary folder opens nothing after the synchronisation.
  if (location.size() >= 2 && location[0] == '*' &&
      (location[1] == 'I' || location[1] == 'N' || location[1] == 'R'))
    OpenDatabase(platform::ToNativePath(app_.Config().MasterDatabaseFile()), true);
}

bool CMainFrame::SaveCommand() {
  if (DemoRefuses()) return false;
  // A database with no path yet goes through Save As.
  if (d_->db.Path().empty()) return SaveAsCommand();
  // A true result from Save leads to the error branch. Its last error is shown when there is one,
  // and the command returns false.
  if (d_->db.Save(false, hideResolved_)) {
    if (!d_->db.LastError().empty() && !d_->db.Path().empty())
      ui_.Message(d_->db.LastError(), "File Error", platform::Buttons::Ok, platform::Icon::Error);
    return false;
  }
  return true;
}

bool CMainFrame::SaveAsCommand() {
  if (DemoRefuses()) return false;
  const CHSRDatabase::SaveAsDialogText text = CHSRDatabase::SaveAsDialog(false);
  FileDialogRequest request{true, text.title, text.filter, text.defaultExtension,
                            text.initialFolder, {}};
  std::optional<std::string> path;
  if (seams_.fileDialog) {
    path = seams_.fileDialog(this, request);
  } else {
    QString chosen = QFileDialog::getSaveFileName(this, Latin1(request.title),
                                                  Latin1(request.initialFolder),
                                                  QtFilter(request.filter));
    if (!chosen.isEmpty()) {
      // Any dot anywhere in the chosen path, folders included, stops the default extension from
      // being added.
      if (!chosen.contains('.')) chosen += "." + Latin1(request.defaultExtension);
      path = FromQt(chosen);
    }
  }
  if (!path) return false;
  // As with Save, a true result from SaveAs is the error branch, and the title is updated only on
  // the other branch.
  if (d_->db.SaveAs(*path, false, hideResolved_)) {
    if (!d_->db.LastError().empty())
      ui_.Message(d_->db.LastError(), "File Error", platform::Buttons::Ok, platform::Icon::Error);
    return false;
  }
  UpdateTitle();
  return true;
}

void CMainFrame::OpenFileCommand() {
  if (DemoRefuses()) return;
  if (!AccessAllowed()) return;
  FileDialogRequest request;
  request.save = false;
  // The filter uses the pipe-separated form, which QtFilter turns into Qt's form when the Qt
  // dialog is used.
  request.filter = "Health Status Reports (*.hsr)|*.hsr|All Files *.*|*.*||";
  request.defaultExtension = "hsr";
  request.initialFolder = platform::ToNativePath(
      settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey, "DataDirectory", ""));
  std::optional<std::string> path;
  if (seams_.fileDialog) {
    path = seams_.fileDialog(this, request);
  } else {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(),
                                                        Latin1(request.initialFolder),
                                                        QtFilter(request.filter));
    if (!chosen.isEmpty()) path = FromQt(chosen);
  }
  if (!path) return;
  if (EndsWith(*path, kMasterDatabaseName)) {
    ui_.Message(kMasterWarning, "Warning", platform::Buttons::Ok, platform::Icon::Warning);
    return;
  }
  // The folder is remembered before the open, so it is kept even if opening the file fails.
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, "DataDirectory", FolderOf(*path));
  OpenDatabase(*path, true);
}

void CMainFrame::RebuildCommand() {
  if (!AccessAllowed()) return;
  if (!CloseDatabase()) return;
  // A forced build. Only a cancel stops here. A failure goes on to AutomaticLoad, which in data
  // files mode builds again without force and reports the missing file itself; with AutoLoad set
  // to 0 nothing is opened after the rebuild.
  if (BuildGroupDatabase(true).second) {
    TellBuildNotDone(true);
    return;
  }
  AutomaticLoad();
}

void CMainFrame::TellBuildNotDone(bool cancelled) {
  const std::string text = BuildNotDoneText(cancelled);
  statusLine_->setText(Latin1(text));
  // A cancel is reported as information, a failed build as a warning.
  ui_.Message(text, "Building Database", platform::Buttons::Ok,
              cancelled ? platform::Icon::Information : platform::Icon::Warning);
}

bool CMainFrame::CanAutoLoad() {
  return DataFilesMode() || !FilingLocation().empty();
}

}  // namespace flockview::ui
