// The group database engine's modes: --build, --demo, --sync and --export-csv. Each reads its typed
// request from the parsed command line and hands it to the core; messages and progress go through
// the headless console.
#include <optional>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>

#include "common/fileutils.h"
#include "common/folderlist.h"
#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "flockview/app/core/accessrights.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/democompany.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/reports/core/reportsync.h"
#include "flockview/session/periodsession.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"

namespace flockview {

namespace {

// Counts the lines of the demo library file and takes one off, so a file of 41 lines gives 40, and
// a missing or empty file gives -1. DemoMode treats more than 0 as an existing library.
int LibraryUsers(const std::string& path) {
  std::ifstream in(path);
  if (!in) return -1;
  int lines = 0;
  std::string line;
  while (std::getline(in, line)) ++lines;
  return lines - 1;
}

// A fresh build that let no user in says why, so that an empty period database is never taken for a
// company without data.
void WarnWhenNoUsers(CGroupBuild& build, const BuildOutcome& outcome, const std::string& dataFolder,
                     platform::UserInteraction& ui) {
  // Nothing is said for a reused database, a failed build (empty path or kLoadFailed) or a build
  // that wrote at least one user.
  if (outcome.reused || outcome.path.empty() || outcome.path == kLoadFailed || build.UsersWritten() > 0)
    return;
  ui.Message("The period database '" + outcome.path + "' holds no users: " + NoUsersReason(build, dataFolder) + ".",
             "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
}

}  // namespace

// Names the first cause that fits, in this order: no data files counted, then no visible users
// under the access rights, then users who all lacked enough use in the period.
std::string NoUsersReason(CGroupBuild& build, const std::string& dataFolder) {
  std::string why;
  if (build.FilesCounted() == 0) {
    why = "there are no user data files (.tid) in '" + dataFolder + "'";
    // The inactive count is added only when files were skipped for inactivity.
    if (build.InactiveUsersSkipped() > 0)
      why += " that were used lately (" + std::to_string(build.InactiveUsersSkipped()) +
             " skipped as inactive)";
  } else if (const CAccessRights* rights = build.Users().Rights();
             build.Users().VisibleRowCount() == 0 && !(rights && rights->unknownVisible)) {
    // Reached when files were counted but no HR row is visible and the rights don't make unknown
    // users visible.
    why = "the access rights show operator '" + platform::UserName() + "' none of the " +
          std::to_string(build.FilesCounted()) +
          " users (the rights file is missing, has no line for this operator, or hides everyone)";
  } else {
    why = "none of the " + std::to_string(build.FilesCounted()) +
          " users' data files has enough use in the period (" + std::to_string(build.UsersOmitted()) +
          " omitted as inactive)";
  }
  return why;
}

// Accepts only YYYY-MM-DD with nothing after it, for years 1970 to 2105, and stores that day's
// local midnight. On false, midnight is left untouched.
bool ParseCommandDate(const std::string& text, int64_t* midnight) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The trailing %c gives a fourth conversion when anything follows the day, so requiring a count
  // of 3 rejects such text.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  if (y < 1970 || y > 2105 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  const int64_t t = common::LocalDate(y, m, d);
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // A day past the month's end passes the range test, but localtime gives it back as another day
  // or month, so it is refused.
  if (!localtime_r(&tt, &tm) || tm.tm_mday != d || tm.tm_mon != m - 1) return false;  // 31 April
  *midnight = t;
  return true;
}

int BuildMode(HeadlessIo& io) {
  const common::CmdArgs& a = io.args;
  // The period is given by both dates or by neither.
  if (a.Has("--from") != a.Has("--to")) return io.UsageError("--from and --to go together");
  int64_t from = 0, to = 0;
  if (a.Has("--from")) {
    if (!ParseCommandDate(a.Value("--from"), &from))
      return io.UsageError("bad date '" + a.Value("--from") + "'");
    if (!ParseCommandDate(a.Value("--to"), &to))
      return io.UsageError("bad date '" + a.Value("--to") + "'");
    if (to < from) return io.UsageError("--to is before --from");
  }
  CAppConfig config(common::SettingsStore::Instance());
  HeadlessConsole console(io);
  if (const int e = PrepareGroupBuild(io, config, console)) return e;
  const std::string data = config.DataFolder();
  session::CPeriodSession period(config);
  CGroupBuild& build = period.GroupBuild(console);
  // Without dates, the default search period for the current time is built.
  if (!a.Has("--from")) {
    BuildPeriod p = CGroupBuild::DefaultPeriod(std::time(nullptr), config.DefaultSearchPeriod());
    from = p.from;
    to = p.to;
  }
  BuildOutcome outcome;
  {
    platform::Progress progress(&console.Sink());
    // Only one period is asked for, so front is its outcome.
    outcome = period.BuildPeriods({BuildPeriod{from, to}}, a.Has("--force"), progress, console).front();
  }
  console.Line().End();
  // Warns before the error checks, so a fresh build with no users is flagged even though its path
  // is still printed.
  WarnWhenNoUsers(build, outcome, data, console);
  const std::string path = outcome.path;
  if (path == kLoadFailed)
    return io.Fail(console.LastError(
        console.UnshownWarning("the HR data or the access rights could not be loaded")));
  // A write failure names the folder the period file goes to, with the core's reason.
  if (path.empty())
    return io.Fail("cannot write the period database in '" + config.WorkFolder() +
                   "': " + console.LastError("the write failed"));
  console.FlushErrors();
  io.out << path << "\n";
  return 0;
}

int DemoMode(HeadlessIo& io) {
  const common::CmdArgs& a = io.args;
  // Without --users, the first demo size is used.
  int users = kDemoSizes[0];
  if (a.Has("--users")) {
    const std::string text = a.Value("--users");
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // strtol must consume the whole text, and values outside 1 to 100000 are refused.
    if (text.empty() || !end || *end || n < 1 || n > 100000)
      return io.UsageError("--users takes a number from 1 to 100000, not '" + text + "'");
    users = static_cast<int>(n);
  }
  std::optional<uint32_t> seed;
  if (a.Has("--seed")) {
    const std::string text = a.Value("--seed");
    char* end = nullptr;
    // errno is reset so that an overflow reported by strtoull can be told apart.
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    // The leading-digit check refuses signs and spaces, which strtoull would accept; for a minus
    // sign it would wrap to a large value.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end || errno ||
        n > 0xFFFFFFFFull)
      return io.UsageError("--seed takes a number from 0 to 4294967295, not '" + text + "'");
    seed = static_cast<uint32_t>(n);
  }
  CAppConfig config(common::SettingsStore::Instance(), true);
  config.OverrideWorkFolder(a.Value("--work"));
  HeadlessConsole console(io);
  // A library of today with the asked size is reused; any other is made anew. A seed asks for that
  // very company: it is always made anew.
  CDemoCompany probe(config, console);
  const int existing = LibraryUsers(probe.LibraryPath());
  // Example: with no seed, --users 500 and a library of 500 users, the library is kept, while a
  // library of 300 is rebuilt; without --users, any non-empty library is kept.
  const bool keep = seed ? false : a.Has("--users") ? existing == users : existing > 0;
  CGroupBuild build(config, console);
  std::optional<platform::Progress> progress;
  // The progress is optional so that it can be destroyed after the build and before the terminal
  // line is ended.
  progress.emplace(&console.Sink());
  // The hook is handed to the build, and it makes the company with the keep, size and seed decided
  // above.
  build.GetHooks().prepareDemo = [&] {
    CDemoCompany demo(config, console);
    demo.progress = &*progress;  // the employees written, counted on the terminal line
    demo.useExisting = [keep](int) { return keep; };
    demo.chooseSize = [users] { return users; };
    if (seed) demo.seed = [seed] { return *seed; };
    // The work folder is cleared by the build object itself.
    demo.clearWorkFolder = [&build] { build.ClearWorkFolder(); };
    demo.Prepare();
  };
  const BuildPeriod period = CGroupBuild::DefaultPeriod(std::time(nullptr), config.DefaultSearchPeriod());
  BuildOutcome outcome = build.Run(period.from, period.to, false, *progress);
  progress.reset();
  console.Line().End();
  build.Conclude(outcome);
  const std::string path = outcome.path;
  // Unlike --build, an empty path and kLoadFailed are treated here as one failure.
  if (path.empty() || path == kLoadFailed)
    return io.Fail("cannot build the demo database in '" + config.WorkFolder() +
                   "': " + console.LastError(console.UnshownWarning("the build failed")));
  console.FlushErrors();
  io.out << path << "\n";
  return 0;
}

