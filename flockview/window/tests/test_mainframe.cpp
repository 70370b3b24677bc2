// The main window driven as the operator would: real menus and actions, the record list's popups
// answered through its popup seam, messages and questions through the scripted interaction.
#include "flockview/window/mainframe.h"
#include "flockview/window/flockviewapp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QThread>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/progress.h"

#include "common/settingsstore.h"
#include "flockview/app/core/accessguard.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/usertable.h"
#include "platform/winpath.h"
#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/recordlist.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "platform/userinteraction.h"
#include "platform/specialfolders.h"
#include "testsupport/testenv.h"

using namespace flockview;
using namespace flockview::ui;

namespace {

const char* const kKey = "Software\\Tenvora\\Flockview\\Flockview";

struct Rec {
  int32_t number;
  std::string login;
  uint8_t status = 0;
  int32_t end = 1710460800;  // 2024-03-15 00:00 UTC
  std::string productId = "p1";
};

std::string DatabaseText(const std::vector<Rec>& recs) {
  std::string text;
  for (const Rec& r : recs) {
    CHSRRecord rec;
    rec.recordNumber = r.number;
    rec.SetNetworkLogin(r.login);
    rec.reportStatus = r.status;
    rec.endOfPeriod = r.end;
    rec.SetProductUserId(r.productId);
    rec.EditUsage().desktopRisk = 0.01f * static_cast<float>(r.number);
    text += rec.Encode() + "\n";
  }
  return text;
}

void WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void MouseOnCell(QAbstractItemView* view, int row, int column, QEvent::Type type) {
  const QPoint p = view->visualRect(view->model()->index(row, column)).center();
  const QPoint global = view->viewport()->mapToGlobal(p);
  if (type == QEvent::MouseButtonDblClick) {
    QMouseEvent press(QEvent::MouseButtonPress, p, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
  }
  QMouseEvent ev(type, p, global, Qt::LeftButton,
                 type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                 Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &ev);
}

void ClickCell(QAbstractItemView* view, int row, int column) {
  MouseOnCell(view, row, column, QEvent::MouseButtonPress);
  MouseOnCell(view, row, column, QEvent::MouseButtonRelease);
}

// The action of a menu whose data is `id`, or null.
QAction* ItemOf(QMenu& menu, int id) {
  for (QAction* a : menu.actions())
    if (a->data().toInt() == id) return a;
  return nullptr;
}

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    dir_ = testsupport::MakeTempDir("frame");
    settings_.DeleteKey(platform::Hive::CurrentUser, kKey);
    settings_.WriteString(platform::Hive::CurrentUser, kKey, "LastRunVersion", "5.0.17.0");
    // Reports from a file, not the group build; the user data files and the work folder here.
    settings_.WriteNumber(platform::Hive::CurrentUser, kKey, "DataFilesEnabled", 0);
    settings_.WriteString(platform::Hive::CurrentUser, kKey, "DataFolderOverride", dir_ + "/data");
    settings_.WriteString(platform::Hive::CurrentUser, kKey, "WorkFolder", dir_ + "/work");
    // The demo company's size dialog answers the small group.
    dialogs_.demoSize = [](QWidget*) { return 75; };
  }

  std::string WriteDb(const std::string& name, const std::vector<Rec>& recs) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(testsupport::WriteFile(path, DatabaseText(recs)));
    return path;
  }

  // The window of an application object over this test's settings: a user table with HR columns, the
  // user data files in <dir>/data, the spawn and file dialog seams answered here.
  CMainFrame* MakeFrame(CMainFrame::Options window = {}, CMainFrame::Seams seams = {}) {
    CFlockviewApp::Options options;
    options.demo = window.demo;
    options.demoSeed = 7;
    options.dialogs = dialogs_;
    options.ui = &ui_;
    options.programPath = window.programPath.empty() ? "/opt/tenvora/flockview" : window.programPath;
    options.spawn = [this](const std::vector<std::string>& argv) {
      spawned_.push_back(argv);
      return std::string();
    };
    if (!seams.fileDialog)
      seams.fileDialog = [this](QWidget*, const FileDialogRequest& r) {
        requests_.push_back(r);
        std::optional<std::string> answer = dialogAnswer_;
        return answer;
      };
    options.seams = std::move(seams);
    options.window = window;
    apps_.push_back(std::make_unique<CFlockviewApp>(settings_, options));
    CFlockviewApp& app = *apps_.back();
    CUserTable& users = app.Build().Users();
    users.SetHeader({"PKey=Login", "Name", "Key=Location", "Key=Department"});
    for (const char* login : {"ann", "bob", "jdoe"}) {
      auto row = users.FindOrCreateRow(login);
      row->SetColumn(2, std::string("Name of ") + login);
      row->SetColumn(3, login == std::string("bob") ? "Boston" : "Austin");
    }
    auto* frame = qobject_cast<CMainFrame*>(app.Window());
    EXPECT_NE(frame, nullptr);
    frame->show();
    Settle();
    return frame;
  }

  // Chooses the menu item `id` whenever the list shows a popup menu.
  void AnswerPopups(CMainFrame& frame, int id, std::function<void()> meanwhile = {}) {
    frame.ListView()->popup = [this, id, meanwhile](QMenu& menu, const QPoint&) -> QAction* {
      popups_.push_back(menu.objectName().toStdString());
      if (meanwhile) meanwhile();
      return ItemOf(menu, id);
    };
  }

  std::string StatusLine(CMainFrame& frame) {
    return frame.findChild<QLabel*>("statusLine")->text().toStdString();
  }

  std::string Cell(CMainFrame& frame, int row, int column) {
    return frame.ListView()->model()->index(row, column).data().toString().toStdString();
  }

  common::SettingsStore& settings_ = common::SettingsStore::Instance();
  platform::ScriptedUserInteraction ui_;
  AppDialogs dialogs_;
  std::vector<std::unique_ptr<CFlockviewApp>> apps_;  // each owns its window
  std::string dir_;
  std::vector<std::vector<std::string>> spawned_;
  std::vector<FileDialogRequest> requests_;
  std::optional<std::string> dialogAnswer_;
  std::vector<std::string> popups_;
};

