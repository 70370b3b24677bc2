#pragma once
// Soloview's main window: the File, View and Help menus, the tool bar and status bar, the recent-file
// list, printing and print preview, around the report view. Its modal dialogs and the desktop's
// openers go through the replaceable FrameDialogs; its messages through the user interaction seam.
#include <QAction>
#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>

#include "soloview/ui/framedialogs.h"
#include "soloview/ui/reportsdoc.h"
#include "soloview/ui/reportsview.h"
#include "widgets/qtuserinteraction.h"

class QPrinter;
class QActionGroup;

namespace soloview {

extern const char* const kRecentFileKey;  ///< "Software\\Tenvora\\Soloview\\Recent File List"
extern const char* const kNoDataForPrintText;
extern const char* const kReadyText;  ///< "Ready", the status bar's idle text

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  /// ui: the seam for messages and questions (not owned; null = Qt's message boxes over this window).
  explicit CMainFrame(SoloviewSettings& settings, platform::UserInteraction* ui = nullptr);
  ~CMainFrame() override;

  CTenvoraReportsDoc& Document() { return *doc_; }
  CTenvoraReportsView& View() { return *view_; }
  platform::UserInteraction& Ui() { return ui_; }
  /// The dialogs and openers the commands use (Qt's by default); replace members to script them.
  FrameDialogs& Dialogs() { return dialogs_; }
  /// The printer shared by Print, Print Preview and Print Setup (made on first use).
  QPrinter& Printer();
  /// The page count the print dialog offers: the estimate of the visible graphs and maps, at least 1.
  int PrintPageEstimate() const;

  /// Opens a file through the document and records it in the recent-file list. True on success.
  bool OpenFile(const std::string& path);
  /// The recent-file list, newest first (at most four).
  QStringList RecentFiles() const;

  /// The action of a menu item by its text (without "&"), for tests.
  QAction* Action(const QString& text) const;
  /// Refreshes every check mark and enabled state from the settings and the document.
  void UpdateChecks();
  /// Keeps the window whole on the screen it opens on (the screen under the pointer before it is
  /// shown): shrinks it to the work area less the window frame and moves it inside.
  void KeepOnScreen();

 public slots:
  void OnFileOpen();
  void OnPrint();
  void OnPrintPreview();
  void OnPrintSetup();
  void OnSelectGraphs();
  void OnUserInfo();
  void OnExportData();
  void OnInterpretHelp();
  void OnSoloviewHelp();
  void OnAbout();

 private:
  void BuildMenus();
  void AddRecent(const std::string& path);
  void RebuildRecentMenu();
  void UpdateTitle();
  bool CheckDataForPrint();

  SoloviewSettings& settings_;
  widgets::QtUserInteraction qtUi_;
  platform::UserInteraction& ui_;
  FrameDialogs dialogs_ = FrameDialogs::Standard();
  std::unique_ptr<CTenvoraReportsDoc> doc_;
  CTenvoraReportsView* view_ = nullptr;
  std::unique_ptr<QPrinter> printer_;
  std::map<QString, QAction*> actions_;
  QMenu* recentMenu_ = nullptr;
  std::vector<QAction*> dataActions_;
  std::vector<QActionGroup*> radioGroups_;  ///< the View menu's either-or choices
};

}  // namespace soloview
