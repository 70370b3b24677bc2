/*
 * Builds the main window around one document and its report view. BuildMenus registers every item
 * in actions_ under its text without "&", and UpdateChecks and the tool bar later find actions by
 * that plain text. A View choice writes to SoloviewSettings, then UpdateChecks re-syncs every mark
 * and the viewport repaints. The document's Changed signal also refreshes the marks and the title.
 * The recent-file list is kept in the settings store as values File1 to File4 and its menu is
 * rebuilt after each change, while printing and dialogs go through one shared printer and
 * dialogs_.
 */
#include "soloview/ui/mainframe.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QMenuBar>
#include <QPainter>
#include <QMessageBox>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "common/fileutils.h"
#include "common/installpaths.h"
#include "common/makerservice.h"
#include "platform/specialfolders.h"
#include "soloview/core/windowplacement.h"
#include "soloview/ui/graphselectdialog.h"
#include "soloview/ui/pagerender.h"

namespace soloview {

const char* const kRecentFileKey = "Software\\Tenvora\\Soloview\\Recent File List";
const char* const kNoDataForPrintText =
    "You must first open a data file (.tid) before printing or print-previewing.";

const char* const kReadyText = "Ready";

namespace {
// Removes every "&", so "&Open..." is found as "Open..." in actions_.
QString Plain(const QString& text) { return QString(text).remove('&'); }

// The Print button's picture: a printer with a sheet coming out of it (drawn, as the desktop's
// icon themes are not always installed).
QIcon PrinterIcon() {
  // A theme icon wins when the desktop has one; otherwise the picture is drawn on a 32x32
  // transparent pixmap.
  QIcon themed = QIcon::fromTheme("document-print");
  if (!themed.isNull()) return themed;
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9.5, 3.5, 13, 9));           // paper waiting at the back
  p.setBrush(QColor(120, 128, 140));
  p.drawRoundedRect(QRectF(3.5, 11.5, 25, 11), 2, 2);  // the body
  p.setBrush(QColor(90, 200, 90));
  p.drawEllipse(QRectF(23, 14, 3, 3));           // the lamp
  p.setBrush(Qt::white);
  p.drawRect(QRectF(8.5, 18.5, 15, 10));         // the printed sheet
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.drawLine(QPointF(11, 22), QPointF(21, 22));
  p.drawLine(QPointF(11, 25), QPointF(19, 25));
  p.end();
  return QIcon(pixmap);
}
}  // namespace

CMainFrame::CMainFrame(SoloviewSettings& settings, platform::UserInteraction* ui)
    : settings_(settings), qtUi_(this), ui_(ui ? *ui : qtUi_) {
  setObjectName("mainFrame");
  // The document is made before the view because the view is constructed on *doc_.
  doc_ = std::make_unique<CTenvoraReportsDoc>(settings_, ui_);
  view_ = new CTenvoraReportsView(*doc_, this);
  setCentralWidget(view_);
  // Must run before UpdateChecks, which dereferences the results of Action(...) without null
  // checks, so every named item has to exist by then.
  BuildMenus();
  // The idle text comes back whenever a menu's or a button's tip goes away.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    if (message.isEmpty()) statusBar()->showMessage(kReadyText);
  });
  statusBar()->showMessage(kReadyText);
  connect(doc_.get(), &CTenvoraReportsDoc::Changed, this, [this] {
    UpdateChecks();
    UpdateTitle();
  });
  UpdateChecks();
  UpdateTitle();
  resize(1000, 760);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::KeepOnScreen() {
  // Before the window is shown it has no screen of its own, so the screen under the pointer is
  // used, then the primary screen.
  QScreen* screen = isVisible() ? this->screen() : QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Until the window manager has framed the window, a title bar and thin borders are assumed.
  FrameMargins frame{4, 28, 4, 4};
  const QRect inner = geometry(), outer = frameGeometry();
  // The frame and client rectangles differ only once the window manager has framed a shown window;
  // before that the assumed margins stand.
  if (isVisible() && outer != inner)
    frame = {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
             outer.bottom() - inner.bottom()};
  // Treated as placed once the window is shown or has been moved explicitly.
  const bool placed = isVisible() || testAttribute(Qt::WA_Moved);
  const WindowRect r = FitOnScreen({inner.x(), inner.y(), inner.width(), inner.height()}, placed,
                                   {area.x(), area.y(), area.width(), area.height()}, frame);
  // Geometry is set only when FitOnScreen changed something.
  if (QRect(r.x, r.y, r.width, r.height) != inner) setGeometry(r.x, r.y, r.width, r.height);
}