TEST_F(MainFrameTest, ColumnMenuAndDisplayColumnsWriteViewFields) {
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("a.hsr", {{1, "ann"}, {2, "bob"}})));
  CRecordListModel& model = frame->ListView()->Model();
  // Default: Record#, the four HR columns, the summary columns; Status and Date/Time hidden.
  ASSERT_EQ(model.columnCount(), 12);
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(Cell(*frame, 0, 2), "Name of ann");

  // Right click on the header, choose "Name" (table position 4).
  AnswerPopups(*frame, 36004);
  QHeaderView* header = frame->ListView()->horizontalHeader();
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                          header->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(header->viewport(), &click);
  EXPECT_EQ(popups_, std::vector<std::string>{"columnMenu"});
  EXPECT_EQ(settings_.ReadString(platform::Hive::CurrentUser, kKey, "ViewFields", ""),
            "10010111111111");
  EXPECT_EQ(model.columnCount(), 11);
  EXPECT_EQ(model.ColumnOf(ColumnId::Hr(2)), -1);
  // Record# is not offered; Status is, unchecked.
  EXPECT_EQ(ItemOf(*frame->ListView()->ColumnMenu(), 36000), nullptr);
  ASSERT_NE(ItemOf(*frame->ListView()->ColumnMenu(), 36001), nullptr);
  EXPECT_FALSE(ItemOf(*frame->ListView()->ColumnMenu(), 36001)->isChecked());

  // Setup > Display Columns > Status.
  QAction* status = frame->Action(36001);
  ASSERT_NE(status, nullptr);
  status->trigger();
  EXPECT_EQ(settings_.ReadString(platform::Hive::CurrentUser, kKey, "ViewFields", ""),
            "11010111111111");
  EXPECT_EQ(model.ColumnOf(ColumnId::Field(FieldCode("MS"))), 1);
  EXPECT_EQ(Cell(*frame, 0, 1), "Never Viewed");
}

TEST_F(MainFrameTest, StatusMenuRaisesTheUsersOtherRecords) {
  settings_.WriteString(platform::Hive::CurrentUser, kKey, "ViewFields", "11");
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("s.hsr", {{1, "ann", 1}, {2, "ann", 2}, {3, "bob", 0},
                                                     {4, "ann", 4}})));
  EXPECT_FALSE(frame->Database().Modified());
  CHSRListView* list = frame->ListView();
  const int statusColumn = list->Model().ColumnOf(ColumnId::Field(FieldCode("MS")));
  ASSERT_EQ(statusColumn, 1);
  // Sort by status descending first, so rows and records are not in the same order.
  list->ClickHeader(statusColumn);
  list->ClickHeader(statusColumn);
  EXPECT_EQ(Cell(*frame, 0, 0), "00004");
  EXPECT_EQ(Cell(*frame, 3, 0), "00003");

  // Set ann's first record (row 2 now) to Monitoring: her record 2 is raised, record 4 stays.
  AnswerPopups(*frame, 1000 + kMonitoring);
  const int row = list->Model().RowOf(0);
  ASSERT_EQ(row, 2);
  ClickCell(list, row, statusColumn);
  EXPECT_EQ(popups_, std::vector<std::string>{"statusMenu"});
  const HsrRecordList& records = frame->Database().Records();
  EXPECT_EQ(records[0]->reportStatus, kMonitoring);
  EXPECT_EQ(records[1]->reportStatus, kMonitoring);
  EXPECT_EQ(records[2]->reportStatus, kNeverViewed);
  EXPECT_EQ(records[3]->reportStatus, kResolved);
  EXPECT_EQ(Cell(*frame, list->Model().RowOf(1), statusColumn), "Monitoring");
  EXPECT_TRUE(frame->Database().Modified());
  EXPECT_TRUE(ui_.messages.empty());

  // The last row after sorting: its own Status cell changes.
  AnswerPopups(*frame, 1000 + kWorkInProgress);
  ClickCell(list, 3, statusColumn);
  EXPECT_EQ(Cell(*frame, 3, statusColumn), "Work In Progress");
  EXPECT_EQ(records[2]->reportStatus, kWorkInProgress);
}

