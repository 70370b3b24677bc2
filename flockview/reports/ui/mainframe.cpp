/*
 * The main window: a splitter with the record list on the left and a report pane on the right, a
 * menu bar and toolbar whose actions all go through RunCommand by command number, and a status bar
 * with a message pane and three lock-key indicators. The Private part owns the database, whose
 * hooks call back into the window to update the title, refresh the list, set status text and save.
 * Loading, building, synchronising and exporting run as long work through RunWork, which holds
 * back report and status-line updates until the outermost work ends. Three single-shot timers
 * carry out the start-up steps, and Hooks let the owner replace dialogs, spawning, printing and
 * data lookups.
 */
#include "flockview/reports/ui/mainframe.h"

#include "platform/specialfolders.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unordered_set>

#include "common/fileutils.h"
#include "common/installpaths.h"
#include "common/settingsstore.h"
#include "common/x11/x11connection.h"
#include "flockview/reports/core/csvexport.h"
#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/listcolumns.h"
#include "flockview/reports/core/recordlist.h"
#include "flockview/reports/core/windowjobs.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/longwork.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview::ui {

namespace {

// The same key the list view uses, so both read and write one settings location.
const char* const kPrefsKey = "Software\\Tenvora\\Flockview\\Flockview";
// Compared with the stored LastRunVersion so the example presets are copied once for each version.
const char* const kThisVersion = "5.0.17.0";
const char* const kDemoText = "This feature is not available in demo mode";
const char* const kDemoCaption = "Demo Mode";
const char* const kRebuildHint =
    "To build it, choose File > Export Records > Rebuild Database from Source Files.";
const char* const kMasterWarning =
    "You don't directly open the MasterDatabase file -- this file is automatically opened by "
    "Flockview after configuration is completed in the settings window.";
const char* const kNoDatabaseText =
    "There is no open database. First open the database you wish to export.";

// Command identifiers the window routes.
enum Command {
  // Each value is used as action data and in the object name "command<N>", and RunCommand routes
  // on it.
  kAutoLoadCmd = 32775,
  kRebuildCmd = 32774,
  kFindAllCmd = 32777,
  kFindCmd = 32778,
  kExportAllCmd = 32788,
  kFindSelectedCmd = 32790,
  kHideResolvedCmd = 32791,
  kWebsiteCmd = 32792,
  kExportShownCmd = 32793,
  kSaveCmd = 32797,
  kSaveAsCmd = 32798,
  kOpenFileCmd = 32799,
  kPrintListCmd = 32801,
  kPreviewListCmd = 32802,
  kPrintReportCmd = 32803,
  kPreviewReportCmd = 32804,
  kSelectAllCmd = 32847,
  kEmailCmd = 32849,
  kHelpCmd = 32850,
  kSettingsCmd = 32852,
  kDemoRestartCmd = 32854,
  kSoloviewCmd = 32862,
  kZoomInCmd = 32863,
  kZoomOutCmd = 32864,
  kNewCmd = 57600,
  kPrintSetupCmd = 57606,
  kCopyCmd = 57634,
  kAboutCmd = 57664,
  kExitCmd = 57665,
  kToolbarCmd = 59392,
  kStatusBarCmd = 59393,
  // RunCommand treats base+1 to base+30 as column toggles for table positions 1 to 30.
  kDisplayColumnBase = 36000,
};

QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
// Characters that Latin-1 cannot hold become question marks.
std::string FromQt(const QString& s) { return s.toLatin1().toStdString(); }

bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The text before the last slash; a path without a slash gives "", and "/a.hsr" also gives "".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "Name (*.ext)|*.ext|..." as a Qt name filter list.
QString QtFilter(const std::string& filter) {
  // Parts are read in pairs (name, pattern) and empty parts are skipped, e.g. "All Files
  // *.*|*.*||" becomes "All Files *.* (*.*)"; a trailing unpaired part is dropped, and the entries
  // are joined with ";;".
  QStringList parts = Latin1(filter).split('|', Qt::SkipEmptyParts);
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const QString pattern = parts[i + 1];
    if (!name.contains('(')) name += " (" + pattern + ")";
    out << name;
  }
  return out.join(";;");
}

// The pane used until a report view is plugged in: the selected record's fields, plainly.
class PlainReportPane : public ReportPane {
 public:
  // The edit is created with the given parent, which owns it; the pane keeps only a pointer.
  explicit PlainReportPane(QWidget* parent) : edit_(new QPlainTextEdit(parent)) {
    edit_->setObjectName("reportPane");
    edit_->setReadOnly(true);
    edit_->setPlaceholderText(QObject::tr("Select a record to see its report."));
  }
  QWidget* Widget() override { return edit_; }
  // No records clears the pane, several show only their count, and one shows its fields.
  void ShowRecords(const std::vector<const CHSRRecord*>& records) override {
    if (records.empty()) {
      edit_->clear();
      return;
    }
    if (records.size() > 1) {
      edit_->setPlainText(QString::number(records.size()) + QObject::tr(" records selected."));
      return;
    }
    const CHSRRecord& r = *records.front();
    std::string text;
    // A field with an empty value gets no line.
    auto line = [&text](const std::string& name, const std::string& value) {
      if (!value.empty()) text += name + ": " + value + "\n";
    };
    line("Record#", CellText(r, ColumnId::Field(FieldCode("RN"))));
    line("Status", CellText(r, ColumnId::Field(FieldCode("MS"))));
    line("Date/Time", CellText(r, ColumnId::Field(FieldCode("DT"))));
    // Only fields with an export name are listed; a text value is used first, otherwise a number
    // is shown with two decimals for Real fields and none for the others.
    for (const HsrFieldInfo& f : HsrFields()) {
      if (!f.exportName) continue;
      if (const std::string* t = r.TextField(f.code)) {
        line(f.exportName, *t);
      } else if (auto n = r.NumberField(f.code)) {
        char buf[48];
        std::snprintf(buf, sizeof buf, f.kind == FieldKind::Real ? "%.2f" : "%.0f", *n);
        line(f.exportName, buf);
      }
    }
    edit_->setPlainText(Latin1(text));
  }
  // Returns false only when the pane is empty; otherwise it copies the selection, or the whole
  // text when nothing is selected.
  bool Copy() override {
    if (edit_->document()->isEmpty()) return false;
    if (edit_->textCursor().hasSelection())
      edit_->copy();
    else
      QGuiApplication::clipboard()->setText(edit_->toPlainText());
    return true;
  }

 private:
  QPlainTextEdit* edit_;
};

