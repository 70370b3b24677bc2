#include "flockview/window/flockviewapp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <ctime>
#include <future>
#include <utility>

#include "common/makerservice.h"
#include "common/settingsstore.h"
#include "flockview/app/core/accessguard.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/buildjob.h"
#include "flockview/app/core/crashreport.h"
#include "flockview/app/core/democompany.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/settingsform.h"
#include "flockview/app/ui/workerinteraction.h"
#include "platform/workerinteraction.h"
#include "flockview/find/core/findrun.h"
#include "flockview/reports/core/reportsync.h"
#include "flockview/window/mainframe.h"
#include "platform/progress.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/winpath.h"
#include "widgets/qtuserinteraction.h"

namespace flockview::ui {

const char* const kFlockviewVersion = "5.0.17.0";

namespace {

// The window's seam: messages through the target (Qt's message boxes over the window, or the seam
// the options gave), password prompts through the password dialog when there is one. The
// configuration, the access guard and the group build talk to it from their start, before the window
// and its message boxes exist; the target is set once they do.
class WindowInteraction : public platform::UserInteraction {
 public:
  explicit WindowInteraction(platform::UserInteraction& target) : target_(&target) {}
  void SetTarget(platform::UserInteraction& target) { target_ = &target; }
  void SetPrompt(std::function<std::optional<std::string>(const std::string&, const std::string&)> prompt) {
    prompt_ = std::move(prompt);
  }
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Buttons buttons,
                           platform::Icon icon) override {
    return target_->Message(text, caption, buttons, icon);
  }
  platform::Answer Ask(const std::string& text, const std::string& caption, platform::Buttons buttons,
                       platform::Icon icon, platform::Answer defaultAnswer) override {
    return target_->Ask(text, caption, buttons, icon, defaultAnswer);
  }
  std::optional<std::string> PromptPassword(const std::string& caption, const std::string& prompt) override {
    return prompt_ ? prompt_(caption, prompt) : target_->PromptPassword(caption, prompt);
  }

 private:
  platform::UserInteraction* target_;
  std::function<std::optional<std::string>(const std::string&, const std::string&)> prompt_;
};

}  // namespace

struct CFlockviewApp::Private {
  Private(common::SettingsStore& store, Options& o)
      : options(o), config(store, o.demo), guard(config), windowUi(fallbackUi), build(config, windowUi) {}

  Options options;
  AppDialogs dialogs;
  CAppConfig config;
  find::FindSession findSession;  // the cumulative description of the found set, the last dates
  CAccessGuard guard;
  platform::ScriptedUserInteraction fallbackUi;  // only until the window's seam exists
  std::unique_ptr<widgets::QtUserInteraction> qtUi;
  WindowInteraction windowUi;  // the window's seam
  // Runs on a worker of the window (Run: it shows nothing; its hooks talk through a seam answered on
  // the window's thread), and concludes on the window's thread.
  CGroupBuild build;
  bool keepCommandLineFile = false;  // the next Settings dialog keeps the database of the command line
  QPointer<QMainWindow> window;
  QPointer<CMainFrame> frame;
  std::unique_ptr<QMainWindow> ownedWindow;
};

