// The main window: building it, the record list and its found set, the start-up timers.
#include "flockview/window/mainframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPrinter>
#include <QSplitter>
#include <QTimer>

#include <cstdlib>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/programlocator.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframeparts.h"
#include "flockview/window/reportpane.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview::ui {

using namespace frame;

CMainFrame::CMainFrame(CFlockviewApp& app, Seams seams, Options options, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      settings_(app.Config().Store()),
      ui_(app.Interaction()),
      seams_(std::move(seams)),
      options_(std::move(options)),
      d_(std::make_unique<Private>(ui_)) {
  setObjectName("flockviewMainFrame");
  // Any stored value other than 0 turns Hide Resolved on; when nothing is stored the default 0
  // leaves it off.
  hideResolved_ = settings_.ReadNumber(platform::Hive::CurrentUser, kPrefsKey, "HideResolved", 0) != 0;

  // The database tells the window about its title, the list and the save command.
  auto& dbHooks = d_->db.GetHooks();
  dbHooks.setTitle = [this](const std::string&) { UpdateTitle(); };
  // Rows are cleared only when the database holds no records, so the list keeps no rows over
  // records that are gone; ConfigureColumns then rebuilds the columns and restarts the report
  // refresh.
  dbHooks.refreshList = [this] {
    if (d_->db.Records().empty()) list_->ClearRows();
    ConfigureColumns();
  };
  dbHooks.statusText = [this](const std::string& text) { statusLine_->setText(Latin1(text)); };
  dbHooks.saveCommand = [this] { return SaveCommand(); };

  // The list on the left, the report pane on the right.
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName("mainSplitter");
  CHSRListView::Hooks listHooks;
  listHooks.modified = [this] { SetModified(); };
  listHooks.refreshReport = [this] { ShowReport(); };
  listHooks.updateStatusLine = [this] { UpdateStatusLine(); };
  listHooks.toggleColumn = [this](int position) { ToggleColumn(position); };
  listHooks.userDataFolder = [this] { return platform::ToNativePath(app_.Config().DataFolder()); };
  // A spawn seam, when set, answers for the list; otherwise platform::Spawn runs the program and
  // its error text is returned, with "" meaning it started.
  listHooks.spawn = [this](const std::vector<std::string>& argv) {
    if (seams_.spawn) return seams_.spawn(argv);
    platform::SpawnResult r = platform::Spawn(argv, false);
    return r.ok ? std::string() : r.error;
  };
  // Soloview is searched for only when no fixed path was given, and the search runs on each call,
  // reading PATH at that moment; an unset PATH is searched as an empty one.
  if (options_.soloviewPath.empty())
    listHooks.locateSoloview = [this] {
      const char* path = std::getenv("PATH");
      return LocateProgram("soloview", options_.programPath, options_.applicationFolder,
                           path ? path : "");
    };
  list_ = new CHSRListView(settings_, ui_, std::move(listHooks), splitter_);
  list_->SetSoloviewPath(options_.soloviewPath);
  // The list keeps pointers into the database's records and found set, which is why the destructor
  // clears its rows first.
  list_->SetSource(&d_->db.Records(), &d_->db.FoundSet());
  // recordPane_ is a plain pointer to the same pane that pane_ owns, kept only while the record
  // report is the pane; ReplaceReportPane resets it.
  auto pane = std::make_unique<RecordReportPane>(splitter_, *this, app_);
  recordPane_ = pane.get();
  pane_ = std::move(pane);
  splitter_->addWidget(list_);
  splitter_->addWidget(pane_->Widget());
  // Stretch factors 0 and 1 keep the list at its width when the window grows and give all extra
  // width to the report pane.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({500, 500});
  setCentralWidget(splitter_);

  CreateStatusBar();
  CreateToolBar();
  CreateMenus();

  // The three timers are single-shot: a start runs its handler once, and a second start before it
  // fires only moves the deadline.
  timer1000_ = new QTimer(this);
  timer1000_->setObjectName("frameTimer1000");
  timer1000_->setSingleShot(true);
  connect(timer1000_, &QTimer::timeout, this, &CMainFrame::OnTimer1000);
  timer1001_ = new QTimer(this);
  timer1001_->setObjectName("frameTimer1001");
  timer1001_->setSingleShot(true);
  connect(timer1001_, &QTimer::timeout, this, &CMainFrame::AutomaticLoad);
  timer1002_ = new QTimer(this);
  timer1002_->setObjectName("frameTimer1002");
  timer1002_->setSingleShot(true);
  connect(timer1002_, &QTimer::timeout, this, [this] { RunCommand(kSettingsCmd); });

  // These run after the status bar and menus exist, because ConfigureColumns writes statusLine_
  // and rebuilds the Display Columns menu.
  UpdateTitle();
  ConfigureColumns();
  CopyExamplePresets();
  resize(1200, 760);
}

CMainFrame::~CMainFrame() {
  qApp->removeEventFilter(this);
  // The list refers to the database's records: let it go first.
  list_->ClearRows();
}

void CMainFrame::ReplaceReportPane(std::unique_ptr<ReportPane> pane) {
  // A null pane is ignored. Otherwise the new widget takes the old one's splitter slot, and the
  // old widget is deleted later rather than at once.
  if (!pane) return;
  const int at = splitter_->indexOf(pane_->Widget());
  splitter_->replaceWidget(at, pane->Widget());
  pane_->Widget()->deleteLater();
  pane_ = std::move(pane);
  recordPane_ = nullptr;
}

// ---- List and found set ----

std::vector<HrColumnInfo> CMainFrame::HrColumns() {
  // Records always link to the user table: without HR data (nothing built yet, or no HR file) the
  // load makes a row per login with the login in its first column, which the Login column shows.
  std::vector<HrColumnInfo> columns;
  // Each header name loses its prefix, so "PKey=Login" becomes "Login". The two prefixes are tried
  // in turn, so "PKey=Key=X" becomes "X". Every column is offered as text.
  for (std::string name : app_.Build().Users().Header()) {
    for (const char* prefix : {"PKey=", "Key="})
      if (name.rfind(prefix, 0) == 0) name = name.substr(std::string(prefix).size());
    columns.push_back({name, true});
  }
  return columns;
}

void CMainFrame::ConfigureColumns() {
  std::vector<std::string> names;
  for (const HrColumnInfo& c : HrColumns()) names.push_back(c.name);
  const std::string viewFields = settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey,
                                                      kViewFieldsValue, kDefaultViewFields);
  // The table joins the header names with the stored ViewFields text, or kDefaultViewFields when
  // none is stored, and the mode decides which columns apply.
  d_->table = BuildColumnTable(names, viewFields, DataFilesMode());
  statusLine_->setText(tr("Building List of People"));
  list_->Configure(d_->table, DataFilesMode(), VisibilityRules{hideResolved_});
  RebuildDisplayColumnsMenu();
  RestartReportRefresh();
}

