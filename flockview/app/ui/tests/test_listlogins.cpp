// A report database opened without HR data: the list's Login column shows each record's network
// login (the other HR columns stay empty), however the database was opened: named on the command
// line, through File > Open, or again after a find.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMetaObject>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/settingsform.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/window/mainframe.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview::ui {
namespace {

using platform::Hive;

std::string WriteDatabase(const std::string& path, const std::vector<std::string>& logins) {
  std::string text;
  int32_t number = 1;
  for (const std::string& login : logins) {
    CHSRRecord r;
    r.recordNumber = number++;
    r.SetNetworkLogin(login);
    r.endOfPeriod = 1710460800;
    r.EditUsage().desktopRisk = 0.25f;
    text += r.Encode() + "\n";
  }
  EXPECT_TRUE(testsupport::WriteFile(path, text));
  return path;
}

void WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The texts of one list column, by title, in row order sorted (the list's own order may differ).
std::vector<std::string> ColumnTexts(QTableView* list, const QString& title) {
  std::vector<std::string> texts;
  const QAbstractItemModel* model = list->model();
  for (int c = 0; c < model->columnCount(); ++c) {
    if (model->headerData(c, Qt::Horizontal).toString() != title) continue;
    for (int row = 0; row < model->rowCount(); ++row)
      texts.push_back(model->index(row, c).data().toString().toStdString());
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

class ListLoginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Registry& reg = platform::Registry::Default();
    reg.DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    dir_ = testsupport::MakeTempDir("logins");
    // A configured profile that reads report databases (no data files, no HR data file).
    reg.SetNumber(Hive::CurrentUser, kFlockviewKey, "DataFilesEnabled", 0);
    reg.SetNumber(Hive::CurrentUser, kFlockviewKey, "ReqPass", 0);
    reg.SetString(Hive::CurrentUser, kFlockviewKey, "LastRunVersion", "5.0.17.0");
    Make();
  }
  void Make() {
    app_.reset();
    options_.ui = &ui_;
    app_ = std::make_unique<CFlockviewApp>(store_, options_);
    app_->Window()->resize(1200, 700);
    app_->Window()->show();
    frame_ = qobject_cast<CMainFrame*>(app_->Window());
    ASSERT_NE(frame_, nullptr);
    list_ = app_->Window()->findChild<QTableView*>("recordList");
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    app_.reset();
    store_.ReleaseRestoreMutex();
  }

  std::string dir_;
  common::SettingsStore store_;
  platform::ScriptedUserInteraction ui_;
  CFlockviewApp::Options options_;
  std::unique_ptr<CFlockviewApp> app_;
  CMainFrame* frame_ = nullptr;
  QTableView* list_ = nullptr;
};

TEST_F(ListLoginsTest, DatabaseNamedOnTheCommandLineShowsItsLogins) {
  const std::string db = WriteDatabase(dir_ + "/Five.hsr", {"ann", "bob", "cyd", "dee", "eve"});
  EXPECT_EQ(app_->Start(ParseStartupArgs({db})), StartupNext::OpenedFile);
  WaitFor([&] { return list_->model()->rowCount() == 5; });
  ASSERT_EQ(list_->model()->rowCount(), 5);
  EXPECT_EQ(ColumnTexts(list_, "Login"), (std::vector<std::string>{"ann", "bob", "cyd", "dee", "eve"}));
  // The other HR columns are there, empty.
  EXPECT_EQ(ColumnTexts(list_, "Department"), std::vector<std::string>(5, ""));
  EXPECT_FALSE(app_->Build().Users().IsLoaded());
}

TEST_F(ListLoginsTest, FreshProfileOpensTheNamedDatabaseNotABuild) {
  // A fresh profile: nothing configured, so the first-run Settings dialog follows the start.
  platform::Registry::Default().DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
  platform::Registry::Default().SetNumber(Hive::CurrentUser, kFlockviewKey, "ReqPass", 0);
  int settingsShown = 0;
  AppDialogs dialogs;
  dialogs.settings = [&](QWidget*, SettingsForm&, const std::function<void()>&) {
    ++settingsShown;
    return settingsShown == 1;  // OK the first time, Cancel after
  };
  options_.dialogs = dialogs;
  Make();
  const std::string db = WriteDatabase(dir_ + "/Period.hsr", {"ann", "bob", "cyd"});
  EXPECT_EQ(app_->Start(ParseStartupArgs({db})), StartupNext::OpenSettings);
  WaitFor([&] { return settingsShown == 1 && list_->model()->rowCount() == 3; });
  EXPECT_EQ(settingsShown, 1);
  // The named database stays open: no automatic build replaced it.
  EXPECT_EQ(frame_->Database().Path(), db);
  EXPECT_EQ(frame_->windowTitle(), "Period.hsr - Flockview");
  EXPECT_EQ(ColumnTexts(list_, "Login"), (std::vector<std::string>{"ann", "bob", "cyd"}));
  // The first run configured the data files, as it does without a named database.
  EXPECT_TRUE(app_->Config().DataFilesEnabled());
}

TEST_F(ListLoginsTest, FileOpenAndFindKeepTheLogins) {
  const std::string db = WriteDatabase(dir_ + "/Three.hsr", {"jdoe", "asmith", "asmith1"});
  EXPECT_EQ(app_->Start(ParseStartupArgs({})), StartupNext::AutoLoad);
  // File > Open (Ctrl+Shift+O): the open-file dialog is answered with the database.
  bool answered = false;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      dialog->selectFile(QString::fromStdString(db));
      QMetaObject::invokeMethod(dialog, "accept");
      answered = true;
    }
  });
  frame_->Action(32799)->trigger();
  ASSERT_TRUE(answered);
  WaitFor([&] { return list_->model()->rowCount() == 3; });
  EXPECT_EQ(frame_->windowTitle(), "Three.hsr - Flockview");
  EXPECT_EQ(ColumnTexts(list_, "Login"), (std::vector<std::string>{"asmith", "asmith1", "jdoe"}));

  // Find the selected records, then all again: the rows keep their logins.
  list_->selectRow(0);
  frame_->Action(32790)->trigger();
  EXPECT_EQ(list_->model()->rowCount(), 1);
  EXPECT_FALSE(ColumnTexts(list_, "Login").front().empty());
  frame_->Action(32777)->trigger();
  EXPECT_EQ(ColumnTexts(list_, "Login"), (std::vector<std::string>{"asmith", "asmith1", "jdoe"}));

  // Opening another database links its own logins.
  const std::string other = WriteDatabase(dir_ + "/Other.hsr", {"zed"});
  ASSERT_TRUE(frame_->OpenDatabase(other));
  EXPECT_EQ(ColumnTexts(list_, "Login"), (std::vector<std::string>{"zed"}));
}

}  // namespace
}  // namespace flockview::ui