CFlockviewApp::CFlockviewApp(common::SettingsStore& store, Options options)
    : d_(std::make_unique<Private>(store, options)) {
  Private& d = *d_;
  d.dialogs = d.options.dialogs ? *d.options.dialogs : DefaultAppDialogs();
  if (!d.options.spawn)
    d.options.spawn = [](const std::vector<std::string>& argv) {
      return platform::Spawn(argv).error;
    };
  if (d.options.programPath.empty()) d.options.programPath = OwnExecutablePath(d.config);
  if (d.options.ui) d.windowUi.SetTarget(*d.options.ui);

  // The demo company is made in the work folder before the build loads it; its size dialog and its
  // messages are answered on the window's thread.
  d.build.GetHooks().prepareDemo = [this] {
    Private& p = *d_;
    platform::WorkerInteraction talk = OnThreadOf(p.window, p.windowUi);
    CDemoCompany demo(p.config, talk);
    demo.clearWorkFolder = [&p] { p.build.ClearWorkFolder(); };
    if (const uint32_t seed = p.options.demoSeed) demo.seed = [seed] { return seed; };
    demo.chooseSize = [&p] {
      int size = 0;
      RunOnThreadOf(p.window, [&] { size = p.dialogs.demoSize ? p.dialogs.demoSize(p.window) : 0; });
      return size;
    };
    demo.Prepare();
  };
  d.build.GetHooks().synchronise = [this] {
    platform::WorkerInteraction talk = OnThreadOf(d_->window, d_->windowUi);
    CReportSync sync(d_->config, talk);
    sync.password = d_->guard.EnteredPassword();
    sync.Synchronise(false);
  };

  CMainFrame::Options frameOptions = d.options.window;
  frameOptions.demo = d.config.IsDemo();
  if (frameOptions.programPath.empty()) frameOptions.programPath = d.options.programPath;
  if (frameOptions.applicationFolder.empty()) frameOptions.applicationFolder = d.config.InstallationFolder();
  if (frameOptions.helpAddress.empty()) frameOptions.helpAddress = common::MakerServiceUrl(common::kFlockviewHelpPage);
  if (frameOptions.websiteAddress.empty()) frameOptions.websiteAddress = common::MakerServiceUrl(common::kHomePage);
  CMainFrame::Seams seams = d.options.seams;
  if (!seams.spawn) seams.spawn = d.options.spawn;
  auto* frame = new CMainFrame(*this, std::move(seams), frameOptions);
  d.frame = frame;
  d.ownedWindow.reset(frame);
  d.window = d.ownedWindow.get();
  if (!d.options.ui) {
    d.qtUi = std::make_unique<widgets::QtUserInteraction>(d.window);
    d.windowUi.SetTarget(*d.qtUi);
    if (d.dialogs.password)
      d.windowUi.SetPrompt([this](const std::string& caption, const std::string& text) {
        return d_->dialogs.password(d_->window, caption, text);
      });
  }
}

CFlockviewApp::~CFlockviewApp() = default;

QMainWindow* CFlockviewApp::Window() { return d_->window; }
CAppConfig& CFlockviewApp::Config() { return d_->config; }
std::string CFlockviewApp::LastSearch() const { return d_->findSession.cumulative; }
find::FindSession& CFlockviewApp::FindState() { return d_->findSession; }
const AppDialogs& CFlockviewApp::Dialogs() const { return d_->dialogs; }
CAccessGuard& CFlockviewApp::Guard() { return d_->guard; }
CGroupBuild& CFlockviewApp::Build() { return d_->build; }
platform::UserInteraction& CFlockviewApp::Interaction() { return d_->windowUi; }

StartupNext CFlockviewApp::Start(const StartupArgs& args) {
  Private& d = *d_;
  StartupHooks hooks;
  hooks.takeRestoreMutex = [&d] { return d.config.Store().TakeRestoreMutex(); };
  hooks.cleanPeriodCache = [&d](bool refresh) { d.build.CleanCache(refresh); };
  // The start-up build is the automatic load's: it builds the default period off the window's
  // thread a second later and opens it.
  hooks.startTimer = [this](int id, int ms) {
    if (!d_->frame) return;
    if (id == kTimerSettings) d_->frame->StartSettingsTimer(ms);
    if (id == kTimerAutoLoad) d_->frame->StartAutoLoadTimer(ms);
  };
  const bool hasFile = !args.file.empty();
  if (hasFile && d.frame) d.frame->OpenDocumentPath(args.DocumentPath());
  const StartupNext next = RunStartupSteps(d.config, d.windowUi, hooks, hasFile);
  // The database named on the command line is what the operator asked to see: the first-run
  // Settings dialog that follows on a fresh profile stores its settings but neither closes that
  // database nor loads another in its place.
  d.keepCommandLineFile = hasFile && next == StartupNext::OpenSettings;
  return next;
}

