// The Find dialog offscreen: every page shown (and grabbed to PNG for a look), nothing clipped; a
// preset stored and loaded through the buttons; the invalid-find messages; Find Now and the refine
// menu's commands; the body figure's markers and the store dialog's name filter.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdlib>

#include "flockview/find/core/bodyfigure.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/ui/finddialog.h"
#include "flockview/find/ui/pagewidget.h"
#include "testsupport/testenv.h"

using namespace flockview::find;
using namespace flockview::find::ui;

namespace {

// Script plays the operator: it records each message, answers from a queue, returns the preset
// name to store and the refine command, and records loading notices.
struct Script {
  std::vector<std::pair<std::string, std::string>> messages;  // (text, caption)
  std::vector<platform::Answer> answers;
  std::optional<std::pair<std::string, std::string>> store;
  int refine = 0;
  std::vector<std::string> notices;

  FindDialogQuestions Questions() {
    FindDialogQuestions q;
    q.message = [this](const std::string& t, const std::string& c, platform::Buttons) {
      messages.emplace_back(t, c);
      // Once the queue is empty, every further question is answered Yes.
      if (answers.empty()) return platform::Answer::Yes;
      platform::Answer a = answers.front();
      // Answers are used front first, in the order the dialog asks.
      answers.erase(answers.begin());
      return a;
    };
    q.storePreset = [this](const std::string& offered) {
      // offeredDescription stays empty when the dialog never reaches the store question.
      offeredDescription = offered;
      return store;
    };
    q.refineMenu = [this](QWidget*) { return refine; };
    q.loadingNotice = [this](const std::string& n) { notices.push_back(n); };
    // The folder chooser returns nullopt for every call, which acts as a cancel.
    q.chooseFolder = [](const std::string&, const std::string&) { return std::nullopt; };
    return q;
  }
  std::string offeredDescription;
};

// Each test gets its own presets folder and a fixed clock, so descriptions and date checks do not
// depend on when the test runs. The HR header entries decide the HR page's criteria, and the
// description checks below name criterion 0 "Location".
FindDialogSetup DialogSetup(const std::string& folder) {
  FindDialogSetup s;
  s.pages.hrHeader = {"PKey=Login", "Name", "Email", "EmployeeID", "Key=Location",
                      "Key=Department", "Key=Status", "Key=Supervisor"};
  s.presetsFolder = folder;
  s.now = 1800000000;
  return s;
}

// Clicks the first widget bound to the key, so the change goes through the same signal and Changed
// path as a real click. It is meant for check boxes and options.
void Click(CSearchDlg& dlg, int page, const std::string& key) {
  auto* w = static_cast<CPageWidget*>(dlg.PageWidget(page));
  auto widgets = w->WidgetsOf(key);
  ASSERT_FALSE(widgets.empty()) << key;
  static_cast<QAbstractButton*>(widgets[0])->click();
}

// setText alone does not emit textEdited, and the page listens only to that signal, so the signal
// is emitted by hand.
void Type(CSearchDlg& dlg, int page, const std::string& key, const QString& text) {
  auto* w = static_cast<CPageWidget*>(dlg.PageWidget(page));
  auto* edit = static_cast<QLineEdit*>(w->WidgetsOf(key).at(0));
  edit->setText(text);
  emit edit->textEdited(text);
}

}  // namespace

