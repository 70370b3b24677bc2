// The window: menus write their settings and marks, the view scrolls and reads out values, the
// graph selection keeps locked graphs, and opening files goes through the access gate.
#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <gtest/gtest.h>

#include "common/accesspassword.h"
#include "common/settingsstore.h"
#include "common/localcalendar.h"
#include "soloview/core/fileaccess.h"
#include "soloview/tests/samplefile.h"
#include "soloview/ui/graphselectdialog.h"
#include "soloview/ui/mainframe.h"
#include "soloview/ui/soloviewapp.h"
#include "testsupport/testenv.h"

using namespace soloview;

namespace {

// Each call makes its own temporary folder and writes `days` days of sample data ending at
// yesterday's local midnight, so the newest data is always just before today; EXPECT rather than
// ASSERT is used because the function returns a value.
std::string SampleFile(const std::string& name, int days = 60) {
  std::string path = testsupport::MakeTempDir("win") + "/" + name;
  soloview_test::SampleSpec spec;
  spec.lastDay = common::LocalMidnight(std::time(nullptr)) - 86400;
  spec.days = days;
  EXPECT_EQ(soloview_test::WriteSampleFile(path, spec), "");
  return path;
}

// The process-wide store is shared by every test in this file, so tests that change settings or
// keys set them back before they end.
common::SettingsStore& Store() { return common::SettingsStore::Instance(); }

}  // namespace

// The token is accepted bare or after "/" or "-". The first other argument becomes the file and
// later ones are dropped: in d, lowercase "tenvora" is not the token, so it becomes the file and
// "x.tid" is ignored.
TEST(Startup, CommandLineTokenFileAndChooser) {
  StartupRequest a = ParseStartup({"TENVORA", "/data/pat.tid"});
  EXPECT_TRUE(a.token);
  EXPECT_EQ(a.file, "/data/pat.tid");
  StartupRequest b = ParseStartup({"/TENVORA", "-TENVORA"});
  EXPECT_TRUE(b.token);
  EXPECT_TRUE(b.file.empty());
  StartupRequest c = ParseStartup({"Z:\\ChooseReportToView"});
  EXPECT_TRUE(c.chooseFile);
  EXPECT_TRUE(c.file.empty());
  StartupRequest d = ParseStartup({"tenvora", "x.tid"});
  EXPECT_FALSE(d.token);  // case-sensitive
  EXPECT_EQ(d.file, "tenvora");
}

// The value under the old recent-file key is copied to kRecentFileKey and removed from the old
// key; the second call returns false because nothing is left to move.
TEST(Startup, OldRecentListMovesOver) {
  Store().WriteString(platform::Hive::CurrentUser, "Software\\Tenvora\\Tenvora Reports\\Recent File List",
                      "File1", "/old/a.tid");
  EXPECT_TRUE(MigrateRecentFiles());
  EXPECT_EQ(Store().ReadString(platform::Hive::CurrentUser, kRecentFileKey, "File1", ""), "/old/a.tid");
  EXPECT_EQ(Store().ReadString(platform::Hive::CurrentUser, "Software\\Tenvora\\Tenvora Reports\\Recent File List",
                               "File1", ""),
            "");
  EXPECT_FALSE(MigrateRecentFiles());
}