bool CFlockviewApp::ShowSettings(QWidget* parent) {
  Private& d = *d_;
  bool ok = false;
  if (!d.guard.AccessDenied(d.windowUi) && d.dialogs.settings) {
    SettingsForm form = LoadSettingsForm(d.config);
    ok = d.dialogs.settings(parent, form, [this, parent] { ResetPassword(parent); });
    if (ok) AcceptSettingsForm(d.config, form, d.windowUi);
  }
  if (std::exchange(d.keepCommandLineFile, false)) {
    if (ok) {
      d.build.CleanCache(true);
      d.build.Reset();
    }
    return ok;
  }
  if (ok) {
    // Reload: the operator may keep a modified database; a cancel at that question stops here.
    if (!CloseDatabase()) return true;
    d.build.CleanCache(true);
    d.build.Reset();
  }
  AutomaticLoad();
  return ok;
}

bool CFlockviewApp::CloseDatabase() { return d_->frame ? d_->frame->CloseDatabase() : true; }

void CFlockviewApp::AutomaticLoad() {
  if (d_->frame) d_->frame->AutomaticLoad();
}

void CFlockviewApp::ResetPassword(QWidget* parent) {
  if (!d_->dialogs.changePassword) return;
  if (auto change = d_->dialogs.changePassword(parent, d_->guard.HasPassword()))
    ChangePassword(d_->guard, *change, d_->windowUi);
}

void CFlockviewApp::RestartInDemoMode() {
  Private& d = *d_;
  if (d.window && d.window->isVisible() && !d.window->close()) return;  // the operator kept it open
  const std::string error = d.options.spawn(DemoRestartCommand(d.options.programPath));
  if (!error.empty())
    d.windowUi.Message("Flockview could not be started in demo mode (" + d.options.programPath + "): " + error,
                       "Demo Mode", platform::Buttons::Ok, platform::Icon::Error);
}

BuildOutcome CFlockviewApp::BuildDatabase(bool force, platform::Progress& progress) {
  return RunBuildJob(d_->build, d_->config, force, std::time(nullptr), progress);
}


}  // namespace flockview::ui

namespace flockview {

namespace {

// Sends a crash report off the window's thread, keeping the window's events running meanwhile.
std::string UploadWithoutBlocking(const std::string& text) {
  auto result = std::async(std::launch::async, [text] { return UploadCrashReport(text); });
  while (result.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready)
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return result.get();
}

}  // namespace

int RunWindowed(int argc, char** argv) {
  const std::string crashFolder = CrashReportFolder();
  const std::string crashError = InstallCrashHandler(crashFolder, "Flockview", ui::kFlockviewVersion);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Flockview"));
  QApplication::setApplicationVersion(QString::fromLatin1(ui::kFlockviewVersion));
  std::vector<std::string> args;
  const QStringList qtArgs = QApplication::arguments();
  for (int i = 1; i < qtArgs.size(); ++i) args.push_back(qtArgs[i].toLocal8Bit().toStdString());

  common::SettingsStore& store = common::SettingsStore::Instance();
  MigrateEarlierProgramKey(platform::Registry::Default());
  const StartupArgs startup = ParseStartupArgs(args);

  ui::CFlockviewApp::Options options;
  options.demo = startup.demo;
  ui::CFlockviewApp flockview(store, options);
  if (!crashError.empty())
    flockview.Interaction().Message(crashError, "Problem With Error Reporting Engine", platform::Buttons::Ok,
                                    platform::Icon::Warning);
  else
    OfferCrashReports(crashFolder, flockview.Interaction(), UploadWithoutBlocking);

  flockview.Window()->show();
  flockview.Start(startup);
  const int code = app.exec();
  store.ReleaseRestoreMutex();
  UninstallCrashHandler();
  return code;
}

}  // namespace flockview