TEST_F(MainFrameTest, StatusChangeRefusedWhenTheRowChangedUnderTheMenu) {
  settings_.WriteString(platform::Hive::CurrentUser, kKey, "ViewFields", "11");
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("r.hsr", {{1, "ann", 1}, {2, "bob", 1}})));
  CHSRListView* list = frame->ListView();
  // While the menu is open the list is sorted the other way: the clicked row now holds another
  // record than the number it showed.
  AnswerPopups(*frame, 1000 + kResolved, [list] { list->ClickHeader(0); });
  ClickCell(list, 0, 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Problem editing database. Please save and reopen.");
  EXPECT_EQ(ui_.messages[0].caption, "Safety message");
  EXPECT_EQ(frame->Database().Records()[0]->reportStatus, 1);
  EXPECT_EQ(frame->Database().Records()[1]->reportStatus, 1);
}

TEST_F(MainFrameTest, HideResolvedCountsOneRecordFewer) {
  settings_.WriteString(platform::Hive::CurrentUser, kKey, "ViewFields", "11");
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("h.hsr", {{1, "ann", 1}, {2, "bob", 1}, {3, "jdoe", 1}})));
  WaitFor([&] { return StatusLine(*frame) == "Viewing 3 of 3 records"; });
  EXPECT_EQ(StatusLine(*frame), "Viewing 3 of 3 records");

  QAction* hide = frame->Action(32791);
  ASSERT_NE(hide, nullptr);
  hide->trigger();
  EXPECT_TRUE(hide->isChecked());
  EXPECT_EQ(settings_.ReadNumber(platform::Hive::CurrentUser, kKey, "HideResolved", 0), 1);
  // Set bob's record Resolved: it goes at the next refill.
  AnswerPopups(*frame, 1000 + kResolved);
  ClickCell(frame->ListView(), frame->ListView()->Model().RowOf(1), 1);
  EXPECT_EQ(frame->ListView()->Model().rowCount(), 3);
  frame->Action(32777)->trigger();  // Find All Records refills
  EXPECT_EQ(frame->ListView()->Model().rowCount(), 2);
  WaitFor([&] { return StatusLine(*frame).rfind("Viewing 2 of 3 records", 0) == 0; });
  EXPECT_EQ(StatusLine(*frame).substr(0, 22), "Viewing 2 of 3 records");
}

TEST_F(MainFrameTest, SelectingANeverViewedRowMarksItAndTheReportFollows) {
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("v.hsr", {{1, "ann"}, {2, "bob"}})));
  ClickCell(frame->ListView(), 1, 0);
  EXPECT_EQ(frame->Database().Records()[1]->reportStatus, kNoActionYet);
  EXPECT_EQ(frame->Database().Records()[0]->reportStatus, kNeverViewed);
  EXPECT_TRUE(frame->Database().Modified());
  ASSERT_EQ(frame->SelectedRecords().size(), 1u);
  EXPECT_EQ(frame->SelectedRecords()[0]->NetworkLogin(), "bob");
  // The report pane shows the selected record after the refresh timer: bob's, now "No action yet"
  // (ann's would read "Never viewed").
  ASSERT_NE(frame->findChild<QWidget*>("reportPane"), nullptr);
  WaitFor([&] { return !frame->ListView()->RefreshTimer()->isActive(); });
  Settle();
  ASSERT_TRUE(frame->Pane()->Copy());
  const QString report = QGuiApplication::clipboard()->text();
  EXPECT_NE(report.indexOf("Status: No action yet"), -1) << report.toStdString();
}

TEST_F(MainFrameTest, CompareBoxesExcludeEachOther) {
  auto frame = MakeFrame();
  auto* first = frame->findChild<QComboBox*>("compareBox0");
  auto* second = frame->findChild<QComboBox*>("compareBox1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->currentText(), "Location");
  EXPECT_EQ(second->currentText(), "Department");
  auto open = [](QComboBox* box) {
    box->showPopup();
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    box->hidePopup();
    return items;
  };
  auto choose = [](QComboBox* box, const QString& name) {
    box->setCurrentIndex(box->findText(name));
    emit box->activated(box->currentIndex());
  };
  // Each box offers the text HR columns after the login, less the other box's choice.
  EXPECT_EQ(open(first), (QStringList{"Name", "Location"}));
  EXPECT_EQ(open(second), (QStringList{"Name", "Department"}));
  choose(second, "Name");
  EXPECT_EQ(open(first), (QStringList{"Location", "Department"}));
  choose(first, "Department");
  EXPECT_EQ(settings_.ReadString(platform::Hive::CurrentUser, kKey, "CompField0", ""), "Department");
  EXPECT_EQ(settings_.ReadString(platform::Hive::CurrentUser, kKey, "CompField1", ""), "Name");
  EXPECT_EQ(open(second), (QStringList{"Name", "Location"}));
  EXPECT_EQ(frame->CompareField(0), "Department");
  EXPECT_EQ(frame->CompareField(1), "Name");
}

TEST_F(MainFrameTest, DocumentPathWithTimeShowsThatUsersDay) {
  const std::string path =
      WriteDb("jdoe.hsr", {{1, "jdoe", 0, 1710460800 + 3600},     // 15 March
                           {2, "jdoe", 0, 1710460800 + 86400},    // 16 March
                           {3, "ann", 0, 1710460800 + 7200},      // 15 March, other user
                           {4, "jdoe", 0, 1710460800 + 80000}});  // 15 March, late
  auto frame = MakeFrame();
  frame->OpenDocumentPath(path + " -t 1710500000", 10);
  WaitFor([&] { return frame->Database().Loaded(); });
  Settle();
  ASSERT_TRUE(frame->Database().Loaded());
  EXPECT_EQ(frame->windowTitle(), "jdoe.hsr - Flockview");
  CRecordListModel& model = frame->ListView()->Model();
  ASSERT_EQ(model.rowCount(), 2);
  std::vector<int32_t> shown = {model.RecordAt(0)->recordNumber, model.RecordAt(1)->recordNumber};
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 4}));

  // No record on the requested day: every record is shown.
  frame->OpenDocumentPath(path + " -t 1000000000", 10);
  WaitFor([&] { return frame->ListView()->Model().rowCount() == 4; });
  EXPECT_EQ(frame->ListView()->Model().rowCount(), 4);
}