int SyncMode(HeadlessIo& io) {
  CAppConfig config(common::SettingsStore::Instance());
  HeadlessConsole console(io);
  config.LoadSharedSettings(console);
  session::CPeriodSession period(config);
  // The filing location is checked before GrantDatabaseAccess runs.
  if (period.ReportFilingLocation(console).empty()) {
    return io.Fail(
        "no usable report filing location is configured (ReportFilingLocation; "
        "reports must be enabled for a network folder)");
  }
  // The password in force is the one the access check accepted; it also goes with the request.
  std::string password;
  if (!GrantDatabaseAccess(io, config, &password)) return 1;
  const session::ReportSyncOutcome outcome = period.SynchroniseReports(password, console);
  console.Line().End();
  // Appended and NothingNew both succeed and print the master path with the number of reports
  // added.
  switch (outcome.result) {
    case SyncResult::Appended:
    case SyncResult::NothingNew:
      console.FlushErrors();
      io.out << outcome.masterPath << "\n" << "reports added: " << outcome.appended << "\n";
      return 0;
    case SyncResult::NotConfigured:
      return io.Fail("no usable report filing location is configured");
    case SyncResult::Failed:
      break;
  }
  // A failure names the outcome's own error first, or else the console's last error, or else a
  // generic line with the master path.
  if (!outcome.error.empty()) return io.Fail(outcome.error);
  return io.Fail(console.LastError("the reports could not be synchronised into '" + outcome.masterPath + "'"));
}