// The toolbar's 20 x 20 pictures, drawn here so they look the same on every desktop.
QIcon ToolIcon(char kind) {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 60, 110);
  p.setPen(QPen(ink, 1.6));
  switch (kind) {
    case 'f':  // a magnifying glass
      p.drawEllipse(QRectF(3, 3, 10, 10));
      p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 12), QPointF(17, 17));
      break;
    case 'a':  // a list of every record
      for (int y : {5, 10, 15}) {
        p.fillRect(QRectF(3, y - 1.5, 3, 3), ink);
        p.drawLine(QPointF(8, y), QPointF(17, y));
      }
      break;
    case 'e':  // an envelope
      p.drawRect(QRectF(2.5, 5.5, 15, 10));
      p.drawLine(QPointF(2.5, 5.5), QPointF(10, 11));
      p.drawLine(QPointF(17.5, 5.5), QPointF(10, 11));
      break;
    case 'p':  // a printer
      p.drawRect(QRectF(5.5, 2.5, 9, 5));
      p.setBrush(QColor(200, 210, 230));
      p.drawRect(QRectF(2.5, 7.5, 15, 7));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 12.5, 9, 5));
      break;
    case 's':  // a small chart: one user's days
      p.drawLine(QPointF(3, 17), QPointF(17, 17));
      p.fillRect(QRectF(4, 10, 3, 7), QColor(70, 140, 70));
      p.fillRect(QRectF(9, 6, 3, 11), QColor(200, 150, 40));
      p.fillRect(QRectF(14, 12, 3, 5), QColor(190, 60, 50));
      break;
    default: {  // help: a question mark in a circle
      p.setBrush(QColor(60, 110, 190));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(2, 2, 16, 16));
      p.setPen(Qt::white);
      QFont f("Liberation Sans");
      f.setPixelSize(13);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRectF(2, 2, 16, 16), Qt::AlignCenter, "?");
    }
  }
  return QIcon(pm);
}

// A compare box that refills itself each time it opens.
class CompareBox : public QComboBox {
 public:
  // The item list is refilled just before the popup opens, so it follows the current HR columns.
  CompareBox(std::function<void()> refill, QWidget* parent)
      : QComboBox(parent), refill_(std::move(refill)) {}
  void showPopup() override {
    if (refill_) refill_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> refill_;
};

}  // namespace

struct CMainFrame::Private {
  explicit Private(platform::UserInteraction& ui) : db(ui) {}
  CHSRDatabase db;
  std::map<int, QAction*> actions;
  QAction* hideResolvedAction = nullptr;
  QMenu* actionsMenu = nullptr;
  QAction* demoRestartAction = nullptr;
  // The parsed document path that OnTimer1000 opens; NewCommand resets it.
  DocumentPath pending;
  // Created on first use and shared by page setup, printing and preview, so the operator's choices
  // carry over between commands.
  std::unique_ptr<QPrinter> printer;
  // The full column table, also read by the Display Columns menu to set its check marks.
  std::vector<ListColumn> table;
  // Long work runs on a worker: the report and the status line, which read the user table and the
  // build's counts that the work may be changing, wait until it has ended.
  bool working = false;
  // Set when ShowReport or UpdateStatusLine is called during work; RunWork runs the deferred call
  // when the outermost work ends.
  bool reportPending = false;
  bool statusPending = false;
  // The lock lights of the X display the window is shown on (none offscreen).
  std::unique_ptr<common::X11Connection> x11;
  // Reads the lock states through the X connection above, which must outlive it.
  std::unique_ptr<common::KeyLockIndicators> keyLocks;
};

CMainFrame::CMainFrame(common::SettingsStore& settings, platform::UserInteraction& ui, Hooks hooks,
                       Options options, QWidget* parent)
    : QMainWindow(parent),
      settings_(settings),
      ui_(ui),
      hooks_(std::move(hooks)),
      options_(std::move(options)),
      d_(std::make_unique<Private>(ui)) {
  setObjectName("flockviewMainFrame");
  // Read before CreateMenus, which sets the Hide All Resolved item's check from it.
  hideResolved_ = settings_.ReadNumber(platform::Hive::CurrentUser, kPrefsKey, "HideResolved", 0) != 0;

  // The database tells the window about its title, the list and the save command.
  auto& dbHooks = d_->db.GetHooks();
  // The passed title text is ignored; UpdateTitle builds the title from the database's state.
  dbHooks.setTitle = [this](const std::string&) { UpdateTitle(); };
  // With no records the list's rows are dropped first; ConfigureColumns then rebuilds the columns
  // and refills the list.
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
  // The owner's folder is converted to a native path; without the hook the list gets "".
  listHooks.userDataFolder = [this] {
    return hooks_.userDataFolder ? platform::ToNativePath(hooks_.userDataFolder()) : std::string();
  };
  // An empty string means success, as the list view expects.
  listHooks.spawn = [this](const std::vector<std::string>& argv) {
    if (hooks_.spawn) return hooks_.spawn(argv);
    platform::SpawnResult r = platform::Spawn(argv, false);
    return r.ok ? std::string() : r.error;
  };
  // Only when no fixed path is configured is the program searched for along PATH and the program's
  // folders; otherwise the list view uses its default check on the fixed path.
  if (options_.soloviewPath.empty())
    listHooks.locateSoloview = [this] {
      // getenv returns null when PATH is unset, which becomes "".
      const char* path = std::getenv("PATH");
      return LocateProgram("soloview", options_.programPath, options_.applicationFolder,
                           path ? path : "");
    };
  list_ = new CHSRListView(settings_, ui_, std::move(listHooks), splitter_);
  list_->SetSoloviewPath(options_.soloviewPath);
  // The list points into the database held by d_, which lives as long as the window.
  list_->SetSource(&d_->db.Records(), &d_->db.FoundSet());
  // The hook may return null, in which case the plain text pane is used.
  pane_ = hooks_.makeReportPane ? hooks_.makeReportPane(splitter_, *this) : nullptr;
  if (!pane_) pane_ = std::make_unique<PlainReportPane>(splitter_);
  splitter_->addWidget(list_);
  splitter_->addWidget(pane_->Widget());
  // Extra width goes to the report pane; the list keeps its share.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({500, 500});
  setCentralWidget(splitter_);

  CreateStatusBar();
  CreateToolBar();
  // CreateToolBar must run before CreateMenus, which connects toolBar_'s visibility to the Toolbar
  // item.
  CreateMenus();

  // timer1000_ opens the pending document, timer1001_ runs the automatic load and timer1002_ opens
  // the settings; each is single-shot and started by the start-up calls.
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

  UpdateTitle();
  // The first configuration also fills the list.
  ConfigureColumns();
  CopyExamplePresets();
  resize(1200, 760);
}

CMainFrame::~CMainFrame() {
  // The filter was installed on the application, which would otherwise keep calling into this
  // window after it is gone.
  qApp->removeEventFilter(this);
  // The list refers to the database's records: let it go first.
  list_->ClearRows();
}

// ---- Building the window ----

QAction* CMainFrame::AddCommand(QMenu* menu, int command, const char* text,
                                const QKeySequence& keys) {
  QAction* a = new QAction(QString::fromLatin1(text), this);
  a->setData(command);
  // The object name "command<N>" lets code find an action by its command number.
  a->setObjectName(QString("command%1").arg(command));
  if (!keys.isEmpty()) a->setShortcut(keys);
  // Every item, shortcut and button ends in RunCommand with its command number.
  connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
  if (menu) menu->addAction(a);
  addAction(a);  // shortcuts work while the menu bar is hidden
  // A command registered twice replaces the earlier action in the map that Action() searches
  // first.
  d_->actions[command] = a;
  return a;
}

