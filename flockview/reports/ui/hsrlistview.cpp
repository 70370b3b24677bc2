/*
 * A table view over CRecordListModel that lists the records of the found set, keeps its sort
 * column and direction in the settings store, and passes selections and clicks to its owner
 * through the Hooks callbacks. Configure and Fill rebuild the model and try to keep the current
 * record selected. A selection change marks records viewed and restarts two single-shot timers,
 * whose firing asks the owner to refresh the report and the status line. Status-cell clicks,
 * header right-clicks and double clicks go through the replaceable popup function, and the chosen
 * action's data carries a command base plus an offset. PrintList lays the model's rows out with
 * CListPrinter and draws the printer's page range.
 */
#include "flockview/reports/ui/hsrlistview.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "common/settingsstore.h"
#include "flockview/reports/core/listprint.h"
#include "flockview/reports/core/recordlist.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "platform/userinteraction.h"
#include "widgets/qtcanvas.h"

namespace flockview::ui {

// OpenInSoloview uses this as the login when the row's number text cannot be matched to a visible
// record, so the data-file name it builds still has a login part.
const char* const kUndefinedLogin = "**UndefinedStr19381-x**)(Undef138271d9";

namespace {

// The settings key, under the current user, from which the constructor reads the sort column and
// direction and to which ClickHeader writes them.
const char* const kPrefsKey = "Software\\Tenvora\\Flockview\\Flockview";
// Both timers are single-shot and are restarted on each selection change, so a burst of changes
// gives one callback 200 ms after the last one.
constexpr int kRefreshMs = 200;
constexpr int kStatusMs = 200;
// A column menu item carries 36000 plus its position in the full column table; OnHeaderMenu
// subtracts the base again, e.g. data 36003 gives position 3.
constexpr int kColumnCommandBase = 36000;
// A status menu item carries 1000 plus its status code; OnCellClicked subtracts the base to get
// the code back.
constexpr int kStatusCommandBase = 1000;
// Set as the item's data, but the choice is recognised by comparing the returned action with the
// item itself.
constexpr int kSoloviewCommand = 1024;

// True only for an existing regular file; an empty path is rejected before stat is called, and a
// directory counts as missing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Converts byte for byte with the explicit length, so the whole string is converted even if it
// holds a zero byte.
QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Builds the model, both menus and both timers before the sort state is read, so selectionChanged
// can test refreshTimer_ for the early selection reports of setModel.
CHSRListView::CHSRListView(common::SettingsStore& settings, platform::UserInteraction& ui,
                           Hooks hooks, QWidget* parent)
    : QTableView(parent), settings_(settings), ui_(ui), hooks_(std::move(hooks)) {
  setObjectName("recordList");
  model_ = new CRecordListModel(this);
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setShowGrid(false);
  setAlternatingRowColors(true);
  verticalHeader()->hide();
  // Uniform rows: the view never measures 100 000 rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows get a fixed height of the font's height plus 4 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  horizontalHeader()->setTextElideMode(Qt::ElideRight);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CHSRListView::ClickHeader);
  connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
          &CHSRListView::OnHeaderMenu);
  connect(this, &QTableView::clicked, this, &CHSRListView::OnCellClicked);

  columnMenu_ = new QMenu(this);
  columnMenu_->setObjectName("columnMenu");
  statusMenu_ = new QMenu(this);
  statusMenu_->setObjectName("statusMenu");
  // One status action per code from kNeverViewed to kResolved inclusive, in code order.
  for (int code = kNeverViewed; code <= kResolved; ++code) {
    QAction* a = statusMenu_->addAction(QString::fromLatin1(StatusName(code)));
    a->setData(kStatusCommandBase + code);
  }

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setObjectName("timer1000");
  refreshTimer_->setSingleShot(true);
  refreshTimer_->setInterval(kRefreshMs);
  // The timers only forward to the hooks; an unset hook makes the firing do nothing.
  connect(refreshTimer_, &QTimer::timeout, this, [this] {
    if (hooks_.refreshReport) hooks_.refreshReport();
  });
  statusTimer_ = new QTimer(this);
  statusTimer_->setObjectName("timer1001");
  statusTimer_->setSingleShot(true);
  statusTimer_->setInterval(kStatusMs);
  connect(statusTimer_, &QTimer::timeout, this, [this] {
    if (hooks_.updateStatusLine) hooks_.updateStatusLine();
  });