// Returns null for a text that was never registered; the callers in this window dereference the
// result directly, so texts must match an item exactly.
QAction* CMainFrame::Action(const QString& text) const {
  auto it = actions_.find(Plain(text));
  return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenus() {
  // Creates the item, connects its trigger and records it under the plain text. A second item with
  // the same plain text would replace the first in actions_.
  auto add = [this](QMenu* menu, const QString& text, auto slot, bool checkable = false) {
    QAction* a = menu->addAction(text);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, slot);
    actions_[Plain(text)] = a;
    return a;
  };

  QMenu* file = menuBar()->addMenu("&File");
  QAction* open = add(file, "&Open...", [this] { OnFileOpen(); });
  open->setShortcut(QKeySequence::Open);
  QAction* print = add(file, "&Print...", [this] { OnPrint(); });
  print->setShortcut(QKeySequence::Print);
  // Items in dataActions_ are enabled only while a document is loaded (see UpdateChecks).
  dataActions_.push_back(print);
  add(file, "Print Pre&view", [this] { OnPrintPreview(); });
  add(file, "P&rint Setup...", [this] { OnPrintSetup(); });
  file->addSeparator();
  recentMenu_ = file->addMenu("Recent &Files");
  file->addSeparator();
  add(file, "E&xit", [this] { close(); });
  // Needs recentMenu_, so it runs only after the submenu has been created.
  RebuildRecentMenu();

  // Either-or choices are exclusive groups: their items show as radio items.
  auto radio = [this](QAction* a) {
    // The reference points at the last slot, so the first item after each push_back(nullptr)
    // creates a new exclusive group there. Items added before the next push join that same group.
    // A nullptr must be pushed before radio is first called.
    QActionGroup*& group = radioGroups_.back();
    if (!group) {
      group = new QActionGroup(this);
      group->setExclusive(true);
    }
    group->addAction(a);
    return a;
  };
  QMenu* viewMenu = menuBar()->addMenu("&View");
  const char* lengths[] = {"1 &Week", "2 Week&s", "&1 Month", "&2 Months", "&3 Months", "&6 Months", "1 &Year"};
  radioGroups_.push_back(nullptr);
  for (int i = 0; i < 7; ++i) {
    // lengths[i] and kReportLengths[i] pair by index over seven entries. A click stores the day
    // count, and the document rebuilds its series because they depend on the report length.
    const int days = kReportLengths[i];
    radio(add(viewMenu, lengths[i], [this, days] {
      settings_.SetReportLength(days);
      doc_->RebuildSeries();
      UpdateChecks();
    }, true));
  }
  viewMenu->addSeparator();
  const char* sizes[] = {"&Large Graphs", "&Medium Graphs", "&Small Graphs"};
  radioGroups_.push_back(nullptr);
  for (int i = 0; i < 3; ++i)
    radio(add(viewMenu, sizes[i], [this, i] {
      // The menu order Large, Medium, Small maps to GraphSize values 0, 1, 2, the same numbers
      // UpdateChecks compares.
      settings_.SetSize(static_cast<GraphSize>(i));
      UpdateChecks();
      view_->viewport()->update();
    }, true));
  viewMenu->addSeparator();
  // Captured by value into each of the three items. Raw off together with trend off is not offered
  // by the menu.
  auto display = [this](bool raw, bool smooth) {
    settings_.SetDisplay(raw, smooth);
    UpdateChecks();
    view_->viewport()->update();
  };
  radioGroups_.push_back(nullptr);
  radio(add(viewMenu, "Show Trend Curve on &Top of Raw Data", [display] { display(true, true); }, true));
  radio(add(viewMenu, "Show Raw &Data Only", [display] { display(true, false); }, true));
  radio(add(viewMenu, "Show Trend &Curve Only", [display] { display(false, true); }, true));
  viewMenu->addSeparator();
  add(viewMenu, "Show &Health Status Report Dates", [this] {
    // Flips the stored flag; the check mark is then re-read from the settings rather than from the
    // action.
    settings_.SetShowReportDates(!settings_.ShowReportDates());
    UpdateChecks();
    view_->viewport()->update();
  }, true);
  viewMenu->addSeparator();
  // The opacities 20, 60 and 0 must equal the ones UpdateChecks tests. Any other stored value
  // leaves no region item checked.
  const std::pair<const char*, int> regions[] = {{"Show Level Regions (light colors)", 20},
                                                 {"Show Level Regions (dark colors)", 60},
                                                 {"Don't Show Level Regions", 0}};
  radioGroups_.push_back(nullptr);
  for (const auto& [text, opacity] : regions) {
    const int o = opacity;
    radio(add(viewMenu, text, [this, o] {
      settings_.SetRegionOpacity(o);
      UpdateChecks();
      view_->viewport()->update();
    }, true));
  }
  viewMenu->addSeparator();
  add(viewMenu, "Select &Graphs...", [this] { OnSelectGraphs(); });
  dataActions_.push_back(add(viewMenu, "Display &User Information...", [this] { OnUserInfo(); }));
  add(viewMenu, "Export &Data...", [this] { OnExportData(); });
  viewMenu->addSeparator();
  dataActions_.push_back(add(viewMenu, "Start of Data", [this] { view_->ScrollOldest(); }));
  dataActions_.push_back(add(viewMenu, "Scroll Left", [this] { view_->ScrollWeekBack(); }));
  dataActions_.push_back(add(viewMenu, "Scroll Right", [this] { view_->ScrollWeekForward(); }));
  dataActions_.push_back(add(viewMenu, "End of Data", [this] { view_->ScrollNewest(); }));

  QMenu* help = menuBar()->addMenu("&Help");
  add(help, "How to Interpret Report Data", [this] { OnInterpretHelp(); });
  add(help, "&Soloview Help", [this] { OnSoloviewHelp(); });
  add(help, "&About Soloview...", [this] { OnAbout(); });

  // The buttons reuse the menu's actions, so enabled states and triggers are shared between menu
  // and tool bar.
  QToolBar* bar = addToolBar("Standard");
  bar->setObjectName("toolBar");
  QStyle* st = style();
  Action("Open...")->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  Action("Print...")->setIcon(PrinterIcon());
  Action("Start of Data")->setIcon(st->standardIcon(QStyle::SP_MediaSkipBackward));
  Action("Scroll Left")->setIcon(st->standardIcon(QStyle::SP_MediaSeekBackward));
  Action("Scroll Right")->setIcon(st->standardIcon(QStyle::SP_MediaSeekForward));
  Action("End of Data")->setIcon(st->standardIcon(QStyle::SP_MediaSkipForward));
  for (const char* t : {"Open...", "Print...", "Start of Data", "Scroll Left", "Scroll Right", "End of Data"})
    bar->addAction(Action(t));
}

