// The Settings dialog, the change-password dialog and the application object's start-up, driven
// through their real widgets with the dialogs' browsers and the messages scripted.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <QDialogButtonBox>
#include <QKeyEvent>

#include <cstdlib>
#include <map>
#include <set>

#include "common/settingsstore.h"
#include "flockview/app/core/accessguard.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/databaseaccess.h"
#include "flockview/app/ui/appdialogs.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/app/ui/settingsdialog.h"
#include "flockview/window/mainframe.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview::ui {
namespace {

using platform::Hive;

// Looks up a child widget by type and object name. A missing one records a non-fatal failure that
// names it, but nullptr is still returned and the test goes on.
template <typename W>
W* Find(QWidget* dialog, const char* name) {
  W* w = dialog->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Each test starts with the Tenvora keys deleted under both hives and database access reset. The
// machine key's LMSFolder points at a fresh temp folder whose MiscSettings.ini sets the shared
// data folder. The folder and file browsers are scripted to log every request in asked_ instead of
// opening a window.
class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = &platform::Registry::Default();
    reg_->DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    reg_->DeleteKey(Hive::LocalMachine, "Software\\Tenvora");
    ResetDatabaseAccess();
    lms_ = testsupport::MakeTempDir("lms");
    reg_->SetString(Hive::LocalMachine, kTenvoraMachineKey, "LMSFolder", lms_);
    testsupport::WriteFile(lms_ + "/MiscSettings.ini", "Tenvora\\DataFolder|/srv/tid\n");
    // Records "caption|start" and answers "/picked/N", where N is the number of requests so far,
    // this one included. The first browse therefore yields /picked/1 and the third /picked/3, so
    // the click order fixes which edit gets which path.
    browsers_.chooseFolder = [this](QWidget*, const std::string& caption, const std::string& start) {
      asked_.push_back(caption + "|" + start);
      return std::optional<std::string>("/picked/" + std::to_string(asked_.size()));
    };
    // Records "filter|ext|start" and always answers the same CSV path. It still adds to asked_, so
    // a file browse advances the number the next folder browse gets.
    browsers_.chooseFile = [this](QWidget*, const std::string& filter, const std::string& ext,
                                  const std::string& start) {
      asked_.push_back(filter + "|" + ext + "|" + start);
      return std::optional<std::string>("/hr/people.csv");
    };
  }
  // The shared settings' data folder as this machine reads it (below the test's folder root).
  std::string TidFolder() {
    // Builds a fresh config on each call, so the result reflects whatever is stored at the moment
    // of the call.
    CAppConfig config(store_);
    config.LoadSharedSettings(ui_);
    return config.TenvoraDataFolder();
  }
  // The whole Flockview key exported as text. Comparing it before and after an action shows that
  // nothing under the key was written.
  std::string FlockviewKeyText() { return reg_->Export(Hive::CurrentUser, kFlockviewKey); }

  platform::Registry* reg_ = nullptr;
  std::string lms_;
  common::SettingsStore store_;
  platform::ScriptedUserInteraction ui_;
  // Holds only the two browse callbacks set in SetUp. AppFixture copies it and adds the settings
  // and change-password callbacks.
  AppDialogs browsers_;
  std::vector<std::string> asked_;
};

