// The main window over the demo company, as the operator sees it: the list with its HR columns and
// the list's print preview. With TENVORA_SHOT_DIR set the pictures are written there as PNG files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>


#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/democompany.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframe.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "platform/userinteraction.h"
#include "platform/progress.h"
#include "testsupport/testenv.h"

using namespace flockview;
using namespace flockview::ui;

namespace {

// Runs the event loop for at least ms milliseconds, in slices of up to 20 ms, so that layout,
// painting and queued signals have settled before a picture is taken.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The grab must give a non-null image or the test fails here; the PNG is written to the directory
// named by TENVORA_SHOT_DIR only when that variable is set.
void Save(QWidget& w, const char* name) {
  const QImage image = w.grab().toImage();
  ASSERT_FALSE(image.isNull());
  if (const char* dir = std::getenv("TENVORA_SHOT_DIR")) {
    ASSERT_TRUE(image.save(QString::fromStdString(std::string(dir) + "/" + name)));
  }
}

TEST(Screens, DemoCompanyListAndItsPrintPreview) {
  const std::string work = testsupport::MakeTempDir("demo");
  platform::ScriptedUserInteraction ui;
  CFlockviewApp::Options options;
  options.demo = true;
  options.demoSeed = 11;
  options.ui = &ui;
  AppDialogs dialogs;
  // The demo size dialog is answered with 60 without being shown.
  dialogs.demoSize = [](QWidget*) { return 60; };
  options.dialogs = dialogs;
  CFlockviewApp app(common::SettingsStore::Instance(), options);
  app.Config().OverrideWorkFolder(work);
  platform::Progress progress;
  // An empty period name or kLoadFailed means the demo data could not be built, so the test stops
  // here.
  const std::string period = app.Build().BuildDefaultPeriod(progress);
  ASSERT_FALSE(period.empty());
  ASSERT_NE(period, kLoadFailed);

  auto& frame = *qobject_cast<CMainFrame*>(app.Window());
  frame.resize(1280, 760);
  frame.show();
  ASSERT_TRUE(frame.OpenDatabase(period));
  CHSRListView* list = frame.ListView();
  ASSERT_GE(list->Model().rowCount(), 50);
  // The HR columns of the demo company stand in the header.
  QStringList titles;
  for (int c = 0; c < list->Model().columnCount(); ++c)
    titles << list->Model().headerData(c, Qt::Horizontal).toString();
  for (const char* hr : {"Login", "Name", "Location", "Department", "Supervisor", "Risk Score"})
    EXPECT_TRUE(titles.contains(hr)) << hr;
  // Sorted by risk, highest first; the third row selected.
  list->ClickHeader(titles.indexOf("Risk Score"));
  // The header is clicked twice; if the title were absent, indexOf would give -1, and the check
  // above would already have reported it.
  list->ClickHeader(titles.indexOf("Risk Score"));
  list->selectRow(2);
  Pump(600);
  // Only the first 8 characters are compared, so the rest of the status text may vary.
  EXPECT_EQ(frame.findChild<QLabel*>("statusLine")->text().left(8), "Viewing ");
  EXPECT_EQ(frame.windowTitle().endsWith(" - Flockview"), true);
  Save(frame, "flockview-main.png");

  // The print preview of the list.
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, &frame);
  // Counts how often the preview asks for its pages; each request prints the whole list onto the
  // preview's printer.
  int painted = 0;
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* p) {
    list->PrintList(*p);
    ++painted;
  });
  preview.resize(900, 1000);
  preview.show();
  Pump(800);
  EXPECT_GE(painted, 1);
  Save(preview, "flockview-list-preview.png");
  preview.close();
  // The scripted answer is queued before closing, so any question asked while the frame closes
  // gets No.
  ui.answers = {platform::Answer::No};
  frame.close();
}

}  // namespace