TEST_F(MainFrameTest, SaveAndCloseQuestions) {
  const std::string path = WriteDb("q.hsr", {{1, "ann", 1}, {2, "bob", 1}});
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->OpenDatabase(path));
  frame->Database().Records()[1]->SetManagerComments("call back");
  frame->SetModified();

  // Cancel at the question: the window stays with its database.
  ui_.answers = {platform::Answer::Cancel};
  EXPECT_FALSE(frame->close());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text,
            "The currently open database has been modified. Would you like to save it?");
  EXPECT_EQ(ui_.messages[0].caption, "Save open database?");
  EXPECT_EQ(ui_.messages[0].buttons, platform::Buttons::YesNoCancel);
  EXPECT_TRUE(frame->Database().Loaded());
  EXPECT_TRUE(frame->isVisible());

  // Yes: saved to its path (the old file kept as .bak), then closed.
  ui_.answers = {platform::Answer::Yes};
  EXPECT_TRUE(frame->close());
  EXPECT_FALSE(frame->Database().Loaded());
  EXPECT_NE(testsupport::ReadFile(path).find("call%20back"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path + ".bak"));

  // No: closed without writing.
  auto again = MakeFrame();
  ASSERT_TRUE(again->OpenDatabase(path));
  again->Database().Records()[0]->SetManagerComments("not kept");
  again->SetModified();
  ui_.answers = {platform::Answer::No};
  EXPECT_TRUE(again->close());
  EXPECT_EQ(testsupport::ReadFile(path).find("not%20kept"), std::string::npos);
}

TEST_F(MainFrameTest, SaveWithoutPathAsksForOneAndDemoRefuses) {
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("p.hsr", {{1, "ann"}})));
  frame->Database().SetPath("");
  dialogAnswer_ = dir_ + "/saved.hsr";
  frame->Action(32797)->trigger();  // Save
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(requests_[0].save);
  EXPECT_EQ(requests_[0].title, "Save Database to File...");
  EXPECT_EQ(requests_[0].filter, "Health Status Reports (*.hsr)|*.hsr||");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/saved.hsr"));
  EXPECT_EQ(frame->windowTitle(), "saved.hsr - Flockview");

  CMainFrame::Options demo;
  demo.demo = true;
  auto demoFrame = MakeFrame(demo);
  ui_.messages.clear();
  for (int command : {32797, 32798, 32799, 32775}) demoFrame->RunCommand(command);
  ASSERT_EQ(ui_.messages.size(), 4u);
  for (const auto& m : ui_.messages) {
    EXPECT_EQ(m.text, "This feature is not available in demo mode");
    EXPECT_EQ(m.caption, "Demo Mode");
  }
}

TEST_F(MainFrameTest, OpenRefusesTheMasterDatabaseAndRemembersTheFolder) {
  auto frame = MakeFrame();
  dialogAnswer_ = dir_ + "/Master Database.hsr";
  frame->Action(32799)->trigger();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Warning");
  EXPECT_EQ(ui_.messages[0].text.rfind("You don't directly open the MasterDatabase file", 0), 0u);
  EXPECT_FALSE(frame->Database().Loaded());
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].filter, "Health Status Reports (*.hsr)|*.hsr|All Files *.*|*.*||");

  dialogAnswer_ = WriteDb("other.hsr", {{5, "ann"}});
  frame->Action(32799)->trigger();
  EXPECT_TRUE(frame->Database().Loaded());
  EXPECT_EQ(settings_.ReadString(platform::Hive::CurrentUser, kKey, "DataDirectory", ""), dir_);

  // A file that cannot be read: the load's message reaches the operator from the worker thread.
  ui_.messages.clear();
  dialogAnswer_ = dir_ + "/missing.hsr";
  frame->Action(32799)->trigger();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text.rfind("Unable to open HSR database '", 0), 0u) << ui_.messages[0].text;
  EXPECT_FALSE(frame->Database().Loaded());
  EXPECT_EQ(frame->windowTitle(), "Flockview");
}

