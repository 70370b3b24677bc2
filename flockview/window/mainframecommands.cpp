// The main window's commands: the menus, accelerators and toolbar, the command table that routes
// every command identifier, the compare boxes, help, copy and the example presets.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <dirent.h>

#include "common/fileutils.h"
#include "common/installpaths.h"
#include "common/settingsstore.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframe.h"
#include "flockview/window/mainframeparts.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview::ui {

using namespace frame;

namespace {

// The toolbar's 20 x 20 pictures, drawn here so they look the same on every desktop.
QIcon ToolIcon(char kind) {
  // Filled transparent first, so only the strokes drawn below show over whatever background the
  // toolbar style paints.
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 60, 110);
  p.setPen(QPen(ink, 1.6));
  // Any letter without a case gets the help picture; the toolbar's help button passes 'h' and
  // reaches it that way.
  switch (kind) {
    case 'f':  // a magnifying glass
      p.drawEllipse(QRectF(3, 3, 10, 10));
      // The handle gets a thicker pen with a round cap, so it reads as a separate stroke from the
      // thinner lens ring.
      p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 12), QPointF(17, 17));
      break;
    case 'a':  // a list of every record
      // Three rows at y = 5, 10 and 15. Each row has a 3 x 3 square centred on the row (y - 1.5 to
      // y + 1.5) as a bullet, and a line from x = 8 to 17.
      for (int y : {5, 10, 15}) {
        p.fillRect(QRectF(3, y - 1.5, 3, 3), ink);
        p.drawLine(QPointF(8, y), QPointF(17, y));
      }
      break;
    case 'e':  // an envelope
      p.drawRect(QRectF(2.5, 5.5, 15, 10));
      // The two flap lines run from the top corners and meet at (10, 11), below the top edge,
      // which draws the envelope's fold.
      p.drawLine(QPointF(2.5, 5.5), QPointF(10, 11));
      p.drawLine(QPointF(17.5, 5.5), QPointF(10, 11));
      break;
    case 'p':  // a printer
      p.drawRect(QRectF(5.5, 2.5, 9, 5));
      p.setBrush(QColor(200, 210, 230));
      p.drawRect(QRectF(2.5, 7.5, 15, 7));
      // The white output sheet (y 12.5 to 17.5) is drawn last, so it covers the lower edge of the
      // shaded body (y 7.5 to 14.5).
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 12.5, 9, 5));
      break;
    case 's':  // a small chart: one user's days
      // The baseline is at y = 17, and every bar ends there: 10 + 7, 6 + 11 and 12 + 5 all equal
      // 17.
      p.drawLine(QPointF(3, 17), QPointF(17, 17));
      p.fillRect(QRectF(4, 10, 3, 7), QColor(70, 140, 70));
      p.fillRect(QRectF(9, 6, 3, 11), QColor(200, 150, 40));
      p.fillRect(QRectF(14, 12, 3, 5), QColor(190, 60, 50));
      break;
    default: {  // help: a question mark in a circle
      p.setBrush(QColor(60, 110, 190));
      // The circle is filled with no outline. The pen is then set to white only for the glyph.
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(2, 2, 16, 16));
      p.setPen(Qt::white);
      QFont f("Liberation Sans");
      // The size is set in pixels rather than points, so the glyph keeps the same size inside the
      // 20-pixel picture whatever the screen's DPI.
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
  // The refill callback is stored and run on every opening; an empty callback just opens the list
  // as it stands.
  CompareBox(std::function<void()> refill, QWidget* parent)
      : QComboBox(parent), refill_(std::move(refill)) {}
  // The refill runs before the list is shown, so the choices reflect the columns and the other
  // box's choice at the moment the user opens it.
  void showPopup() override {
    if (refill_) refill_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> refill_;
};

}  // namespace

// ---- Building the window ----

