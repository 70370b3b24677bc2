// Flockview started with "DEMO": the application object, the main window and the group build
// together. The demo company is made (the size dialog scripted to the small group), built off the
// window's thread and shown in the list with its HR columns.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include "flockview/find/ui/finddialog.h"
#include "flockview/report_view/ui/reportview.h"

#include <cstdlib>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/email/ui/emailwizard.h"
#include "flockview/window/mainframe.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "flockview/app/ui/tests/demowindow.h"
#include "testsupport/testenv.h"

namespace flockview::ui {
namespace {

using platform::Hive;

TEST(DemoStartTest, DemoModeShowsTheDemoCompanysList) {
  windowtest::FreshDemoSettings();
  common::SettingsStore store;
  platform::ScriptedUserInteraction ui;
  int sizeAsked = 0;
  AppDialogs dialogs;
  dialogs.demoSize = [&](QWidget*) {
    ++sizeAsked;
    return 75;
  };
  CFlockviewApp app(store, windowtest::DemoOptions(dialogs, ui));
  app.Window()->resize(1400, 800);
  app.Window()->show();

  // Demo mode asks no password and configures nothing: the automatic load follows.
  EXPECT_EQ(app.Start(ParseStartupArgs({"DEMO"})), StartupNext::AutoLoad);
  auto* frame = qobject_cast<CMainFrame*>(app.Window());
  ASSERT_NE(frame, nullptr);
  frame->AutomaticLoad();
  QApplication::processEvents();

  EXPECT_EQ(sizeAsked, 1);
  QTableView* list = app.Window()->findChild<QTableView*>("recordList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model()->rowCount(), 75);
  QStringList headers;
  for (int c = 0; c < list->model()->columnCount(); ++c)
    headers << list->model()->headerData(c, Qt::Horizontal).toString();
  for (const char* hr : {"Location", "Department", "Supervisor"})
    EXPECT_TRUE(headers.contains(QString::fromLatin1(hr))) << hr << " in " << headers.join(", ").toStdString();
  EXPECT_TRUE(app.Window()->windowTitle().endsWith(" - Flockview")) << app.Window()->windowTitle().toStdString();
  // Only the missing shared settings file is mentioned (this machine has no Tenvora installation).
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Contact Tenvora Support");
  store.ReleaseRestoreMutex();

  // Actions > Find Records opens the Find dialog; cancelling it leaves the list as it was.
  bool findShown = false;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<find::ui::CSearchDlg*>(QApplication::activeModalWidget())) {
      findShown = true;
      dialog->reject();
    }
  });
  frame->Action(32778)->trigger();  // Actions > Find Records
  EXPECT_TRUE(findShown);
  EXPECT_EQ(list->model()->rowCount(), 75);

  // Selecting rows shows their averaged report in the right pane.
  EXPECT_NE(app.Window()->findChild<reportview::CHSRRecView*>(), nullptr);
  list->selectAll();
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (const char* dir = std::getenv("TENVORA_SCREENSHOT_DIR")) {
    EXPECT_TRUE(app.Window()->grab().save(QString::fromLocal8Bit(dir) + "/main-demo.png"));
  }

  // "Send Email" offers the listed people's addresses; closing the wizard sends nothing.
  size_t offered = 0;
  QTimer::singleShot(0, [&] {
    auto* page = QApplication::activeModalWidget()
                     ? QApplication::activeModalWidget()->findChild<email::CEmailWizSelRecip*>()
                     : nullptr;
    if (page) {
      page->FoundSetChoice()->click();
      offered = page->Recipients().size();
    }
    if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
  });
  frame->RunCommand(32849);
  EXPECT_EQ(offered, 75u);
  EXPECT_EQ(store.ReadString(Hive::CurrentUser, kFlockviewKey, "EmailSender", "-"), "-");
}

}  // namespace
}  // namespace flockview::ui