  // The default shows the menu modally; a replacement can return an action without showing
  // anything.
  popup = [](QMenu& menu, const QPoint& pos) { return menu.exec(pos); };

  // Defaults: column 0, ascending; any stored nonzero direction counts as ascending.
  sortColumn_ = settings_.ReadNumber(platform::Hive::CurrentUser, kPrefsKey, kSortColumnValue, 0);
  ascending_ =
      settings_.ReadNumber(platform::Hive::CurrentUser, kPrefsKey, kAscendingSortValue, 1) != 0;
}

CHSRListView::~CHSRListView() = default;

// current_ is cleared so a later Fill does not try to reselect a record of the previous list.
void CHSRListView::SetSource(HsrRecordList* records, CFoundSet* found) {
  current_ = nullptr;
  records_ = records;
  found_ = found;
  model_->SetSource(records, found);
}

// The column menu holds only switchable positions, and their data is the position in the full
// table, not the shown column index; shown keeps the visible entries in table order.
void CHSRListView::Configure(const std::vector<ListColumn>& table, bool dataFilesMode,
                             const VisibilityRules& rules) {
  table_ = table;
  columnMenu_->clear();
  std::vector<ListColumn> shown;
  for (size_t i = 0; i < table.size(); ++i) {
    if (ColumnSwitchable(static_cast<int>(i), dataFilesMode)) {
      QAction* a = columnMenu_->addAction(Latin1(table[i].title));
      a->setCheckable(true);
      a->setChecked(table[i].visible);
      a->setData(kColumnCommandBase + static_cast<int>(i));
    }
    if (table[i].visible) shown.push_back(table[i]);
  }
  model_->SetColumns(shown);
  for (size_t c = 0; c < shown.size(); ++c) {
    // Widths are the table's pixels, grown where the title would not fit.
    const int titleWidth = fontMetrics().horizontalAdvance(Latin1(shown[c].title)) + 16;
    // The width is the larger of the table's width and the title width capped at 160, e.g. table
    // 60 and title 90 give 90; title 300 gives 160 unless the table's width is larger.
    setColumnWidth(static_cast<int>(c), std::max(shown[c].width, std::min(titleWidth, 160)));
  }
  Fill(rules, false);
}

// filling_ stops selectionChanged from marking records viewed while the model is rebuilt and the
// old current record is reselected.
void CHSRListView::Fill(const VisibilityRules& rules, bool selectFirst) {
  filling_ = true;
  CHSRRecord* keep = current_;
  model_->Fill(rules, sortColumn_, ascending_);
  // The indicator is clamped to the existing columns without changing sortColumn_, e.g.
  // sortColumn_ 7 with 5 columns shows the indicator on column 4; with no columns it is 0.
  horizontalHeader()->setSortIndicator(
      std::clamp(sortColumn_, 0, std::max(0, model_->columnCount() - 1)),
      ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  current_ = nullptr;
  // The kept record's index is found by a linear search of records_; RowOf gives -1 when the
  // record is no longer listed, and then current_ stays null.
  if (keep && records_) {
    for (size_t i = 0; i < records_->size(); ++i) {
      if ((*records_)[i].get() != keep) continue;
      const int row = model_->RowOf(i);
      if (row >= 0) {
        current_ = keep;
        selectRow(row);
        scrollTo(model_->index(row, 0));
      }
      break;
    }
  }
  filling_ = false;
  // This runs after filling_ is cleared, so selecting row 0 goes through selectionChanged: row 0
  // becomes current and is marked viewed.
  if (selectFirst && model_->rowCount() > 0) selectRow(0);
  statusTimer_->start();
  RestartRefresh();
}

void CHSRListView::SelectAllRows() {
  if (model_->rowCount() > 0) selectAll();
}

void CHSRListView::ClearRows() {
  current_ = nullptr;
  model_->Clear();
}

// Selection ranges can overlap and come in any order, so the rows are sorted and duplicates
// removed; with no selection model the result is empty.
std::vector<int> CHSRListView::SelectedRows() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void CHSRListView::ClickHeader(int column) {
  ClickSortColumn(column, sortColumn_, ascending_);
  settings_.WriteNumber(platform::Hive::CurrentUser, kPrefsKey, kSortColumnValue, sortColumn_);
  settings_.WriteNumber(platform::Hive::CurrentUser, kPrefsKey, kAscendingSortValue,
                        ascending_ ? 1 : 0);
  // The model is re-sorted in place rather than refilled.
  model_->SortRows(sortColumn_, ascending_);
  horizontalHeader()->setSortIndicator(sortColumn_,
                                       ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  // Only selected rows are searched, so a current record that is not selected is not scrolled to.
  if (current_) {
    for (int row : SelectedRows()) {
      if (model_->RecordAt(row) == current_) {
        scrollTo(model_->index(row, 0));
        break;
      }
    }
  }
}

// Restarting a running single-shot timer pushes its firing back by the full interval.
void CHSRListView::RestartRefresh() { refreshTimer_->start(); }

void CHSRListView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  if (filling_ || !refreshTimer_) return;  // (setModel reports a selection before the timers exist)
  // Each newly selected row becomes current in turn, so the last row of the last range wins; the
  // modified hook is called once however many records changed.
  bool changed = false;
  for (const QItemSelectionRange& range : selected) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      CHSRRecord* record = model_->RecordAt(row);
      if (!record) continue;
      current_ = record;
      if (MarkViewed(*record)) {
        // MarkViewed returning true means the record changed, so that record's row is redrawn by
        // its record index.
        model_->RecordChanged(model_->RecordIndex(row));
        changed = true;
      }
    }
  }
  if (changed && hooks_.modified) hooks_.modified();
  RestartRefresh();
  statusTimer_->start();
}

