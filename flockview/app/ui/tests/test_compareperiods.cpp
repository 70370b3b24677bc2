// Actions > Compare Periods: the dialog's default periods and the following earlier period, and the
// command in the window on the demo company (built off the window's thread, shown in the report pane
// with the same text as the page drawn headless), and its error when no data folder is configured.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPdfWriter>
#include <QStackedWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/localcalendar.h"
#include "common/recordingcanvas.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/usertable.h"
#include "flockview/app/ui/comparedialog.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/ui/comparisonview.h"
#include "flockview/report_view/ui/reportview.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/window/mainframe.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "flockview/app/ui/tests/demowindow.h"
#include "testsupport/testenv.h"

namespace flockview::ui {
namespace {

using platform::Hive;

void Screenshot(QWidget* widget, const char* name) {
  if (const char* dir = std::getenv("TENVORA_SCREENSHOT_DIR")) {
    EXPECT_TRUE(widget->grab().save(QString::fromLocal8Bit(dir) + "/" + name));
  }
}

using windowtest::Wait;

TEST(ComparePeriodsDialog, DefaultsFollowAndRefuseAnInvertedPeriod) {
  ComparePeriodsSetup setup;
  setup.fields = {"Location", "Department", "Supervisor"};
  setup.field = "Department";
  setup.now = common::LocalDate(2026, 3, 31) + 15 * 3600;
  // The 30 days ending yesterday (where the data ends: today is not over) against the 30 before.
  const ComparePeriodsChoice c = DefaultComparePeriods(setup);
  EXPECT_EQ(c.from, common::LocalDate(2026, 3, 1));
  EXPECT_EQ(c.to, common::LocalDate(2026, 3, 30));
  EXPECT_EQ(c.vsFrom, common::LocalDate(2026, 1, 30));
  EXPECT_EQ(c.vsTo, common::LocalDate(2026, 2, 28));
  EXPECT_TRUE(c.previousPeriod);
  EXPECT_EQ(c.field, "Department");

  CComparePeriodsDlg dialog(setup);
  dialog.show();
  EXPECT_EQ(dialog.Choice(), c);
  EXPECT_FALSE(dialog.VsFrom()->isEnabled());
  EXPECT_EQ(dialog.Field()->currentText(), QStringLiteral("Department"));
  EXPECT_EQ(dialog.To()->text(), QStringLiteral("03-30-2026"));
  // The later period cannot be moved past the data.
  dialog.To()->setDate(QDate(2026, 3, 31));
  EXPECT_EQ(dialog.To()->date(), QDate(2026, 3, 30));
  Screenshot(&dialog, "compare-dialog.png");

  // A later period of nine days moves the earlier one along: the nine days before it.
  dialog.From()->setDate(QDate(2026, 3, 22));
  EXPECT_EQ(dialog.VsFrom()->date(), QDate(2026, 3, 13));
  EXPECT_EQ(dialog.VsTo()->date(), QDate(2026, 3, 21));

  // Any earlier period once the choice is off; an inverted one keeps the dialog open.
  dialog.Previous()->setChecked(false);
  EXPECT_TRUE(dialog.VsFrom()->isEnabled());
  dialog.VsFrom()->setDate(QDate(2025, 6, 10));
  dialog.VsTo()->setDate(QDate(2025, 6, 1));
  EXPECT_EQ(dialog.VsFrom()->date(), QDate(2025, 6, 10));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Problem(), "The earlier period ends before it starts.");
  dialog.VsTo()->setDate(QDate(2025, 7, 9));
  dialog.Field()->setCurrentIndex(0);
  const ComparePeriodsChoice chosen = dialog.Choice();
  EXPECT_FALSE(chosen.previousPeriod);
  EXPECT_EQ(chosen.vsFrom, common::LocalDate(2025, 6, 10));
  EXPECT_EQ(chosen.vsTo, common::LocalDate(2025, 7, 9));
  EXPECT_EQ(chosen.field, "");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ComparePeriodsWindow, DemoCompanyComparedInTheReportPane) {
  windowtest::FreshDemoSettings();
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  AppDialogs dialogs;
  ComparePeriodsSetup offered;
  std::optional<ComparePeriodsChoice> next;  // a scripted choice instead of the default one
  ComparePeriodsChoice choice;
  dialogs.comparePeriods = [&](QWidget*, const ComparePeriodsSetup& setup) -> std::optional<ComparePeriodsChoice> {
    if (next) return next;
    offered = setup;
    choice = DefaultComparePeriods(setup);
    choice.field = "Department";
    return choice;
  };
  CFlockviewApp app(store, windowtest::DemoOptions(dialogs, ui));
  CMainFrame* frame = windowtest::StartDemoWindow(app, store);
  ASSERT_NE(frame, nullptr);
  ui.messages.clear();

  QAction* action = app.Window()->findChild<QAction*>("comparePeriodsAction");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("&Compare Periods..."));
  action->trigger();
  Wait(300);