void CMainFrame::UpdateChecks() {
  // Plain texts, matching the keys stored by add. A stored length not in kReportLengths leaves no
  // length item checked.
  const char* lengths[] = {"1 Week", "2 Weeks", "1 Month", "2 Months", "3 Months", "6 Months", "1 Year"};
  const int length = settings_.ReportLength();
  for (int i = 0; i < 7; ++i) Action(lengths[i])->setChecked(kReportLengths[i] == length);
  const int size = static_cast<int>(settings_.Size());
  Action("Large Graphs")->setChecked(size == 0);
  Action("Medium Graphs")->setChecked(size == 1);
  Action("Small Graphs")->setChecked(size == 2);
  // For example, raw on and trend off checks only "Show Raw Data Only"; both off checks none of
  // the three.
  const bool raw = settings_.ShowRaw(), smooth = settings_.ShowSmooth();
  Action("Show Trend Curve on Top of Raw Data")->setChecked(raw && smooth);
  Action("Show Raw Data Only")->setChecked(raw && !smooth);
  Action("Show Trend Curve Only")->setChecked(!raw && smooth);
  Action("Show Health Status Report Dates")->setChecked(settings_.ShowReportDates());
  const int opacity = settings_.RegionOpacity();
  Action("Show Level Regions (light colors)")->setChecked(opacity == 20);
  Action("Show Level Regions (dark colors)")->setChecked(opacity == 60);
  Action("Don't Show Level Regions")->setChecked(opacity == 0);
  for (QAction* a : dataActions_) a->setEnabled(doc_->Loaded());
}