TEST_F(MainFrameTest, RowsOpenInSoloviewWithAnArgumentVector) {
  const std::string soloview = dir_ + "/soloview";
  ASSERT_TRUE(testsupport::WriteFile(soloview, "#!/bin/sh\n"));
  CMainFrame::Options options;
  options.soloviewPath = soloview;
  auto frame = MakeFrame(options);
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("o.hsr", {{1, "ann"}, {2, "bob smith"}})));
  CHSRListView* list = frame->ListView();
  MouseOnCell(list, 1, 0, QEvent::MouseButtonDblClick);
  ASSERT_EQ(spawned_.size(), 1u);
  EXPECT_EQ(spawned_[0], (std::vector<std::string>{soloview, "TENVORA",
                                                     dir_ + "/data/bob smith.tid"}));
  // Right click: the popup names the user and is greyed while the data file is missing.
  bool enabled = true;
  list->popup = [&](QMenu& menu, const QPoint&) -> QAction* {
    EXPECT_EQ(menu.actions().value(0)->text(), "View ann in Soloview");
    enabled = menu.actions().value(0)->isEnabled();
    return nullptr;
  };
  const QPoint p = list->visualRect(list->model()->index(0, 0)).center();
  QContextMenuEvent right(QContextMenuEvent::Mouse, p, list->viewport()->mapToGlobal(p));
  QApplication::sendEvent(list->viewport(), &right);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(spawned_.size(), 1u);

  // Help > Restart Flockview In Demo Mode: the window closes, then the program starts with DEMO.
  frame->RunCommand(32854);
  ASSERT_EQ(spawned_.size(), 2u);
  EXPECT_EQ(spawned_[1], (std::vector<std::string>{"/opt/tenvora/flockview", "DEMO"}));
  EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameTest, SoloviewIsFoundBesideTheProgramOrTheOperatorIsTold) {
  // Installed side by side (<prefix>/bin): the Soloview beside the running program is started.
  const std::string bin = dir_ + "/prefix/bin";
  std::filesystem::create_directories(bin);
  ASSERT_TRUE(testsupport::WriteFile(bin + "/soloview", "#!/bin/sh\n"));
  std::filesystem::permissions(bin + "/soloview", std::filesystem::perms::owner_all);
  CMainFrame::Options beside;
  beside.programPath = bin + "/flockview";
  beside.applicationFolder = dir_ + "/ProgramFiles/Tenvora";
  auto frame = MakeFrame(beside);
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("s.hsr", {{1, "ann"}})));
  MouseOnCell(frame->ListView(), 0, 0, QEvent::MouseButtonDblClick);
  ASSERT_EQ(spawned_.size(), 1u);
  EXPECT_EQ(spawned_[0].front(), bin + "/soloview");
  EXPECT_TRUE(ui_.messages.empty());

  // Nowhere: a double click and the toolbar's button say so and name the places looked at.
  std::filesystem::remove(bin + "/soloview");
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  setenv("PATH", (dir_ + "/empty").c_str(), 1);
  MouseOnCell(frame->ListView(), 0, 0, QEvent::MouseButtonDblClick);
  frame->RunCommand(32862);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(spawned_.size(), 1u);
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_NE(ui_.messages[0].text.find("Soloview could not be found"), std::string::npos) << ui_.messages[0].text;
  EXPECT_NE(ui_.messages[0].text.find(bin + "/soloview"), std::string::npos) << ui_.messages[0].text;
  EXPECT_NE(ui_.messages[0].text.find(dir_ + "/ProgramFiles/Tenvora/soloview"), std::string::npos);
  EXPECT_EQ(ui_.messages[1].text, ui_.messages[0].text);
}

TEST_F(MainFrameTest, FindSelectedAndExportSelectedRows) {
  auto frame = MakeFrame();
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("f.hsr", {{1, "ann"}, {2, "bob"}, {3, "jdoe"}})));
  CHSRListView* list = frame->ListView();
  list->selectRow(list->Model().RowOf(2));
  frame->Action(32790)->trigger();  // Find the Currently Selected Records
  EXPECT_EQ(list->Model().rowCount(), 1);
  EXPECT_EQ(frame->FoundSet().Count(), 1u);

  // Export with no database: told so.
  list->SelectAllRows();
  dialogAnswer_ = dir_ + "/out.csv";
  frame->Action(32793)->trigger();  // Export Shown (the selected rows)
  ASSERT_TRUE(ui_.messages.size() >= 1);
  EXPECT_EQ(ui_.messages.back().caption, "Export complete.");
  // The save dialog started in the user's documents, offering the database's name.
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().initialFolder, platform::GetSpecialFolder(platform::SpecialFolder::UserDocuments));
  EXPECT_EQ(requests_.back().initialName, "f.csv");
  const std::string csv = testsupport::ReadFile(dir_ + "/out.csv");
  EXPECT_NE(csv.find("\"jdoe\""), std::string::npos);
  EXPECT_EQ(csv.find("\"ann\""), std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);

  frame->Action(32777)->trigger();  // Find All
  EXPECT_EQ(list->Model().rowCount(), 3);
  ui_.answers = {platform::Answer::No};
  ASSERT_TRUE(frame->CloseDatabase());
  ui_.messages.clear();
  frame->Action(32788)->trigger();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "No open database");
}