void CMainFrame::CreateStatusBar() {
  // The message pane, then the Caps Lock, Num Lock and Scroll Lock indicators: lit while the lock
  // is on, greyed while it is off or cannot be known.
  statusLine_ = new QLabel(this);
  statusLine_->setObjectName("statusLine");
  statusBar()->addWidget(statusLine_, 1);
  const char* const names[3] = {"capsLockIndicator", "numLockIndicator", "scrollLockIndicator"};
  const char* const texts[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
  for (int i = 0; i < 3; ++i) {
    auto* pane = new QLabel(QString::fromLatin1(texts[i]), this);
    pane->setObjectName(names[i]);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // Each pane is made wide enough for its text plus 12 pixels.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
    // Panes start greyed until a state has been read.
    pane->setEnabled(false);
    statusBar()->addPermanentWidget(pane);
    lockIndicators_[i] = pane;
  }
  // The X reader is set up only when the owner gives no reader and the platform is xcb.
  if (!hooks_.keyLocks && QGuiApplication::platformName() == QLatin1String("xcb")) {
    d_->x11 = common::X11Connection::Open("", nullptr);
    if (d_->x11) d_->keyLocks = std::make_unique<common::KeyLockIndicators>(d_->x11->Get());
    // The hook is installed only when the indicators can be read; otherwise all three stay greyed
    // and the polling timer is never started.
    if (d_->keyLocks && d_->keyLocks->Available())
      hooks_.keyLocks = [this] { return d_->keyLocks->Read(); };
  }
  // A lock key pressed in any of the program's windows shows at once; one pressed elsewhere shows
  // within half a second.
  qApp->installEventFilter(this);
  keyLockTimer_ = new QTimer(this);
  keyLockTimer_->setObjectName("keyLockTimer");
  // Polling every 500 ms picks up lock keys pressed in other programs.
  keyLockTimer_->setInterval(500);
  connect(keyLockTimer_, &QTimer::timeout, this, &CMainFrame::UpdateKeyLockIndicators);
  if (hooks_.keyLocks) keyLockTimer_->start();
  UpdateKeyLockIndicators();
}

void CMainFrame::UpdateKeyLockIndicators() {
  // With no reader or no state, all three indicators are off.
  const std::optional<common::KeyLockState> state =
      hooks_.keyLocks ? hooks_.keyLocks() : std::nullopt;
  const bool lit[3] = {state && state->capsLock, state && state->numLock,
                       state && state->scrollLock};
  // A pane is changed only when its state differs, so an unchanged poll repaints nothing.
  for (int i = 0; i < 3; ++i)
    if (lockIndicators_[i]->isEnabled() != lit[i]) lockIndicators_[i]->setEnabled(lit[i]);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Only lock-key presses and releases are acted on, and only when a reader exists.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && hooks_.keyLocks) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The read is queued with a zero timeout so it happens after the current key event has been
    // delivered.
    if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
      QTimer::singleShot(0, this, &CMainFrame::UpdateKeyLockIndicators);
  }
  // The filter only observes; it never consumes an event.
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::CreateMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(tr("&File"));
  AddCommand(file, kPrintReportCmd, "&Print Report...", QKeySequence("Ctrl+P"));
  AddCommand(file, kPreviewReportCmd, "Show Print Pre&view of Report", {});
  QMenu* printList = file->addMenu(tr("Print Record &List"));
  AddCommand(printList, kPrintListCmd, "&Print Record List", {});
  AddCommand(printList, kPreviewListCmd, "Show Print Pre&view of Record List", {});
  AddCommand(file, kPrintSetupCmd, "P&rint Setup...", {});
  file->addSeparator();
  QMenu* exportMenu = file->addMenu(tr("&Export Records"));
  AddCommand(exportMenu, kExportAllCmd, "Export &All Records to Database...", {});
  AddCommand(exportMenu, kExportShownCmd, "Export &Shown Records to Database", {});
  AddCommand(exportMenu, kRebuildCmd, "Rebuild Database from Source Files", {});
  file->addSeparator();
  AddCommand(file, kExitCmd, "E&xit", {});

  d_->actionsMenu = bar->addMenu(tr("&Actions"));
  QMenu* actions = d_->actionsMenu;
  AddCommand(actions, kFindCmd, "&Find Records", QKeySequence("Ctrl+F"));
  AddCommand(actions, kFindSelectedCmd, "Find the Currently &Selected Records", {});
  AddCommand(actions, kFindAllCmd, "Find All &Records", QKeySequence("Ctrl+Shift+A"));
  actions->addSeparator();
  AddCommand(actions, kEmailCmd, "Send &Email to Group of Users...", {});
  actions->addSeparator();
  d_->hideResolvedAction = AddCommand(actions, kHideResolvedCmd, "&Hide All Resolved Records", {});
  d_->hideResolvedAction->setCheckable(true);
  d_->hideResolvedAction->setChecked(hideResolved_);
  AddCommand(actions, kSelectAllCmd, "Select &All Records", QKeySequence("Ctrl+A"));

  setupMenu_ = bar->addMenu(tr("&Setup"));
  AddCommand(setupMenu_, kSettingsCmd, "&Settings...", {});
  displayColumns_ = new QMenu(tr("&Display Columns"), this);
  displayColumns_->setObjectName("displayColumnsMenu");
  setupMenu_->addMenu(displayColumns_);  // position 1, right after Settings
  // Check marks are taken from d_->table each time the menu opens, since the table can change
  // through the list's own column menu.
  connect(displayColumns_, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : displayColumns_->actions()) {
      // A negative offset wraps to a huge size_t and fails the bound, so such an item shows
      // unchecked.
      const size_t pos = static_cast<size_t>(a->data().toInt() - kDisplayColumnBase);
      a->setChecked(pos < d_->table.size() && d_->table[pos].visible);
    }
  });
  setupMenu_->addSeparator();
  QAction* toolbar = AddCommand(setupMenu_, kToolbarCmd, "&Toolbar", {});
  // The bars start shown, so their items start checked.
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  QAction* status = AddCommand(setupMenu_, kStatusBarCmd, "Status &Bar", {});
  status->setCheckable(true);
  status->setChecked(true);
  setupMenu_->addSeparator();
  AddCommand(setupMenu_, kZoomInCmd, "Zoom In", QKeySequence("Ctrl++"));
  AddCommand(setupMenu_, kZoomOutCmd, "Zoom Out", QKeySequence("Ctrl+-"));

  helpMenu_ = bar->addMenu(tr("&Help"));
  AddCommand(helpMenu_, kHelpCmd, "&Flockview Help", QKeySequence::HelpContents);
  AddCommand(helpMenu_, kWebsiteCmd, "View Tenvora Website", {});
  helpMenu_->addSeparator();
  AddCommand(helpMenu_, kAboutCmd, "&About Flockview...", {});
  // "Restart Flockview In Demo Mode" sits at the top of the Help menu only while Ctrl is held as it
  // opens.
  d_->demoRestartAction = AddCommand(nullptr, kDemoRestartCmd, "Restart Flockview In Demo Mode", {});
  connect(helpMenu_, &QMenu::aboutToShow, this, [this] {
    // It is removed each time and put back at the top only when Ctrl is held; on an empty menu,
    // value(0) is null and the item is appended.
    helpMenu_->removeAction(d_->demoRestartAction);
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
      helpMenu_->insertAction(helpMenu_->actions().value(0), d_->demoRestartAction);
  });

  // Commands without a menu item.
  AddCommand(nullptr, kAutoLoadCmd, "Load", QKeySequence("Ctrl+O"));
  // Commands with no menu item still get their shortcuts, because AddCommand adds every action to
  // the window.
  AddCommand(nullptr, kOpenFileCmd, "Open Database...", QKeySequence("Ctrl+Shift+O"));
  AddCommand(nullptr, kSaveCmd, "Save", QKeySequence::Save);
  AddCommand(nullptr, kSaveAsCmd, "Save As", {});
  // The standard new and copy keys: New closes the database (with the save question) and leaves an
  // empty window; Copy puts the report, or the selected rows of the list, on the clipboard.
  AddCommand(nullptr, kNewCmd, "New", QKeySequence::New);
  // Ctrl+C and Ctrl+Insert both copy; setShortcuts replaces the empty key list given to
  // AddCommand.
  AddCommand(nullptr, kCopyCmd, "Copy", {})
      ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  // F6 and Shift+F6 move between the list and the report pane.
  auto* next = new QShortcut(QKeySequence(Qt::Key_F6), this);
  auto* prev = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
  // Both keys run the same switch, which is enough for two panes.
  auto switchPane = [this] {
    if (list_->hasFocus())
      pane_->Widget()->setFocus();
    else
      list_->setFocus();
  };
  connect(next, &QShortcut::activated, this, switchPane);
  connect(prev, &QShortcut::activated, this, switchPane);

  // The bars' items stay checked as long as the bar shows, however it was hidden.
  connect(toolBar_, &QToolBar::visibilityChanged, d_->actions[kToolbarCmd], &QAction::setChecked);

  // What each command does, shown in the message pane while the pointer rests on its menu item.
  static const std::pair<int, const char*> kPrompts[] = {
      {kPrintReportCmd, "Print the current report"},
      {kPreviewReportCmd, "Show the current report as it will be printed"},
      {kPrintListCmd, "Print the record list"},
      {kPreviewListCmd, "Show the record list as it will be printed"},
      {kPrintSetupCmd, "Choose the printer and its options"},
      {kExportAllCmd, "Export every record of the open database to a file"},
      {kExportShownCmd, "Export the records shown in the list to a file"},
      {kRebuildCmd, "Close the database and build it again from the user data files"},
      {kExitCmd, "Quit Flockview"},
      {kFindCmd, "Search for records"},
      {kFindSelectedCmd, "Keep only the selected records in the list"},
      {kFindAllCmd, "Show all records"},
      {kEmailCmd, "Send email to multiple users"},
      {kHideResolvedCmd, "Hide or show the records whose status is Resolved"},
      {kSelectAllCmd, "Select every record in the list"},
      {kSettingsCmd, "Change Flockview's settings"},
      {kToolbarCmd, "Show or hide the toolbar"},
      {kStatusBarCmd, "Show or hide the status bar"},
      {kZoomInCmd, "Enlarge the report text"},
      {kZoomOutCmd, "Reduce the report text"},
      {kHelpCmd, "Open the Flockview help pages"},
      {kWebsiteCmd, "Open the Tenvora web site"},
      {kAboutCmd, "Show the program's name and version"},
      {kDemoRestartCmd, "Close Flockview and start it again on a demo company"},
  };
  // Each prompt is the item's status tip, shown in the status bar while the pointer rests on it.
  for (const auto& [command, prompt] : kPrompts) d_->actions[command]->setStatusTip(QString::fromLatin1(prompt));
}