void CMainFrame::UpdateTitle() {
  const std::string& path = doc_->Core().Path();
  // An empty path, meaning nothing has been opened, gives "Untitled - Soloview".
  QString name = path.empty() ? "Untitled" : QString::fromLocal8Bit(common::FileNameOfPath(path).c_str());
  setWindowTitle(name + " - Soloview");
}

QStringList CMainFrame::RecentFiles() const {
  QStringList list;
  // Reads File1 to File4 in order and skips empty values, so gaps close up and position 0 is the
  // newest.
  for (int i = 1; i <= 4; ++i) {
    std::string v = settings_.Store().ReadString(platform::Hive::CurrentUser, kRecentFileKey,
                                                 "File" + std::to_string(i), "");
    if (!v.empty()) list << QString::fromLocal8Bit(v.c_str());
  }
  return list;
}

void CMainFrame::AddRecent(const std::string& path) {
  // The list moves the path to the front and trims to four. For example, [A,B,C,D] opening C gives
  // [C,A,B,D], and opening E gives [E,A,B,C]. Matching is exact text, so the same file spelled
  // differently stays a separate entry.
  QStringList list = RecentFiles();
  const QString p = QString::fromLocal8Bit(path.c_str());
  list.removeAll(p);
  list.prepend(p);
  while (list.size() > 4) list.removeLast();
  // All four slots are written, and unused ones are deleted, so a shorter list leaves no stale
  // value behind.
  for (int i = 0; i < 4; ++i) {
    const std::string name = "File" + std::to_string(i + 1);
    if (i < list.size())
      settings_.Store().WriteString(platform::Hive::CurrentUser, kRecentFileKey, name,
                                    list[i].toLocal8Bit().toStdString());
    else
      settings_.Store().DeleteValue(platform::Hive::CurrentUser, kRecentFileKey, name);
  }
  RebuildRecentMenu();
}

void CMainFrame::RebuildRecentMenu() {
  recentMenu_->clear();
  const QStringList list = RecentFiles();
  int n = 1;
  for (const QString& p : list) {
    // "&1" to "&4" give each entry a number mnemonic. The path is captured by value for the click.
    QAction* a = recentMenu_->addAction(QString("&%1 %2").arg(n++).arg(p));
    connect(a, &QAction::triggered, this, [this, p] { OpenFile(p.toLocal8Bit().toStdString()); });
  }
  // An empty list leaves the submenu disabled rather than empty.
  recentMenu_->setEnabled(!list.isEmpty());
}

bool CMainFrame::OpenFile(const std::string& path) {
  // The recent-file list changes only when the document opened the file.
  if (!doc_->Open(path)) return false;
  AddRecent(path);
  return true;
}

void CMainFrame::OnFileOpen() {
  const std::string path = dialogs_.chooseDataFile(this);
  // An empty path means the chooser was cancelled.
  if (!path.empty()) OpenFile(path);
}

bool CMainFrame::CheckDataForPrint() {
  if (doc_->Loaded()) return true;
  ui_.Message(kNoDataForPrintText, "No data loaded", platform::Buttons::Ok, platform::Icon::Error);
  return false;
}

QPrinter& CMainFrame::Printer() {
  // Made on first use with high resolution and kept, so choices from Print Setup carry over to
  // Print and Print Preview.
  if (!printer_) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setFullPage(true);
  }
  return *printer_;
}

