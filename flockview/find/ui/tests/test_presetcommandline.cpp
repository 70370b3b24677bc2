// A preset made in the Find dialog (criteria clicked and typed on several pages, stored through the
// presets page's button) runs through `flockview --find` on the demo company's database and finds
// the very records the find's own evaluation finds.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/usertable.h"
#include "flockview/cli/tests/headlessrun.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findrun.h"
#include "flockview/find/core/findvalues.h"
#include "flockview/find/ui/finddialog.h"
#include "flockview/find/ui/pagewidget.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"
#include "platform/progress.h"

namespace {
// Work that reports its progress to nobody.
platform::Progress& NoProgress() {
  static platform::Progress silent;
  return silent;
}
}  // namespace


using namespace flockview;
using namespace flockview::find;
using namespace flockview::find::ui;

namespace {

CPageWidget& PageOf(CSearchDlg& dlg, int page) { return *static_cast<CPageWidget*>(dlg.PageWidget(page)); }

void Click(CSearchDlg& dlg, int page, const std::string& key) {
  dlg.ShowPage(page);
  auto widgets = PageOf(dlg, page).WidgetsOf(key);
  ASSERT_FALSE(widgets.empty()) << key;
  static_cast<QAbstractButton*>(widgets[0])->click();
}

void Type(CSearchDlg& dlg, int page, const std::string& key, const QString& text) {
  auto* edit = static_cast<QLineEdit*>(PageOf(dlg, page).WidgetsOf(key).at(0));
  edit->setText(text);
  emit edit->textEdited(text);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(PresetCommandLineTest, PresetStoredInTheDialogFindsTheSameRecordsHeadless) {
  // The demo company's database, as `flockview --demo` builds it.
  const std::string work = testsupport::MakeTempDir("presetdemo");
  clitest::Outcome demo =
      clitest::Headless({"--demo", "--users", "40", "--seed", "11", "--work", work});
  ASSERT_EQ(demo.code, 0) << demo.err;
  const std::string db = Lines(demo.out).at(0);
  common::SettingsStore& store = common::SettingsStore::Instance();
  store.WriteNumber(platform::Hive::CurrentUser, kFlockviewKey, "HideResolved", 0);

  // Its users and records, linked as the command line links them.
  CUserTable users;
  UserTableConfig tc;
  tc.hrLocation = work + "/demouserlib.txt";
  tc.demo = true;
  tc.downloadFolder = work;
  platform::ScriptedUserInteraction quiet;
  ASSERT_TRUE(users.Load(tc, quiet, NoProgress()).ok);
  HsrRecordList records;
  HsrLoadOptions load;
  load.users = &users;
  ASSERT_TRUE(CHSRDatabase::Load(db, records, load, quiet).error.empty());
  NumberRecords(records);
  ASSERT_GT(records.size(), 20u);

  // The dialog: an HR key column, typing and normal discomfort "or worse".
  const std::string folder = testsupport::MakeTempDir("presetfolder");
  FindDialogSetup setup;
  setup.pages.hrHeader = users.Header();
  setup.pages.dataFilesEnabled = CAppConfig(store).DataFilesEnabled();
  setup.presetsFolder = folder;
  setup.store = &store;
  FindDialogQuestions questions;
  questions.storePreset = [](const std::string&) {
    return std::make_optional(std::make_pair(std::string("demo mix"), std::string("from the dialog")));
  };
  questions.message = [](const std::string&, const std::string&, platform::Buttons) {
    return platform::Answer::Yes;
  };
  CSearchDlg dlg(nullptr, setup, questions);
  dlg.show();
  const int hrColumn = dlg.Criteria().Page(CFindCriteria::kHR).Criteria().at(0).column;
  ASSERT_TRUE(records[0]->userRow);
  const std::string site = records[0]->userRow->Column(hrColumn);
  Click(dlg, CFindCriteria::kHR, "B" + CSearchHR::Letters(0));
  Type(dlg, CFindCriteria::kHR, "T" + CSearchHR::Letters(0), QString::fromStdString(site).toLower());
  // Bounds the first record passes, so the find is never empty.
  const std::string typing = std::to_string(records[0]->Usage().keypresses / 2);
  const int discomfort = records[0]->Survey().normalDiscomfort;
  Click(dlg, CFindCriteria::kKbd, "BKC");
  Type(dlg, CFindCriteria::kKbd, "TKC", QString::fromStdString(typing));
  Click(dlg, CFindCriteria::kDisLevel, "BNP");
  static_cast<QComboBox*>(PageOf(dlg, CFindCriteria::kDisLevel).WidgetsOf("CNP").at(0))
      ->setCurrentIndex(discomfort);
  Click(dlg, CFindCriteria::kDisLevel, "BNPOW");
  const std::string description = dlg.Criteria().Describe(std::time(nullptr)).text;
  EXPECT_EQ(description, "If " + users.Header()[hrColumn == 0 ? 0 : hrColumn - 1].substr(4) +
                             " is \"" + QString::fromStdString(site).toLower().toStdString() +
                             "\" & If typing over " + typing +
                             " keypresses/day & If normal discomfort is \"" +
                             DiscomfortLevelChoices().at(discomfort) + "\" or worse");

  // Stored through the presets page's button.
  dlg.ShowPage(CFindCriteria::kPresets);
  QPushButton* storeButton = nullptr;
  for (QPushButton* b : dlg.findChildren<QPushButton*>())
    if (b->text() == "&Store the Currently Defined Find") storeButton = b;
  ASSERT_NE(storeButton, nullptr);
  storeButton->click();
  ASSERT_EQ(dlg.PresetList()->count(), 1);
  QApplication::processEvents();
  if (const char* dir = std::getenv("TENVORA_SCREENSHOT_DIR")) {
    EXPECT_TRUE(dlg.grab().save(QString::fromLocal8Bit(dir) + "/find-preset-stored.png"));
  }
  const std::string preset = PresetPath(folder, "demo mix");
  EXPECT_EQ(ReadPresetDescription(preset), "from the dialog");

  // The command line: the description, then the found record numbers in list order.
  clitest::Outcome found = clitest::Headless({"--find", preset, db});
  ASSERT_EQ(found.code, 0) << found.err;
  const std::vector<std::string> lines = Lines(found.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], description);

  // The find's own evaluation of the same preset file over the same records.
  FindSetup pages = setup.pages;
  CFindCriteria criteria(pages);
  const std::string text = testsupport::ReadFile(preset);
  ASSERT_FALSE(text.empty());
  criteria.ApplyPresetText(text);
  FindSession session;
  FindRunOptions run;
  run.dataFilesEnabled = setup.pages.dataFilesEnabled;
  FindResult expected = RunFind(criteria, session, run, records, AllRecords(records));
  ASSERT_TRUE(expected.start.description.Valid());
  std::vector<std::string> numbers;
  for (uint32_t i : expected.found) numbers.push_back(std::to_string(records[i]->recordNumber));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), numbers);
  // The criteria narrow the company without emptying it.
  EXPECT_GT(numbers.size(), 0u);
  EXPECT_LT(numbers.size(), records.size());
}