// Loading is possible in data files mode or when a filing location is set.
bool CMainFrame::CanAutoLoad() const {
  return DataFilesMode() || (hooks_.filingLocation && !hooks_.filingLocation().empty());
}

void CMainFrame::NewCommand() {
  // The pending document timer is stopped and its path forgotten, so a later firing cannot reopen
  // it; the close itself may still be refused.
  timer1000_->stop();
  d_->pending = DocumentPath{};
  CloseDatabase();
}

void CMainFrame::CopyCommand() {
  QWidget* focus = QApplication::focusWidget();
  // isAncestorOf also counts focus on a widget inside the list, such as its viewport.
  const bool inList = focus && (focus == list_ || list_->isAncestorOf(focus));
  if (!inList) {
    pane_->Copy();
    return;
  }
  // The selected rows as tab-separated lines under the column titles, as they stand in the list.
  const QAbstractItemModel* model = list_->model();
  const std::vector<int> rows = list_->SelectedRows();
  // With nothing selected the clipboard is left untouched.
  if (rows.empty()) return;
  QStringList lines, cells;
  for (int c = 0; c < model->columnCount(); ++c)
    cells << model->headerData(c, Qt::Horizontal).toString();
  lines << cells.join('\t');
  for (int row : rows) {
    cells.clear();
    for (int c = 0; c < model->columnCount(); ++c) cells << model->index(row, c).data().toString();
    lines << cells.join('\t');
  }
  // Each line ends with a newline, including the last.
  QGuiApplication::clipboard()->setText(lines.join('\n') + '\n');
}

void CMainFrame::CreateToolBar() {
  toolBar_ = addToolBar(tr("Toolbar"));
  toolBar_->setObjectName("mainToolBar");
  toolBar_->setIconSize(QSize(20, 20));
  toolBar_->setMovable(true);
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  // Toolbar actions are not put in the command map, so Action() does not find them and they have
  // no shortcuts.
  auto button = [this](int command, const QIcon& icon, const char* tip) {
    QAction* a = new QAction(icon, QString(), this);
    a->setObjectName(QString("toolbar%1").arg(command));
    // The text before the line break is the status-bar prompt, the rest the tool tip.
    const QStringList parts = QString::fromLatin1(tip).split('\n');
    a->setStatusTip(parts.value(0));
    // Without a line break, the tool tip falls back to the prompt.
    a->setToolTip(parts.value(1, parts.value(0)));
    connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
    toolBar_->addAction(a);
    return a;
  };
  button(kFindCmd, ToolIcon('f'),
         "Search for records\nSearch");
  button(kFindAllCmd, ToolIcon('a'),
         "Show all records\nShow All Records");
  button(kEmailCmd, ToolIcon('e'),
         "Send email to multiple users\nSend Email");
  button(kPrintReportCmd, ToolIcon('p'),
         "Print the current report\nPrint");
  toolBar_->addSeparator();
  auto* label = new QLabel(tr("Select Fields\nTo Compare"), toolBar_);
  label->setObjectName("compareLabel");
  QFont f("Liberation Sans");
  f.setPixelSize(14);
  label->setFont(f);
  toolBar_->addWidget(label);
  for (int which = 0; which < 2; ++which) {
    auto* box = new CompareBox([this, which] { FillCompareBox(which); }, toolBar_);
    box->setObjectName(QString("compareBox%1").arg(which));
    box->setMinimumWidth(130);
    box->setMaxVisibleItems(12);  // about 251 pixels when open
    // Each box starts with its saved field name; defaults "Location" and "Department".
    const std::string value = settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey,
                                                   which == 0 ? "CompField0" : "CompField1",
                                                   which == 0 ? "Location" : "Department");
    // Until first opened, a box holds only the saved name; FillCompareBox adds the rest.
    box->addItem(Latin1(value));
    box->setCurrentIndex(0);
    // activated fires only on the operator's choice, not on the programmatic changes made while
    // refilling.
    connect(box, &QComboBox::activated, this, [this, which](int) { CompareChosen(which); });
    compare_[which] = box;
    toolBar_->addWidget(box);
  }
  toolBar_->addSeparator();
  button(kSoloviewCmd, ToolIcon('s'),
         "Open the selected user in Soloview\nOpen in Soloview");
  toolBar_->addSeparator();
  button(kHelpCmd, ToolIcon('h'), "Flockview help\nHelp");
}