void CHSRListView::OnCellClicked(const QModelIndex& index) {
  if (!index.isValid() || !records_) return;
  // Clicks outside this field's column, or any click while the column is hidden (ColumnOf gives
  // -1), do nothing.
  const int statusColumn = model_->ColumnOf(ColumnId::Field(FieldCode("MS")));
  if (statusColumn < 0 || index.column() != statusColumn) return;
  const int row = index.row();
  // The number shown in the row's record-number cell when the menu opened.
  const std::string shown =
      model_->data(model_->index(row, 0)).toString().toLatin1().toStdString();
  // The menu opens at the cell's centre in screen coordinates; null means it was dismissed.
  QAction* chosen =
      popup(*statusMenu_, viewport()->mapToGlobal(visualRect(index).center()));
  if (!chosen) return;
  const int code = chosen->data().toInt() - kStatusCommandBase;
  // The record stored with the row now; a refill while the menu was open makes them disagree.
  const CHSRRecord* record = model_->RecordAt(row);
  // records_->size() stands for no record at this row; ChangeStatus gets it together with the
  // number text read before the menu opened.
  size_t recordIndex = records_->size();
  if (record) recordIndex = model_->RecordIndex(row);
  StatusChange change = ChangeStatus(*records_, recordIndex, shown, static_cast<uint8_t>(code));
  // A refused change shows the warning and leaves the model, the timers and the modified state
  // untouched.
  if (change.refused) {
    ui_.Message(kSafetyText, kSafetyCaption, platform::Buttons::Ok, platform::Icon::Warning);
    return;
  }
  // Every record index that ChangeStatus reports is redrawn, which can be more than the clicked
  // row.
  for (size_t i : change.changed) model_->RecordChanged(i);
  RestartRefresh();
  if (hooks_.modified) hooks_.modified();
}

void CHSRListView::OnHeaderMenu(const QPoint& pos) {
  QAction* chosen = popup(*columnMenu_, horizontalHeader()->mapToGlobal(pos));
  if (!chosen) return;
  const int position = chosen->data().toInt() - kColumnCommandBase;
  // The view does not change its own columns here; the owner's hook decides and reconfigures.
  if (hooks_.toggleColumn) hooks_.toggleColumn(position);
}

void CHSRListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class runs first so the selection is updated before the rows are read.
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
    OpenInSoloview(false);
}

void CHSRListView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return;
  // A right click on an unselected row selects only that row; on a selected row the existing
  // multi-row selection is kept.
  if (!selectionModel()->isRowSelected(index.row(), QModelIndex())) selectRow(index.row());
  OpenInSoloview(true);
}

