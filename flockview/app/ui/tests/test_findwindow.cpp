// Find in the window with data files on (the demo company): the find's date window is built as a
// period file off the window's thread (its progress dialog shows), that database is opened, and its
// records are the ones tested; a second find over the same window keeps the open database; a
// cancelled rebuild runs no find.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/periodsummary.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/find/core/findcriteria.h"
#include "flockview/find/ui/finddialog.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/window/mainframe.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"
#include "flockview/app/ui/tests/demowindow.h"
#include "testsupport/testenv.h"

namespace flockview::ui {
namespace {

using platform::Hive;

// Runs Actions > Find Records with the dialog scripted by edit, then Find Now (or the refinement).
// Returns whether the build's progress dialog was seen while the find ran.
bool FindInWindow(CMainFrame& frame, const std::function<void(find::CFindCriteria&)>& edit,
                  bool refineAnd = false) {
  bool progressSeen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "workProgress" && w->isVisible()) progressSeen = true;
  });
  watch.start(1);
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<find::ui::CSearchDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    edit(dialog->Criteria());
    dialog->RefreshPages();
    if (refineAnd) {
      // The refine menu is the dialog's own; choosing AND returns its command.
      QTimer::singleShot(0, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
          for (QAction* a : menu->actions())
            if (a->text().contains("\"AND\"")) menu->setActiveAction(a);
          QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
          QApplication::sendEvent(menu, &enter);
        }
      });
      dialog->RefineSearch();
    } else {
      dialog->FindNow();
    }
  });
  frame.Action(32778)->trigger();  // Actions > Find Records
  return progressSeen;
}

void KeypressesOver(find::CFindCriteria& c, const char* n) {
  c.Page(find::CFindCriteria::kKbd).SetChecked("BKC", true);
  c.Page(find::CFindCriteria::kKbd).SetText("TKC", n);
}

TEST(FindWindowTest, DateWindowRebuildsFromDataFilesBeforeTesting) {
  windowtest::FreshDemoSettings();
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  CFlockviewApp app(store, windowtest::DemoOptions({}, ui));
  CMainFrame* frame = windowtest::StartDemoWindow(app, store, 1200, 700);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(app.Config().DataFilesEnabled());
  const std::string defaultPeriod = frame->Database().Path();
  ASSERT_FALSE(defaultPeriod.empty());

  // Last 7 days and a usage criterion: the 7-day period file is built and opened.
  const bool progress = FindInWindow(*frame, [](find::CFindCriteria& c) {
    c.Time().SetChecked("BDT", true);
    c.Time().SetNumber("IDTS", find::CSearchTime::kLastDays);
    c.Time().SetText("TDTN", "7");
    KeypressesOver(c, "7000");
  });
  EXPECT_TRUE(progress);
  find::CSearchTime dates;
  dates.SetChecked("BDT", true);
  dates.SetText("TDTN", "7");
  const find::DateWindow window = dates.Window(std::time(nullptr));
  const std::string sevenDays =
      platform::ToNativePath(app.Build().PeriodFilePath(BuildPeriod{window.start, window.end}));
  EXPECT_NE(sevenDays, defaultPeriod);
  EXPECT_EQ(frame->Database().Path(), sevenDays);
  EXPECT_EQ(app.LastSearch(), "If typing over 7000 keypresses/day & Include data from last 7 days");

  // The records tested are those of the new database; the date criterion passes every one of them.
  const HsrRecordList& records = frame->Database().Records();
  ASSERT_FALSE(records.empty());
  size_t expected = 0, found = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    expected += records[i]->Usage().keypresses > 7000;
    found += frame->Database().FoundSet().Contains(i);
    EXPECT_EQ(frame->Database().FoundSet().Contains(i), records[i]->Usage().keypresses > 7000) << i;
  }
  EXPECT_EQ(found, expected);
  EXPECT_GT(found, 0u);
  EXPECT_LT(found, records.size());
  auto* list = app.Window()->findChild<QTableView*>("recordList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<size_t>(list->model()->rowCount()), found);

  // The same window again, as an AND refinement: the period file is the open database, so it is
  // not opened again and the refinement narrows the found set.
  const CHSRRecord* first = records.front().get();
  FindInWindow(*frame, [](find::CFindCriteria& c) {
    c.Time().SetChecked("BDT", true);
    c.Time().SetText("TDTN", "7");
    KeypressesOver(c, "9000");
  }, true);
  EXPECT_EQ(frame->Database().Path(), sevenDays);
  ASSERT_FALSE(frame->Database().Records().empty());
  EXPECT_EQ(frame->Database().Records().front().get(), first);
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(frame->Database().FoundSet().Contains(i), records[i]->Usage().keypresses > 9000) << i;
  EXPECT_EQ(app.LastSearch(),
            "If typing over 7000 keypresses/day & Include data from last 7 days AND "
            "If typing over 9000 keypresses/day & Include data from last 7 days");

  // A rebuild cancelled from its progress dialog runs no find: the open database, its found set
  // and the description stay. (The build is made to load the user table again, and Cancel is
  // clicked while it does.)
  app.Build().Reset();
  bool cancelClicked = false;
  app.Build().GetHooks().prepareDemo = [&] {
    QMetaObject::invokeMethod(qApp, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "workProgress" && w->isVisible())
          if (auto* cancel = w->findChild<QPushButton*>("workCancel")) {
            cancel->click();
            cancelClicked = true;
          }
    }, Qt::BlockingQueuedConnection);
  };
  const std::string before = app.LastSearch();
  EXPECT_TRUE(FindInWindow(*frame, [](find::CFindCriteria& c) {
    c.Time().SetChecked("BDT", true);
    c.Time().SetText("TDTN", "3");
    KeypressesOver(c, "1");
  }));
  EXPECT_TRUE(cancelClicked);
  EXPECT_EQ(frame->Database().Path(), sevenDays);
  EXPECT_EQ(frame->Database().Records().front().get(), first);
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(frame->Database().FoundSet().Contains(i), records[i]->Usage().keypresses > 9000) << i;
  EXPECT_EQ(app.LastSearch(), before);
}

