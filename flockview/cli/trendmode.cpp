// --trend OUT.csv|OUT.pdf --periods N --length DAYS [--to DATE] [--by COLUMN]: N consecutive periods
// of the group, as CSV or as the trend page. Every period is built (or reused) with the group build
// in one pass over the user data files, as --compare builds its two.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

bool EndsWith(const std::string& path, const char* tail) {
  const size_t n = std::strlen(tail);
  if (path.size() < n) return false;
  std::string end = path.substr(path.size() - n);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == tail;
}

// A whole number from low to high, digits only.
bool WholeNumber(const std::string& text, int low, int high, int* value) {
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
  const bool pdf = EndsWith(outPath, ".pdf");
  if (!pdf && !EndsWith(outPath, ".csv"))
    return io.UsageError("the output must end in .csv or .pdf: '" + outPath + "'");
  reportview::TrendRequest request;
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
    request.to = CGroupBuild::DefaultPeriod(std::time(nullptr), 1).to;  // yesterday
  }
#if !defined(TENVORA_HAVE_REPORT_UI)
  if (pdf) return io.Fail("this build draws no PDF (it has no Qt); use OUT.csv");
#endif
  request.field = a.Value("--by");
  request.force = a.Has("--force");

  CAppConfig config(common::SettingsStore::Instance());
  config.OverrideDataFolder(a.Value("--data"));
  config.OverrideWorkFolder(a.Value("--work"));
  config.OverrideHRDataFile(a.Value("--hr"));
  if (const int e = TakeMinGroupOption(io, config)) return e;
  HeadlessConsole console(io);
  config.LoadSharedSettings(console);
  const std::string data = config.DataFolder();
  if (data.empty()) return io.Fail("no data folder is configured (use --data DIR)");
  const common::FolderListing listing = common::ListFolder(data);
  if (!listing.Ok()) return io.Fail("cannot read the data folder '" + data + "': " + listing.ErrorText());
  if (!GrantDatabaseAccess(io, config)) return 1;

  CGroupBuild build(config, console);
  TrendRun run;
  {
    platform::Progress progress(&console.Sink());
    run = reportview::RunTrend(build, request, progress, console);
  }
  console.Line().End();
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
      return io.Fail("there are no users with data in the periods (" + run.detail + ") in '" + data + "'");
  }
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
  if (const int e = common::WriteFileReplacing(outPath, reportview::TrendCsv(run.trend, run.field)); e != 0)
    return io.Fail("cannot write '" + outPath + "': " + std::strerror(e));
  console.FlushErrors();
  io.out << outPath << "\n";
  return 0;
}

}  // namespace flockview