// The offered names leave out the other box's current name, so the two boxes cannot show the same
// field.
void CMainFrame::FillCompareBox(int which) {
  QComboBox* box = compare_[which];
  const QString current = box->currentText();
  const QString other = compare_[1 - which]->currentText();
  QStringList names;
  if (hooks_.hrColumns) {
    const std::vector<HrColumnInfo> columns = hooks_.hrColumns();
    // HR columns after the login column, text columns only.
    for (size_t i = 1; i < columns.size(); ++i)
      if (columns[i].isText && Latin1(columns[i].name) != other) names << Latin1(columns[i].name);
  }
  // Signals are blocked so clearing and refilling do not report a choice.
  box->blockSignals(true);
  box->clear();
  box->addItems(names);
  int index = box->findText(current);
  // A current name that is no longer an HR column is kept by inserting it at the top; if it is
  // empty or equals the other box's name, the index stays -1 and nothing is selected.
  if (index < 0 && current != other && !current.isEmpty()) {
    box->insertItem(0, current);
    index = 0;
  }
  box->setCurrentIndex(index);
  box->blockSignals(false);
}

void CMainFrame::CompareChosen(int which) {
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey,
                        which == 0 ? "CompField0" : "CompField1",
                        FromQt(compare_[which]->currentText()));
  // The choice is saved at once and the report is refreshed on the list's 200 ms timer.
  RestartReportRefresh();
}

std::string CMainFrame::CompareField(int which) const {
  // An index other than 0 or 1, or a box not yet created, gives "".
  if (which < 0 || which > 1 || !compare_[which]) return {};
  return FromQt(compare_[which]->currentText());
}

void CMainFrame::RebuildDisplayColumnsMenu() {
  displayColumns_->clear();
  const bool files = DataFilesMode();
  // Only positions 1 (Status) and 2 (Date/Time) are offered, and only outside data files mode; in
  // that mode the menu stays empty.
  if (!files) {
    for (int pos : {1, 2}) {
      QAction* a = displayColumns_->addAction(pos == 1 ? tr("Status") : tr("Date/Time"));
      a->setCheckable(true);
      a->setData(kDisplayColumnBase + pos);
      // The object name matches the "command<N>" scheme of the other actions.
      a->setObjectName(QString("command%1").arg(kDisplayColumnBase + pos));
      a->setChecked(static_cast<size_t>(pos) < d_->table.size() && d_->table[pos].visible);
      connect(a, &QAction::triggered, this, [this, pos] { ToggleColumn(pos); });
    }
  }
  // In data files mode there is nothing resolved to hide.
  if (files)
    d_->actionsMenu->removeAction(d_->hideResolvedAction);
  else if (!d_->actionsMenu->actions().contains(d_->hideResolvedAction))
    d_->actionsMenu->insertAction(d_->actions[kSelectAllCmd], d_->hideResolvedAction);
}

void CMainFrame::UpdateTitle() {
  // The path appears in the title only while a database is loaded.
  setWindowTitle(Latin1(WindowTitle(d_->db.Loaded() ? d_->db.Path() : std::string())));
}

// ---- Start-up hand-over and timers ----

void CMainFrame::StartAutoLoadTimer(int ms) { timer1001_->start(ms); }
void CMainFrame::StartSettingsTimer(int ms) { timer1002_->start(ms); }

void CMainFrame::OpenDocumentPath(const std::string& pathWithTime, int ms) {
  // The path is parsed now; the open waits until timer1000_ fires after ms milliseconds.
  d_->pending = ParseDocumentPath(pathWithTime);
  UpdateTitle();
  timer1000_->start(ms);
}

void CMainFrame::OnTimer1000() {
  timer1000_->stop();
  // A copy is taken because OpenDatabase runs event loops while loading, during which the pending
  // path can change.
  const DocumentPath doc = d_->pending;
  if (doc.path.empty()) return;
  // Opened without configuring columns; the found set is filled and the list refilled below
  // instead.
  if (!OpenDatabase(doc.path, false)) return;
  const std::string login = LoginOfDocumentPath(doc.path);
  std::vector<size_t> found;
  // Without a report time the search is skipped, so all records are shown.
  if (doc.reportTime) found = RecordsOfUserDay(d_->db.Records(), login, *doc.reportTime);
  if (found.empty()) {
    FindAllRecords();
    return;
  }
  // The found set is replaced with exactly that user's records for the day, and the first row is
  // selected.
  d_->db.FoundSet().Clear();
  for (size_t i : found) d_->db.FoundSet().Set(i, true);
  RefillList(true);
}

// ---- Database ----

CHSRDatabase& CMainFrame::Database() { return d_->db; }
CFoundSet& CMainFrame::FoundSet() { return d_->db.FoundSet(); }

std::string BuildNotDoneText(bool cancelled) {
  return std::string(cancelled ? "Building the database was cancelled, so no records are shown. "
                               : "The database could not be built, so no records are shown. ") +
         kRebuildHint;
}

// False when no hook is given.
bool CMainFrame::DataFilesMode() const { return hooks_.dataFilesMode && hooks_.dataFilesMode(); }

// Returns true, after telling the operator, only in demo mode, so callers can stop with a single
// test.
bool CMainFrame::DemoRefuses() {
  if (!options_.demo) return false;
  ui_.Message(kDemoText, kDemoCaption, platform::Buttons::Ok, platform::Icon::Information);
  return true;
}

bool CMainFrame::CloseDatabase() {
  // Close can return false; the list, title and report are left as they are in that case.
  const bool closed = d_->db.Close(DataFilesMode());
  if (closed) {
    // The list drops its rows before anything else reads them, and ShowReport then finds nothing
    // selected and clears the pane.
    list_->ClearRows();
    UpdateTitle();
    ShowReport();
  }
  return closed;
}