TEST(FindDialogTest, EveryPageShowsUnclipped) {
  const std::string folder = testsupport::MakeTempDir("dlgpresets");
  Script script;
  CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
  dlg.show();
  QApplication::processEvents();
  // When FIND_DIALOG_SHOTS names a folder, each page is also saved there as a PNG.
  const char* shots = std::getenv("FIND_DIALOG_SHOTS");
  ASSERT_EQ(dlg.PageCount(), 12);
  for (int i = 0; i < dlg.PageCount(); ++i) {
    dlg.ShowPage(i);
    QApplication::processEvents();
    EXPECT_EQ(dlg.CurrentPage(), i);
    const std::string title = dlg.Criteria().Page(i).Title();
    EXPECT_EQ(dlg.HeaderText().toStdString(), dlg.Criteria().Page(i).HeaderText());
    // The tree may nest a page under a "::" title, but the header shows the title without that
    // separator.
    EXPECT_EQ(dlg.HeaderText().contains("::"), false) << title;
    QWidget* page = dlg.PageWidget(i);
    // Every control lies inside its page and gets at least the width its text needs.
    for (QWidget* child : page->findChildren<QWidget*>()) {
      // Hidden widgets have no useful geometry to check, so they are skipped.
      if (!child->isVisible()) continue;
      const QRect r(child->mapTo(page, QPoint(0, 0)), child->size());
      EXPECT_TRUE(page->rect().contains(r)) << title << ": " << child->metaObject()->className();
      if (auto* label = qobject_cast<QLabel*>(child); label && label->wordWrap()) {
        // A wrapped label must be tall enough for its text at the width it was given.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << title;
      }
      if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child)) {
        EXPECT_GE(child->width(), child->sizeHint().width())
            << title << ": " << child->metaObject()->className();
      }
    }
    const QImage image = dlg.grab().toImage();
    EXPECT_GT(image.width(), 700);
    if (shots) {
      // The files are named find-page-00.png to find-page-11.png, with the index padded to two
      // digits.
      EXPECT_TRUE(image.save(QString("%1/find-page-%2.png").arg(shots).arg(i, 2, 10, QChar('0'))));
    }
  }
  // Only pages were turned, so no criterion is set yet.
  EXPECT_EQ(dlg.DescriptionLine().toStdString(),
            "Current Find Settings: <No search parameters selected yet>");
}

TEST(FindDialogTest, InvalidFindsShowTheirMessageAndStayOpen) {
  const std::string folder = testsupport::MakeTempDir("dlginvalid");
  Script script;
  CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
  dlg.show();
  dlg.FindNow();
  ASSERT_EQ(script.messages.size(), 1u);
  EXPECT_EQ(script.messages[0].second, "Invalid 'Find'");
  // rfind with position 0 equal to 0 checks that the message begins with this text.
  EXPECT_EQ(script.messages[0].first.rfind("You have not specified anything to find.", 0), 0u);
  EXPECT_TRUE(dlg.isVisible());

  // Checking the box without entering a value leaves the amount <UNSPECIFIED>, which describes but
  // does not validate.
  Click(dlg, CFindCriteria::kMouse, "BRC");
  EXPECT_EQ(dlg.DescriptionLine().toStdString(), "Current Find Settings: If over <UNSPECIFIED>");
  dlg.RefineSearch();
  ASSERT_EQ(script.messages.size(), 2u);
  EXPECT_NE(script.messages[1].first.find("Look for <UNSPECIFIED>"), std::string::npos);

  Type(dlg, CFindCriteria::kMouse, "TRC", "5");
  CSearchTime& t = dlg.Criteria().Time();
  t.SetChecked("BDT", true);
  t.SetNumber("IDTS", CSearchTime::kBetween);
  t.SetChecked("BDTA", true);
  t.SetChecked("BDTB", true);
  t.SetNumber("DDTA", 1800000000);
  // The end date (DDTB) is one day before the start date (DDTA), which makes the range invalid.
  t.SetNumber("DDTB", 1800000000 - 86400);
  dlg.RefreshPages();
  // StorePreset validates before it asks for a name. With an invalid range, the message appears
  // and the store question is never asked.
  dlg.StorePreset();
  ASSERT_EQ(script.messages.size(), 3u);
  EXPECT_EQ(script.messages[2].first.rfind("The date range you have specified is not valid.", 0), 0u);
  EXPECT_TRUE(script.offeredDescription.empty());  // nothing was offered for storing
  EXPECT_TRUE(dlg.isVisible());
}

TEST(FindDialogTest, CommandsAndResult) {
  const std::string folder = testsupport::MakeTempDir("dlgcmd");
  {
    Script script;
    script.refine = kRefineAndCommand;
    CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
    // BFEE alone describes as "If Nudgelets Enabled". The scripted refine menu picks AND, which
    // the result shows as FindMode::And.
    Click(dlg, CFindCriteria::kNDG, "BFEE");
    dlg.RefineSearch();
    FindDialogResult r = dlg.TakeResult();
    EXPECT_EQ(r.command, kRefineAndCommand);
    EXPECT_EQ(r.mode, FindMode::And);
    ASSERT_TRUE(r.criteria);
    EXPECT_EQ(r.description.text, "If Nudgelets Enabled");
  }
  {
    Script script;
    script.refine = kRefineOrCommand;
    CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
    Click(dlg, CFindCriteria::kNDG, "BFEE");
    dlg.RefineSearch();
    EXPECT_EQ(dlg.TakeResult().mode, FindMode::Or);
  }
  {
    Script script;
    CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
    // Find Now starts a new find, so the mode is New rather than a refinement.
    Click(dlg, CFindCriteria::kDisLevel, "BCPWTN");
    dlg.FindNow();
    FindDialogResult r = dlg.TakeResult();
    EXPECT_EQ(r.command, kFindNowCommand);
    EXPECT_EQ(r.mode, FindMode::New);
    EXPECT_EQ(r.criteria->Describe(1800000000).text, "If current discomfort is worse than usual");
  }
  {
    Script script;
    CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
    // Cancel leaves no criteria in the result.
    dlg.CancelButton()->click();
    FindDialogResult r = dlg.TakeResult();
    EXPECT_EQ(r.command, kCancelCommand);
    EXPECT_FALSE(r.criteria);
  }
}