TEST(Frame, ViewMenuWritesSettingsAndMarks) {
  SoloviewSettings settings(Store());
  CMainFrame frame(settings);
  // Print stays disabled until a file is open.
  EXPECT_FALSE(frame.Action("Print...")->isEnabled());
  ASSERT_TRUE(frame.OpenFile(SampleFile("sample-a.tid")));
  EXPECT_TRUE(frame.Action("Print...")->isEnabled());
  EXPECT_EQ(frame.windowTitle(), "sample-a.tid - Soloview");
  // The recent list keeps the absolute path, even though SampleFile's path is built from a
  // temporary folder.
  EXPECT_EQ(frame.RecentFiles().front().toStdString().substr(0, 1), "/");

  // A length choice goes both to the settings and to the open document's window, and the menu
  // checks move with it.
  frame.Action("1 Week")->trigger();
  EXPECT_EQ(settings.ReportLength(), 7);
  EXPECT_EQ(frame.Document().Core().Window().Length(), 7);
  EXPECT_TRUE(frame.Action("1 Week")->isChecked());
  EXPECT_FALSE(frame.Action("1 Month")->isChecked());

  frame.Action("Show Raw Data Only")->trigger();
  EXPECT_TRUE(settings.ShowRaw());
  EXPECT_FALSE(settings.ShowSmooth());
  EXPECT_TRUE(frame.Action("Show Raw Data Only")->isChecked());
  EXPECT_FALSE(frame.Action("Show Trend Curve on Top of Raw Data")->isChecked());

  frame.Action("Don't Show Level Regions")->trigger();
  EXPECT_EQ(settings.RegionOpacity(), 0);
  frame.Action("Small Graphs")->trigger();
  EXPECT_EQ(settings.Size(), GraphSize::Small);
  EXPECT_TRUE(frame.Action("Small Graphs")->isChecked());
  const bool dates = settings.ShowReportDates();
  // The report-dates item toggles its setting, so the check compares against the value read before
  // the trigger.
  frame.Action("Show Health Status Report Dates")->trigger();
  EXPECT_NE(settings.ShowReportDates(), dates);

  // Scrolling through time: a week back and to the oldest data, then back to the newest.
  frame.Action("Scroll Left")->trigger();
  // With 60 days of data, one step back gives offset 1, Start of Data goes further back, and End
  // of Data returns to 0.
  EXPECT_EQ(frame.Document().Core().ScrollOffset(), 1);
  frame.Action("Start of Data")->trigger();
  EXPECT_GT(frame.Document().Core().ScrollOffset(), 1);
  frame.Action("End of Data")->trigger();
  EXPECT_EQ(frame.Document().Core().ScrollOffset(), 0);
  // These put the shared store back to its usual values for later tests.
  settings.SetReportLength(31);
  settings.SetSize(GraphSize::Medium);
  settings.SetDisplay(true, true);
}

TEST(Frame, EitherOrChoicesAreRadioItemsAndTheStatusBarKeepsReady) {
  SoloviewSettings settings(Store());
  CMainFrame frame(settings);
  const std::vector<std::vector<QString>> groups = {
      {"1 Week", "2 Weeks", "1 Month", "2 Months", "3 Months", "6 Months", "1 Year"},
      {"Large Graphs", "Medium Graphs", "Small Graphs"},
      {"Show Trend Curve on Top of Raw Data", "Show Raw Data Only", "Show Trend Curve Only"},
      {"Show Level Regions (light colors)", "Show Level Regions (dark colors)", "Don't Show Level Regions"}};
  for (const auto& items : groups) {
    QActionGroup* group = frame.Action(items[0])->actionGroup();
    ASSERT_TRUE(group) << items[0].toStdString();
    EXPECT_TRUE(group->isExclusive());
    // The cast matches the size type returned by actions().
    EXPECT_EQ(group->actions().size(), static_cast<qsizetype>(items.size()));
    for (const QString& item : items) EXPECT_EQ(frame.Action(item)->actionGroup(), group);
  }
  // The report dates stay a check box of their own.
  EXPECT_EQ(frame.Action("Show Health Status Report Dates")->actionGroup(), nullptr);
  EXPECT_TRUE(frame.Action("Show Health Status Report Dates")->isCheckable());
  // Choosing a checked radio item again keeps it checked.
  frame.Action("Medium Graphs")->trigger();
  frame.Action("Medium Graphs")->trigger();
  EXPECT_TRUE(frame.Action("Medium Graphs")->isChecked());

  // A menu item's tip replaces "Ready" while it is hovered; afterwards "Ready" is back.
  EXPECT_EQ(frame.statusBar()->currentMessage(), "Ready");
  QStatusTipEvent tip("Opens a user data file");
  QApplication::sendEvent(&frame, &tip);
  EXPECT_EQ(frame.statusBar()->currentMessage(), "Opens a user data file");
  // An empty tip stands for leaving the menu item and has to bring "Ready" back rather than leave
  // the bar blank.
  QStatusTipEvent gone("");
  QApplication::sendEvent(&frame, &gone);
  EXPECT_EQ(frame.statusBar()->currentMessage(), "Ready");

  // Print shows a printer, not the list picture it once borrowed.
  const QImage print = frame.Action("Print...")->icon().pixmap(32, 32).toImage();
  // Both icons are converted to one format before the comparison, so only pixels differ, not
  // storage formats.
  const QImage list = frame.style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32).toImage();
  EXPECT_FALSE(print.isNull());
  EXPECT_NE(print.convertToFormat(QImage::Format_ARGB32), list.convertToFormat(QImage::Format_ARGB32));
}

