// --compare --from A --to B --vs-from C --vs-to D [--by COLUMN] OUT.csv|OUT.pdf: two periods of the
// group side by side, as CSV or as the comparison page. Both periods are built (or reused) with the
// group build, as --build does.
#include <cstring>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/folderlist.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/periodcomparison.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/session/periodsession.h"
#include "platform/progress.h"
#if defined(TENVORA_HAVE_REPORT_UI)
#include "flockview/report_view/ui/reportrender.h"
#endif

namespace flockview {

// Checks the arguments, builds or reuses both periods in one pass, loads each with its user rows,
// compares them grouped by the optional --by column and writes CSV or the comparison page. Returns
// 0 or the code from io's failure.
int CompareMode(HeadlessIo& io) {
  const common::CmdArgs& a = io.args;
  const std::string& outPath = a[0];
  // The extension test ignores case; - is taken as CSV on standard output.
  const bool pdf = common::EndsWithNoCase(outPath, ".pdf");
  if (!pdf && !common::EndsWithNoCase(outPath, ".csv") && outPath != "-")
    return io.UsageError("the output must end in .csv or .pdf (or be - for CSV on standard output): '" +
                         outPath + "'");
#if !defined(TENVORA_HAVE_REPORT_UI)
  if (pdf) return io.Fail("this build draws no PDF (it has no Qt); use OUT.csv");
#endif
  int64_t dates[4] = {};
  const char* names[4] = {"--from", "--to", "--vs-from", "--vs-to"};
  // All four dates are required, and ParseCommandDate turns each into a local midnight.
  for (int i = 0; i < 4; ++i) {
    if (!a.Has(names[i])) return io.UsageError(std::string(names[i]) + " is needed");
    if (!ParseCommandDate(a.Value(names[i]), &dates[i]))
      return io.UsageError("bad date '" + a.Value(names[i]) + "'");
  }
  if (dates[1] < dates[0]) return io.UsageError("--to is before --from");
  if (dates[3] < dates[2]) return io.UsageError("--vs-to is before --vs-from");

  CAppConfig config(common::SettingsStore::Instance());
  // A nonzero result ends the mode with that code.
  if (const int e = TakeMinGroupOption(io, config)) return e;
  HeadlessConsole console(io);
  if (const int e = PrepareGroupBuild(io, config, console)) return e;
  const std::string data = config.DataFolder();

  // The earlier period is the --vs one; both are built (or reused) in one pass over the user data
  // files, then read with their user rows.
  session::CPeriodSession period(config);
  CGroupBuild& build = period.GroupBuild(console);
  HsrRecordList periods[2];
  // Index 0 is the earlier --vs period and index 1 the later one; outcomes, periods and sets keep
  // that order.
  const std::vector<BuildPeriod> ranges = {{dates[2], dates[3]}, {dates[0], dates[1]}};
  std::vector<BuildOutcome> outcomes;
  {
    platform::Progress progress(&console.Sink());
    outcomes = period.BuildPeriods(ranges, a.Has("--force"), progress, console);
  }
  console.Line().End();
  for (int p = 0; p < 2; ++p) {
    const std::string& path = outcomes[p].path;
    // kLoadFailed marks a build that could not load the HR data or the rights, while an empty path
    // marks a failed write.
    if (path == kLoadFailed)
      return io.Fail(console.LastError(console.UnshownWarning("the HR data or the access rights could not be loaded")));
    if (path.empty())
      return io.Fail("cannot write the period database in '" + config.WorkFolder() + "': " +
                     console.LastError("the write failed"));
    HsrLoadOptions options;
    options.users = &build.Users();
    const HsrLoadResult loaded = CHSRDatabase::Load(path, periods[p], options, console);
    if (!loaded.error.empty()) return io.Fail(loaded.error);
    // As in the window: a period without users leaves nothing to compare; the cause is named as
    // --build names it.
    if (periods[p].empty())
      return io.Fail("there are no users with data in the " + std::string(p == 0 ? "earlier" : "later") +
                     " period (" + reportview::PeriodRangeText(ranges[p].from, ranges[p].to) + ") in '" +
                     data + "': " + NoUsersReason(build, data));
  }

  std::string column = a.Value("--by");
  // -1 means no column, so every record falls into the one group with the empty name.
  int rowColumn = -1;
  if (!column.empty()) {
    // The column is looked up in the HR header, and its name is replaced by the field's own name
    // for the titles and the CSV.
    const auto field = reportview::ReportContext::CompareFieldOf(build.Users().Header(), column);
    if (!field.Chosen()) return io.Fail("there is no HR column '" + column + "' to compare by");
    rowColumn = field.rowColumn;
    column = field.name;
  }
  std::vector<const CHSRRecord*> sets[2];
  for (int p = 0; p < 2; ++p)
    for (const auto& r : periods[p]) sets[p].push_back(r.get());
  reportview::PeriodComparison comparison =
      reportview::ComparePeriods(sets[0], sets[1], [rowColumn](const CHSRRecord& r) {
        return rowColumn >= 0 && r.userRow ? r.userRow->Column(rowColumn) : std::string();
      });
  // Groups smaller than the configured minimum are hidden before either output is drawn.
  reportview::HideSmallGroups(comparison, config.MinGroupSize());
  if (pdf) {
#if defined(TENVORA_HAVE_REPORT_UI)
    // The titles carry the column, then the earlier period's range text, then the later one's.
    const reportview::ComparisonTitles titles{column, reportview::PeriodRangeText(dates[2], dates[3]),
                                              reportview::PeriodRangeText(dates[0], dates[1])};
    std::string summary;
    if (std::string error = reportview::WritePagedFileHeadless(
            reportview::ComparisonFile(comparison, titles), outPath, &summary);
        !error.empty())
      return io.Fail(error);
    console.FlushErrors();
    io.out << outPath << ": " << summary << "\n";
    return 0;
#endif
  }
  // WriteFileReplacing returns an errno value, 0 on success, which strerror turns into text.
  if (const int e = common::WriteFileReplacing(outPath, reportview::ComparisonCsv(comparison, column)); e != 0)
    return io.Fail("cannot write '" + outPath + "': " + std::strerror(e));
  console.FlushErrors();
  // With - the CSV itself went to standard output, so no path is printed.
  if (outPath != "-") io.out << outPath << "\n";
  return 0;
}

}  // namespace flockview