TEST_F(MainFrameTest, TimersHandOverToAutomaticLoadAndSettings) {
  // Demo mode: data files on, the demo company made and built by the group build off the window's
  // thread (its preparation is watched to see on which thread it runs).
  std::atomic<bool> builtOffUi{false};
  int settingsShown = 0;
  QThread* uiThread = QThread::currentThread();
  dialogs_.settings = [&](QWidget*, SettingsForm&, const std::function<void()>&) {
    ++settingsShown;
    return false;
  };
  CMainFrame::Options demo;
  demo.demo = true;
  auto frame = MakeFrame(demo);
  CGroupBuild& build = apps_.back()->Build();
  build.Reset();
  auto prepare = build.GetHooks().prepareDemo;
  build.GetHooks().prepareDemo = [&, prepare] {
    builtOffUi = QThread::currentThread() != uiThread;
    prepare();
  };
  frame->StartAutoLoadTimer(5);
  WaitFor([&] { return frame->Database().Loaded(); }, 60000);
  ASSERT_TRUE(frame->Database().Loaded());
  EXPECT_TRUE(builtOffUi.load());
  EXPECT_EQ(frame->Database().Path(), platform::ToNativePath(build.DatabasePath()));
  EXPECT_EQ(frame->ListView()->Model().rowCount(), static_cast<int>(frame->Database().Records().size()));
  EXPECT_GT(frame->ListView()->Model().rowCount(), 0);
  // Data files mode: no Status or Date/Time column, no Display Columns items, no Hide Resolved.
  EXPECT_EQ(frame->ListView()->Model().ColumnOf(ColumnId::Field(FieldCode("MS"))), -1);
  EXPECT_EQ(frame->Action(36001), nullptr);
  EXPECT_FALSE(frame->menuBar()->actions().value(1)->menu()->actions().contains(frame->Action(32791)));
  // Nothing is asked when a period database closes, even after a change.
  ui_.messages.clear();
  frame->SetModified();
  EXPECT_TRUE(frame->CloseDatabase());
  EXPECT_TRUE(ui_.messages.empty());

  // AutoLoad 0: neither the timer nor the Settings dialog's Cancel loads anything.
  settings_.WriteNumber(platform::Hive::CurrentUser, kKey, "AutoLoad", 0);
  frame->StartSettingsTimer(5);
  WaitFor([&] { return settingsShown > 0; });
  EXPECT_EQ(settingsShown, 1);
  builtOffUi = false;
  frame->StartAutoLoadTimer(5);
  WaitFor([&] { return false; }, 100);
  EXPECT_FALSE(frame->Database().Loaded());
  EXPECT_FALSE(builtOffUi.load());
}

TEST_F(MainFrameTest, OpeningADatabaseAsksForThePasswordOnce) {
  auto frame = MakeFrame();
  apps_.back()->Guard().StorePassword("tulip");
  // A wrong password: the file stays closed and the operator is told.
  ui_.passwords = {std::string("rose")};
  dialogAnswer_ = WriteDb("locked.hsr", {{1, "ann"}});
  frame->Action(32799)->trigger();  // Open Database...
  EXPECT_FALSE(frame->Database().Loaded());
  ASSERT_EQ(ui_.prompts.size(), 1u);
  ASSERT_EQ(ui_.messages.size(), 1u);
  // The right one opens it; a later open asks no more.
  ui_.passwords = {std::string("tulip")};
  frame->Action(32799)->trigger();
  EXPECT_TRUE(frame->Database().Loaded());
  frame->Action(32799)->trigger();
  EXPECT_EQ(ui_.prompts.size(), 2u);
  EXPECT_TRUE(frame->Database().Loaded());
}