TEST(Frame, ViewTextsAreAtLeastNinePixelsHigh) {
  SoloviewSettings settings(Store());
  CMainFrame frame(settings);
  // The smallest report font is 2 mm (F4): the screen scale keeps it at 9 pixels or more.
  EXPECT_GE(FontF4().height * frame.View().Scale(), 9.0 - 1e-9);
  EXPECT_GE(FontF4().height * ScreenScale(72), 9.0 - 1e-9);
  // A fine screen keeps its own scale.
  EXPECT_DOUBLE_EQ(ScreenScale(300), 300 / 254.0);
}

TEST(Frame, HoverReadsTheValuesUnderTheCursor) {
  SoloviewSettings settings(Store());
  CMainFrame frame(settings);
  frame.resize(1000, 700);
  frame.show();
  ASSERT_TRUE(frame.OpenFile(SampleFile("sample-b.tid")));
  QApplication::processEvents();
  CTenvoraReportsView& view = frame.View();
  QImage shot = view.Grab();
  ASSERT_FALSE(shot.isNull());
  const CGraph& g = frame.Document().Core().Graphs()[1];  // usage time, an hours graph
  const double s = view.Scale();
  // Page coordinates times the view scale give view pixels; 5 units inside the plot's right edge
  // falls on the last day of the window.
  QPoint inside(static_cast<int>((g.rect.left + g.PlotRight() - 5) * s),
                static_cast<int>((g.rect.top + g.PlotTop() + 100) * s));
  view.HoverAt(inside);
  const HoverReadout& r = view.Readout();
  // The readout holds two pieces: the formatted date with its separator, then the value.
  ASSERT_EQ(r.pieces.size(), 2u);
  EXPECT_EQ(r.pieces[0].text, common::FormatLocal(r.date, "%m/%d/%y (%a) : "));
  EXPECT_TRUE(common::SameLocalDay(r.date, frame.Document().Core().Window().LastDay()));
  EXPECT_EQ(view.HoveredDate(), r.date);
  // Outside every plot the readout goes away.
  view.HoverAt(QPoint(2, 2));
  EXPECT_TRUE(view.Readout().pieces.empty());
}

TEST(Frame, ANewWindowStaysOnItsScreen) {
  SoloviewSettings settings(Store());
  CMainFrame frame(settings);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  // The window starts larger than the work area, so KeepOnScreen must shrink it as well as move
  // it.
  frame.resize(area.width() + 200, area.height() + 100);  // larger than the screen's work area
  frame.KeepOnScreen();
  EXPECT_TRUE(area.contains(frame.geometry())) << frame.geometry().x() << "," << frame.geometry().y() << " "
                                               << frame.width() << "x" << frame.height();
  EXPECT_GE(frame.geometry().top() - area.top(), 20);  // room left for the title bar
}

TEST(Frame, ScrollingTakesTheReadoutAway) {
  SoloviewSettings settings(Store());
  CMainFrame frame(settings);
  frame.resize(1000, 700);
  frame.show();
  ASSERT_TRUE(frame.OpenFile(SampleFile("sample-s.tid")));
  QApplication::processEvents();
  CTenvoraReportsView& view = frame.View();
  const CGraph& g = frame.Document().Core().Graphs()[1];
  const double s = view.Scale();
  const QPoint inside(static_cast<int>((g.rect.left + g.PlotLeft() + 200) * s),
                      static_cast<int>((g.rect.top + g.PlotTop() + 100) * s));
  view.HoverAt(inside);
  ASSERT_FALSE(view.Readout().pieces.empty());
  const QImage before = view.Grab();
  QScrollBar* bar = view.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // The readout must go away on every scroll, both halfway down and back at the top.
  for (int step : {bar->maximum() / 2, 0}) {
    bar->setValue(step);
    QApplication::processEvents();
    EXPECT_TRUE(view.Readout().pieces.empty()) << step;
  }
  // Back where it was, the page shows without the readout painted over it.
  EXPECT_NE(view.Grab(), before);
  view.HoverAt(inside);  // the next move reads the page again
  EXPECT_FALSE(view.Readout().pieces.empty());
}