  // The dialog was offered the HR columns of the compare boxes and the first box's field.
  EXPECT_NE(std::find(offered.fields.begin(), offered.fields.end(), "Department"), offered.fields.end());
  EXPECT_EQ(offered.field, frame->CompareField(0));
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  auto* stack = app.Window()->findChild<QStackedWidget*>("reportPane");
  auto* view = app.Window()->findChild<reportview::CComparisonView*>("comparisonView");
  ASSERT_NE(stack, nullptr);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(stack->currentWidget(), view);
  ASSERT_TRUE(view->HasComparison());

  // The pane's text is the page of the two period files drawn headless.
  HsrRecordList periods[2];
  const BuildPeriod ranges[2] = {{choice.vsFrom, choice.vsTo}, {choice.from, choice.to}};
  std::vector<const CHSRRecord*> sets[2];
  for (int p = 0; p < 2; ++p) {
    HsrLoadOptions load;
    load.users = &app.Build().Users();
    platform::ScriptedUserInteraction quiet;
    ASSERT_EQ(CHSRDatabase::Load(app.Build().PeriodFilePath(ranges[p]), periods[p], load, quiet).error, "");
    for (const auto& r : periods[p]) sets[p].push_back(r.get());
  }
  const auto field = reportview::ReportContext::CompareFieldOf(app.Build().Users().Header(), "Department");
  ASSERT_TRUE(field.Chosen());
  const reportview::PeriodComparison expected =
      reportview::ComparePeriods(sets[0], sets[1], [&](const CHSRRecord& r) {
        return r.userRow ? r.userRow->Column(field.rowColumn) : std::string();
      });
  common::RecordingCanvas measure;
  const reportview::CComparisonPage page(
      expected,
      {"Department", reportview::PeriodRangeText(choice.vsFrom, choice.vsTo),
       reportview::PeriodRangeText(choice.from, choice.to)},
      measure);
  EXPECT_EQ(view->CopyText().toStdString(), page.PlainText());
  EXPECT_GT(expected.everybody.usersBoth, 0);
  EXPECT_GE(expected.groups.size(), 3u);
  const std::string text = view->CopyText().toStdString();
  EXPECT_EQ(text.rfind("Comparison of two periods by Department\n", 0), 0u) << text;
  for (const auto& g : expected.groups)
    EXPECT_NE(text.find("\n" + g.name + "\t" + std::to_string(g.usersBoth) + "\t"), std::string::npos) << g.name;
  Screenshot(app.Window(), "compare-window.png");

  // Edit > Copy copies the comparison shown, not the record report behind it.
  QApplication::clipboard()->clear();
  view->setFocus();
  frame->RunCommand(57634);  // Edit > Copy
  ASSERT_NE(QApplication::clipboard()->mimeData(), nullptr);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->text().toStdString(), page.PlainText());

  // Zoom and printing act on the comparison; the copied image is the whole page.
  frame->RunCommand(32863);  // Setup > Zoom In
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.25);
  EXPECT_GT(view->CopyImage().height(), view->CopyImage().width());
  QByteArray pdf;
  QBuffer buffer(&pdf);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    EXPECT_GE(view->Print(writer), 1);
  }
  EXPECT_TRUE(pdf.startsWith("%PDF-"));

  // A new selection brings the record report back.
  QTableView* list = app.Window()->findChild<QTableView*>("recordList");
  ASSERT_NE(list, nullptr);
  list->selectAll();
  Wait(500);
  EXPECT_EQ(stack->currentWidget(), app.Window()->findChild<reportview::CHSRRecView*>());

  // Periods without data are a clear message, and the pane keeps the record report.
  ui.messages.clear();
  ComparePeriodsChoice old;
  old.from = common::LocalDate(2001, 2, 1);
  old.to = common::LocalDate(2001, 2, 28);
  FollowPreviousPeriod(old);
  next = old;
  action->trigger();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Compare Periods");
  EXPECT_NE(ui.messages[0].text.find("There are no users with data in the earlier period (01-04-2001 to "
                                     "01-31-2001)"),
            std::string::npos)
      << ui.messages[0].text;
  EXPECT_EQ(stack->currentWidget(), app.Window()->findChild<reportview::CHSRRecView*>());
}

TEST(ComparePeriodsWindow, NoDataFolderIsAClearMessage) {
  platform::Registry& reg = platform::Registry::Default();
  reg.DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
  reg.SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", testsupport::MakeTempDir("work"));
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  AppDialogs dialogs;
  dialogs.comparePeriods = [](QWidget*, const ComparePeriodsSetup& setup) -> std::optional<ComparePeriodsChoice> {
    return DefaultComparePeriods(setup);
  };
  CFlockviewApp::Options options;
  options.dialogs = dialogs;
  options.ui = &ui;
  CFlockviewApp app(store, options);
  ASSERT_EQ(app.Config().DataFolder(), "");
  app.Window()->findChild<QAction*>("comparePeriodsAction")->trigger();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Compare Periods");
  EXPECT_NE(ui.messages[0].text.find("No folder of user data files is configured"), std::string::npos);
  auto* stack = app.Window()->findChild<QStackedWidget*>("reportPane");
  ASSERT_NE(stack, nullptr);
  EXPECT_NE(stack->currentWidget(), app.Window()->findChild<reportview::CComparisonView*>());
}

}  // namespace
}  // namespace flockview::ui