TEST_F(MainFrameTest, PrintPreviewOfTheList) {
  settings_.WriteString(platform::Hive::CurrentUser, kKey, "ViewFields", "1");
  auto frame = MakeFrame();
  std::vector<Rec> recs;
  for (int i = 1; i <= 400; ++i) recs.push_back({i, i % 2 ? "ann" : "bob"});
  ASSERT_TRUE(frame->OpenDatabase(WriteDb("print.hsr", recs)));
  const std::string pdf = dir_ + "/list.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  frame->ListView()->PrintList(printer);
  const std::string bytes = testsupport::ReadFile(pdf);
  ASSERT_GT(bytes.size(), 1000u);
  // 400 rows on A4: a line is 1.6 to 4 mm, so several pages.
  size_t pages = 0;
  for (size_t at = bytes.find("/Type /Page\n"); at != std::string::npos;
       at = bytes.find("/Type /Page\n", at + 1))
    ++pages;
  if (pages == 0)
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
      if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
  EXPECT_GE(pages, 2u);
  EXPECT_LE(pages, 8u);
  if (const char* shots = std::getenv("TENVORA_SHOT_DIR"))
    std::filesystem::copy_file(pdf, std::string(shots) + "/list-print.pdf",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(MainFrameTest, AcceleratorsRunTheirCommands) {
  // The filing location: Ctrl+O loads only when there is one.
  auto frame = MakeFrame();
  const std::string path = WriteDb("k.hsr", {{1, "ann"}, {2, "bob"}, {3, "jdoe"}});
  ASSERT_TRUE(frame->OpenDatabase(path));
  std::vector<int> ran;
  for (QAction* a : frame->findChildren<QAction*>())
    if (a->data().isValid())
      QObject::connect(a, &QAction::triggered, [&ran, a] { ran.push_back(a->data().toInt()); });
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  CHSRListView* list = frame->ListView();
  list->setFocus();

  // Each key runs exactly its command, with the list holding the focus.
  const struct {
    const char* keys;
    int command;
  } table[] = {
      {"Ctrl+P", 32803},        // Print Report
      {"Ctrl+F", 32778},        // Find Records
      {"Ctrl+Shift+A", 32777},  // Find All Records
      {"Ctrl+A", 32847},        // Select All Records
      {"Ctrl+C", 57634},        // copy
      {"Ctrl+Ins", 57634},      // copy, the other key set
      {"Ctrl++", 32863},        // Zoom In
      {"Ctrl+-", 32864},        // Zoom Out
      {"F1", 32850},            // Flockview Help
      {"Ctrl+Shift+O", 32799},  // Open a database file
      {"Ctrl+S", 32797},        // Save
      {"Ctrl+O", 32775},        // Automatic load (nothing to load yet)
      {"Ctrl+N", 57600},        // new: close the database
  };
  for (const auto& row : table) {
    ran.clear();
    // Find Records opens the Find dialog: cancel it once it shows.
    bool findShown = false;
    if (std::string(row.keys) == "Ctrl+F")
      QTimer::singleShot(0, [&findShown] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
          findShown = dialog->inherits("flockview::find::ui::CSearchDlg");
          dialog->close();
        }
      });
    QTest::keySequence(list, QKeySequence(QString::fromLatin1(row.keys)));
    Settle();
    EXPECT_EQ(ran, std::vector<int>{row.command}) << row.keys;
    const std::string key = row.keys;
    if (key == "Ctrl+F") {
      EXPECT_TRUE(findShown);
      EXPECT_EQ(list->Model().rowCount(), 3);
      // The dialog took the activation with it offscreen: give it back.
      frame->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
      list->setFocus();
    } else if (key == "Ctrl+P") {
      ASSERT_FALSE(ui_.messages.empty());
      EXPECT_EQ(ui_.messages.back().text, "Print failed");
    } else if (key == "Ctrl+A") {
      EXPECT_EQ(list->SelectedRows().size(), 3u);
    } else if (key == "Ctrl+C") {
      // The selected rows under the column titles, tab-separated.
      const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
      ASSERT_EQ(lines.size(), 4);
      EXPECT_TRUE(lines[0].startsWith("Record#\tLogin\tName\t")) << lines[0].toStdString();
      EXPECT_TRUE(lines[1].startsWith("00001\tann\tName of ann\t")) << lines[1].toStdString();
    } else if (key == "Ctrl+Shift+O") {
      ASSERT_EQ(requests_.size(), 1u);
      EXPECT_FALSE(requests_[0].save);
    } else if (key == "Ctrl+O") {
      EXPECT_TRUE(frame->Database().Loaded());  // nothing to load: the command does nothing
    } else if (key == "Ctrl+N") {
      EXPECT_FALSE(frame->Database().Loaded());
      EXPECT_EQ(frame->windowTitle(), "Flockview");
      EXPECT_EQ(list->Model().rowCount(), 0);
    }
  }
  // The progress window of a load takes the activation with it offscreen: give it back.
  auto reopen = [&] {
    ASSERT_TRUE(frame->OpenDatabase(path));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  };
  // With a filing location Ctrl+O loads: the open database closes first.
  reopen();
  settings_.WriteString(platform::Hive::CurrentUser, kKey, "ReportFilingLocation", "*N:" + dir_);
  settings_.WriteNumber(platform::Hive::CurrentUser, kKey, "ReportsEnabled", 0);
  QTest::keySequence(list, QKeySequence("Ctrl+O"));
  Settle();
  EXPECT_FALSE(frame->Database().Loaded());

  // F6 and Shift+F6 move between the list and the report pane.
  reopen();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_F6);
  EXPECT_TRUE(frame->Pane()->Widget()->hasFocus());
  QTest::keyClick(frame->Pane()->Widget(), Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_TRUE(list->hasFocus());
  // Menu items say what they do in the message pane.
  EXPECT_EQ(frame->Action(32778)->statusTip(), "Search for records");
}