QAction* CMainFrame::AddCommand(QMenu* menu, int command, const char* text,
                                const QKeySequence& keys) {
  // The command number goes into the action's data and its object name. Action() looks actions up
  // by that data, and the name gives each one a stable handle.
  QAction* a = new QAction(QString::fromLatin1(text), this);
  a->setData(command);
  a->setObjectName(QString("command%1").arg(command));
  // An empty key sequence leaves the action without a shortcut.
  if (!keys.isEmpty()) a->setShortcut(keys);
  connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
  // With a null menu the action lives only on the window, so it can be reached by its shortcut and
  // from code but not from a menu.
  if (menu) menu->addAction(a);
  addAction(a);  // shortcuts work while the menu bar is hidden
  // A second call with the same number replaces the map entry. The earlier action is not removed
  // and still runs the command. The status tips and checked states set later all reach actions
  // through this map.
  d_->actions[command] = a;
  return a;
}

// The visibility hookup near the end reads toolBar_, so the toolbar must already be built. The
// final loop fetches each prompted command from the map, so every command in kPrompts must be
// added above it.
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

  // The menu is kept in d_ because RebuildDisplayColumnsMenu takes the hide-resolved item out of
  // it and puts it back.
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
  // The first check mark mirrors hideResolved_, so that member must already hold its value when
  // the menus are built.
  d_->hideResolvedAction->setChecked(hideResolved_);
  AddCommand(actions, kSelectAllCmd, "Select &All Records", QKeySequence("Ctrl+A"));
  actions->addSeparator();
  // Two periods of the group side by side, and a trend over many periods, in the report pane.
  AddCommand(actions, kComparePeriodsCmd, "&Compare Periods...", {})
      ->setObjectName(QStringLiteral("comparePeriodsAction"));
  AddCommand(actions, kTrendsCmd, "&Trends...", {})->setObjectName(QStringLiteral("trendsAction"));

  setupMenu_ = bar->addMenu(tr("&Setup"));
  AddCommand(setupMenu_, kSettingsCmd, "&Settings...", {});
  // The menu starts empty; RebuildDisplayColumnsMenu fills it.
  displayColumns_ = new QMenu(tr("&Display Columns"), this);
  displayColumns_->setObjectName("displayColumnsMenu");
  setupMenu_->addMenu(displayColumns_);  // position 1, right after Settings
  // Each item's data is kDisplayColumnBase plus its table position. For example, data
  // kDisplayColumnBase + 2 with a three-entry table gives pos 2 < 3, and the mark follows
  // table[2].visible. A data value below the base wraps to a huge size_t, fails the size test and
  // shows unchecked instead of indexing the table.
  connect(displayColumns_, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : displayColumns_->actions()) {
      const size_t pos = static_cast<size_t>(a->data().toInt() - kDisplayColumnBase);
      a->setChecked(pos < d_->table.size() && d_->table[pos].visible);
    }
  });
  setupMenu_->addSeparator();
  QAction* toolbar = AddCommand(setupMenu_, kToolbarCmd, "&Toolbar", {});
  // Both bar items start checked because the toolbar and status bar both show when the window
  // opens.
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  QAction* status = AddCommand(setupMenu_, kStatusBarCmd, "Status &Bar", {});
  status->setCheckable(true);
  status->setChecked(true);
  setupMenu_->addSeparator();
  AddCommand(setupMenu_, kZoomInCmd, "Zoom In", QKeySequence("Ctrl++"));
  AddCommand(setupMenu_, kZoomOutCmd, "Zoom Out", QKeySequence("Ctrl+-"));

  helpMenu_ = bar->addMenu(tr("&Help"));
  // HelpContents is the platform's standard help key rather than a fixed one.
  AddCommand(helpMenu_, kHelpCmd, "&Flockview Help", QKeySequence::HelpContents);
  AddCommand(helpMenu_, kWebsiteCmd, "View Tenvora Website", {});
  helpMenu_->addSeparator();
  AddCommand(helpMenu_, kAboutCmd, "&About Flockview...", {});
  // "Restart Flockview In Demo Mode" sits at the top of the Help menu only while Ctrl is held as it
  // opens.
  d_->demoRestartAction = AddCommand(nullptr, kDemoRestartCmd, "Restart Flockview In Demo Mode", {});
  connect(helpMenu_, &QMenu::aboutToShow, this, [this] {
    // Every opening removes the item first, so it never piles up and disappears again once Ctrl is
    // released. value(0) yields null for an empty menu, and inserting before null appends.
    helpMenu_->removeAction(d_->demoRestartAction);
    // The modifier state is queried live, not taken from the last input event, so it reflects the
    // keys held at the moment the menu opens.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
      helpMenu_->insertAction(helpMenu_->actions().value(0), d_->demoRestartAction);
  });

  // Commands without a menu item.
  AddCommand(nullptr, kAutoLoadCmd, "Load", QKeySequence("Ctrl+O"));
  // These menu-less actions exist only for their shortcuts. AddCommand also adds them to the
  // window, which is what makes the keys fire.
  AddCommand(nullptr, kOpenFileCmd, "Open Database...", QKeySequence("Ctrl+Shift+O"));
  AddCommand(nullptr, kSaveCmd, "Save", QKeySequence::Save);
  AddCommand(nullptr, kSaveAsCmd, "Save As", {});
  // The standard new and copy keys: New closes the database (with the save question) and leaves an
  // empty window; Copy puts the report, or the selected rows of the list, on the clipboard.
  AddCommand(nullptr, kNewCmd, "New", QKeySequence::New);
  // setShortcuts replaces any shortcut with both sequences, so Ctrl+C and Ctrl+Insert each run
  // Copy.
  AddCommand(nullptr, kCopyCmd, "Copy", {})
      ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  // F6 and Shift+F6 move between the list and the report pane.
  auto* next = new QShortcut(QKeySequence(Qt::Key_F6), this);
  // There are only two panes, so Shift+F6 runs the same toggle as F6.
  auto* prev = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
  auto switchPane = [this] {
    // Only the list widget's own focus counts here. Focus anywhere else, the report pane included,
    // sends focus to the list.
    if (list_->hasFocus())
      pane_->Widget()->setFocus();
    else
      list_->setFocus();
  };
  // Both shortcuts share one lambda, so next and previous behave identically.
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
      {kComparePeriodsCmd, "Compare two periods of the group side by side"},
      {kTrendsCmd, "Show the group's figures over a run of periods"},
  };
  // Each entry indexes the map directly, so the command must have been added above, or no action
  // exists to take the tip.
  for (const auto& [command, prompt] : kPrompts) d_->actions[command]->setStatusTip(QString::fromLatin1(prompt));
}

