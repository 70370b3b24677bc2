#pragma once
// Flockview's main window: the record list on the left (500 px), the report pane on the right, the
// menus, accelerators and toolbar with the two compare-field boxes, the status bar, the state of the
// open database and the window timers 1000 (open a document path), 1001 (automatic load) and 1002
// (Settings). What the window needs from the rest of the program (the application object, the group
// build, the Settings and Find dialogs, the report view) comes in through CMainFrame::Hooks, so the
// window can be built and driven in tests without an application object.
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/x11/keylocks.h"
#include "flockview/reports/core/hsrrecord.h"

class QAction;
class QComboBox;
class QKeySequence;
class QLabel;
class QMenu;
class QPrinter;
class QSplitter;
class QTimer;
class QToolBar;

namespace common {
class SettingsStore;
}
namespace platform {
class Progress;
class UserInteraction;
}

namespace flockview {
class CHSRDatabase;
class CFoundSet;
class CUserRows;
}  // namespace flockview

namespace flockview::ui {

class CHSRListView;
class CMainFrame;
struct LongWorkOptions;

/// The right pane: the record report. The window tells it which records are selected; it draws
/// and prints them. The default pane lists the fields of the selected record plainly.
class ReportPane {
 public:
  virtual ~ReportPane() = default;
  /// The pane's widget (owned by the splitter once the window has placed it).
  virtual QWidget* Widget() = 0;
  /// Shows the report of the selected records: one record, or the average of several; none: empty.
  virtual void ShowRecords(const std::vector<const CHSRRecord*>& records) = 0;
  /// Prints the report (preview: shows the print preview). False when there is nothing to print.
  virtual bool Print(bool preview) { (void)preview; return false; }
  /// Enlarges (+1) or reduces (-1) the report text.
  virtual void Zoom(int step) { (void)step; }
  /// Puts the report on the clipboard; false when there is nothing to copy.
  virtual bool Copy() { return false; }
};

/// One HR data column as the window shows it (list column title, compare boxes).
struct HrColumnInfo {
  std::string name;    ///< header name without its "PKey="/"Key=" prefix
  bool isText = true;  ///< a text column (offered in the compare boxes)
};

/// A request for a file dialog (open or save).
struct FileDialogRequest {
  bool save = false;             ///< save dialog (else open)
  std::string title;             ///< caption; empty: the platform's
  std::string filter;            ///< "Name (*.ext)|*.ext|..." as the rules write it
  std::string defaultExtension;  ///< appended when the name has none (save)
  std::string initialFolder;     ///< native folder
  std::string initialName;       ///< the file name proposed (save); empty: none
};

/// What the window says when a group build ended without a database (cancelled or failed): that
/// no records are shown and how to build it again.
std::string BuildNotDoneText(bool cancelled);

/// Outcome of long work run by a hook (group build, rebuild).
struct BuildOutcome {
  std::string databasePath;  ///< the period file to open; "" when none (the operator was told)
  bool cancelled = false;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  /// What the window needs from the program. Every hook is optional: a missing hook makes its
  /// command do nothing (or take the default named).
  struct Hooks {
    /// Shows the Settings dialog; true when it ended with OK (the list columns are then rebuilt).
    std::function<bool(QWidget* parent)> openSettings;
    /// The access check of start-up (password prompt when one is required); true when the operator
    /// may open a database. Default: allowed.
    std::function<bool()> accessCheck;
    /// Data files mode is on (the Status and Date/Time columns and Hide Resolved drop out).
    std::function<bool()> dataFilesMode;
    /// Builds the group database: for the default period (force clear) or rebuilt from the source
    /// files (force set). Called on a worker thread through the job runner: report to `progress`
    /// (its cancel flag is the dialog's Cancel); `worker` is a seam made for that thread (its
    /// progress calls feed the same Progress, its messages are answered on the user-interface
    /// thread). Must not touch widgets.
    std::function<BuildOutcome(bool force, platform::Progress& progress,
                               platform::UserInteraction& worker)> buildGroupDatabase;
    /// Synchronises the master database with the filing location (tellUser as the rules say).
    /// Called on a worker thread like buildGroupDatabase.
    std::function<void(bool tellUser, platform::Progress& progress,
                       platform::UserInteraction& worker)> synchronise;
    /// The filing location when it is usable ("*N:...", "*R:...", "*I:..."), else "".
    std::function<std::string()> filingLocation;
    /// Path of the master database file.
    std::function<std::string()> masterDatabasePath;
    /// The group database's user table (for linking records to user rows); null: no links.
    std::function<CUserRows*()> userTable;
    /// The HR data columns in header order (index 0 the login column).
    std::function<std::vector<HrColumnInfo>()> hrColumns;
    /// The exclusion counts of the last group build: inactive users, users with minimal data.
    std::function<std::pair<int, int>()> exclusionCounts;
    /// Folder of the user data files (a row opens "<folder>/<login>.tid" in Soloview).
    std::function<std::string()> userDataFolder;
    /// Builds the right pane. Default: a plain list of the selected record's fields.
    std::function<std::unique_ptr<ReportPane>(QWidget* parent, CMainFrame& frame)> makeReportPane;
    /// Runs the Find dialog over the window's records and found set; true when it ended with OK or
    /// a combined search (the list is then refilled and all rows selected).
    std::function<bool(QWidget* parent, CMainFrame& frame)> runFind;
    /// Forgets the description of the current search (Find All Records).
    std::function<void()> clearSearchDescription;
    /// Runs the bulk e-mail wizard "Send Bulk Email" with the sender; returns the sender the
    /// operator gave when it ended with Finish, nullopt otherwise.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& sender,
                                              const std::string& message)> sendBulkEmail;
    /// Starts a program with an argument vector (never a shell); "" on success, else why not.
    /// Default: platform::Spawn.
    std::function<std::string(const std::vector<std::string>& argv)> spawn;
    /// Opens a file or address with the desktop's handler; "" on success. Default: platform.
    std::function<std::string(const std::string& target)> openWithDesktop;
    /// File dialogs; nullopt on cancel. Default: Qt's dialogs.
    std::function<std::optional<std::string>(QWidget* parent, const FileDialogRequest&)> fileDialog;
    /// Shows the about box. Default: a message box with the program's name and version.
    std::function<void(QWidget* parent)> about;
    /// Restarts the program in demo mode. Default: closes the window and starts programPath "DEMO".
    std::function<void()> restartInDemoMode;
    /// Folder of the Find presets (example presets are copied there on the first run of a version).
    std::function<std::string()> presetFolder;
    /// The print dialog before the list is printed; false on cancel. Default: Qt's.
    std::function<bool(QWidget* parent, QPrinter& printer)> printDialog;
    /// Shows a print preview that paints with `paint`. Default: Qt's preview dialog.
    std::function<void(QWidget* parent, QPrinter& printer,
                       const std::function<void(QPrinter*)>& paint)> printPreview;
    /// The keyboard's lock lights for the status bar; nullopt when they cannot be known (the
    /// indicators are then greyed). Default: the X display's keyboard while the window is shown on
    /// X, else unknown.
    std::function<std::optional<common::KeyLockState>()> keyLocks;
  };