TEST_F(SettingsWindowTest, ControlsShowTheStoredValuesAndFollowTheEnablingRules) {
  // With this stored location, the dialog opens with the client radio chosen and "ACME" in the
  // client edit, as checked below.
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "ReportFilingLocation", "*r:ACME");
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReportsEnabled", 1);
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "IgnoreInactiveUsers", 0);
  CAppConfig config(store_);
  config.LoadSharedSettings(ui_);
  CSettingsDlg dlg(LoadSettingsForm(config), browsers_, nullptr);
  EXPECT_EQ(dlg.windowTitle(), "Flockview Settings");
  std::vector<QString> groups;
  for (QGroupBox* g : dlg.findChildren<QGroupBox*>()) groups.push_back(g->title());
  EXPECT_EQ(groups, (std::vector<QString>{"Data Source", "Defaults", "Password Protection", "Notifications"}));

  auto* dataFiles = Find<QCheckBox>(&dlg, "dataFilesCheck");
  auto* reports = Find<QCheckBox>(&dlg, "reportsCheck");
  auto* network = Find<QRadioButton>(&dlg, "networkRadio");
  EXPECT_TRUE(Find<QRadioButton>(&dlg, "clientRadio")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(&dlg, "clientEdit")->text(), "ACME");
  // Takes the last eight characters, the length of "/srv/tid". The full path lies below the test's
  // folder root, so only its tail is fixed.
  ASSERT_EQ(TidFolder().substr(TidFolder().size() - 8), "/srv/tid");
  EXPECT_EQ(Find<QLineEdit>(&dlg, "dataFolderEdit")->text(), QString::fromStdString(TidFolder()));
  EXPECT_EQ(Find<QLineEdit>(&dlg, "agingDaysEdit")->text(), "30");
  EXPECT_EQ(Find<QLineEdit>(&dlg, "inactiveDaysEdit")->text(), "120");

  // Which controls are enabled, as a text, after each change.
  auto state = [&] {
    std::string s;
    for (const char* name : {"dataFolderEdit", "dataFolderBrowse", "networkRadio", "networkEdit",
                             "networkBrowse", "clientEdit", "urlEdit", "masterEdit", "masterBrowse",
                             "agingDaysEdit", "relInactiveMinsEdit", "relInactiveDaysEdit",
                             "inactiveDaysEdit", "resetPasswordButton", "hrFileEdit"})
      s += dlg.findChild<QWidget*>(name)->isEnabled() ? '1' : '0';
    return s;
  };
  EXPECT_EQ(state(), "111001011111011");
  network->setChecked(true);
  // Choosing the network radio turns the network edit and browse on and the client edit off.
  EXPECT_EQ(state(), "111110011111011");
  reports->setChecked(false);
  // With reports off, every report-source control is disabled: the network radio, the network,
  // client and URL edits, and the download folder edit and browse. The data folder controls stay
  // on because data files are still checked.
  EXPECT_EQ(state(), "110000000111011");
  // With data files unchecked, the report box's caption grows by a "&&" part, which Qt shows as a
  // literal ampersand. Checking data files again drops it, as checked at the end of this test.
  dataFiles->setChecked(false);
  EXPECT_EQ(reports->text(), "Flockview should look for &Health Status Reports && Data Status Reports");
  Find<QCheckBox>(&dlg, "agingCheck")->setChecked(false);
  Find<QCheckBox>(&dlg, "relInactiveCheck")->setChecked(false);
  Find<QCheckBox>(&dlg, "inactiveCheck")->setChecked(true);
  Find<QCheckBox>(&dlg, "reqPassCheck")->setChecked(false);
  // "000000000000101": the data folder is off with data files, and the aging and
  // relative-inactivity edits are off with their checkboxes. Only the inactive-days edit and the
  // HR file edit stay enabled. Reset Password is off with the password checkbox.
  EXPECT_EQ(state(), "000000000000101");
  dataFiles->setChecked(true);
  EXPECT_EQ(reports->text(), "Flockview should look for &Health Status Reports");
}