TEST(FindDialogTest, StoreLoadAndDeletePresetsThroughTheButtons) {
  const std::string folder = testsupport::MakeTempDir("dlgstore");
  Script script;
  CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
  dlg.show();
  Click(dlg, CFindCriteria::kHR, "B" + CSearchHR::Letters(0));
  Type(dlg, CFindCriteria::kHR, "T" + CSearchHR::Letters(0), "Boston");
  Click(dlg, CFindCriteria::kWorktime, "BTHO");
  Type(dlg, CFindCriteria::kWorktime, "TTHO", "6");
  const std::string expected = "If Location is \"Boston\" & If computer used over 6 hours/day";
  // The returned name contains a slash, yet the preset is filed and listed as "boston ab". The
  // dialog removes the slash even when the name does not come through its store dialog.
  script.store = std::make_pair("boston a/b", "Boston, long days");
  dlg.ShowPage(CFindCriteria::kPresets);
  dlg.StorePreset();
  EXPECT_EQ(script.offeredDescription, expected);
  const std::string path = PresetPath(folder, "boston ab");
  EXPECT_EQ(ReadPresetDescription(path), "Boston, long days");
  ASSERT_EQ(dlg.PresetList()->count(), 1);
  EXPECT_EQ(dlg.PresetList()->currentItem()->text(), "boston ab");

  // Storing under the same name asks first; No keeps the file.
  script.store = std::make_pair("boston ab", "other");
  // Answering No to the overwrite question leaves the stored file and its description as they
  // were.
  script.answers = {platform::Answer::No};
  dlg.StorePreset();
  EXPECT_EQ(script.messages.back().second, "Overwrite Preset");
  EXPECT_EQ(ReadPresetDescription(path), "Boston, long days");

  // Change the criteria, then load the preset back through the button.
  Click(dlg, CFindCriteria::kWorktime, "BTHO");
  Type(dlg, CFindCriteria::kWorktime, "TTHO", "1");
  EXPECT_EQ(dlg.DescriptionLine().toStdString(), "Current Find Settings: If Location is \"Boston\"");
  // Loading shows one notice with the preset's name and puts the page widgets back to the stored
  // values.
  dlg.LoadSelectedPreset();
  EXPECT_EQ(script.notices, (std::vector<std::string>{"boston ab"}));
  EXPECT_EQ(dlg.DescriptionLine().toStdString(), "Current Find Settings: " + expected);
  auto* worktime = static_cast<CPageWidget*>(dlg.PageWidget(CFindCriteria::kWorktime));
  EXPECT_EQ(static_cast<QLineEdit*>(worktime->WidgetsOf("TTHO")[0])->text(), "6");
  EXPECT_TRUE(static_cast<QCheckBox*>(worktime->WidgetsOf("BTHO")[0])->isChecked());

  // Delete asks, then removes the file and the entry.
  script.answers = {platform::Answer::Yes};
  dlg.DeleteSelectedPreset();
  EXPECT_EQ(script.messages.back().first,
            "Are you sure you want to permanently delete the preset: 'boston ab'?");
  EXPECT_EQ(dlg.PresetList()->count(), 0);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
}

