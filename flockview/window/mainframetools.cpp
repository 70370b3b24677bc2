// The main window's commands that bring in the subsystems above the record list: Find, the bulk
// e-mail wizard, Compare Periods and Trends.
#include <QPrinter>

#include <ctime>

#include "common/settingsstore.h"
#include "flockview/app/core/accessguard.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/email/core/emailrecipients.h"
#include "flockview/email/ui/emailwizard.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findrun.h"
#include "flockview/find/ui/finddialog.h"
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/longwork.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "flockview/window/comparecommand.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframe.h"
#include "flockview/window/mainframeparts.h"
#include "flockview/window/reportpane.h"
#include "flockview/window/trendcommand.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview::ui {

using namespace frame;

// ---- Find ----

// The rebuild for a find's date window: the period file of the window, built on a worker with
// progress and cancel, then opened when it is not the open database. False: no records to test.
bool CMainFrame::OpenDatabaseForFind(int64_t from, int64_t to) {
  CGroupBuild& build = app_.Build();
  BuildOutcome outcome;
  const bool finished = RunWork({"Building Database", true},
                                [&](platform::Progress& progress, platform::UserInteraction&) {
                                  progress.Stage("Building Database", 0);
                                  outcome = build.Run(from, to, false, progress);
                                });
  build.Conclude(outcome);  // its notices and file count, on the window's thread
  const std::string built = outcome.path;
  if (!finished || outcome.cancelled || built.empty() || built == kLoadFailed) {
    // The find does not run; the operator learns why (a failed build has said its own reason).
    ui_.Message(std::string(finished ? "The find was not run: the database for its dates could not be built."
                                     : "The find was not run: building the database for its dates was cancelled.") +
                    " The records shown are unchanged.",
                "Find Records", platform::Buttons::Ok, platform::Icon::Information);
    return false;
  }
  const std::string path = platform::ToNativePath(built);
  if (d_->db.Loaded() && d_->db.Path() == path) return true;
  if (!AccessAllowed()) return false;
  return OpenDatabase(path, true);
}

// Actions > Find: the dialog, then the find on the open database's found set. With data files on,
// the database is first rebuilt for the find's date window (off the window's thread) and opened
// when it is another file; its records are the ones tested. The list is then refilled and every
// row selected.
void CMainFrame::FindCommand() {
  CAppConfig& config = app_.Config();
  find::FindSession& session = app_.FindState();
  CGroupBuild& build = app_.Build();
  find::ui::FindDialogSetup setup;
  if (build.Users().IsLoaded()) setup.pages.hrHeader = build.Users().Header();
  setup.pages.misc = find::MiscTexts::Read(settings_);
  setup.pages.dataFilesEnabled = config.DataFilesEnabled();
  if (session.lastDates) setup.lastDates = &*session.lastDates;
  setup.defaultSearchPeriod = config.DefaultSearchPeriod();
  setup.store = &settings_;
  find::ui::FindDialogResult chosen = find::ui::RunFindDialog(this, setup);
  if (chosen.command == find::kCancelCommand || !chosen.criteria) return;
  find::FindRunOptions run;
  run.mode = chosen.mode;
  run.dataFilesEnabled = config.DataFilesEnabled();
  run.hideResolved = hideResolved_;
  run.presetsFolder = find::PresetsFolder(settings_);
  const find::FindSession before = session;
  const find::FindStart start = find::BeginFind(*chosen.criteria, session, run);
  if (!start.description.Valid()) return;
  // A find without a date limit looks at the people on screen: it is evaluated on the open
  // database, never on a rebuild over every day since 1990 (which the rule on minimal data in the
  // period would empty). With nothing open it builds the default period first.
  find::DateWindow window = start.window;
  bool rebuild = run.dataFilesEnabled;
  if (rebuild && !chosen.criteria->Time().LimitsDates()) {
    if (d_->db.Loaded()) {
      rebuild = false;
    } else {
      const BuildPeriod period = CGroupBuild::DefaultPeriod(std::time(nullptr), config.DefaultSearchPeriod());
      window = {period.from, period.to};
    }
  }
  // The find goes on; the operator learns that it will not be there as the most recent search.
  if (!start.recentError.empty())
    ui_.Message(start.recentError, "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
  if (rebuild && !OpenDatabaseForFind(window.start, window.end)) {
    session = before;  // no find ran: the found set and its description stay
    return;
  }
  find::EvaluateFindInto(*chosen.criteria, d_->db.Records(), d_->db.FoundSet(), run.mode, run.hideResolved);
  RefillList();
  list_->SelectAllRows();
}

// ---- Bulk e-mail ----

// The wizard gets the addresses of the listed records (the found set in list order) and of the
// selected rows; sending then goes on in its own progress window. The sender the operator gave is
// kept for the next time.
void CMainFrame::BulkEmailCommand() {
  std::vector<const CHSRRecord*> listed;
  for (int row = 0; row < list_->Model().rowCount(); ++row)
    if (const CHSRRecord* r = list_->Model().RecordAt(row)) listed.push_back(r);
  email::EmailWizardInput input;
  input.foundSetAddresses = email::AddressesOf(listed, hideResolved_);
  input.selectedAddresses = email::AddressesOf(SelectedRecords(), hideResolved_);
  input.sender = settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey, "EmailSender", "");
  std::optional<std::string> given;
  email::CEmailSending::Hooks mail;
  mail.ui = &ui_;
  email::RunBulkEmail(this, std::move(input), [&given](const std::string& s) { given = s; }, mail);
  if (given) settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, "EmailSender", *given);
}