TEST_F(SettingsWindowTest, EveryAcceleratorIsUniqueAndTheCaptionsAreTheSystems) {
  CAppConfig config(store_);
  CSettingsDlg dlg(LoadSettingsForm(config), browsers_, nullptr);
  std::map<QChar, QString> seen;
  std::set<QString> texts;
  // Every text goes into texts. "&&" is removed first so a literal ampersand is not taken for a
  // marker. The accelerator is then the lowercased character after the first remaining '&'. For
  // example "Brow&se" gives 's', and the report box's caption gives 'h'. A text with no marker, or
  // one ending in '&', adds no key. A second use of a key fails and names both texts.
  auto add = [&](const QString& text) {
    texts.insert(text);
    QString plain = text;
    plain.replace(QStringLiteral("&&"), QString());
    const int amp = plain.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= plain.size()) return;
    const QChar key = plain[amp + 1].toLower();
    EXPECT_FALSE(seen.count(key)) << "'" << key.toLatin1() << "' in " << text.toStdString() << " and "
                                  << seen[key].toStdString();
    seen[key] = text;
  };
  for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>()) add(b->text());
  for (QLabel* l : dlg.findChildren<QLabel*>()) add(l->text());
  for (const char* text :
       {"&Flockview should use networked data (TID) files as it's data source", "&Located in folder:",
        "B&rowse", "HR Data File Location:", "Browse", "In the &network folder:", "Brow&se",
        "On the Tenvora &webserver using client ID:", "On an internet server at URL:",
        "Store reports &downloaded from network/server in local or network folder:", "Brows&e",
        "&By default, searches should look at data from the past", "days.",
        "Search results should omit users with less than", "minutes of average activity per day, or",
        "less than", "% of days of activity within the report period.",
        "Ignore users with no new data in the last",
        "When Flockview starts up, &automatically load the primary database",
        "Req&uire that I enter a password each time I launch Flockview", "Reset &Password",
        "Notify &me (via a popup window) when new Health Status Reports are submitted",
        "(Note: this requires that Tenvora be running on your computer)"})
    EXPECT_TRUE(texts.count(QString::fromLatin1(text))) << text;
  // The 13 of the controls and the report box's "&Health".
  EXPECT_EQ(seen.size(), 14u);
}

TEST_F(SettingsWindowTest, BrowsersFillTheirEditsWithTheirCaptionsAndFilter) {
  CAppConfig config(store_);
  config.LoadSharedSettings(ui_);
  SettingsForm form = LoadSettingsForm(config);
  form.reports = true;
  form.source = ReportSource::NetworkFolder;
  CSettingsDlg dlg(form, browsers_, nullptr);
  // Click order sets the answers: data folder /picked/1, network /picked/2, download folder
  // /picked/3. The HR file browse goes through chooseFile, which answers the fixed CSV path.
  Find<QPushButton>(&dlg, "dataFolderBrowse")->click();
  Find<QPushButton>(&dlg, "networkBrowse")->click();
  Find<QPushButton>(&dlg, "masterBrowse")->click();
  Find<QPushButton>(&dlg, "hrFileBrowse")->click();
  ASSERT_EQ(asked_.size(), 4u);
  EXPECT_EQ(asked_[0], "Select Network Data Folder|" + TidFolder());
  // The network folder browse starts from an empty folder because the form holds none.
  EXPECT_EQ(asked_[1], "Select Network Folder|");
  EXPECT_EQ(asked_[2].substr(0, asked_[2].find('|')), "Select Status Report Download Folder");
  // Recorded as filter, "|", extension, "|", start: the filter ends in "||", the extension is
  // "hsr" and the start folder is empty.
  EXPECT_EQ(asked_[3], "HR Database File (*.csv;*.txt)|*.csv;*.txt|All Files *.*|*.*|||hsr|");
  const SettingsForm edited = dlg.Form();
  EXPECT_EQ(edited.dataFolder, "/picked/1");
  EXPECT_EQ(edited.networkFolder, "/picked/2");
  EXPECT_EQ(edited.masterFolder, "/picked/3");
  EXPECT_EQ(edited.hrDataFile, "/hr/people.csv");
  // Pipe-separated description/pattern pairs become Qt's ";;"-separated form. Patterns split by
  // ';' become space-separated, and the "*.*" pair comes out as "All Files (*)".
  EXPECT_EQ(QtFileFilter("HR Database File (*.csv;*.txt)|*.csv;*.txt|All Files *.*|*.*||"),
            "HR Database File (*.csv *.txt);;All Files (*)");
}