int ExportCsvMode(HeadlessIo& io) {
  const common::CmdArgs& a = io.args;
  std::set<int32_t> wanted;
  if (a.Has("--records")) {
    // The extra comma lets the loop take the last item too: "3,7" becomes "3,7," and yields 3 and
    // 7, while "3,,7" gives an empty item and is refused.
    const std::string list = a.Value("--records") + ",";
    size_t start = 0;
    for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
      const std::string item = list.substr(start, comma - start);
      start = comma + 1;
      char* end = nullptr;
      long n = std::strtol(item.c_str(), &end, 10);
      // Each item must be a whole non-negative number that fits in int32_t.
      if (item.empty() || !end || *end || n < 0 || n > INT32_MAX)
        return io.UsageError("bad record number '" + item + "' in --records");
      // A duplicate number is kept only once by the set.
      wanted.insert(static_cast<int32_t>(n));
    }
  }
  const std::string& dbPath = a[0];
  const std::string& outPath = a[1];
  CAppConfig config(common::SettingsStore::Instance());
  if (!GrantDatabaseAccess(io, config)) return 1;
  HeadlessConsole console(io);
  session::CPeriodSession db(config);
  std::string why;
  {
    platform::Progress progress(&console.Sink());
    why = db.OpenStored(dbPath, console, &progress);
  }
  if (!why.empty()) return io.Fail("cannot read '" + dbPath + "': " + why);
  // Every record named must exist; nothing is written otherwise.
  if (a.Has("--records")) {
    std::string missing;
    for (int32_t n : db.FindNumbers(wanted)) missing += (missing.empty() ? "" : ", ") + std::to_string(n);
    if (!missing.empty()) return io.Fail("no record " + missing + " in '" + dbPath + "'; nothing was written");
  }
  // --pseudonymise: the same rows, each person's login, name, e-mail and employee number replaced by
  // the organisation's pseudonyms.
  std::string key;
  if (a.Has("--pseudonymise")) {
    // The shared settings are loaded only for pseudonyms, since the key comes from them.
    config.LoadSharedSettings(console);
    std::string why;
    key = config.PseudonymKey(&why);
    // An empty key means none is available, so nothing is exported.
    if (key.empty()) return io.Fail(why + "; nothing was written");
  }
  // Without --pseudonymise the key stays empty.
  const std::string error = db.ExportFound(outPath, key);
  if (!error.empty()) return io.Fail("cannot write '" + outPath + "': " + error);
  if (outPath != "-") io.out << outPath << "\n";  // "-": the CSV itself went to standard output
  return 0;
}

}  // namespace flockview