TEST_F(MainFrameTest, StatusBarLockIndicatorsFollowTheKeyboard) {
  std::optional<common::KeyLockState> lights = common::KeyLockState{};
  CMainFrame::Seams seams;
  seams.keyLocks = [&lights] { return lights; };
  auto frame = MakeFrame({}, seams);
  auto pane = [&frame](const char* name) { return frame->findChild<QLabel*>(name); };
  const char* const names[3] = {"capsLockIndicator", "numLockIndicator", "scrollLockIndicator"};
  const char* const texts[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(pane(names[i]), nullptr) << names[i];
    EXPECT_EQ(pane(names[i])->text(), texts[i]);
    EXPECT_FALSE(pane(names[i])->isEnabled()) << names[i];
  }
  auto shown = [&] {
    return std::vector<bool>{pane(names[0])->isEnabled(), pane(names[1])->isEnabled(),
                             pane(names[2])->isEnabled()};
  };
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

  // Pressing Caps Lock in the window shows at once.
  lights->capsLock = true;
  QTest::keyClick(frame->ListView(), Qt::Key_CapsLock);
  Settle();
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
  // A lock changed in another program shows by the timer.
  lights = common::KeyLockState{false, true, true};
  WaitFor([&] { return shown() == std::vector<bool>{false, true, true}; });
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, true}));
  // A menu prompt in the message pane leaves the indicators in place.
  frame->statusBar()->showMessage("Search for records");
  Settle();
  EXPECT_TRUE(pane(names[1])->isVisible());
  // Lights that cannot be read are shown off.
  lights.reset();
  frame->UpdateKeyLockIndicators();
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));

  // Offscreen, without a reader: greyed, and no timer polls.
  auto plain = MakeFrame();
  EXPECT_FALSE(plain->findChild<QLabel*>("capsLockIndicator")->isEnabled());
  EXPECT_FALSE(plain->findChild<QTimer*>("keyLockTimer")->isActive());
}

// Counts the reports it is asked for, and those asked for while the build runs on its worker.
class CountingPane : public ReportPane {
 public:
  CountingPane(QWidget* parent, const std::atomic<bool>& building)
      : widget_(new QWidget(parent)), building_(building) {}
  QWidget* Widget() override { return widget_; }
  void ShowRecords(const std::vector<const CHSRRecord*>&) override {
    ++shown;
    if (building_) ++shownWhileBuilding;
  }
  int shown = 0, shownWhileBuilding = 0;

 private:
  QWidget* widget_;
  const std::atomic<bool>& building_;
};

TEST_F(MainFrameTest, TheReportWaitsUntilLongWorkHasEnded) {
  // The report reads the user table that a build on the worker is filling: a refresh that comes
  // due while the build runs is made once the build has ended.
  std::atomic<bool> building{false};
  CMainFrame* frame = nullptr;
  CountingPane* pane = nullptr;
  CMainFrame::Options demo;
  demo.demo = true;
  frame = MakeFrame(demo);
  auto made = std::make_unique<CountingPane>(frame, building);
  pane = made.get();
  frame->ReplaceReportPane(std::move(made));
  CGroupBuild& build = apps_.back()->Build();
  build.Reset();
  auto prepare = build.GetHooks().prepareDemo;
  build.GetHooks().prepareDemo = [&, prepare] {
    building = true;
    // The window asks for a report refresh (200 ms) while the build still has 600 ms to go.
    QMetaObject::invokeMethod(frame, [&] { frame->RestartReportRefresh(); }, Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    prepare();
    building = false;
  };
  Settle();
  const int before = pane->shown;
  frame->AutomaticLoad();
  EXPECT_TRUE(frame->Database().Loaded());
  EXPECT_EQ(pane->shownWhileBuilding, 0);
  EXPECT_GT(pane->shown, before);  // the refresh that waited
}

}  // namespace

namespace {

// F1 opens the suite's help pages when they are there (installed beside the program, the build
// tree's, $TENVORA_HELP_DIR), the web pages only when none are.
TEST_F(MainFrameTest, HelpOpensTheSuitesHelpPagesBeforeTheWebPages) {
  const char* saved = std::getenv("TENVORA_HELP_DIR");
  const std::string savedHelp = saved ? saved : "";
  std::vector<std::string> opened;
  CMainFrame::Seams seams;
  seams.openWithDesktop = [&](const std::string& target) {
    opened.push_back(target);
    return std::string();
  };
  CMainFrame::Options options;
  options.applicationFolder = dir_ + "/nowhere";
  options.helpAddress = "https://service.example/help/Flockview/";
  auto frame = MakeFrame(options, seams);

  const std::string help = dir_ + "/help";
  std::filesystem::create_directories(help + "/Flockview");
  ASSERT_TRUE(testsupport::WriteFile(help + "/Flockview/index.htm", "<html></html>\n"));
  setenv("TENVORA_HELP_DIR", help.c_str(), 1);
  frame->Action(32850)->trigger();
  setenv("TENVORA_HELP_DIR", (dir_ + "/empty").c_str(), 1);
  frame->Action(32850)->trigger();
  if (saved) setenv("TENVORA_HELP_DIR", savedHelp.c_str(), 1);
  else unsetenv("TENVORA_HELP_DIR");

  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], help + "/Flockview/index.htm");
  // Without pages here (the test program's folder holds none), the web pages.
  EXPECT_EQ(opened[1], "https://service.example/help/Flockview/");
}

}  // namespace