// A find without a date limit (the demo writes ReportAgingEnabled = 0, so the date box starts
// unchecked) looks at the people on screen: no rebuild over every day since 1990, whose rule on
// minimal data in range would leave nobody.
TEST(FindWindowTest, FindWithoutDatesKeepsThePeopleOnScreen) {
  windowtest::FreshDemoSettings();
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  CFlockviewApp app(store, windowtest::DemoOptions({}, ui));
  CMainFrame* frame = windowtest::StartDemoWindow(app, store, 0, 0);
  ASSERT_NE(frame, nullptr);
  const std::string period = frame->Database().Path();
  auto* list = app.Window()->findChild<QTableView*>("recordList");
  ASSERT_NE(list, nullptr);
  const int shown = list->model()->rowCount();
  ASSERT_GT(shown, 0);

  // Everyone's Tenvora version starts with 5.
  const bool progress = FindInWindow(*frame, [](find::CFindCriteria& c) {
    c.Time().SetChecked("BDT", false);
    c.Page(find::CFindCriteria::kID).SetChecked("BRV", true);
    c.Page(find::CFindCriteria::kID).SetText("TRV", "5");
  });
  EXPECT_FALSE(progress);
  EXPECT_EQ(frame->Database().Path(), period);
  EXPECT_EQ(list->model()->rowCount(), shown);

  // With a criterion the same records are tested, still on the open database.
  FindInWindow(*frame, [](find::CFindCriteria& c) {
    c.Time().SetChecked("BDT", false);
    KeypressesOver(c, "7000");
  });
  EXPECT_EQ(frame->Database().Path(), period);
  int expected = 0;
  for (const auto& r : frame->Database().Records()) expected += r->Usage().keypresses > 7000;
  EXPECT_EQ(list->model()->rowCount(), expected);
  EXPECT_GT(expected, 0);
}

}  // namespace
}  // namespace flockview::ui
