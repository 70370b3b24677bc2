#pragma once
// The record list of the main window: one row per visible record, one column per shown entry of the
// column table. Selecting rows shows them in the report pane (after 200 ms) and marks a "Never
// Viewed" record viewed; a click on a Status cell offers the status menu; a right click on the header
// offers the column menu; a double click (or a right click and the popup) opens the row's user in
// Soloview. Menus are shown through `popup`, which tests replace to choose an item.
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/listcolumns.h"
#include "flockview/reports/core/programlocator.h"

class QMenu;
class QPrinter;
class QTimer;

namespace common {
class SettingsStore;
}
namespace platform {
class UserInteraction;
}

namespace flockview::ui {

class CRecordListModel;

/// The placeholder login of a row whose record cannot be found; it names no user.
extern const char* const kUndefinedLogin;

class CHSRListView : public QTableView {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void()> modified;          ///< the database was changed (status)
    std::function<void()> refreshReport;     ///< the report-refresh timer fired
    std::function<void()> updateStatusLine;  ///< the status-line timer fired
    std::function<void(int position)> toggleColumn;  ///< column menu item of a table position
    std::function<std::string()> userDataFolder;     ///< folder of the user data files
    /// Starts a program with an argument vector; "" on success.
    std::function<std::string(const std::vector<std::string>&)> spawn;
    /// Finds Soloview (asked at each opening, so one installed meanwhile is found). Default: the
    /// path given to SetSoloviewPath when that file exists.
    std::function<ProgramLocation()> locateSoloview;
  };

  CHSRListView(common::SettingsStore& settings, platform::UserInteraction& ui, Hooks hooks,
               QWidget* parent = nullptr);
  ~CHSRListView() override;

  CRecordListModel& Model() const { return *model_; }
  /// The records and found set shown (not owned).
  void SetSource(HsrRecordList* records, CFoundSet* found);
  /// Takes a column table: the column menu lists its switchable positions, the shown columns become
  /// the list's columns; then the list is filled.
  void Configure(const std::vector<ListColumn>& table, bool dataFilesMode,
                 const VisibilityRules& rules);
  /// Refills from the found set and sorts. The current record stays selected while it is visible;
  /// with selectFirst the first row becomes current. Starts the status-line and refresh timers.
  void Fill(const VisibilityRules& rules, bool selectFirst = false);
  /// Selects every row.
  void SelectAllRows();
  /// Forgets every row (before the records go).
  void ClearRows();

  /// The current record (the last one selected), or null.
  CHSRRecord* Current() const { return current_; }
  /// Selected rows in ascending order.
  std::vector<int> SelectedRows() const;
  int SortColumn() const { return sortColumn_; }
  bool Ascending() const { return ascending_; }
  /// A click on a header (as the operator's).
  void ClickHeader(int column);

  QMenu* ColumnMenu() const { return columnMenu_; }
  QMenu* StatusMenu() const { return statusMenu_; }
  /// Shows a menu at a screen position and returns the chosen action (null: none). Default: exec.
  std::function<QAction*(QMenu& menu, const QPoint& globalPos)> popup;

  /// Opens the current row's user in Soloview (withMenu: first the "View ... in Soloview" popup).
  void OpenInSoloview(bool withMenu);
  /// The Soloview program file, when no locateSoloview hook finds it (rows open only when it
  /// exists; otherwise the operator is told where it was looked for).
  void SetSoloviewPath(std::string path) { soloviewPath_ = std::move(path); }
  /// Prints the list on a printer (pages of the printer's range; all when none).
  void PrintList(QPrinter& printer);

  QTimer* RefreshTimer() const { return refreshTimer_; }
  QTimer* StatusTimer() const { return statusTimer_; }
  /// Restarts the report-refresh timer (200 ms).
  void RestartRefresh();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void OnCellClicked(const QModelIndex& index);
  void OnHeaderMenu(const QPoint& pos);

  common::SettingsStore& settings_;
  platform::UserInteraction& ui_;
  Hooks hooks_;
  CRecordListModel* model_ = nullptr;
  HsrRecordList* records_ = nullptr;
  CFoundSet* found_ = nullptr;
  CHSRRecord* current_ = nullptr;
  QMenu* columnMenu_ = nullptr;
  QMenu* statusMenu_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  std::vector<ListColumn> table_;
  std::string soloviewPath_;
  int sortColumn_ = 0;
  bool ascending_ = true;
  bool filling_ = false;
};

}  // namespace flockview::ui