  /// Fixed facts of this run.
  struct Options {
    bool demo = false;             ///< demo mode: open/save commands show the demo message
    std::string programPath;       ///< this program's executable (demo restart)
    std::string applicationFolder; ///< Soloview, help pages and examples live here
    /// Soloview's program file; "" = looked for beside programPath (and in the build tree), then
    /// in applicationFolder, then on the PATH, each time a row is opened.
    std::string soloviewPath;
    std::string helpAddress;       ///< online help page, used when no local help page exists
    std::string websiteAddress;    ///< the maker's web site
  };

  /// settings: the program's settings store (not owned); ui: the interaction seam (not owned).
  CMainFrame(common::SettingsStore& settings, platform::UserInteraction& ui, Hooks hooks,
             Options options, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // ---- Start-up hand-over ----

  /// Starts timer 1001: Automatic load after `ms`.
  void StartAutoLoadTimer(int ms = 0);
  /// Starts timer 1002: the Settings dialog after `ms`.
  void StartSettingsTimer(int ms = 0);
  /// The document was opened with a path (may carry "-t TIME"); starts timer 1000 (1000 ms), which
  /// opens it and finds that user's records of that day.
  void OpenDocumentPath(const std::string& pathWithTime, int ms = 1000);

  // ---- Commands (the menus call these; tests and the program may too) ----

  void AutomaticLoad();
  /// Opens a database file; false when the close was cancelled or the file could not be read.
  bool OpenDatabase(const std::string& path, bool refreshList = true);
  /// Close database with the save question; false when the operator cancelled.
  bool CloseDatabase();
  /// Rebuilds the list columns from the settings and refills the list.
  void ConfigureColumns();
  /// Refills the list from the found set (selectFirst: the first row becomes current).
  void RefillList(bool selectFirst = false);
  /// Every record joins the found set; the list is refilled.
  void FindAllRecords();

  // ---- State ----

  CHSRDatabase& Database();
  CFoundSet& FoundSet();
  bool HideResolved() const { return hideResolved_; }
  /// Records of the selected rows, in row order.
  std::vector<const CHSRRecord*> SelectedRecords() const;
  /// Indices (into the record list) of the selected rows' records.
  std::vector<size_t> SelectedIndices() const;
  /// Names chosen in the two compare boxes (read by the report view).
  std::string CompareField(int which) const;
  /// Restarts the report pane's refresh timer (200 ms).
  void RestartReportRefresh();
  /// Marks the open database modified.
  void SetModified();
  CHSRListView* ListView() const { return list_; }
  ReportPane* Pane() const { return pane_.get(); }
  common::SettingsStore& Settings() { return settings_; }
  platform::UserInteraction& Interaction() { return ui_; }
  const Options& GetOptions() const { return options_; }
  /// The menu action of a command identifier (for tests and the program).
  QAction* Action(int command) const;
  /// Runs the command of an identifier as its menu item would.
  void RunCommand(int command);
  /// Reads the keyboard's lock lights again and shows them in the status bar.
  void UpdateKeyLockIndicators();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Private;
  void CreateMenus();
  void CreateToolBar();
  QAction* AddCommand(QMenu* menu, int command, const char* text, const QKeySequence& keys);
  void UpdateTitle();
  void FillCompareBox(int which);
  void CompareChosen(int which);
  void RebuildDisplayColumnsMenu();
  void ToggleColumn(int position);
  void OnTimer1000();
  void UpdateStatusLine();
  void ShowReport();
  bool DataFilesMode() const;
  bool DemoRefuses();
  bool SaveCommand();
  bool SaveAsCommand();
  void OpenFileCommand();
  void ExportCommand(bool selectedOnly);
  void RebuildCommand();
  /// A build ended without a database: the status line and a message say so and how to rebuild.
  void TellBuildNotDone(bool cancelled);
  void SynchroniseAndOpen();
  void PrintListCommand(bool preview);
  void FindCommand();
  void FindSelectedCommand();
  void ToggleHideResolved();
  void BulkEmailCommand();
  void HelpCommand();
  void RestartInDemoMode();
  void CopyExamplePresets();
  bool LoadDatabase(const std::string& path);
  /// Long work on a worker with the progress dialog (see RunLongWork); the report and the status
  /// line wait until it has ended.
  bool RunWork(const LongWorkOptions& options,
               const std::function<void(platform::Progress&, platform::UserInteraction&)>& work);
  void CreateStatusBar();
  bool CanAutoLoad() const;
  void NewCommand();
  void CopyCommand();

  common::SettingsStore& settings_;
  platform::UserInteraction& ui_;
  Hooks hooks_;
  Options options_;
  std::unique_ptr<Private> d_;
  CHSRListView* list_ = nullptr;
  std::unique_ptr<ReportPane> pane_;
  QSplitter* splitter_ = nullptr;
  QComboBox* compare_[2] = {nullptr, nullptr};
  QMenu* setupMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QMenu* displayColumns_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QLabel* lockIndicators_[3] = {nullptr, nullptr, nullptr};  // Caps Lock, Num Lock, Scroll Lock
  QTimer* keyLockTimer_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QTimer* timer1000_ = nullptr;
  QTimer* timer1001_ = nullptr;
  QTimer* timer1002_ = nullptr;
  bool hideResolved_ = false;
};

}  // namespace flockview::ui