int CMainFrame::PrintPageEstimate() const {
  const ReportDocument& core = doc_->Core();
  int graphs = 0;
  // Each visible flag adds one. The two maps count only when the keyboard data was read.
  for (const CGraph& g : core.Graphs()) graphs += g.visible;
  const bool freq = core.KeyboardRead() && core.Maps()[0].visible;
  const bool force = core.KeyboardRead() && core.Maps()[1].visible;
  return std::max(1, EstimateLastPage(settings_.Size(), graphs, freq, force));
}

void CMainFrame::OnPrint() {
  if (!CheckDataForPrint()) return;
  QPrinter& printer = Printer();
  if (!dialogs_.print(printer, PrintPageEstimate(), this)) return;
  // from 1 and to 0 mean every page under PrintReportPages' convention; a page range from the
  // dialog replaces them.
  int from = 1, to = 0;
  if (printer.printRange() == QPrinter::PageRange) {
    from = printer.fromPage();
    to = printer.toPage();
  }
  // Full-page mode puts the drawing origin at the paper's corner, which the layout in paper units
  // expects.
  printer.setFullPage(true);
  RenderOptions options = settings_.ReadRenderOptions(true, view_->Smoothing());
  PrintReportPages(doc_->Core(), printer, options, windowTitle().toLatin1().toStdString(), from, to);
  // Repaints the view after the print run.
  view_->viewport()->update();
}

void CMainFrame::OnPrintPreview() {
  if (!CheckDataForPrint()) return;
  QPrinter& printer = Printer();
  printer.setFullPage(true);
  dialogs_.preview(printer, [this](QPrinter* p) {
    // Options are read inside the callback, so each drawing of the preview uses the settings
    // current at that time.
    RenderOptions options = settings_.ReadRenderOptions(true, view_->Smoothing());
    PrintReportPages(doc_->Core(), *p, options, windowTitle().toLatin1().toStdString());
  }, this);
  view_->viewport()->update();
}

void CMainFrame::OnPrintSetup() { dialogs_.pageSetup(Printer(), this); }

void CMainFrame::OnSelectGraphs() {
  CGraphSelectDlg dialog(doc_->Core(), settings_, this);
  // The dialog writes the choices itself on OK; the frame only repaints.
  if (dialog.exec() == QDialog::Accepted) view_->viewport()->update();
}

void CMainFrame::OnUserInfo() {
  if (!doc_->Loaded()) return;
  dialogs_.userInfo(doc_->Core().Header(), this);
}

void CMainFrame::OnExportData() {
  // The document drives the export; the frame supplies the file chooser, which proposes a name,
  // and the opener.
  doc_->ExportData([this](const std::string& proposal) { return dialogs_.chooseCsvFile(proposal, this); },
                   dialogs_.openFile);
}

void CMainFrame::OnInterpretHelp() {
  std::string root = common::HelpRoot();
  // The local page under the help root wins when it exists; otherwise the service's web address is
  // opened.
  std::string target = !root.empty() && common::FileExists(root + "/interpdata.htm")
                           ? root + "/interpdata.htm"
                           : common::MakerServiceUrl(common::kInterpretDataPage);
  std::string error = dialogs_.openInBrowser(target);
  if (!error.empty()) ui_.Message(error, "Soloview", platform::Buttons::Ok, platform::Icon::Warning);
}

void CMainFrame::OnSoloviewHelp() {
  std::string root = common::HelpRoot();
  std::string programFiles = platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles, false);
  std::string local = programFiles + "/Tenvora/Help/helpdlrr.htm";
  // Three levels: the help root, then the program-files help folder (only when that folder is
  // known), then the web page.
  std::string target = !root.empty() && common::FileExists(root + "/helpdlrr.htm")
                           ? root + "/helpdlrr.htm"
                       : !programFiles.empty() && common::FileExists(local)
                           ? local
                           : common::MakerServiceUrl(common::kDataLevelsHelpPage);
  // A non-empty text from the opener is its error, shown as a warning.
  std::string error = dialogs_.openInBrowser(target);
  if (!error.empty()) ui_.Message(error, "Soloview", platform::Buttons::Ok, platform::Icon::Warning);
}

void CMainFrame::OnAbout() {
  QMessageBox::about(this, "About Soloview",
                     QString("Soloview -- Version %1").arg(QCoreApplication::applicationVersion()));
}

}  // namespace soloview
