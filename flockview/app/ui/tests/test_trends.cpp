// Actions > Trends: the dialog's defaults, and the command in the window on the demo company (built off
// the window's thread, shown in the report pane with the same text as the page drawn headless, copied,
// zoomed and printed), and its error when no data folder is configured.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMimeData>
#include <QPdfWriter>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/localcalendar.h"
#include "common/recordingcanvas.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/app/ui/trenddialog.h"
#include "flockview/report_view/core/periodtrend.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/trendpage.h"
#include "flockview/report_view/ui/pageview.h"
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

// Saves a grab of the widget only when TENVORA_SCREENSHOT_DIR is set, as DIR/name; without it the
// test takes no pictures and no save is checked.
void Screenshot(QWidget* widget, const char* name) {
  if (const char* dir = std::getenv("TENVORA_SCREENSHOT_DIR")) {
    EXPECT_TRUE(widget->grab().save(QString::fromLocal8Bit(dir) + "/" + name));
  }
}

using windowtest::Wait;

TEST(TrendsDialog, TwelvePeriodsOfThirtyDaysEndingYesterdayByTheFirstCompareBox) {
  TrendsSetup setup;
  setup.fields = {"Location", "Department", "Supervisor"};
  setup.field = "Department";
  // Nine in the morning of 1 March 2026: DefaultTrends takes that day's local midnight and steps
  // back one day, so the ending date is 28 February.
  setup.now = common::LocalDate(2026, 3, 1) + 9 * 3600;
  const TrendsChoice c = DefaultTrends(setup);
  EXPECT_EQ(c.periods, 12);
  EXPECT_EQ(c.days, 30);
  EXPECT_EQ(c.to, common::LocalDate(2026, 2, 28));
  EXPECT_EQ(c.field, "Department");

  CTrendsDlg dialog(setup);
  dialog.show();
  EXPECT_EQ(dialog.Choice(), c);
  EXPECT_EQ(dialog.Field()->itemText(0), QStringLiteral("(the whole group only)"));
  // The whole-group entry plus the three offered fields gives four items.
  EXPECT_EQ(dialog.Field()->count(), 4);
  Screenshot(&dialog, "trends-dialog.png");
  // The limits of the command line hold here too.
  dialog.Periods()->setValue(1);
  dialog.Days()->setValue(400);
  // The spin boxes clamp rather than reject: 1 rises to the minimum of 2 periods and 400 falls to
  // 366 days.
  EXPECT_EQ(dialog.Choice().periods, 2);
  EXPECT_EQ(dialog.Choice().days, 366);
  dialog.Periods()->setValue(99);
  // 99 falls to the maximum of 60 periods.
  EXPECT_EQ(dialog.Choice().periods, 60);
  dialog.Field()->setCurrentIndex(0);
  dialog.To()->setDate(QDate(2025, 12, 31));
  // Index 0 is the whole-group item, which Choice turns into an empty field.
  EXPECT_EQ(dialog.Choice().field, "");
  EXPECT_EQ(dialog.Choice().to, common::LocalDate(2025, 12, 31));
}