bool CMainFrame::LoadDatabase(const std::string& path) {
  LoadedDatabase loaded;
  // The user table may be null when no hook supplies one.
  CUserRows* users = hooks_.userTable ? hooks_.userTable() : nullptr;
  statusLine_->setText(tr("Reading User Data"));
  // The read cannot be cancelled; its result is copied out of the worker through the captured
  // loaded variable.
  RunWork({"Reading User Data", false}, [&](platform::Progress& progress, platform::UserInteraction& worker) {
    loaded = RunLoadJob(path, users, progress, worker);
  });
  // On an error the records are not adopted, and the title and list are refreshed from what is
  // left.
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
  // Only the outermost call clears working and runs the deferred report and status updates; nested
  // calls leave the flag set.
  const bool outer = !d_->working;
  d_->working = true;
  const bool finished = RunLongWork(this, ui_, options, work);
  if (outer) {
    d_->working = false;
    // exchange reads and resets each pending flag in one step, so each deferred update runs at
    // most once.
    if (std::exchange(d_->reportPending, false)) ShowReport();
    if (std::exchange(d_->statusPending, false)) UpdateStatusLine();
  }
  return finished;
}

// An empty path fails before anything is closed; a refused close or a failed load stops the steps
// that follow.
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
  // AutoLoad defaults to 1; a stored 0 turns automatic loading off, including the load that
  // follows a rebuild.
  if (settings_.ReadNumber(platform::Hive::CurrentUser, kPrefsKey, "AutoLoad", 1) == 0) return;
  if (!CloseDatabase()) return;
  if (DataFilesMode()) {
    if (!hooks_.buildGroupDatabase) return;
    BuildOutcome outcome;
    RunWork({"Building Database", true}, [&](platform::Progress& progress, platform::UserInteraction& worker) {
      outcome = hooks_.buildGroupDatabase(false, progress, worker);
    });
    // A build that was not cancelled but left no database file is reported as failed.
    if (outcome.cancelled || !IsFile(platform::ToNativePath(outcome.databasePath))) {
      TellBuildNotDone(outcome.cancelled);
      return;
    }
    // The access check comes after the build, so it is asked only when there is a database to
    // open.
    if (hooks_.accessCheck && !hooks_.accessCheck()) return;
    OpenDatabase(platform::ToNativePath(outcome.databasePath), true);
    return;
  }
  const bool reports =
      settings_.ReadNumber(platform::Hive::CurrentUser, kPrefsKey, "ReportsEnabled", 0) != 0;
  // Outside data files mode a load happens only when reports are enabled and a filing location is
  // set.
  if (reports && hooks_.filingLocation && !hooks_.filingLocation().empty()) SynchroniseAndOpen();
}

void CMainFrame::SynchroniseAndOpen() {
  if (d_->db.Loaded()) {
    // Access is checked only when nothing was loaded; a loaded database is closed instead.
    CloseDatabase();  // a cancel here does not stop the synchronisation; the open asks again
  } else if (hooks_.accessCheck && !hooks_.accessCheck()) {
    return;
  }
  if (hooks_.synchronise) {
    RunWork({"Synchronizing Reports", true}, [&](platform::Progress& progress, platform::UserInteraction& worker) {
      hooks_.synchronise(true, progress, worker);
    });
  }
  const std::string location = hooks_.filingLocation ? hooks_.filingLocation() : std::string();
  // Only a location of at least two characters, starting with '*' followed by I, N or R, opens the
  // master database, and only when its path hook exists.
  if (location.size() >= 2 && location[0] == '*' &&
      (location[1] == 'I' || location[1] == 'N' || location[1] == 'R') && hooks_.masterDatabasePath)
    OpenDatabase(platform::ToNativePath(hooks_.masterDatabasePath()), true);
}

bool CMainFrame::SaveCommand() {
  if (DemoRefuses()) return false;
  // A database without a path goes through Save As.
  if (d_->db.Path().empty()) return SaveAsCommand();
  // A true result from Save is treated as not saved: the last error, if any, is shown and false
  // returned.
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
  if (hooks_.fileDialog) {
    path = hooks_.fileDialog(this, request);
  } else {
    QString chosen = QFileDialog::getSaveFileName(this, Latin1(request.title),
                                                  Latin1(request.initialFolder),
                                                  QtFilter(request.filter));
    if (!chosen.isEmpty()) {
      // The default extension is added only when the whole path has no dot, so a dot in a folder
      // name also stops it.
      if (!chosen.contains('.')) chosen += "." + Latin1(request.defaultExtension);
      path = FromQt(chosen);
    }
  }
  if (!path) return false;
  // As with Save, a true result counts as not saved.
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
  // Demo mode and the access check are both tested before any dialog is shown.
  if (hooks_.accessCheck && !hooks_.accessCheck()) return;
  FileDialogRequest request;
  request.save = false;
  request.filter = "Health Status Reports (*.hsr)|*.hsr|All Files *.*|*.*||";
  request.defaultExtension = "hsr";
  request.initialFolder = platform::ToNativePath(
      settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey, "DataDirectory", ""));
  std::optional<std::string> path;
  if (hooks_.fileDialog) {
    path = hooks_.fileDialog(this, request);
  } else {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(),
                                                        Latin1(request.initialFolder),
                                                        QtFilter(request.filter));
    if (!chosen.isEmpty()) path = FromQt(chosen);
  }
  if (!path) return;
  // A file whose name ends with the master database name is refused with a warning rather than
  // opened.
  if (EndsWith(*path, kMasterDatabaseName)) {
    ui_.Message(kMasterWarning, "Warning", platform::Buttons::Ok, platform::Icon::Warning);
    return;
  }
  // The chosen folder is remembered before opening, so it is kept even if the open fails.
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, "DataDirectory", FolderOf(*path));
  OpenDatabase(*path, true);
}

void CMainFrame::ExportCommand(bool selectedOnly) {
  if (!d_->db.Loaded()) {
    ui_.Message(kNoDatabaseText, "No open database", platform::Buttons::Ok,
                platform::Icon::Information);
    return;
  }
  FileDialogRequest request;
  request.save = true;
  request.filter = "CSV Data File (*.csv)|*.csv|Text Data File (*.txt)|*.txt||";
  // The remembered folder while it exists, else the user's documents; named after the database.
  const CCsvExport::DialogStart start = CCsvExport::ExportDialogStart(
      platform::ToNativePath(settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey, "ExportFolder", "")),
      platform::GetSpecialFolder(platform::SpecialFolder::UserDocuments), d_->db.Path());
  request.initialFolder = start.folder;
  request.initialName = start.name;
  std::optional<std::string> path;
  if (hooks_.fileDialog) {
    path = hooks_.fileDialog(this, request);
  } else {
    const QString chosen = QFileDialog::getSaveFileName(
        this, QString(), Latin1(request.initialFolder + "/" + request.initialName), QtFilter(request.filter));
    if (!chosen.isEmpty()) path = FromQt(chosen);
  }
  if (!path) return;
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, "ExportFolder", FolderOf(*path));
  std::vector<std::string> header;
  // HR column names head the file only when both a user table and the column hook exist.
  if (CUserRows* users = hooks_.userTable ? hooks_.userTable() : nullptr; users && hooks_.hrColumns)
    for (const HrColumnInfo& c : hooks_.hrColumns()) header.push_back(c.name);
  ExportJob job;
  job.path = *path;
  job.records = &d_->db.Records();
  job.hrHeader = std::move(header);
  job.selectedOnly = selectedOnly;
  // The records of the selected rows, known by address (the list keeps its records in place).
  if (selectedOnly)
    for (const CHSRRecord* r : SelectedRecords()) job.chosen.insert(r);
  std::string error;
  // The export cannot be cancelled and does not use the worker interaction.
  RunWork({"Exporting Records", false}, [&](platform::Progress& progress, platform::UserInteraction&) {
    error = RunExportJob(job, progress);
  });
  if (!error.empty()) {
    ui_.Message(std::string("Could not write to the specified file\n") + error, "Export failed",
                platform::Buttons::Ok, platform::Icon::Error);
    return;
  }
  ui_.Message("Database exported as '" + *path + "'.", "Export complete.", platform::Buttons::Ok,
              platform::Icon::Information);
}