// The application object over scripted dialogs; the Settings dialog itself is the real one,
// edited by `edit` and closed with OK or Cancel.
struct AppFixture {
  // The lambdas capture this, so the fixture must stay where it was built. The settings callback
  // builds the real dialog over the fixture's own dialogs, applies edit, and then acts as OK or
  // Cancel.
  AppFixture(common::SettingsStore& store, platform::ScriptedUserInteraction& ui, const AppDialogs& browsers,
             bool demo = false) {
    dialogs = browsers;
    dialogs.settings = [this](QWidget*, SettingsForm& form, const std::function<void()>& reset) {
      ++settingsShown;
      CSettingsDlg dlg(form, dialogs, reset);
      if (edit) edit(dlg);
      // Cancel returns before form is assigned, so the caller's form keeps its values.
      if (!pressOk) return false;
      form = dlg.Form();
      return true;
    };
    // Each request records whether the old password is wanted, then answers with the scripted
    // change (empty unless a test sets one).
    dialogs.changePassword = [this](QWidget*, bool askOld) {
      askedOld.push_back(askOld);
      return change;
    };
    CFlockviewApp::Options options;
    options.demo = demo;
    options.dialogs = dialogs;
    options.ui = &ui;
    options.programPath = "/opt/Tenvora/flockview";
    // Program starts are recorded as argv only; nothing is run.
    options.spawn = [this](const std::vector<std::string>& argv) {
      spawned.push_back(argv);
      return std::string();
    };
    app = std::make_unique<WatchedApp>(store, options, log);
  }
  // The application object with the window's part of the reload written down instead of run.
  class WatchedApp : public CFlockviewApp {
   public:
    WatchedApp(common::SettingsStore& store, Options options, std::vector<std::string>& log)
        : CFlockviewApp(store, std::move(options)), log_(log) {}
    bool CloseDatabase() override {
      log_.push_back("close");
      return true;
    }
    void AutomaticLoad() override { log_.push_back("load"); }

   private:
    // Refers to the fixture's log. The app member is declared after log, so it is destroyed first
    // and this reference never outlives its target.
    std::vector<std::string>& log_;
  };
  AppDialogs dialogs;
  std::function<void(CSettingsDlg&)> edit;
  bool pressOk = true;
  int settingsShown = 0;
  std::optional<PasswordChange> change;
  std::vector<bool> askedOld;
  std::vector<std::vector<std::string>> spawned;
  std::vector<std::string> log;
  std::unique_ptr<CFlockviewApp> app;
};

TEST_F(SettingsWindowTest, OkStoresTheEditedValuesCancelStoresNothing) {
  // Status-report checking is stored as 0 and locked. The notify box ticked in edit below must
  // therefore leave it at 0.
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "CheckStatusReports", 0);
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "CheckStatusReports_Locked", 1);
  AppFixture f(store_, ui_, browsers_);
  f.app->Config().LoadSharedSettings(ui_);
  f.edit = [](CSettingsDlg& dlg) {
    Find<QCheckBox>(&dlg, "reportsCheck")->setChecked(true);
    Find<QRadioButton>(&dlg, "urlRadio")->setChecked(true);
    Find<QLineEdit>(&dlg, "urlEdit")->setText("https://hsr.example.org/pull");
    Find<QLineEdit>(&dlg, "agingDaysEdit")->setText("1");
    Find<QLineEdit>(&dlg, "inactiveDaysEdit")->setText("0");
    Find<QLineEdit>(&dlg, "relInactiveMinsEdit")->setText("9");
    Find<QCheckBox>(&dlg, "notifyCheck")->setChecked(true);
  };
  // Cancel goes first, so the stored key can be compared with its state before any OK.
  f.pressOk = false;
  const std::string before = FlockviewKeyText();
  EXPECT_FALSE(f.app->ShowSettings(nullptr));
  EXPECT_EQ(FlockviewKeyText(), before) << "Cancel writes nothing";
  EXPECT_EQ(f.log, std::vector<std::string>{"load"}) << "Cancel still runs the start-up load";

  f.pressOk = true;
  f.log.clear();
  EXPECT_TRUE(f.app->ShowSettings(nullptr));
  EXPECT_EQ(f.log, (std::vector<std::string>{"close", "load"}));
  CAppConfig& config = f.app->Config();
  EXPECT_EQ(config.ReadNumber("ReportsEnabled", 0), 1);
  // The URL radio stores its text with the "*I:" prefix.
  EXPECT_EQ(config.ReadString("ReportFilingLocation", ""), "*I:https://hsr.example.org/pull");
  // Both typed values, 1 for aging and 0 for inactive days, are expected back as 3. The
  // relative-inactivity minutes, 9, are stored as typed.
  EXPECT_EQ(config.ReadNumber("DefaultAgingPeriod", 0), 3);
  EXPECT_EQ(config.ReadNumber("IgnoreInactiveUsersThresholdDays", 0), 3);
  EXPECT_EQ(config.ReadNumber("IgnoreRelInactiveMins", 0), 9);
  EXPECT_EQ(config.ReadNumber("CheckStatusReports", 9), 0) << "locked by the administrator";
  EXPECT_EQ(config.ReadString("DataFolderOverride", ""), TidFolder())
      << "the folder shown is stored as the override";
  EXPECT_TRUE(ui_.messages.empty());

  // Reopened, the dialog shows what was stored.
  f.edit = [](CSettingsDlg& dlg) {
    EXPECT_TRUE(Find<QRadioButton>(&dlg, "urlRadio")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&dlg, "urlEdit")->text(), "https://hsr.example.org/pull");
    EXPECT_EQ(Find<QLineEdit>(&dlg, "agingDaysEdit")->text(), "3");
    Find<QCheckBox>(&dlg, "autoLoadCheck")->setChecked(false);
  };
  EXPECT_TRUE(f.app->ShowSettings(nullptr));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Warning");
  EXPECT_EQ(ui_.messages[0].text.rfind("Warning: It is generally a good idea to enable auto-loading", 0), 0u);
}