TEST(GraphSelection, LockedGraphsKeepTheirState) {
  SoloviewSettings settings(Store());
  ReportDocument doc(settings);
  ASSERT_EQ(doc.Load(SampleFile("sample-c.tid")), "");
  // GraphSV is written through the store while the lock flags go straight to the default registry;
  // the dialog is expected to see both.
  Store().WriteNumber(platform::Hive::CurrentUser, kSettingsKey, "GraphSV", 0);
  platform::Registry::Default().SetNumber(platform::Hive::CurrentUser, kSettingsKey, "GraphSV_Locked", 1);
  platform::Registry::Default().SetNumber(platform::Hive::CurrentUser, kSettingsKey, "GraphKP_Locked", 1);
  doc.BuildGraphs();
  CGraphSelectDlg dialog(doc, settings);
  const auto& boxes = dialog.GraphBoxes();
  ASSERT_EQ(boxes.size(), doc.Graphs().size());
  int sv = -1, kp = -1, kfe = -1;
  for (size_t i = 0; i < doc.Graphs().size(); ++i) {
    if (doc.Graphs()[i].code == "SV") sv = static_cast<int>(i);
    if (doc.Graphs()[i].code == "KP") kp = static_cast<int>(i);
    if (doc.Graphs()[i].code == "KFE") kfe = static_cast<int>(i);
  }
  // A graph locked off has its box hidden, and one locked on keeps its box checked but disabled,
  // so Apply cannot change either.
  EXPECT_TRUE(boxes[sv]->isHidden());   // locked off: hidden
  EXPECT_FALSE(boxes[kp]->isEnabled()); // locked on: disabled
  EXPECT_TRUE(boxes[kp]->isChecked());
  // In a Qt label "&&" shows a single "&"; a lone "&" would mark a shortcut letter.
  EXPECT_EQ(boxes[2]->text(), "Hours using Keyboard && Mouse");
  // Boxes 8 and 9 share a left edge to the right of box 0, so the first column ends after the
  // eighth box.
  EXPECT_EQ(boxes[9]->geometry().left(), boxes[8]->geometry().left());  // second column
  EXPECT_GT(boxes[8]->geometry().left(), boxes[0]->geometry().left());
  boxes[kfe]->setChecked(false);
  dialog.ForceBox()->setChecked(false);
  // Apply writes the boxes to the settings and the document; the locked states come out as they
  // were, whatever the boxes held.
  dialog.Apply();
  EXPECT_FALSE(settings.GraphVisible("KFE"));
  EXPECT_FALSE(doc.Graphs()[kfe].visible);
  EXPECT_FALSE(settings.MapVisible("KBDForce"));
  EXPECT_TRUE(settings.GraphVisible("KP"));
  EXPECT_FALSE(settings.GraphVisible("SV"));
  // Removing the lock flags and restoring visibility keeps later tests from seeing this test's
  // state.
  platform::Registry::Default().DeleteValue(platform::Hive::CurrentUser, kSettingsKey, "GraphSV_Locked");
  platform::Registry::Default().DeleteValue(platform::Hive::CurrentUser, kSettingsKey, "GraphKP_Locked");
  settings.SetGraphVisible("SV", true);
  settings.SetGraphVisible("KFE", true);
  settings.SetMapVisible("KBDForce", true);
}

TEST(Document, RefusedPasswordKeepsTheOpenFile) {
  SoloviewSettings settings(Store());
  platform::ScriptedUserInteraction ui;
  CTenvoraReportsDoc doc(settings, ui);
  // The access gate remembers accepted files, so it is reset here so earlier tests do not skip the
  // password question.
  FileAccess::Instance().Reset();
  const std::string first = SampleFile("sample-d.tid");
  // With no password set yet, this file opens without any prompt.
  ASSERT_TRUE(doc.Open(first));  // "sample" in the path: no password
  common::AccessPassword(Store(), kSettingsKey).Set("Key9");
  const std::string guarded = SampleFile("guarded.tid");
  // The scripted interaction answers password prompts from this list in order and records each
  // message it shows.
  ui.passwords = {std::string("nope")};
  EXPECT_FALSE(doc.Open(guarded));
  // A refused password leaves the previous file open instead of an empty document.
  EXPECT_EQ(doc.Core().Path(), first);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Incorrect password");
  ui.passwords = {std::string("Key9")};
  EXPECT_TRUE(doc.Open(guarded));
  EXPECT_EQ(doc.Core().Path(), guarded);
  // An accepted file is remembered, so opening it again asks nothing and the answer list stays
  // empty.
  EXPECT_TRUE(doc.Open(guarded));  // accepted once: no more questions
  EXPECT_TRUE(ui.passwords.empty());
  // A file that cannot be read is reported and leaves the document empty.
  EXPECT_FALSE(doc.Open(testsupport::MakeTempDir("x") + "/sample-missing.tid"));
  EXPECT_EQ(ui.messages.back().caption, "File Error");
  EXPECT_NE(ui.messages.back().text.find("No file found"), std::string::npos);
  EXPECT_FALSE(doc.Loaded());
  // The password is cleared and the gate reset, so later tests open files without prompts.
  common::AccessPassword(Store(), kSettingsKey).Set("");
  FileAccess::Instance().Reset();
}