void CMainFrame::ToggleColumn(int position) {
  // Out-of-range positions and columns that cannot be switched in this mode are ignored. A valid
  // toggle is written to the settings before ConfigureColumns rebuilds from them, so the stored
  // text is what takes effect.
  if (position < 0 || static_cast<size_t>(position) >= d_->table.size() ||
      !ColumnSwitchable(position, DataFilesMode()))
    return;
  d_->table[static_cast<size_t>(position)].visible = !d_->table[static_cast<size_t>(position)].visible;
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, kViewFieldsValue,
                        ViewFieldsText(d_->table));
  ConfigureColumns();
}

void CMainFrame::RefillList(bool selectFirst) {
  statusLine_->setText(tr("Building List of People"));
  list_->Fill(VisibilityRules{hideResolved_}, selectFirst);
}

void CMainFrame::FindAllRecords() {
  d_->db.FoundSet().AddAll();
  app_.FindState().ClearDescription();
  RefillList();
}

void CMainFrame::FindSelectedCommand() {
  // The selected indices are taken before the found set is cleared, so the new found set is
  // exactly the rows selected at the call.
  const std::vector<size_t> chosen = SelectedIndices();
  d_->db.FoundSet().Clear();
  for (size_t i : chosen) d_->db.FoundSet().Set(i, true);
  RefillList();
}

void CMainFrame::ToggleHideResolved() {
  hideResolved_ = !hideResolved_;
  settings_.WriteNumber(platform::Hive::CurrentUser, kPrefsKey, "HideResolved", hideResolved_ ? 1 : 0);
  d_->hideResolvedAction->setChecked(hideResolved_);
  RefillList();
}

std::vector<size_t> CMainFrame::SelectedIndices() const {
  std::vector<size_t> indices;
  // Each selected row is mapped through the model to its index in the database's records.
  for (int row : list_->SelectedRows()) indices.push_back(list_->Model().RecordIndex(row));
  return indices;
}

std::vector<const CHSRRecord*> CMainFrame::SelectedRecords() const {
  std::vector<const CHSRRecord*> records;
  for (int row : list_->SelectedRows())
    if (const CHSRRecord* r = list_->Model().RecordAt(row)) records.push_back(r);
  return records;
}

void CMainFrame::RestartReportRefresh() { list_->RestartRefresh(); }

void CMainFrame::SetModified() { d_->db.SetModified(true); }

void CMainFrame::ShowReport() {
  // While long work runs, the report is not drawn; reportPending records that a refresh was asked
  // for.
  if (d_->working) {
    d_->reportPending = true;
    return;
  }
  pane_->ShowRecords(SelectedRecords());
}

// ---- Start-up hand-over and timers ----

void CMainFrame::StartAutoLoadTimer(int ms) { timer1001_->start(ms); }
void CMainFrame::StartSettingsTimer(int ms) { timer1002_->start(ms); }

void CMainFrame::OpenDocumentPath(const std::string& pathWithTime, int ms) {
  // The parsed path waits in d_->pending until timer 1000 fires, and the title is updated at once.
  d_->pending = ParseDocumentPath(pathWithTime);
  UpdateTitle();
  timer1000_->start(ms);
}

void CMainFrame::OnTimer1000() {
  timer1000_->stop();
  // A pending entry with no path does nothing, and a failed open stops here.
  const DocumentPath doc = d_->pending;
  if (doc.path.empty()) return;
  if (!OpenDatabase(doc.path, false)) return;
  const std::string login = LoginOfDocumentPath(doc.path);
  std::vector<size_t> found;
  // Records are looked up only when the path carried a time. With no time, or no records of that
  // login on that day, every record is found instead.
  if (doc.reportTime) found = RecordsOfUserDay(d_->db.Records(), login, *doc.reportTime);
  if (found.empty()) {
    FindAllRecords();
    return;
  }
  // Otherwise the found set is exactly those records, and the first row becomes current.
  d_->db.FoundSet().Clear();
  for (size_t i : found) d_->db.FoundSet().Set(i, true);
  RefillList(true);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // When the operator cancels the save question, the close is ignored and the window stays open.
  if (!CloseDatabase()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace flockview::ui