void CHSRListView::OpenInSoloview(bool withMenu) {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || !records_) return;
  // The current row when it is selected, else the first selected one.
  int row = rows.front();
  const QModelIndex cur = currentIndex();
  // binary_search relies on SelectedRows returning ascending rows.
  if (cur.isValid() && std::binary_search(rows.begin(), rows.end(), cur.row())) row = cur.row();
  ProgramLocation soloview;
  // A hook is asked at every opening; without one, the fixed path is recorded in searched so the
  // not-found message can name it.
  if (hooks_.locateSoloview) {
    soloview = hooks_.locateSoloview();
  } else {
    soloview.searched.push_back(soloviewPath_);
    if (FileExists(soloviewPath_)) soloview.path = soloviewPath_;
  }
  if (soloview.path.empty()) {
    ui_.Message(ProgramNotFoundText("Soloview", soloview), "Flockview", platform::Buttons::Ok,
                platform::Icon::Warning);
    return;
  }
  const std::string shown = model_->data(model_->index(row, 0)).toString().toLatin1().toStdString();
  std::string login = kUndefinedLogin;
  // The login is used only when the number text maps to a record that is in the found set and
  // passes IsVisible with default rules; otherwise the placeholder stays.
  if (auto i = RecordByNumberText(*records_, shown);
      i && found_ && IsVisible(*(*records_)[*i], found_->Contains(*i), {}))
    login = (*records_)[*i]->NetworkLogin();
  const std::string folder = hooks_.userDataFolder ? hooks_.userDataFolder() : std::string();
  // With no folder hook the file becomes "/" + login + ".tid".
  const std::string dataFile = folder + "/" + login + ".tid";
  if (withMenu) {
    QMenu menu(this);
    menu.setObjectName("soloviewMenu");
    QAction* item = menu.addAction(Latin1("View " + login + " in Soloview"));
    item->setData(kSoloviewCommand);
    // The item is disabled when the data file is missing; without the menu the launch goes ahead
    // whether or not the file exists.
    item->setEnabled(FileExists(dataFile));
    QAction* chosen = popup(menu, QCursor::pos());
    if (chosen != item) return;
  }
  const std::vector<std::string> argv = {soloview.path, "TENVORA", dataFile};
  // Without a spawn hook the launch fails with the text "no launcher", which is shown to the
  // operator.
  const std::string error = hooks_.spawn ? hooks_.spawn(argv) : std::string("no launcher");
  if (!error.empty())
    ui_.Message("Could not start " + soloview.path + ": " + error, "Flockview",
                platform::Buttons::Ok, platform::Icon::Error);
}

void CHSRListView::PrintList(QPrinter& printer) {
  const auto& columns = model_->Columns();
  std::vector<std::string> titles;
  for (const auto& c : columns) titles.push_back(c.title);
  const HsrRecordList* records = records_;
  CRecordListModel* model = model_;
  // The cell callback captures the model, the records pointer and the column list by reference, so
  // it is valid only during this call.
  CListPrinter list(titles, static_cast<size_t>(model_->rowCount()),
                    [model, records, &columns](size_t row, size_t column) {
                      const CHSRRecord* r = model->RecordAt(static_cast<int>(row));
                      return r && records ? CellText(*r, columns[column].id) : std::string();
                    });
  const QRectF paint = printer.pageLayout().paintRect(QPageLayout::Millimeter);
  // The paint rectangle is in millimetres; multiplying by 10 gives tenths of a millimetre, e.g.
  // 190 mm becomes 1900.
  const int width = static_cast<int>(paint.width() * 10);
  const int height = static_cast<int>(paint.height() * 10);
  QPainter painter;
  if (!painter.begin(&printer)) {
    ui_.Message("Print failed", "Flockview", platform::Buttons::Ok, platform::Icon::Error);
    return;
  }
  const double sx = widgets::QtCanvas::ScaleForDpi(printer.logicalDpiX());
  const double sy = widgets::QtCanvas::ScaleForDpi(printer.logicalDpiY());
  // The printable area's top-left corner at the canvas's (0, 0), where a paged document draws a page.
  widgets::QtCanvas canvas(painter, sx, sy, {0, 0});
  list.Layout(canvas, common::Rect{0, 0, width, -height});
  const auto pages = list.Pages(height);
  int first = 1, last = static_cast<int>(pages.size());
  // The range applies only for PageRange with a start above 0; a toPage of 0 means the last page,
  // e.g. 2..0 with 5 pages prints 2..5, and 3..9 prints 3..5.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = std::max(1, printer.fromPage());
    last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
  }
  for (int page = first; page <= last; ++page) {
    // A new sheet is started between pages, never before the first one.
    if (page > first) printer.newPage();
    // Pages are numbered from 1 for the operator but from 0 for DrawPage.
    list.DrawPage(canvas, page - 1, height);
  }
  painter.end();
}

}  // namespace flockview::ui