TEST_F(SettingsWindowTest, ThePasswordGuardsTheSettingsDialog) {
  // Access holds a hash of "open sesame". The settings dialog is guarded by a password prompt
  // answered from ui_.passwords.
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "Access", common::AccessPassword::Hash("open sesame", 1000));
  AppFixture f(store_, ui_, browsers_);
  const std::string before = FlockviewKeyText();
  // A wrong answer refuses before the settings callback runs, so settingsShown stays 0 and nothing
  // is written.
  ui_.passwords = {std::string("open says me")};
  EXPECT_FALSE(f.app->ShowSettings(nullptr));
  EXPECT_EQ(f.settingsShown, 0) << "refused: the dialog is not shown";
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Incorrect password");
  EXPECT_EQ(FlockviewKeyText(), before);

  ui_.passwords = {std::string("open sesame")};
  EXPECT_TRUE(f.app->ShowSettings(nullptr));
  EXPECT_EQ(f.settingsShown, 1);
  // The third call needs no prompt. The total of two prompts (one wrong, one right) shows that
  // acceptance is remembered by the app object.
  EXPECT_TRUE(f.app->ShowSettings(nullptr));
  EXPECT_EQ(ui_.prompts.size(), 2u) << "accepted once, not asked again";
}

TEST_F(SettingsWindowTest, ResetPasswordChangesItThroughTheDialog) {
  // Access is stored in the scrambled form. After the change it must be in the hashed form that
  // matches the new password.
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "Access", common::AccessPassword::Scramble("old"));
  ui_.passwords = {std::string("old")};
  AppFixture f(store_, ui_, browsers_);
  f.change = PasswordChange{"old", "fresh", "fresh"};
  f.edit = [](CSettingsDlg& dlg) { Find<QPushButton>(&dlg, "resetPasswordButton")->click(); };
  // The change happens through the dialog's reset callback, so it is stored even though the
  // Settings dialog is cancelled.
  f.pressOk = false;
  f.app->ShowSettings(nullptr);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Password changed");
  EXPECT_EQ(ui_.messages[0].caption, "Notice");
  const std::string stored = reg_->Query(Hive::CurrentUser, kFlockviewKey, "Access")->text;
  EXPECT_TRUE(common::AccessPassword::IsHashed(stored));
  EXPECT_TRUE(common::AccessPassword::Matches("fresh", stored));
  // A password exists, so the change dialog is asked for the old one.
  EXPECT_EQ(f.askedOld, std::vector<bool>{true});
}