// The timer is stopped and the pending path emptied before the close, so neither carries over from
// before the New. If CloseDatabase declines, the window keeps its database.
void CMainFrame::NewCommand() {
  timer1000_->stop();
  d_->pending = DocumentPath{};
  CloseDatabase();
}

void CMainFrame::CopyCommand() {
  // Focus on the list or on any widget inside it copies rows. With no focus widget, or focus
  // elsewhere, the report pane copies instead.
  QWidget* focus = QApplication::focusWidget();
  const bool inList = focus && (focus == list_ || list_->isAncestorOf(focus));
  if (!inList) {
    pane_->Copy();
    return;
  }
  // The selected rows as tab-separated lines under the column titles, as they stand in the list.
  const QAbstractItemModel* model = list_->model();
  const std::vector<int> rows = list_->SelectedRows();
  // With nothing selected the clipboard is left as it was.
  if (rows.empty()) return;
  QStringList lines, cells;
  // Headers and cells come from the model's default (display) data, so the text matches what the
  // list shows.
  for (int c = 0; c < model->columnCount(); ++c)
    cells << model->headerData(c, Qt::Horizontal).toString();
  lines << cells.join('\t');
  for (int row : rows) {
    cells.clear();
    for (int c = 0; c < model->columnCount(); ++c) cells << model->index(row, c).data().toString();
    lines << cells.join('\t');
  }
  // Every line ends with a newline. For example, columns Login and Status with one row give
  // "Login\tStatus\nabc\tOpen\n".
  QGuiApplication::clipboard()->setText(lines.join('\n') + '\n');
}

