// The report pane of the window on the demo company: its bar charts group by the toolbar's compare
// fields, its copied text is the report the headless modes write for the same records, and the
// status line's exclusion counts are those of the database on screen.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/ui/reportview.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/window/mainframe.h"
#include "flockview/session/periodsession.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "platform/progress.h"
#include "flockview/app/ui/tests/demowindow.h"
#include "testsupport/testenv.h"

namespace flockview::ui {
namespace {

using platform::Hive;

using windowtest::Wait;

// The status line once the list is shown ("Viewing ..."), waiting up to five seconds.
std::string ShownStatus(QLabel* status) {
  QElapsedTimer waited;
  waited.start();
  while (!status->text().startsWith(QStringLiteral("Viewing")) && waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return status->text().toStdString();
}

std::string Titles(const reportview::RecordReport& report) {
  std::string titles;
  for (const reportview::BarChartData& bar : report.bars) titles += bar.title + "\n";
  return titles;
}

TEST(ReportPaneWindow, ChartsFollowTheCompareFieldsAndTheTextIsTheModes) {
  windowtest::FreshDemoSettings();
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  CFlockviewApp app(store, windowtest::DemoOptions({}, ui));
  CMainFrame* frame = windowtest::StartDemoWindow(app, store);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->Database().Loaded());
  const std::string path = frame->Database().Path();
  EXPECT_EQ(frame->CompareField(0), "Location");
  EXPECT_EQ(frame->CompareField(1), "Department");

  QTableView* list = app.Window()->findChild<QTableView*>("recordList");
  ASSERT_NE(list, nullptr);
  auto* view = app.Window()->findChild<reportview::CHSRRecView*>("reportView");
  ASSERT_NE(view, nullptr);
  list->selectAll();
  const int rows = list->model()->rowCount();
  for (int waited = 0; view->Report().recordCount != rows && waited < 5000; waited += 100) Wait(100);
  ASSERT_EQ(view->Report().recordCount, rows);
  const std::string titles = Titles(view->Report());
  EXPECT_NE(titles.find("Population Risk by Location\n"), std::string::npos) << titles;
  EXPECT_NE(titles.find("Population Risk by Department\n"), std::string::npos) << titles;
  EXPECT_NE(titles.find("Break Taking Behavior by Location\n"), std::string::npos) << titles;
  EXPECT_EQ(titles.find(reportview::kSelectCompareField), std::string::npos) << titles;

  // The headless report of the same database and records (what --report OUT.txt writes).
  session::CPeriodSession period(app.Config());
  platform::ScriptedUserInteraction quiet;
  platform::Progress silent;
  ASSERT_EQ(period.Open(path, quiet, silent), "");
  ASSERT_EQ(static_cast<size_t>(view->Report().recordCount), period.Records().size());
  const reportview::RecordReport headless = reportview::BuildReport(period.FoundRecords(), period.ReportInputs());
  EXPECT_EQ(view->CopyText().toStdString(), headless.PlainText());
  EXPECT_EQ(Titles(headless), titles);

  // A compare field chosen in the toolbar regroups the charts at the next report.
  auto* box = app.Window()->findChild<QComboBox*>("compareBox0");
  ASSERT_NE(box, nullptr);
  box->showPopup();
  box->hidePopup();
  const int supervisor = box->findText(QStringLiteral("Supervisor"));
  ASSERT_GE(supervisor, 0);
  box->setCurrentIndex(supervisor);
  emit box->activated(supervisor);
  list->clearSelection();
  for (int waited = 0; view->Report().recordCount != 0 && waited < 5000; waited += 100) Wait(100);
  list->selectAll();
  for (int waited = 0; view->Report().recordCount != rows && waited < 5000; waited += 100) Wait(100);
  EXPECT_NE(Titles(view->Report()).find("Population Risk by Supervisor\n"), std::string::npos)
      << Titles(view->Report());
}

TEST(ReportPaneWindow, TheExclusionCountsAreThoseOfTheDatabaseOnScreen) {
  windowtest::FreshDemoSettings();
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  CFlockviewApp app(store, windowtest::DemoOptions({}, ui));
  CMainFrame* frame = windowtest::StartDemoWindow(app, store, 0, 0);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->Database().Loaded());
  const std::string shown = frame->Database().Path();
  auto* status = app.Window()->findChild<QLabel*>("statusLine");
  ASSERT_NE(status, nullptr);
  const std::string before = ShownStatus(status);

  // A later build of a period without data (as a find's rebuild would make) omits every user; the
  // database on screen keeps its own counts, and a period file opened after it shows its own.
  platform::Progress silent;
  const std::string empty =
      app.Build().Build(common::LocalDate(2001, 2, 1), common::LocalDate(2001, 2, 28), false, silent);
  ASSERT_NE(empty, kLoadFailed);
  ASSERT_GT(app.Build().UsersOmitted(), 0);
  status->clear();
  ASSERT_TRUE(frame->OpenDatabase(shown, true));
  EXPECT_EQ(ShownStatus(status), before);
  EXPECT_EQ(before.find("(excluding " + std::to_string(app.Build().UsersOmitted()) + " users"), std::string::npos)
      << before;
  // A copy of the period file is no database this window built: no counts.
  const std::string copy = testsupport::MakeTempDir("copy") + "/copy.hsr";
  std::filesystem::copy_file(shown, copy);
  status->clear();
  ASSERT_TRUE(frame->OpenDatabase(copy, true));
  const std::string copied = ShownStatus(status);
  EXPECT_EQ(copied.rfind("Viewing 75 of 75 records", 0), 0u) << copied;
  EXPECT_EQ(copied.find("excluding"), std::string::npos) << copied;
}

}  // namespace
}  // namespace flockview::ui
