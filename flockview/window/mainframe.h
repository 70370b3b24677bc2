#pragma once
// Flockview's main window: the record list on the left (500 px), the report pane on the right, the
// menus, accelerators and toolbar with the two compare-field boxes, the status bar, the state of the
// open database and the window timers 1000 (open a document path), 1001 (automatic load) and 1002
// (Settings). The window sits on top of Flockview's subsystems and calls them directly: the
// application object's configuration, access guard and group build, the Find dialog, the report
// view, the e-mail wizard, Compare Periods and Trends. Only the world outside the program (other
// programs, the desktop, file and print dialogs, the lock lights) comes in through Seams.
//
// The window's code stands in a few files by concern: mainframe.cpp (building the window, the list
// and found set, timers), mainframecommands.cpp (menus, toolbar, the command table),
// mainframestatus.cpp (status bar and title), mainframedatabase.cpp (open, close, save, load, build,
// synchronise), mainframeexport.cpp (CSV export, list printing) and mainframetools.cpp (Find, e-mail,
// Compare Periods, Trends).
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

class RecordReportPane;
class CFlockviewApp;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  /// Where the window meets the world outside the program: other programs, the desktop, the file
  /// and print dialogs and the keyboard's lock lights. Every seam is optional: unset, the window
  /// uses the platform's (tests set them to watch and answer).
  struct Seams {
    /// Starts a program with an argument vector (never a shell); "" on success, else why not.
    /// Default: platform::Spawn.
    std::function<std::string(const std::vector<std::string>& argv)> spawn;
    /// Opens a file or address with the desktop's handler; "" on success. Default: platform.
    std::function<std::string(const std::string& target)> openWithDesktop;
    /// File dialogs; nullopt on cancel. Default: Qt's dialogs.
    std::function<std::optional<std::string>(QWidget* parent, const FileDialogRequest&)> fileDialog;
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

  /// The window of the application object `app` (not owned; it owns the window): its settings,
  /// its interaction seam, its configuration, access guard, group build and find state.
  CMainFrame(CFlockviewApp& app, Seams seams, Options options, QWidget* parent = nullptr);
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
  /// Puts another pane in the report pane's place (the record report's commands then act on it).
  void ReplaceReportPane(std::unique_ptr<ReportPane> pane);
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
  void ComparePeriodsCommand();
  void TrendsCommand();
  /// Rebuilds the database for a find's date window (on a worker) and opens it when it is another
  /// file; false when there are no records to test (the operator was told).
  bool OpenDatabaseForFind(int64_t from, int64_t to);
  /// Builds the default period (force: from the source files) with the progress dialog; the period
  /// file ("" when none) and whether the operator cancelled.
  std::pair<std::string, bool> BuildGroupDatabase(bool force);
  bool AccessAllowed();
  std::string FilingLocation();
  /// The HR columns in header order (index 0 the login column).
  std::vector<HrColumnInfo> HrColumns();
  void HelpCommand();
  void CopyExamplePresets();
  bool LoadDatabase(const std::string& path);
  /// Long work on a worker with the progress dialog (see RunLongWork); the report and the status
  /// line wait until it has ended.
  bool RunWork(const LongWorkOptions& options,
               const std::function<void(platform::Progress&, platform::UserInteraction&)>& work);
  void CreateStatusBar();
  bool CanAutoLoad();
  void NewCommand();
  void CopyCommand();

  CFlockviewApp& app_;
  common::SettingsStore& settings_;
  platform::UserInteraction& ui_;
  Seams seams_;
  Options options_;
  std::unique_ptr<Private> d_;
  CHSRListView* list_ = nullptr;
  std::unique_ptr<ReportPane> pane_;
  RecordReportPane* recordPane_ = nullptr;  // pane_ while it is the record report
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
