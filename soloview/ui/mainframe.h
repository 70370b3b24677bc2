#pragma once
// Soloview's main window: the File, View and Help menus, the tool bar and status bar, the recent-file
// list, printing and print preview, around the report view.
#include <QAction>
#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>

#include "soloview/ui/reportsdoc.h"
#include "soloview/ui/reportsview.h"
#include "widgets/qtuserinteraction.h"

class QPrinter;

namespace soloview {

extern const char* const kRecentFileKey;  ///< "Software\\Tenvora\\Soloview\\Recent File List"
extern const char* const kNoDataForPrintText;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(SoloviewSettings& settings);
  ~CMainFrame() override;

  CTenvoraReportsDoc& Document() { return *doc_; }
  CTenvoraReportsView& View() { return *view_; }
  platform::UserInteraction& Ui() { return ui_; }

  /// Opens a file through the document and records it in the recent-file list. True on success.
  bool OpenFile(const std::string& path);
  /// The recent-file list, newest first (at most four).
  QStringList RecentFiles() const;

  /// The action of a menu item by its text (without "&"), for tests.
  QAction* Action(const QString& text) const;
  /// Refreshes every check mark and enabled state from the settings and the document.
  void UpdateChecks();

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
  QPrinter& Printer();

  SoloviewSettings& settings_;
  widgets::QtUserInteraction ui_;
  std::unique_ptr<CTenvoraReportsDoc> doc_;
  CTenvoraReportsView* view_ = nullptr;
  std::unique_ptr<QPrinter> printer_;
  std::map<QString, QAction*> actions_;
  QMenu* recentMenu_ = nullptr;
  std::vector<QAction*> dataActions_;
};

}  // namespace soloview