TEST_F(SettingsWindowTest, DemoModeShowsTheDemoFolderWithoutStoringIt) {
  // A form with a demo folder: the edit shows that folder read-only with browsing disabled. Form()
  // still hands back the empty data folder, so the demo path is never stored.
  SettingsForm form;
  form.dataFolder = "";
  form.demoFolder = "/tmp/flockview-work";
  CSettingsDlg dlg(form, browsers_, nullptr);
  auto* edit = Find<QLineEdit>(&dlg, "dataFolderEdit");
  EXPECT_EQ(edit->text(), QStringLiteral("/tmp/flockview-work"));
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_FALSE(Find<QPushButton>(&dlg, "dataFolderBrowse")->isEnabled());
  EXPECT_EQ(dlg.Form().dataFolder, "");
}

TEST_F(SettingsWindowTest, WithoutAPasswordTheOldOneIsNotAskedFor) {
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "Access", "");  // stored and empty: no password
  AppFixture f(store_, ui_, browsers_);
  f.change = PasswordChange{"", "fresh", "fresh"};
  f.edit = [](CSettingsDlg& dlg) { Find<QPushButton>(&dlg, "resetPasswordButton")->click(); };
  f.pressOk = false;
  f.app->ShowSettings(nullptr);
  // An Access value that is stored but empty asks for no old password.
  EXPECT_EQ(f.askedOld, std::vector<bool>{false});
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Password changed");

  // Built without the old-password row: neither its edit nor its label may be visible.
  CChangePasswordDlg dlg(false);
  dlg.show();
  QApplication::processEvents();
  EXPECT_FALSE(dlg.OldEdit()->isVisible());
  for (QLabel* label : dlg.findChildren<QLabel*>())
    EXPECT_NE(label->isVisible() ? label->text() : QString(), QStringLiteral("Enter Old Password"));
  // Either the new-password edit has focus or no widget has focus at all.
  EXPECT_TRUE(dlg.NewEdit()->hasFocus() || !QApplication::focusWidget());
}

TEST_F(SettingsWindowTest, ChangePasswordReturnPressesOkAndTheButtonsKeepClearOfTheEdge) {
  // Both layouts, with and without the old-password row, are checked the same way.
  for (bool askOld : {true, false}) {
    CChangePasswordDlg dlg(askOld);
    dlg.show();
    QApplication::processEvents();
    auto* buttons = Find<QDialogButtonBox>(&dlg, "buttons");
    // The gap between the button box's bottom and the dialog's bottom, in dialog coordinates. For
    // example, a 200 px dialog with buttons at y 160 and 28 px high leaves 12 and just passes.
    const int below = dlg.height() - (buttons->mapTo(&dlg, QPoint(0, 0)).y() + buttons->height());
    EXPECT_GE(below, 12) << "the buttons sit " << below << " px from the bottom edge";
    dlg.NewEdit()->setText("n");
    dlg.AgainEdit()->setText("n");
    dlg.AgainEdit()->setFocus();
    // Return on the last edit must accept the dialog, so the OK button acts as the default.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dlg.AgainEdit(), &press);
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << "askOld " << askOld;
  }
}

TEST_F(SettingsWindowTest, ChangePasswordDialogHandsBackItsThreeMaskedEntries) {
  CChangePasswordDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Change Password");
  for (const char* name : {"oldPasswordEdit", "newPasswordEdit", "newPasswordAgainEdit"})
    EXPECT_EQ(Find<QLineEdit>(&dlg, name)->echoMode(), QLineEdit::Password);
  Find<QLineEdit>(&dlg, "oldPasswordEdit")->setText("a");
  Find<QLineEdit>(&dlg, "newPasswordEdit")->setText("b");
  Find<QLineEdit>(&dlg, "newPasswordAgainEdit")->setText("c");
  const PasswordChange c = dlg.Change();
  // Concatenating the three fields in order shows each edit feeds its own member. Any swap changes
  // "abc".
  EXPECT_EQ(c.oldPassword + c.newPassword + c.newPasswordAgain, "abc");
}