// ---- Compare Periods and Trends ----

namespace {

// The HR columns after the login column, as the compare boxes offer them.
std::vector<std::string> CompareFieldsOf(CUserTable& users) {
  std::vector<std::string> fields;
  if (!users.IsLoaded()) return fields;
  const auto columns = reportview::ReportContext::HrColumnsOf(users.Header());
  for (size_t i = 1; i < columns.size(); ++i) fields.push_back(columns[i].name);
  return fields;
}

}  // namespace

void CMainFrame::ComparePeriodsCommand() {
  if (!recordPane_) return;
  CGroupBuild& build = app_.Build();
  ComparePeriodsSetup setup;
  setup.fields = CompareFieldsOf(build.Users());
  setup.field = CompareField(0);
  ComparePeriodsHooks hooks;
  hooks.dialog = app_.Dialogs().comparePeriods;
  hooks.dataFolder = [this] { return app_.Config().DataFolder(); };
  hooks.build = [&build](const std::vector<BuildPeriod>& periods, platform::Progress& progress,
                         platform::UserInteraction&) {
    return build.RunPeriods(periods, false, progress);
  };
  hooks.users = [&build]() -> CUserTable* { return &build.Users(); };
  if (auto shown = RunComparePeriods(this, ui_, setup, hooks)) {
    reportview::HideSmallGroups(shown->comparison, app_.Config().MinGroupSize());
    recordPane_->ShowComparison(shown->comparison, shown->titles);
  }
}

void CMainFrame::TrendsCommand() {
  if (!recordPane_) return;
  CGroupBuild& build = app_.Build();
  TrendsSetup setup;
  setup.fields = CompareFieldsOf(build.Users());
  setup.field = CompareField(0);
  TrendsHooks hooks;
  hooks.dialog = app_.Dialogs().trends;
  hooks.dataFolder = [this] { return app_.Config().DataFolder(); };
  hooks.run = [&build](const reportview::TrendRequest& request, platform::Progress& progress,
                       platform::UserInteraction& worker) {
    return reportview::RunTrend(build, request, progress, worker);
  };
  if (auto shown = RunTrends(this, ui_, setup, hooks)) {
    reportview::HideSmallTrendGroups(shown->trend, app_.Config().MinGroupSize());
    recordPane_->ShowTrend(shown->trend, shown->field);
  }
}

}  // namespace flockview::ui
