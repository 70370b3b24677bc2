// File > "Show Print Preview of Report" in the window on the demo company: the preview dialog opens
// over the averaged report of the selected rows and shows as many pages as the report's PDF has.
#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/report_view/ui/reportrender.h"
#include "flockview/report_view/ui/reportview.h"
#include "flockview/window/mainframe.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "flockview/app/ui/tests/demowindow.h"
#include "testsupport/testenv.h"

namespace flockview::ui {
namespace {

using platform::Hive;

using windowtest::Wait;

TEST(ReportPreviewTest, PreviewShowsThePagesOfTheReportPdf) {
  windowtest::FreshDemoSettings();
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  CFlockviewApp app(store, windowtest::DemoOptions({}, ui));
  CMainFrame* frame = windowtest::StartDemoWindow(app, store, 1400, 800);
  ASSERT_NE(frame, nullptr);
  auto* list = app.Window()->findChild<QTableView*>("recordList");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->model()->rowCount(), 75);
  list->selectAll();
  Wait(400);  // the pane follows the selection on the list's timer
  auto* view = app.Window()->findChild<reportview::CHSRRecView*>();
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(view->Report().lines.empty());
  const size_t messagesBefore = ui.messages.size();

  // The preview's pages, read once it has laid them out, then it is closed.
  int previewPages = -1;
  bool seen = false;
  QTimer poll;
  QElapsedTimer since;
  since.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    EXPECT_EQ(dialog->objectName(), "reportPreview");
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    if (!preview) return;
    if (preview->pageCount() == 0 && since.elapsed() < 5000) return;
    previewPages = preview->pageCount();
    dialog->resize(900, 1000);
    preview->fitToWidth();
    QApplication::processEvents();
    if (const char* dir = std::getenv("TENVORA_SCREENSHOT_DIR")) {
      EXPECT_TRUE(dialog->grab().save(QString::fromLocal8Bit(dir) + "/report-preview.png"));
    }
    dialog->reject();
  });
  poll.start(20);
  frame->Action(32804)->trigger();  // File > Show Print Preview of Report
  poll.stop();
  ASSERT_TRUE(seen);

  // The report's PDF, as the headless report writes it.
  int pdfPages = 0;
  EXPECT_FALSE(reportview::PdfBytes(reportview::ReportFile(view->Report()), &pdfPages).isEmpty());
  EXPECT_GE(pdfPages, 2);
  EXPECT_EQ(previewPages, pdfPages);
  EXPECT_EQ(ui.messages.size(), messagesBefore);  // no "Print Preview failed"

  // The averaged report's restriction line: the demo company's limits are passed by a few percent
  // on some days, so compliance lies well above 0.
  bool restrictionLine = false;
  for (const reportview::ReportLine& line : view->Report().lines) {
    const std::string& t = line.text;
    if (t.find("Restriction compliance: ") == std::string::npos) continue;
    restrictionLine = true;
    EXPECT_EQ(t.find("Restriction compliance: 0.0%"), std::string::npos) << t;
    EXPECT_NE(t.find("%"), std::string::npos) << t;
  }
  EXPECT_TRUE(restrictionLine);
}

}  // namespace
}  // namespace flockview::ui