TEST_F(SettingsWindowTest, FirstStartConfiguresAndSchedulesTheSettingsDialog) {
  // The shared settings name a data folder and turn on the report schedule. The stored filing
  // location uses the "*N:" form, so the first start has a configuration to adopt.
  testsupport::WriteFile(lms_ + "/MiscSettings.ini", "Tenvora\\DataFolder|N:\\Data\nReports\\ReportSchedule|1\n");
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "ReportFilingLocation", "*N:N:\\Filing");
  AppFixture f(store_, ui_, browsers_);
  // A first start shows one "Configuring Flockview" message, enables data files and reports, and
  // asks for the Settings dialog next. It also leaves store_ holding the restore mutex, which is
  // released by hand at the end.
  EXPECT_EQ(f.app->Start(ParseStartupArgs({})), StartupNext::OpenSettings);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Configuring Flockview");
  EXPECT_EQ(f.app->Config().ReadNumber("DataFilesEnabled", 0), 1);
  EXPECT_EQ(f.app->Config().ReadNumber("ReportsEnabled", 0), 1);
  EXPECT_TRUE(store_.HoldsRestoreMutex());
  // The main window holds the hand-over: timer 1002 runs, and Setup > Settings is this dialog.
  auto timer = [](CFlockviewApp& app, const char* name) {
    QTimer* t = app.Window()->findChild<QTimer*>(name);
    return t && t->isActive() ? t->interval() : -1;
  };
  EXPECT_EQ(timer(*f.app, "frameTimer1002"), 1000);
  EXPECT_EQ(timer(*f.app, "frameTimer1001"), -1);
  f.pressOk = false;
  // The command reaches the scripted settings callback, and since pressOk is false nothing is
  // stored.
  qobject_cast<CMainFrame*>(f.app->Window())->RunCommand(32852);
  EXPECT_EQ(f.settingsShown, 1);
  // The next start finds the user configured: the automatic load follows.
  AppFixture again(store_, ui_, browsers_);
  EXPECT_EQ(again.app->Start(ParseStartupArgs({})), StartupNext::AutoLoad);
  EXPECT_EQ(timer(*again.app, "frameTimer1001"), 1000);
  EXPECT_EQ(timer(*again.app, "frameTimer1002"), -1);
  EXPECT_EQ(ui_.messages.size(), 1u);
  store_.ReleaseRestoreMutex();
}

TEST_F(SettingsWindowTest, DemoRestartClosesTheWindowAndStartsTheProgramWithDemo) {
  AppFixture f(store_, ui_, browsers_);
  f.app->Window()->show();
  // Hides the window and starts the program path with the single argument "DEMO".
  f.app->RestartInDemoMode();
  EXPECT_FALSE(f.app->Window()->isVisible());
  ASSERT_EQ(f.spawned.size(), 1u);
  EXPECT_EQ(f.spawned[0], (std::vector<std::string>{"/opt/Tenvora/flockview", "DEMO"}));
}

TEST_F(SettingsWindowTest, PasswordPromptIsMaskedAndCannotRememberThePassword) {
  CPasswordDlg dlg(kPasswordPromptCaption, kPasswordPromptText);
  EXPECT_EQ(dlg.windowTitle(), "Please Enter Password");
  EXPECT_EQ(Find<QLineEdit>(&dlg, "passwordEdit")->echoMode(), QLineEdit::Password);
  // The remember box stays disabled, so the prompt's only output is the typed text.
  EXPECT_FALSE(Find<QCheckBox>(&dlg, "rememberCheck")->isEnabled());
  Find<QLineEdit>(&dlg, "passwordEdit")->setText("typed");
  EXPECT_EQ(dlg.Password(), "typed");
}

TEST_F(SettingsWindowTest, DemoSizeButtonsEndTheDialogWithTheirNumber) {
  CDemoSize dlg;
  EXPECT_EQ(dlg.windowTitle(), "Choose Demo Size");
  EXPECT_EQ(Find<QPushButton>(&dlg, "mediumButton")->text(), "Medium Group (500 employees)");
  // Each size button ends the dialog as accepted with its own number, 3000 for the large group. A
  // rejected dialog reports 0.
  Find<QPushButton>(&dlg, "largeButton")->click();
  EXPECT_EQ(dlg.Chosen(), 3000);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  CDemoSize closed;
  closed.reject();
  EXPECT_EQ(closed.Chosen(), 0);
}

}  // namespace
}  // namespace flockview::ui