void CMainFrame::RebuildCommand() {
  if (hooks_.accessCheck && !hooks_.accessCheck()) return;
  if (!CloseDatabase()) return;
  // Without a build hook the rebuild goes straight to the automatic load.
  if (hooks_.buildGroupDatabase) {
    BuildOutcome outcome;
    RunWork({"Building Database", true}, [&](platform::Progress& progress, platform::UserInteraction& worker) {
      outcome = hooks_.buildGroupDatabase(true, progress, worker);
    });
    // Only a cancel stops here; a failed build goes on to AutomaticLoad, which finds no database
    // file and reports it.
    if (outcome.cancelled) {
      TellBuildNotDone(true);
      return;
    }
  }
  AutomaticLoad();
}

void CMainFrame::TellBuildNotDone(bool cancelled) {
  const std::string text = BuildNotDoneText(cancelled);
  // The text goes both to the status line and to the message box; the icon is informational for a
  // cancel and a warning for a failure.
  statusLine_->setText(Latin1(text));
  ui_.Message(text, "Building Database", platform::Buttons::Ok,
              cancelled ? platform::Icon::Information : platform::Icon::Warning);
}

// ---- List and found set ----

void CMainFrame::ConfigureColumns() {
  // The table is rebuilt from the HR column names and the saved view-fields text; Configure
  // refills the list, and the display menu and report refresh follow.
  std::vector<std::string> names;
  if (hooks_.hrColumns)
    for (const HrColumnInfo& c : hooks_.hrColumns()) names.push_back(c.name);
  const std::string viewFields = settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey,
                                                      kViewFieldsValue, kDefaultViewFields);
  d_->table = BuildColumnTable(names, viewFields, DataFilesMode());
  statusLine_->setText(tr("Building List of People"));
  list_->Configure(d_->table, DataFilesMode(), VisibilityRules{hideResolved_});
  RebuildDisplayColumnsMenu();
  RestartReportRefresh();
}

void CMainFrame::ToggleColumn(int position) {
  // Out-of-range and non-switchable positions are ignored.
  if (position < 0 || static_cast<size_t>(position) >= d_->table.size() ||
      !ColumnSwitchable(position, DataFilesMode()))
    return;
  d_->table[static_cast<size_t>(position)].visible = !d_->table[static_cast<size_t>(position)].visible;
  // The whole table is saved as view-fields text before the rebuild, which reads that text back.
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, kViewFieldsValue,
                        ViewFieldsText(d_->table));
  ConfigureColumns();
}

void CMainFrame::RefillList(bool selectFirst) {
  statusLine_->setText(tr("Building List of People"));
  // The list keeps its current record selected if it is still shown.
  list_->Fill(VisibilityRules{hideResolved_}, selectFirst);
}

void CMainFrame::FindAllRecords() {
  d_->db.FoundSet().AddAll();
  // The search description is cleared along with the search.
  if (hooks_.clearSearchDescription) hooks_.clearSearchDescription();
  RefillList();
}

void CMainFrame::FindCommand() {
  if (!hooks_.runFind) return;
  // The hook returns true when a search ran; the list is then refilled and all found rows are
  // selected.
  if (hooks_.runFind(this, *this)) {
    RefillList();
    list_->SelectAllRows();
  }
}

void CMainFrame::FindSelectedCommand() {
  // Indices are taken before the found set is cleared, because the refill changes the rows.
  const std::vector<size_t> chosen = SelectedIndices();
  d_->db.FoundSet().Clear();
  for (size_t i : chosen) d_->db.FoundSet().Set(i, true);
  RefillList();
}

void CMainFrame::ToggleHideResolved() {
  hideResolved_ = !hideResolved_;
  // The choice is saved at once and the menu check is kept in step before refilling.
  settings_.WriteNumber(platform::Hive::CurrentUser, kPrefsKey, "HideResolved", hideResolved_ ? 1 : 0);
  d_->hideResolvedAction->setChecked(hideResolved_);
  RefillList();
}

std::vector<size_t> CMainFrame::SelectedIndices() const {
  std::vector<size_t> indices;
  // Record indices come in ascending row order.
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
  // During long work the call is only noted; RunWork runs it when the outermost work ends.
  if (d_->working) {
    d_->reportPending = true;
    return;
  }
  pane_->ShowRecords(SelectedRecords());
}

void CMainFrame::UpdateStatusLine() {
  if (d_->working) {
    d_->statusPending = true;
    return;
  }
  // Without the hook both exclusion counts are 0.
  const auto [inactive, minimal] =
      hooks_.exclusionCounts ? hooks_.exclusionCounts() : std::pair<int, int>{0, 0};
  statusLine_->setText(Latin1(StatusLineText(static_cast<size_t>(list_->Model().rowCount()),
                                             d_->db.Records().size(), list_->SelectedRows().size(),
                                             inactive, minimal)));
}

// ---- Printing, help, demo, e-mail ----

void CMainFrame::PrintListCommand(bool preview) {
  list_->setFocus();  // the list becomes the active view
  // A high-resolution printer is created on first use and reused.
  if (!d_->printer) d_->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinter& printer = *d_->printer;
  if (preview) {
    // The preview calls this each time it needs the pages, e.g. after its page setup changes.
    auto paint = [this](QPrinter* p) { list_->PrintList(*p); };
    if (hooks_.printPreview) {
      hooks_.printPreview(this, printer, paint);
    } else {
      QPrintPreviewDialog dialog(&printer, this);
      dialog.setObjectName("listPreview");
      connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
      dialog.exec();
    }
    return;
  }
  bool ok;
  if (hooks_.printDialog) {
    ok = hooks_.printDialog(this, printer);
  } else {
    QPrintDialog dialog(&printer, this);
    ok = dialog.exec() == QDialog::Accepted;
  }
  // The list is printed only when the dialog was accepted.
  if (ok) list_->PrintList(printer);
}

void CMainFrame::HelpCommand() {
  // The suite's help pages (installed with the program, the build tree's, $TENVORA_HELP_DIR),
  // then the original installation's folder, then the web pages.
  std::string local = common::LocalHelpPage("Flockview/index.htm");
  // Without an installed help page, the page in the application's own folder is tried next.
  if (local.empty()) local = options_.applicationFolder + "/Help/Flockview/index.htm";
  // The local page is used when it exists; otherwise the web address, and when that is also empty
  // nothing opens.
  const std::string target = IsFile(local) ? local : options_.helpAddress;
  if (target.empty()) return;
  const std::string error =
      hooks_.openWithDesktop ? hooks_.openWithDesktop(target) : platform::OpenWithDesktop(target);
  if (!error.empty())
    ui_.Message("Could not open " + target + ": " + error, "Flockview", platform::Buttons::Ok,
                platform::Icon::Error);
}