TEST(FindDialogTest, BodyFigureMarkersToggleAreas) {
  Script script;
  CSearchDlg dlg(nullptr, DialogSetup(testsupport::MakeTempDir("dlgbody")), script.Questions());
  dlg.show();
  dlg.ShowPage(CFindCriteria::kDisLocation);
  auto* page = static_cast<CPageWidget*>(dlg.PageWidget(CFindCriteria::kDisLocation));
  CBodyFigureWidget* figure = page->Figure();
  ASSERT_TRUE(figure);
  // The markers stay disabled until the model's BCPDL box is checked.
  EXPECT_FALSE(figure->isEnabled());
  Click(dlg, CFindCriteria::kDisLocation, "BCPDL");
  EXPECT_TRUE(figure->isEnabled());
  const MarkerPos head = MarkerPosition(28);
  // Marker positions are in the figures' own coordinates. Aiming 5 pixels inside marker 28
  // therefore adds the widget's margin.
  const QPointF at(head.left + 5 + CBodyFigureWidget::kFigureMargin,
                  head.top + 5 + CBodyFigureWidget::kFigureMargin);
  QMouseEvent press(QEvent::MouseButtonPress, at, figure->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(figure, &press);
  EXPECT_TRUE(figure->Marked()[28]);
  if (const char* shots = std::getenv("FIND_DIALOG_SHOTS")) {
    // These marks exist only for the screenshot and are cleared again, so the description check
    // below still sees only the head.
    for (const char* key : {"BNE", "BWR", "BBL"}) dlg.Criteria().Page(CFindCriteria::kDisLocation).SetChecked(key, true);
    dlg.RefreshPages();
    dlg.grab().save(QString("%1/location-marked.png").arg(shots));
    for (const char* key : {"BNE", "BWR", "BBL"}) dlg.Criteria().Page(CFindCriteria::kDisLocation).SetChecked(key, false);
    dlg.RefreshPages();
  }
  EXPECT_EQ(dlg.DescriptionLine().toStdString(),
            "Current Find Settings: If one or more of [Head] are marked");
  // A second press on the same marker clears it again.
  QApplication::sendEvent(figure, &press);
  EXPECT_FALSE(figure->Marked()[28]);
}

TEST(FindDialogTest, OpensOnThePageLastTurnedTo) {
  const std::string folder = testsupport::MakeTempDir("dlgpage");
  Script script;
  {
    CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
    dlg.ShowPage(CFindCriteria::kNDG);
  }
  CSearchDlg again(nullptr, DialogSetup(folder), script.Questions());
  // The second dialog, built with the same setup, opens on the page the first dialog last showed.
  EXPECT_EQ(again.CurrentPage(), CFindCriteria::kNDG);
  EXPECT_EQ(again.HeaderText(), "Find by Breaks - Nudgelets");
  // Turning back to page 0 leaves the first page remembered for the next dialog opened from this
  // setup.
  again.ShowPage(0);
}

TEST(FindDialogTest, StoreDialogFiltersTheName) {
  CStorePresetDlg dlg(nullptr, "If over 5 right clicks/day");
  // The Store button stays disabled while the name is empty.
  EXPECT_FALSE(dlg.StoreButton()->isEnabled());
  dlg.NameEdit()->setText("a/b:c");
  // The name filter drops "/" and ":", so "a/b:c" becomes "abc", and the cursor ends after the
  // last kept character, at position 3.
  EXPECT_EQ(dlg.Name(), "abc");
  EXPECT_EQ(dlg.NameEdit()->cursorPosition(), 3);
  EXPECT_TRUE(dlg.StoreButton()->isEnabled());
  EXPECT_EQ(dlg.Description(), "If over 5 right clicks/day");
  if (const char* shots = std::getenv("FIND_DIALOG_SHOTS")) {
    dlg.show();
    dlg.grab().save(QString("%1/store-preset.png").arg(shots));
  }
}

TEST(FindDialogTest, DateBoxesWriteTheMonthFirst) {
  const std::string folder = testsupport::MakeTempDir("dlgdates");
  Script script;
  CSearchDlg dlg(nullptr, DialogSetup(folder), script.Questions());
  dlg.ShowPage(CFindCriteria::kTime);
  auto* page = static_cast<CPageWidget*>(dlg.PageWidget(CFindCriteria::kTime));
  for (const char* key : {"DDTA", "DDTB"}) {
    auto* box = qobject_cast<QDateEdit*>(page->WidgetsOf(key).at(0));
    ASSERT_NE(box, nullptr) << key;
    box->setDate(QDate(2026, 11, 13));
    // Both date boxes show month, day and year, so 13 November 2026 reads "11-13-2026".
    EXPECT_EQ(box->text().toStdString(), "11-13-2026") << key;
  }
}