TEST(TrendsWindow, DemoCompanyTrendInTheReportPane) {
  windowtest::FreshDemoSettings();
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  AppDialogs dialogs;
  TrendsSetup offered;
  std::optional<TrendsChoice> next;  // a scripted choice instead of the default one
  TrendsChoice choice;
  // Records what the window offered and answers with its defaults grouped by Department; once next
  // is set, the scripted choice is returned and offered and choice keep the first call's values.
  dialogs.trends = [&](QWidget*, const TrendsSetup& setup) -> std::optional<TrendsChoice> {
    if (next) return next;
    offered = setup;
    choice = DefaultTrends(setup);
    choice.field = "Department";
    return choice;
  };
  CFlockviewApp app(store, windowtest::DemoOptions(dialogs, ui));
  CMainFrame* frame = windowtest::StartDemoWindow(app, store);
  ASSERT_NE(frame, nullptr);
  // Drops the messages from starting the demo window, so the checks below see only those of the
  // trend command.
  ui.messages.clear();

  QAction* action = app.Window()->findChild<QAction*>("trendsAction");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("&Trends..."));
  action->trigger();
  // The trend is built off the window's thread; the wait gives it time to finish and reach the
  // report pane.
  Wait(300);

  EXPECT_NE(std::find(offered.fields.begin(), offered.fields.end(), "Department"), offered.fields.end());
  // The dialog's preselection is the window's first compare box.
  EXPECT_EQ(offered.field, frame->CompareField(0));
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  auto* stack = app.Window()->findChild<QStackedWidget*>("reportPane");
  auto* view = app.Window()->findChild<reportview::CPageView*>("trendView");
  ASSERT_NE(stack, nullptr);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(stack->currentWidget(), view);
  ASSERT_TRUE(view->HasDocument());

  // The pane's text is the page of the twelve period files drawn headless.
  const std::vector<BuildPeriod> periods = reportview::TrendPeriods(choice.to, 12, 30);
  const auto field = reportview::ReportContext::CompareFieldOf(app.Build().Users().Header(), "Department");
  ASSERT_TRUE(field.Chosen());
  reportview::CTrendBuilder builder(periods, [&](const CHSRRecord& r) {
    // Records without a user row fall into the group with the empty name.
    return r.userRow ? r.userRow->Column(field.rowColumn) : std::string();
  });
  for (size_t p = 0; p < periods.size(); ++p) {
    HsrRecordList records;
    HsrLoadOptions load;
    load.users = &app.Build().Users();
    // A separate interaction keeps load messages out of ui.messages, which is checked again later.
    platform::ScriptedUserInteraction quiet;
    ASSERT_EQ(CHSRDatabase::Load(app.Build().PeriodFilePath(periods[p]), records, load, quiet).error, "");
    std::vector<const CHSRRecord*> set;
    for (const auto& r : records) set.push_back(r.get());
    builder.AddPeriod(p, set);
  }
  const reportview::PeriodTrend expected = builder.Finish();
  // A recording canvas measures text without a screen, so the page can be laid out headless.
  common::RecordingCanvas measure;
  const reportview::CTrendPage page(expected, "Department", measure);
  EXPECT_EQ(view->CopyText().toStdString(), page.PlainText());
  EXPECT_GE(expected.groups.size(), 8u);  // enough for a continuation chart
  EXPECT_GT(expected.everybody.periods.back().users, 0);
  const std::string text = view->CopyText().toStdString();
  // rfind with position 0 matches only at the start, so this checks that the text begins with the
  // title line.
  EXPECT_EQ(text.rfind("Trend over 12 periods by Department\n", 0), 0u) << text;
  EXPECT_NE(text.find("Chart: Desktop risk % (continued)"), std::string::npos);
  Screenshot(app.Window(), "trends-window.png");

  // Edit > Copy puts the text and the image on the clipboard.
  QApplication::clipboard()->clear();
  view->setFocus();
  // The view has the focus so that the command goes to the trend view.
  frame->RunCommand(57634);  // Edit > Copy
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->text().toStdString(), page.PlainText());
  EXPECT_TRUE(copied->hasImage());

  // Zoom and printing act on the trend; the copied image is the whole page, taller than wide.
  frame->RunCommand(32863);  // Setup > Zoom In
  // One zoom-in step is expected to give a factor of 1.25.
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.25);
  const QImage image = view->CopyImage();
  EXPECT_GT(image.height(), image.width());
  QByteArray pdf;
  QBuffer buffer(&pdf);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Print's result must be at least 3 for this trend on A4 paper.
    EXPECT_GE(view->Print(writer), 3);
  }
  EXPECT_TRUE(pdf.startsWith("%PDF-"));

  // A new selection brings the record report back.
  QTableView* list = app.Window()->findChild<QTableView*>("recordList");
  ASSERT_NE(list, nullptr);
  // Selecting every record is a new selection; the wait lets the pane switch back to the record
  // report view.
  list->selectAll();
  Wait(500);
  EXPECT_EQ(stack->currentWidget(), app.Window()->findChild<reportview::CHSRRecView*>());

  // Periods without data are a clear message, and the pane keeps the record report.
  ui.messages.clear();
  TrendsChoice old;
  // Two periods of 7 days ending 28 February 2001 span 15 to 28 February, the range the message
  // names; the demo company has no data then.
  old.to = common::LocalDate(2001, 2, 28);
  old.periods = 2;
  old.days = 7;
  // With next set, the scripted dialog returns this choice instead of the defaults.
  next = old;
  action->trigger();
  // Exactly one message is expected, and the stack must stay on the record report.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Trends");
  EXPECT_NE(ui.messages[0].text.find("There are no users with data in the periods (02-15-2001 to 02-28-2001)"),
            std::string::npos)
      << ui.messages[0].text;
  EXPECT_EQ(stack->currentWidget(), app.Window()->findChild<reportview::CHSRRecView*>());
}

TEST(TrendsWindow, NoDataFolderIsAClearMessage) {
  platform::Registry& reg = platform::Registry::Default();
  // Removing the whole settings key and setting only a fresh work folder leaves no data folder
  // configured.
  reg.DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
  reg.SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", testsupport::MakeTempDir("work"));
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  AppDialogs dialogs;
  // Accepting the defaults lets the command go on to its data-folder check, so the message tested
  // comes from the command and not from a cancelled dialog.
  dialogs.trends = [](QWidget*, const TrendsSetup& setup) -> std::optional<TrendsChoice> {
    return DefaultTrends(setup);
  };
  CFlockviewApp::Options options;
  options.dialogs = dialogs;
  options.ui = &ui;
  CFlockviewApp app(store, options);
  ASSERT_EQ(app.Config().DataFolder(), "");
  // The message is checked right after trigger, with no wait.
  app.Window()->findChild<QAction*>("trendsAction")->trigger();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Trends");
  EXPECT_NE(ui.messages[0].text.find("No folder of user data files is configured"), std::string::npos);
  auto* stack = app.Window()->findChild<QStackedWidget*>("reportPane");
  ASSERT_NE(stack, nullptr);
  // The trend view is not brought forward.
  EXPECT_NE(stack->currentWidget(), app.Window()->findChild<reportview::CPageView*>("trendView"));
}

}  // namespace
}  // namespace flockview::ui
