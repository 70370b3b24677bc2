#include "flockview/app/ui/flockviewapp.h"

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
#include "flockview/session/periodsession.h"
#include "flockview/reports/core/reportsync.h"
#include "flockview/reports/core/windowjobs.h"
#include "platform/progress.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/winpath.h"
#include "widgets/qtuserinteraction.h"
#ifdef FLOCKVIEW_HAVE_MAINFRAME
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/longwork.h"
#include "flockview/reports/ui/mainframe.h"
#include "flockview/reports/ui/recordlistmodel.h"
#endif
#if defined(FLOCKVIEW_HAVE_MAINFRAME) && defined(FLOCKVIEW_HAVE_FIND_UI)
#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findrun.h"
#include "flockview/find/ui/finddialog.h"
#endif
#if defined(FLOCKVIEW_HAVE_MAINFRAME) && defined(FLOCKVIEW_HAVE_REPORT_VIEW)
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/report_view/ui/reportview.h"
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
#include "flockview/app/ui/comparecommand.h"
#include "flockview/report_view/ui/comparisonview.h"
#include "flockview/app/ui/trendcommand.h"
#include "flockview/report_view/ui/pageview.h"
#endif
#if defined(FLOCKVIEW_HAVE_MAINFRAME) && defined(FLOCKVIEW_HAVE_EMAIL_UI)
#include "flockview/email/core/emailrecipients.h"
#include "flockview/email/ui/emailwizard.h"
#endif