// These buttons are separate actions from the menu items and are not in the actions map, so
// Action() cannot find them. They reach the same commands only through RunCommand.
void CMainFrame::CreateToolBar() {
  toolBar_ = addToolBar(tr("Toolbar"));
  toolBar_->setObjectName("mainToolBar");
  toolBar_->setIconSize(QSize(20, 20));
  toolBar_->setMovable(true);
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  auto button = [this](int command, const QIcon& icon, const char* tip) {
    QAction* a = new QAction(icon, QString(), this);
    a->setObjectName(QString("toolbar%1").arg(command));
    // The text before the line break is the status-bar prompt, the rest the tool tip.
    const QStringList parts = QString::fromLatin1(tip).split('\n');
    a->setStatusTip(parts.value(0));
    // For example, "Search for records\nSearch" gives the prompt "Search for records" and the tip
    // "Search". A text without a line break uses the same words for both.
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
  // Two boxes, index 0 and 1. Each starts with a single item, the saved field or the default
  // Location or Department; the full list is built only when a box is opened.
  for (int which = 0; which < 2; ++which) {
    auto* box = new CompareBox([this, which] { FillCompareBox(which); }, toolBar_);
    box->setObjectName(QString("compareBox%1").arg(which));
    box->setMinimumWidth(130);
    box->setMaxVisibleItems(12);  // about 251 pixels when open
    // The setting names here are the ones CompareChosen writes back, so a choice survives a
    // restart.
    const std::string value = settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey,
                                                   which == 0 ? "CompField0" : "CompField1",
                                                   which == 0 ? "Location" : "Department");
    box->addItem(Latin1(value));
    box->setCurrentIndex(0);
    // activated comes only from a user's choice, so the refill's own changes do not save or
    // refresh anything.
    connect(box, &QComboBox::activated, this, [this, which](int) { CompareChosen(which); });
    // Both boxes are stored before the toolbar can be used, which FillCompareBox relies on when it
    // reads the other box.
    compare_[which] = box;
    toolBar_->addWidget(box);
  }
  toolBar_->addSeparator();
  // Soloview has no menu item; this button is its only way in.
  button(kSoloviewCmd, ToolIcon('s'),
         "Open the selected user in Soloview\nOpen in Soloview");
  toolBar_->addSeparator();
  // 'h' has no case of its own in ToolIcon, so it gets the help picture.
  button(kHelpCmd, ToolIcon('h'), "Flockview help\nHelp");
}

void CMainFrame::FillCompareBox(int which) {
  QComboBox* box = compare_[which];
  // The current choice and the other box's choice are read before the box is cleared, since
  // clearing loses them.
  const QString current = box->currentText();
  const QString other = compare_[1 - which]->currentText();
  QStringList names;
  // For example, with columns login, Location (text), Department (text) and Hours (not text), box
  // 0 holding Location and box 1 holding Department, box 0 is offered only Location.
  const std::vector<HrColumnInfo> columns = HrColumns();
  // HR columns after the login column, text columns only.
  for (size_t i = 1; i < columns.size(); ++i)
    if (columns[i].isText && Latin1(columns[i].name) != other) names << Latin1(columns[i].name);
  // Signals are blocked so the clear and refill do not report changes of the current item to any
  // listener.
  box->blockSignals(true);
  box->clear();
  box->addItems(names);
  int index = box->findText(current);
  // A saved field no longer among the columns is put back at the top so the user's choice
  // survives. If the current text equals the other box's, it is not re-added; index stays -1 and
  // the box shows no choice.
  if (index < 0 && current != other && !current.isEmpty()) {
    box->insertItem(0, current);
    index = 0;
  }
  box->setCurrentIndex(index);
  box->blockSignals(false);
}

void CMainFrame::CompareChosen(int which) {
  // The saved value is stored under the same CompField0 or CompField1 name that CreateToolBar
  // reads, and the report is then refreshed with the new field.
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey,
                        which == 0 ? "CompField0" : "CompField1",
                        FromQt(compare_[which]->currentText()));
  RestartReportRefresh();
}

std::string CMainFrame::CompareField(int which) const {
  // An index other than 0 or 1, or a box not yet built, gives an empty field name.
  if (which < 0 || which > 1 || !compare_[which]) return {};
  return FromQt(compare_[which]->currentText());
}