namespace flockview::ui {
namespace {

// Every visible control lies inside the dialog, gets at least its preferred width (no clipped
// caption), and no two controls of the same group overlap. With TENVORA_SCREENSHOT_DIR set the
// dialog is also saved there as PNG.
void ExpectLaidOutCleanly(QDialog& dlg, const char* pngName) {
  // Showing, then adjusting the size, then processing events settles the final geometry before
  // positions are read.
  dlg.show();
  dlg.adjustSize();
  QApplication::processEvents();
  const QRect inside = dlg.rect();
  std::vector<std::pair<QWidget*, QRect>> controls;
  for (QWidget* w : dlg.findChildren<QWidget*>()) {
    // Only visible buttons, checkboxes, radios, labels and line edits are measured. Containers
    // such as group boxes are skipped, since they enclose other controls and would always overlap
    // them.
    if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                             qobject_cast<QLineEdit*>(w)))
      continue;
    // The rectangle is mapped into dialog coordinates, so controls nested in different groups are
    // compared in one space.
    const QRect r(w->mapTo(&dlg, QPoint(0, 0)), w->size());
    EXPECT_TRUE(inside.contains(r)) << w->objectName().toStdString() << " leaves the dialog";
    // Line edits may be narrower than their size hint, so only controls with captions are checked
    // for clipping.
    if (!qobject_cast<QLineEdit*>(w)) {
      EXPECT_GE(w->width(), w->sizeHint().width())
          << "clipped: " << w->objectName().toStdString() << " "
          << (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                : qobject_cast<QLabel*>(w)->text()).toStdString();
    }
    // Each control is tested against every one collected before it, so every pair across the whole
    // dialog is checked once.
    for (const auto& [other, o] : controls)
      EXPECT_FALSE(r.intersects(o)) << w->objectName().toStdString() << " overlaps "
                                    << other->objectName().toStdString();
    controls.emplace_back(w, r);
  }
  // Guards against a scan that found nearly nothing, which would pass the checks above trivially.
  EXPECT_GT(controls.size(), 3u);
  if (const char* dir = std::getenv("TENVORA_SCREENSHOT_DIR")) {
    EXPECT_TRUE(dlg.grab().save(QString::fromLocal8Bit(dir) + "/" + pngName));
  }
}

TEST_F(SettingsWindowTest, DialogsAreLaidOutWithoutClippingOrOverlap) {
  // Long network paths and an enabled report source fill the report and HR edits, so the layout is
  // checked with real-length text.
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "ReportFilingLocation", "*N:N:\\Tenvora\\Filing");
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReportsEnabled", 1);
  reg_->SetString(Hive::CurrentUser, kFlockviewKey, "HRDataFile", "N:\\Tenvora\\HR\\employees.csv");
  CAppConfig config(store_);
  config.LoadSharedSettings(ui_);
  CSettingsDlg settings(LoadSettingsForm(config), browsers_, nullptr);
  ExpectLaidOutCleanly(settings, "settings.png");
  // Each group is also saved on its own when screenshots are requested. A missing group is
  // reported by Find.
  for (const char* group : {"dataSourceGroup", "defaultsGroup", "passwordGroup", "notificationsGroup"}) {
    QWidget* g = Find<QWidget>(&settings, group);
    if (const char* dir = std::getenv("TENVORA_SCREENSHOT_DIR")) {
      EXPECT_TRUE(g->grab().save(QString::fromLocal8Bit(dir) + "/settings-" + group + ".png"));
    }
  }
  CChangePasswordDlg password;
  ExpectLaidOutCleanly(password, "change-password.png");
  CDemoSize size;
  ExpectLaidOutCleanly(size, "demo-size.png");
  CPasswordDlg prompt(kPasswordPromptCaption, kPasswordPromptText);
  ExpectLaidOutCleanly(prompt, "password.png");
}

}  // namespace
}  // namespace flockview::ui