void CMainFrame::RestartInDemoMode() {
  if (hooks_.restartInDemoMode) {
    hooks_.restartInDemoMode();
    return;
  }
  // The new program starts only once this window has really closed (the operator may cancel at
  // the save question).
  if (!close()) return;
  // Without a program path, the name "flockview" is run through the search path.
  const std::string program = options_.programPath.empty() ? "flockview" : options_.programPath;
  const std::vector<std::string> argv = {program, "DEMO"};
  const std::string error = hooks_.spawn ? hooks_.spawn(argv) : [&] {
    platform::SpawnResult r = platform::Spawn(argv, false);
    return r.ok ? std::string() : r.error;
  }();
  if (!error.empty())
    ui_.Message("Could not start " + program + ": " + error, "Flockview", platform::Buttons::Ok,
                platform::Icon::Error);
}

void CMainFrame::BulkEmailCommand() {
  if (!hooks_.sendBulkEmail) return;
  // The sender is the one saved last time, or "".
  const std::string sender =
      settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey, "EmailSender", "");
  const std::string message = std::string("Dear ") + "Tenvora" +
                              " User\r\n\r\n<Replace with message>\r\n\r\nSincerely,\r\n   <Your "
                              "Signature>\r\n";
  // The hook returns the sender actually used, which is saved for next time; an empty result
  // leaves the saved one as it was.
  if (auto given = hooks_.sendBulkEmail(this, sender, message))
    settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, "EmailSender", *given);
}

void CMainFrame::CopyExamplePresets() {
  const std::string last =
      settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey, "LastRunVersion", "");
  // The version is stored before copying, so a failed copy is not retried at the next start of the
  // same version.
  if (last == kThisVersion) return;
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, "LastRunVersion", kThisVersion);
  if (!hooks_.presetFolder || options_.applicationFolder.empty()) return;
  const std::string from = options_.applicationFolder + "/Examples";
  const std::string to = platform::ToNativePath(hooks_.presetFolder());
  DIR* dir = ::opendir(from.c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // Only regular files named with at least one character before ".hfp" are copied.
    if (name.size() < 5 || !EndsWith(name, ".hfp") || !IsFile(from + "/" + name)) continue;
    // Each failed copy is reported on its own, and the loop goes on with the rest.
    if (int err = common::CopyFile(from + "/" + name, to + "/" + name, false); err != 0)
      ui_.Message("Could not copy the example search " + from + "/" + name + " to " + to,
                  "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
  }
  ::closedir(dir);
}

// ---- Command routing ----

QAction* CMainFrame::Action(int command) const {
  // The command map is searched first, then the Display Columns items, which are not in the map.
  auto it = d_->actions.find(command);
  if (it != d_->actions.end()) return it->second;
  for (QAction* a : displayColumns_->actions())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

void CMainFrame::RunCommand(int command) {
  // e.g. 36002 toggles table position 2; ToggleColumn ignores positions beyond the table.
  if (command > kDisplayColumnBase && command <= kDisplayColumnBase + 30) {
    ToggleColumn(command - kDisplayColumnBase);
    return;
  }
  switch (command) {
    case kPrintReportCmd:
      // The pane's Print returns false on failure, which is reported here.
      if (!pane_->Print(false))
        ui_.Message("Print failed", "Flockview", platform::Buttons::Ok, platform::Icon::Error);
      break;
    case kPreviewReportCmd:
      if (!pane_->Print(true))
        ui_.Message("Print Preview failed", "Flockview", platform::Buttons::Ok,
                    platform::Icon::Error);
      break;
    case kPrintListCmd: PrintListCommand(false); break;
    case kPreviewListCmd: PrintListCommand(true); break;
    case kPrintSetupCmd: {
      if (!d_->printer) d_->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      QPageSetupDialog dialog(d_->printer.get(), this);
      dialog.exec();
      break;
    }
    case kExportAllCmd: ExportCommand(false); break;
    case kExportShownCmd: ExportCommand(true); break;
    case kRebuildCmd: RebuildCommand(); break;
    case kExitCmd: close(); break;
    case kFindCmd: FindCommand(); break;
    case kFindSelectedCmd: FindSelectedCommand(); break;
    case kFindAllCmd: FindAllRecords(); break;
    case kEmailCmd: BulkEmailCommand(); break;
    case kHideResolvedCmd: ToggleHideResolved(); break;
    case kSelectAllCmd: list_->SelectAllRows(); break;
    case kSettingsCmd:
      // Stops a pending start-up settings timer so the dialog does not open a second time; a true
      // result from the hook reconfigures the columns.
      timer1002_->stop();
      if (hooks_.openSettings && hooks_.openSettings(this)) ConfigureColumns();
      break;
    case kToolbarCmd:
      // The bar is shown when hidden and hidden when shown, and the check follows the outcome.
      toolBar_->setVisible(toolBar_->isHidden());
      d_->actions[kToolbarCmd]->setChecked(!toolBar_->isHidden());
      break;
    case kStatusBarCmd:
      statusBar()->setVisible(statusBar()->isHidden());
      d_->actions[kStatusBarCmd]->setChecked(!statusBar()->isHidden());
      break;
    case kZoomInCmd: pane_->Zoom(+1); break;
    case kZoomOutCmd: pane_->Zoom(-1); break;
    case kHelpCmd: HelpCommand(); break;
    case kWebsiteCmd:
      if (!options_.websiteAddress.empty()) {
        const std::string error = hooks_.openWithDesktop
                                      ? hooks_.openWithDesktop(options_.websiteAddress)
                                      : platform::OpenWithDesktop(options_.websiteAddress);
        if (!error.empty())
          ui_.Message("Could not open " + options_.websiteAddress + ": " + error, "Flockview",
                      platform::Buttons::Ok, platform::Icon::Error);
      }
      break;
    case kAboutCmd:
      if (hooks_.about)
        hooks_.about(this);
      else
        ui_.Message("Flockview " + std::string(kThisVersion) +
                        "\nGroup reporting for Tenvora, the workplace ergonomics monitor.",
                    "About Flockview", platform::Buttons::Ok, platform::Icon::Information);
      break;
    case kAutoLoadCmd:
      // Offered only while there is something to load (always in demo mode, where data files are on).
      if (DemoRefuses() || !CanAutoLoad()) break;
      AutomaticLoad();
      break;
    case kNewCmd: NewCommand(); break;
    case kCopyCmd: CopyCommand(); break;
    case kOpenFileCmd: OpenFileCommand(); break;
    case kSaveCmd: SaveCommand(); break;
    case kSaveAsCmd: SaveAsCommand(); break;
    case kDemoRestartCmd: RestartInDemoMode(); break;
    case kSoloviewCmd: list_->OpenInSoloview(false); break;
    default: break;
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The window stays open when the database refuses to close.
  if (!CloseDatabase()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace flockview::ui
