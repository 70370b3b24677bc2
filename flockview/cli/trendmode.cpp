// --trend OUT.csv|OUT.pdf --periods N --length DAYS [--to DATE] [--by COLUMN]: N consecutive periods
// of the group, as CSV or as the trend page. Every period is built (or reused) with the group build
// in one pass over the user data files, as --compare builds its two.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/folderlist.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/periodtrend.h"
#if defined(TENVORA_HAVE_REPORT_UI)
#include "flockview/report_view/ui/reportrender.h"
#endif

namespace flockview {

namespace {

// A whole number from low to high, digits only.
bool WholeNumber(const std::string& text, int low, int high, int* value) {
  // More than 9 digits is refused, so strtol's result always fits in an int: 999999999 is below
  // INT_MAX. Accepting digits only rules out signs, spaces and trailing text such as "-3" or
  // "12x".
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  if (n < low || n > high) return false;
  *value = static_cast<int>(n);
  return true;
}

}  // namespace

int TrendMode(HeadlessIo& io) {
  using reportview::TrendRun;
  const common::CmdArgs& a = io.args;
  const std::string& outPath = a[0];
  // The extension decides the format and is compared without regard to case. Any other extension
  // is a usage mistake.
  const bool pdf = common::EndsWithNoCase(outPath, ".pdf");
  if (!pdf && !common::EndsWithNoCase(outPath, ".csv"))
    return io.UsageError("the output must end in .csv or .pdf: '" + outPath + "'");
  reportview::TrendRequest request;
  // Presence is checked before the value, so a missing option gets its own message rather than
  // "takes a number ..., not ''".
  if (!a.Has("--periods")) return io.UsageError("--periods is needed");
  if (!WholeNumber(a.Value("--periods"), reportview::kMinTrendPeriods, reportview::kMaxTrendPeriods, &request.count))
    return io.UsageError("--periods takes a number from " + std::to_string(reportview::kMinTrendPeriods) + " to " +
                         std::to_string(reportview::kMaxTrendPeriods) + ", not '" + a.Value("--periods") + "'");
  if (!a.Has("--length")) return io.UsageError("--length is needed");
  if (!WholeNumber(a.Value("--length"), reportview::kMinTrendDays, reportview::kMaxTrendDays, &request.days))
    return io.UsageError("--length takes a number of days from " + std::to_string(reportview::kMinTrendDays) +
                         " to " + std::to_string(reportview::kMaxTrendDays) + ", not '" + a.Value("--length") + "'");
  if (a.Has("--to")) {
    if (!ParseCommandDate(a.Value("--to"), &request.to)) return io.UsageError("bad date '" + a.Value("--to") + "'");
  } else {
    // With no --to, the trend ends on the end date of the default period for the current time.
    request.to = CGroupBuild::DefaultPeriod(std::time(nullptr), 1).to;  // yesterday
  }
#if !defined(TENVORA_HAVE_REPORT_UI)
  // This check comes after option parsing, so malformed options are still reported as usage
  // mistakes first.
  if (pdf) return io.Fail("this build draws no PDF (it has no Qt); use OUT.csv");
#endif
  request.field = a.Value("--by");
  request.force = a.Has("--force");

  CAppConfig config(common::SettingsStore::Instance());
  // A non-zero result is already the exit code and is passed on unchanged.
  if (const int e = TakeMinGroupOption(io, config)) return e;
  HeadlessConsole console(io);
  if (const int e = PrepareGroupBuild(io, config, console)) return e;
  const std::string data = config.DataFolder();

  CGroupBuild build(config, console);
  TrendRun run;
  {
    platform::Progress progress(&console.Sink());
    run = reportview::RunTrend(build, request, progress, console);
  }
  console.Line().End();
  // Each period's build is concluded before the failure is examined, including when the trend as a
  // whole failed.
  for (const BuildOutcome& outcome : run.outcomes) build.Conclude(outcome);
  switch (run.failure) {
    case TrendRun::Failure::None: break;
    case TrendRun::Failure::Cancelled: return io.Fail("the build was cancelled");
    case TrendRun::Failure::LoadFailed:
      return io.Fail(console.LastError(console.UnshownWarning("the HR data or the access rights could not be loaded")));
    case TrendRun::Failure::NotBuilt:
      return io.Fail("cannot write the period database of " + run.detail + " in '" + config.WorkFolder() +
                     "': " + console.LastError("the write failed"));
    case TrendRun::Failure::ReadFailed: return io.Fail(run.detail);
    case TrendRun::Failure::NoColumn: return io.Fail("there is no HR column '" + run.detail + "' to compare by");
    case TrendRun::Failure::NoUsers:
      // Here run.detail is the span of the periods, for example "03-01-2023 to 03-28-2023".
      return io.Fail("there are no users with data in the periods (" + run.detail + ") in '" + data + "'");
  }
  // Groups with fewer users than the configured minimum are hidden before either the CSV or the
  // PDF is written.
  reportview::HideSmallTrendGroups(run.trend, config.MinGroupSize());
  if (pdf) {
#if defined(TENVORA_HAVE_REPORT_UI)
    std::string summary;
    if (std::string error = reportview::WritePagedFileHeadless(
            reportview::TrendFile(run.trend, run.field), outPath, &summary);
        !error.empty())
      return io.Fail(error);
    console.FlushErrors();
    io.out << outPath << ": " << summary << "\n";
    return 0;
#endif
  }
  // WriteFileReplacing returns 0 on success and otherwise an errno value, which strerror turns
  // into the message text.
  if (const int e = common::WriteFileReplacing(outPath, reportview::TrendCsv(run.trend, run.field)); e != 0)
    return io.Fail("cannot write '" + outPath + "': " + std::strerror(e));
  console.FlushErrors();
  io.out << outPath << "\n";
  return 0;
}

}  // namespace flockview