void CMainFrame::RebuildDisplayColumnsMenu() {
  // QMenu::clear deletes the old items, which are not shared with other widgets, so no earlier
  // column action survives.
  displayColumns_->clear();
  const bool files = DataFilesMode();
  if (!files) {
    // Only table positions 1 (Status) and 2 (Date/Time) are offered. Their data falls inside the
    // range RunCommand sends to ToggleColumn. In data files mode the menu stays empty.
    for (int pos : {1, 2}) {
      QAction* a = displayColumns_->addAction(pos == 1 ? tr("Status") : tr("Date/Time"));
      a->setCheckable(true);
      a->setData(kDisplayColumnBase + pos);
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

void CMainFrame::HelpCommand() {
  // The suite's help pages (installed with the program, the build tree's, $TENVORA_HELP_DIR),
  // then the original installation's folder, then the web pages.
  std::string local = common::LocalHelpPage("Flockview/index.htm");
  if (local.empty()) local = options_.applicationFolder + "/Help/Flockview/index.htm";
  const std::string target = IsFile(local) ? local : options_.helpAddress;
  // With no usable page and no web address, the command does nothing and shows nothing.
  if (target.empty()) return;
  const std::string error =
      seams_.openWithDesktop ? seams_.openWithDesktop(target) : platform::OpenWithDesktop(target);
  if (!error.empty())
    ui_.Message("Could not open " + target + ": " + error, "Flockview", platform::Buttons::Ok,
                platform::Icon::Error);
}

void CMainFrame::CopyExamplePresets() {
  // The examples are copied once per program version.
  const std::string last =
      settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey, "LastRunVersion", "");
  if (last == kThisVersion) return;
  // The version is recorded before copying, so a missing folder or a failed copy is not retried
  // until the version changes.
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, "LastRunVersion", kThisVersion);
  if (options_.applicationFolder.empty()) return;
  const std::string from = options_.applicationFolder + "/Examples";
  const std::string to = platform::ToNativePath(find::PresetsFolder(settings_));
  DIR* dir = ::opendir(from.c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // The size test needs at least one character before the four-character ".hfp". Only plain
    // files are copied.
    if (name.size() < 5 || !EndsWith(name, ".hfp") || !IsFile(from + "/" + name)) continue;
    // Each failed copy shows its own warning, and the loop goes on with the remaining files.
    if (int err = common::CopyFile(from + "/" + name, to + "/" + name, false); err != 0)
      ui_.Message("Could not copy the example search " + from + "/" + name + " to " + to,
                  "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
  }
  ::closedir(dir);
}

// ---- Command routing ----

QAction* CMainFrame::Action(int command) const {
  // The actions map is searched first, then the display-column items by their data. Toolbar
  // buttons are never found.
  auto it = d_->actions.find(command);
  if (it != d_->actions.end()) return it->second;
  for (QAction* a : displayColumns_->actions())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

void CMainFrame::RunCommand(int command) {
  // Numbers from kDisplayColumnBase + 1 to + 30 toggle a column; for example, base + 2 toggles
  // position 2, Date/Time. The base itself falls through to the switch.
  if (command > kDisplayColumnBase && command <= kDisplayColumnBase + 30) {
    ToggleColumn(command - kDisplayColumnBase);
    return;
  }
  switch (command) {
    case kPrintReportCmd:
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
      // The printer is created on first use with high resolution and kept in d_, so the choices
      // made here remain the next time the dialog opens.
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
      // The timer is stopped before the modal settings dialog opens. Columns are reconfigured only
      // when ShowSettings returns true.
      timer1002_->stop();
      if (app_.ShowSettings(this)) ConfigureColumns();
      break;
    case kToolbarCmd:
      // The bar is toggled from its hidden state, and the check mark is then set from the result
      // rather than flipped.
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
        const std::string error = seams_.openWithDesktop
                                      ? seams_.openWithDesktop(options_.websiteAddress)
                                      : platform::OpenWithDesktop(options_.websiteAddress);
        if (!error.empty())
          ui_.Message("Could not open " + options_.websiteAddress + ": " + error, "Flockview",
                      platform::Buttons::Ok, platform::Icon::Error);
      }
      break;
    case kAboutCmd:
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
    case kDemoRestartCmd: app_.RestartInDemoMode(); break;
    case kComparePeriodsCmd: ComparePeriodsCommand(); break;
    case kTrendsCmd: TrendsCommand(); break;
    case kSoloviewCmd: list_->OpenInSoloview(false); break;
    // Unknown numbers are ignored.
    default: break;
  }
}


}  // namespace flockview::ui