namespace flockview::ui {

const char* const kFlockviewVersion = "5.0.17.0";

namespace {

QString Qt8(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

#ifdef FLOCKVIEW_HAVE_REPORT_VIEW
namespace {
// The record report in the main window's right pane. The context (settings, HR columns, the open
// database) is taken afresh for every report, so changed settings show at the next selection. The
// pane also shows a period comparison (Actions > Compare Periods) or a trend (Actions > Trends) until
// the selection changes; printing, zoom and copying then act on what it shows.
class RecordReportPane : public ReportPane {
 public:
  RecordReportPane(QWidget* parent, CMainFrame& frame, CFlockviewApp& app)
      : frame_(frame), app_(app), stack_(new QStackedWidget(parent)),
        view_(new reportview::CHSRRecView(stack_)), compare_(new reportview::CComparisonView(stack_)),
        trend_(new reportview::CPageView(QStringLiteral("Copy Trend"), stack_)) {
    stack_->setObjectName(QStringLiteral("reportPane"));
    trend_->setObjectName(QStringLiteral("trendView"));
    stack_->addWidget(view_);
    stack_->addWidget(compare_);
    stack_->addWidget(trend_);
  }
  QWidget* Widget() override { return stack_; }
  void ShowComparison(const reportview::PeriodComparison& comparison, const reportview::ComparisonTitles& titles) {
    compare_->SetComparison(comparison, titles);
    stack_->setCurrentWidget(compare_);
  }
  bool ShowsComparison() const { return stack_->currentWidget() == compare_; }
  void ShowTrend(const reportview::PeriodTrend& trend, const std::string& field) {
    trend_->SetDocument(reportview::TrendPageDocument(trend, field));
    stack_->setCurrentWidget(trend_);
  }
  bool ShowsTrend() const { return stack_->currentWidget() == trend_; }
  void ShowRecords(const std::vector<const CHSRRecord*>& records) override {
    // The comparison or trend stays until the selection changes.
    if ((ShowsComparison() || ShowsTrend()) && records == shownRecords_) return;
    shownRecords_ = records;
    stack_->setCurrentWidget(view_);
    // The inputs --report takes for the same selection, with the toolbar's compare fields.
    const std::vector<std::string> header =
        app_.Build().Users().IsLoaded() ? app_.Build().Users().Header() : std::vector<std::string>();
    view_->SetContext(session::ReportInputsFor(app_.Config(), frame_.Database().Path(), app_.LastSearch(), header,
                                               {frame_.CompareField(0), frame_.CompareField(1)}));
    view_->SetReportSet(records);
  }
  bool Print(bool preview) override {
    if (ShowsTrend()) {
      if (preview) {
        trend_->PrintPreview(trend_->window());
        return true;
      }
      QPrinter printer(QPrinter::HighResolution);
      QPrintDialog dialog(&printer, trend_->window());
      if (dialog.exec() != QDialog::Accepted) return false;
      return trend_->Print(printer) > 0;
    }
    if (ShowsComparison()) {
      if (preview) {
        compare_->PrintPreview(compare_->window());
        return true;
      }
      QPrinter printer(QPrinter::HighResolution);
      QPrintDialog dialog(&printer, compare_->window());
      if (dialog.exec() != QDialog::Accepted) return false;
      return compare_->Print(printer) > 0;
    }
    if (!view_->CheckPrintable(platform::DefaultUserInteraction())) return false;
    if (preview) {
      view_->PrintPreview(view_->window());
      return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, view_->window());
    if (dialog.exec() != QDialog::Accepted) return false;
    return view_->Print(printer) > 0;
  }
  void Zoom(int step) override {
    if (ShowsTrend())
      step > 0 ? trend_->ZoomIn() : trend_->ZoomOut();
    else if (ShowsComparison())
      step > 0 ? compare_->ZoomIn() : compare_->ZoomOut();
    else if (step > 0)
      view_->ZoomIn();
    else
      view_->ZoomOut();
  }
  bool Copy() override {
    if (ShowsTrend()) {
      trend_->CopyToClipboard();
      return true;
    }
    if (ShowsComparison()) {
      compare_->CopyToClipboard();
      return true;
    }
    view_->CopyToClipboard();
    return true;
  }

 private:
  CMainFrame& frame_;
  CFlockviewApp& app_;
  QStackedWidget* stack_;
  reportview::CHSRRecView* view_;
  reportview::CComparisonView* compare_;
  reportview::CPageView* trend_;
  std::vector<const CHSRRecord*> shownRecords_;
};
}  // namespace
#endif

struct CFlockviewApp::Private {
  Private(common::SettingsStore& store, Options& o)
      : options(o), config(store, o.demo), guard(config), windowUi(fallbackUi), buildUi(windowUi),
        build(config, buildUi) {}

  Options options;
  AppDialogs dialogs;
  CAppConfig config;
#ifdef FLOCKVIEW_HAVE_FIND_UI
  find::FindSession findSession;  // the cumulative description of the found set, the last dates
#endif
  CAccessGuard guard;
  platform::ScriptedUserInteraction fallbackUi;  // only until the window's seam exists
  std::unique_ptr<widgets::QtUserInteraction> qtUi;
  RoutedInteraction windowUi;  // the window's seam
  RoutedInteraction buildUi;   // the build's seam: the window's, or a worker's while it runs
  CGroupBuild build;
  bool keepCommandLineFile = false;  // the next Settings dialog keeps the database of the command line
  QPointer<QMainWindow> window;
#ifdef FLOCKVIEW_HAVE_MAINFRAME
  QPointer<CMainFrame> frame;
#endif
  std::unique_ptr<QMainWindow> ownedWindow;
#if defined(FLOCKVIEW_HAVE_MAINFRAME) && defined(FLOCKVIEW_HAVE_REPORT_VIEW)
  RecordReportPane* reportPane = nullptr;  // owned by the window
  void ComparePeriods();
  void Trends();
#endif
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

  // The demo company is made in the work folder before the build loads it; its size dialog runs
  // on the window's thread.
  d.build.GetHooks().prepareDemo = [this] {
    Private& p = *d_;
    CDemoCompany demo(p.config, p.buildUi);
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
    CReportSync sync(d_->config, d_->buildUi);
    sync.password = d_->guard.EnteredPassword();
    sync.Synchronise(false);
  };

#ifdef FLOCKVIEW_HAVE_MAINFRAME
  CMainFrame::Hooks hooks;
  hooks.openSettings = [this](QWidget* parent) { return ShowSettings(parent); };
  hooks.accessCheck = [this] { return !d_->guard.AccessDenied(d_->windowUi); };
  hooks.dataFilesMode = [this] { return d_->config.DataFilesEnabled(); };
  hooks.buildGroupDatabase = [this](bool force, platform::Progress&, platform::UserInteraction& worker) {
    BuildOutcome outcome;
    outcome.databasePath = BuildDatabase(force, worker);
    outcome.cancelled = worker.ProgressCancelled();
    return outcome;
  };
  hooks.synchronise = [this](bool tellUser, platform::Progress&, platform::UserInteraction& worker) {
    (void)RunSyncJob(d_->config, d_->guard.EnteredPassword(), tellUser, worker);
  };
  hooks.filingLocation = [this] { return CReportSync(d_->config, d_->windowUi).FilingLocation(false); };
  hooks.masterDatabasePath = [this] { return d_->config.MasterDatabaseFile(); };
  // Records always link to the user table: without HR data (nothing built yet, or no HR file) the
  // load makes a row per login with the login in its first column, which the Login column shows.
  hooks.userTable = [this]() -> CUserTable* { return &d_->build.Users(); };
  hooks.hrColumns = [this] {
    std::vector<HrColumnInfo> columns;
    for (std::string name : d_->build.Users().Header()) {
      for (const char* prefix : {"PKey=", "Key="})
        if (name.rfind(prefix, 0) == 0) name = name.substr(std::string(prefix).size());
      columns.push_back({name, true});
    }
    return columns;
  };
  // The counts of the database on screen, not of the last build.
  hooks.exclusionCounts = [this] {
    return d_->frame && d_->frame->Database().Loaded() ? d_->build.ExclusionsOf(d_->frame->Database().Path())
                                                       : std::pair<int, int>{0, 0};
  };
  hooks.userDataFolder = [this] { return d_->config.DataFolder(); };
  hooks.spawn = d.options.spawn;
  hooks.restartInDemoMode = [this] { RestartInDemoMode(); };
#ifdef FLOCKVIEW_HAVE_FIND_UI
  // Actions > Find: the dialog, then the find on the open database's found set. With data files on,
  // the database is first rebuilt for the find's date window (off the window's thread) and opened
  // when it is another file; its records are the ones tested.
  // The rebuild for a find's date window: the period file of the window, built on a worker with
  // progress and cancel, then opened when it is not the open database. False: no records to test.
  auto openDatabaseForFind = [this](CMainFrame& frame, const find::DateWindow& window) {
    Private& p = *d_;
    std::string built;
    const bool finished = RunLongWork(&frame, p.windowUi, {"Building Database", true},
                                      [&](platform::Progress&, platform::UserInteraction& worker) {
                                        p.buildUi.SetTarget(worker);
                                        built = p.build.Build(window.start, window.end, false);
                                        p.buildUi.SetTarget(p.windowUi);
                                      });
    if (!finished || built.empty() || built == kLoadFailed) {
      // The find does not run; the operator learns why (a failed build has said its own reason).
      p.windowUi.Message(std::string(finished ? "The find was not run: the database for its dates could not be built."
                                              : "The find was not run: building the database for its dates was cancelled.") +
                             " The records shown are unchanged.",
                         "Find Records", platform::Buttons::Ok, platform::Icon::Information);
      return false;
    }
    const std::string path = platform::ToNativePath(built);
    if (frame.Database().Loaded() && frame.Database().Path() == path) return true;
    if (p.guard.AccessDenied(p.windowUi)) return false;
    return frame.OpenDatabase(path, true);
  };
  hooks.runFind = [this, openDatabaseForFind](QWidget* parent, CMainFrame& frame) -> bool {
    common::SettingsStore& store = d_->config.Store();
    find::ui::FindDialogSetup setup;
    if (d_->build.Users().IsLoaded()) setup.pages.hrHeader = d_->build.Users().Header();
    setup.pages.misc = find::MiscTexts::Read(store);
    setup.pages.dataFilesEnabled = d_->config.DataFilesEnabled();
    if (d_->findSession.lastDates) setup.lastDates = &*d_->findSession.lastDates;
    setup.defaultSearchPeriod = d_->config.DefaultSearchPeriod();
    setup.store = &store;
    find::ui::FindDialogResult chosen = find::ui::RunFindDialog(parent, setup);
    if (chosen.command == find::kCancelCommand || !chosen.criteria) return false;
    find::FindRunOptions run;
    run.mode = chosen.mode;
    run.dataFilesEnabled = d_->config.DataFilesEnabled();
    run.hideResolved = frame.HideResolved();
    run.presetsFolder = find::PresetsFolder(store);
    const find::FindSession before = d_->findSession;
    const find::FindStart start = find::BeginFind(*chosen.criteria, d_->findSession, run);
    if (!start.description.Valid()) return false;
    // A find without a date limit looks at the people on screen: it is evaluated on the open
    // database, never on a rebuild over every day since 1990 (which the rule on minimal data in the
    // period would empty). With nothing open it builds the default period first.
    find::DateWindow window = start.window;
    bool rebuild = run.dataFilesEnabled;
    if (rebuild && !chosen.criteria->Time().LimitsDates()) {
      if (frame.Database().Loaded()) {
        rebuild = false;
      } else {
        const BuildPeriod period =
            CGroupBuild::DefaultPeriod(std::time(nullptr), d_->config.DefaultSearchPeriod());
        window = {period.from, period.to};
      }
    }
    // The find goes on; the operator learns that it will not be there as the most recent search.
    if (!start.recentError.empty())
      d_->windowUi.Message(start.recentError, "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
    if (rebuild && !openDatabaseForFind(frame, window)) {
      d_->findSession = before;  // no find ran: the found set and its description stay
      return false;
    }
    CHSRDatabase& db = frame.Database();
    find::EvaluateFindInto(*chosen.criteria, db.Records(), db.FoundSet(), run.mode, run.hideResolved);
    return true;
  };
  hooks.clearSearchDescription = [this] { d_->findSession.ClearDescription(); };
  hooks.presetFolder = [this] { return find::PresetsFolder(d_->config.Store()); };
#endif
#ifdef FLOCKVIEW_HAVE_REPORT_VIEW
  // The right pane: the record report of the selected rows, with its charts.
  hooks.makeReportPane = [this](QWidget* parent, CMainFrame& frame) -> std::unique_ptr<ReportPane> {
    auto pane = std::make_unique<RecordReportPane>(parent, frame, *this);
    d_->reportPane = pane.get();
    return pane;
  };
#endif
#ifdef FLOCKVIEW_HAVE_EMAIL_UI
  // The wizard gets the addresses of the listed records (the found set in list order) and of the
  // selected rows; sending then goes on in its own progress window.
  hooks.sendBulkEmail = [this](QWidget* parent, const std::string& sender,
                               const std::string&) -> std::optional<std::string> {
    if (!d_->frame || !d_->frame->ListView()) return std::nullopt;
    CHSRListView& list = *d_->frame->ListView();
    std::vector<const CHSRRecord*> listed, selected;
    for (int row = 0; row < list.Model().rowCount(); ++row)
      if (const CHSRRecord* r = list.Model().RecordAt(row)) listed.push_back(r);
    for (int row : list.SelectedRows())
      if (const CHSRRecord* r = list.Model().RecordAt(row)) selected.push_back(r);
    email::EmailWizardInput input;
    input.foundSetAddresses = email::AddressesOf(listed, d_->frame->HideResolved());
    input.selectedAddresses = email::AddressesOf(selected, d_->frame->HideResolved());
    input.sender = sender;
    std::optional<std::string> given;
    email::CEmailSending::Hooks mail;
    mail.ui = &d_->windowUi;
    email::RunBulkEmail(parent, std::move(input), [&given](const std::string& s) { given = s; }, mail);
    return given;
  };
#endif
  CMainFrame::Options frameOptions;
  frameOptions.demo = d.config.IsDemo();
  frameOptions.programPath = d.options.programPath;
  frameOptions.applicationFolder = d.config.InstallationFolder();
  frameOptions.helpAddress = common::MakerServiceUrl(common::kFlockviewHelpPage);
  frameOptions.websiteAddress = common::MakerServiceUrl(common::kHomePage);
  auto* frame = new CMainFrame(store, d.windowUi, std::move(hooks), frameOptions);
  d.frame = frame;
  d.ownedWindow.reset(frame);
#ifdef FLOCKVIEW_HAVE_REPORT_VIEW
  // Actions > Compare Periods: two periods of the group side by side in the report pane.
  for (QAction* menu : frame->menuBar()->actions()) {
    if (menu->text() != QStringLiteral("&Actions") || !menu->menu()) continue;
    menu->menu()->addSeparator();
    QAction* compare = menu->menu()->addAction(QStringLiteral("&Compare Periods..."));
    compare->setObjectName(QStringLiteral("comparePeriodsAction"));
    QObject::connect(compare, &QAction::triggered, frame, [this] { d_->ComparePeriods(); });
    QAction* trends = menu->menu()->addAction(QStringLiteral("&Trends..."));
    trends->setObjectName(QStringLiteral("trendsAction"));
    QObject::connect(trends, &QAction::triggered, frame, [this] { d_->Trends(); });
  }
#endif
  closeDatabase = [this] { return d_->frame ? d_->frame->CloseDatabase() : true; };
  automaticLoad = [this] {
    if (d_->frame) d_->frame->AutomaticLoad();
  };
#endif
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
std::string CFlockviewApp::LastSearch() const {
#ifdef FLOCKVIEW_HAVE_FIND_UI
  return d_->findSession.cumulative;
#else
  return {};
#endif
}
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
#ifdef FLOCKVIEW_HAVE_MAINFRAME
    if (!d_->frame) return;
    if (id == kTimerSettings) d_->frame->StartSettingsTimer(ms);
    if (id == kTimerAutoLoad) d_->frame->StartAutoLoadTimer(ms);
#else
    if (id == kTimerSettings) QTimer::singleShot(ms, d_->window, [this] { ShowSettings(d_->window); });
#endif
  };
  const bool hasFile = !args.file.empty();
#ifdef FLOCKVIEW_HAVE_MAINFRAME
  if (hasFile && d.frame) d.frame->OpenDocumentPath(args.DocumentPath());
#endif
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
    if (closeDatabase && !closeDatabase()) return true;
    d.build.CleanCache(true);
    d.build.Reset();
  }
  if (automaticLoad) automaticLoad();
  return ok;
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

#if defined(FLOCKVIEW_HAVE_MAINFRAME) && defined(FLOCKVIEW_HAVE_REPORT_VIEW)
void CFlockviewApp::Private::ComparePeriods() {
  if (!frame || !reportPane) return;
  ComparePeriodsSetup setup;
  if (build.Users().IsLoaded()) {
    // The HR columns after the login column, as the compare boxes offer them.
    const auto columns = reportview::ReportContext::HrColumnsOf(build.Users().Header());
    for (size_t i = 1; i < columns.size(); ++i) setup.fields.push_back(columns[i].name);
  }
  setup.field = frame->CompareField(0);
  ComparePeriodsHooks hooks;
  hooks.dialog = dialogs.comparePeriods;
  hooks.dataFolder = [this] { return config.DataFolder(); };
  hooks.build = [this](const std::vector<BuildPeriod>& periods, platform::Progress& progress,
                       platform::UserInteraction& worker) {
    buildUi.SetTarget(worker);
    std::vector<flockview::BuildOutcome> outcomes = build.RunPeriods(periods, false, progress);
    buildUi.SetTarget(windowUi);
    return outcomes;
  };
  hooks.users = [this]() -> CUserTable* { return &build.Users(); };
  if (auto shown = RunComparePeriods(frame, windowUi, setup, hooks)) {
    reportview::HideSmallGroups(shown->comparison, config.MinGroupSize());
    reportPane->ShowComparison(shown->comparison, shown->titles);
  }
}

void CFlockviewApp::Private::Trends() {
  if (!frame || !reportPane) return;
  TrendsSetup setup;
  if (build.Users().IsLoaded()) {
    // The HR columns after the login column, as the compare boxes offer them.
    const auto columns = reportview::ReportContext::HrColumnsOf(build.Users().Header());
    for (size_t i = 1; i < columns.size(); ++i) setup.fields.push_back(columns[i].name);
  }
  setup.field = frame->CompareField(0);
  TrendsHooks hooks;
  hooks.dialog = dialogs.trends;
  hooks.dataFolder = [this] { return config.DataFolder(); };
  hooks.run = [this](const reportview::TrendRequest& request, platform::Progress& progress,
                     platform::UserInteraction& worker) {
    buildUi.SetTarget(worker);
    reportview::TrendRun run = reportview::RunTrend(build, request, progress, worker);
    buildUi.SetTarget(windowUi);
    return run;
  };
  if (auto shown = RunTrends(frame, windowUi, setup, hooks)) {
    reportview::HideSmallTrendGroups(shown->trend, config.MinGroupSize());
    reportPane->ShowTrend(shown->trend, shown->field);
  }
}
#endif

std::string CFlockviewApp::BuildDatabase(bool force, platform::UserInteraction& worker) {
  Private& d = *d_;
  return RunBuildJob(d.build, d.config, d.buildUi, worker, force, std::time(nullptr));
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
