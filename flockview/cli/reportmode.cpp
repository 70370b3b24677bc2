// --report DB.hsr [--records N,N,...|--find PRESET.hfp] [--compare COL1,COL2] OUT.txt|OUT.pdf|OUT.png
// writes the report of one record, or the averaged report of several (default: every record), as
// plain text (one report line per line) or as PDF/PNG pages with the charts, drawn by the same code
// as the window. The HR columns come from the demo library beside a demo period file, else from the
// configured HR data file.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/openfailure.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/usertable.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findrun.h"
#include "flockview/find/core/findvalues.h"
#include "flockview/report_view/core/periodtrend.h"
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/reportbook.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/session/periodsession.h"
#include "platform/userinteraction.h"
#if defined(TENVORA_HAVE_REPORT_UI)
#include "flockview/report_view/ui/reportrender.h"
#endif

namespace flockview {

namespace {

// Empty items are kept: "1,,2" gives "1", "", "2", a trailing comma gives a last empty item, and
// "" gives one empty item. The record parser then reports an empty item as a bad record number.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // With no comma left, npos as the length takes the rest of the text from start.
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

#if defined(TENVORA_HAVE_REPORT_UI)
// --trend-periods N: the trend of N periods of the database's length ending on its last day, by the
// book's column, built (or reused) with the group build: for a demo database over the demo company
// beside it, else over the configured data folder. Returns the exit code on failure, else -1.
static int BookTrend(HeadlessIo& io, const std::string& dbPath, int periods, const std::string& column,
                     CAppConfig& config, reportview::TrendRun& run) {
  BuildPeriod period;
  // The period is read from the database's file name. A name that does not parse ends the trend
  // with a failure.
  if (!reportview::PeriodOfFile(dbPath, &period))
    return io.Fail("the trend pages need a period database ('Data From MM-DD-YYYY to MM-DD-YYYY.hsr'), not '" +
                   dbPath + "'");
  // A demo database gets its own config over the same store, with its work folder set to the
  // database's folder, or "." when the path has none. Any other database uses the caller's config.
  const bool demo = common::EndsWithNoCase(dbPath, "-demo.hsr");
  CAppConfig demoConfig(config.Store(), true);
  CAppConfig& use = demo ? demoConfig : config;
  HeadlessConsole console(io);
  if (demo) {
    const std::string folder = common::FolderOfPath(dbPath);
    demoConfig.OverrideWorkFolder(folder.empty() ? std::string(".") : folder);
  } else {
    // Only the configured case loads the shared settings and needs a data folder. The demo case
    // builds from the folder beside the database.
    use.LoadSharedSettings(console);
    if (use.DataFolder().empty()) return io.Fail("no data folder is configured for the trend pages");
  }
  CGroupBuild build(use, console);
  // An empty prepareDemo hook stops the group build from preparing the demo company, so the
  // company already beside the database is used as it is.
  build.GetHooks().prepareDemo = [] {};  // the demo company beside the database as it is
  reportview::TrendRequest request;
  request.to = period.to;
  request.count = periods;
  // Every trend period spans as many days as the database's own period. The last period ends on
  // request.to, the database's last day.
  request.days = period.Days();
  request.field = column;
  {
    // The Progress lives only inside this block. It is gone before Line().End() closes the
    // terminal line.
    platform::Progress progress(&console.Sink());
    run = reportview::RunTrend(build, request, progress, console);
  }
  console.Line().End();
  // Every outcome is concluded before the failure is examined, including when the run failed.
  for (const BuildOutcome& outcome : run.outcomes) build.Conclude(outcome);
  using Failure = reportview::TrendRun::Failure;
  // The minimum is taken from the caller's config, not from use. That way the --min-group of this
  // run also holds over a demo database.
  reportview::HideSmallTrendGroups(run.trend, config.MinGroupSize());
  switch (run.failure) {
    // -1 means the trend is ready. Every other value is an exit code, so callers test for failed
    // >= 0.
    case Failure::None: return -1;
    case Failure::LoadFailed:
      // The message is the last error the core reported. Failing that, it is the warning that
      // --quiet kept off the screen, and failing that, the fixed text.
      return io.Fail(console.LastError(console.UnshownWarning("the HR data or the access rights could not be loaded")));
    case Failure::NotBuilt:
      return io.Fail("cannot write the period database of " + run.detail + " in '" + use.WorkFolder() +
                     "': " + console.LastError("the write failed"));
    case Failure::NoColumn: return io.Fail("there is no HR column '" + run.detail + "' for the trend pages");
    case Failure::NoUsers:
      return io.Fail("there are no users with data in the periods (" + run.detail + ") in '" + use.DataFolder() + "'");
    default: return io.Fail(run.detail.empty() ? "the trend could not be made" : run.detail);
  }
}
#endif

// --by COLUMN: one averaged report per value of the HR column, one for everybody and a contents page.
static int WriteReportBook(HeadlessIo& io, const std::string& dbPath, std::string folder,
                    const std::vector<const CHSRRecord*>& set, const reportview::ReportContext& context,
                    CUserTable& users, CAppConfig& config, int trendPeriods) {
#if !defined(TENVORA_HAVE_REPORT_UI)
  // A report book is written only as PDF, so a build without the drawing code refuses it.
  return io.Fail("this build draws no PDF (it has no Qt); a report book needs it");
#else
  const std::string column = io.args.Value("--by");
  // With no HR data the header is empty, so CompareFieldOf finds no column, and the failure
  // message adds why.
  const std::vector<std::string> header = users.IsLoaded() ? users.Header() : std::vector<std::string>();
  const reportview::ReportContext::CompareField field =
      reportview::ReportContext::CompareFieldOf(header, column);
  if (!field.Chosen())
    return io.Fail("there is no HR column '" + column + "' to make the book by" +
                   (users.IsLoaded() ? std::string() : " (no HR data is loaded)"));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // CreateFolder returns an errno-style code, which strerror turns into the reason.
  if (const int e = common::CreateFolder(folder); e != 0)
    return io.Fail("cannot make the folder '" + folder + "': " + std::strerror(e));
  std::vector<reportview::ReportBookEntry> entries =
      reportview::PlanReportBook(set, [&field](const CHSRRecord& r) {
        return r.userRow ? r.userRow->Column(field.rowColumn) : std::string();
      });
  // With --trend-periods, each group's report ends with its trend beside the whole group's; the
  // report of everybody ends with the trend of every group.
  reportview::TrendRun trend;
  if (trendPeriods > 0)
    if (const int failed = BookTrend(io, dbPath, trendPeriods, field.name, config, trend); failed >= 0) return failed;
  // Entries smaller than the context's minimum get hiddenUnder set. The loop below prints one line
  // for each of these and writes no file for them.
  reportview::HideSmallReports(entries, context.minGroup);
  const std::string contents = folder + "/00 Contents.pdf";
  const reportview::RecordReport page = reportview::ContentsPage(
      entries, field.name, reportview::PeriodText(dbPath, config.DataFilesEnabled()));
  // The contents page is written first. If it fails, no group file is attempted.
  if (std::string error = reportview::WritePagedFileHeadless(reportview::ReportFile(page), contents); !error.empty())
    return io.Fail(error);
  io.out << contents << "\n";
  for (const reportview::ReportBookEntry& e : entries) {
    if (e.hiddenUnder > 0) {
      io.out << e.group << ": " << reportview::FewerThanText(e.hiddenUnder) << " users, not reported\n";
      continue;
    }
    const std::string path = folder + "/" + e.fileName;
    const reportview::RecordReport report = reportview::BuildReport(e.records, context);
    std::string error;
    if (trendPeriods > 0) {
      // The last entry is taken to be the report of everybody. It gets the trend of every group
      // instead of one group's trend.
      const bool everybody = &e == &entries.back();
      // The group's value is read from its first record's user. An empty value is looked up in the
      // trend as kNoValueGroup.
      std::string value = e.records.empty() || !e.records.front()->userRow
                              ? std::string()
                              : e.records.front()->userRow->Column(field.rowColumn);
      if (value.empty()) value = reportview::kNoValueGroup;
      // The group's report, then its trend pages, in one file.
      const reportview::PeriodTrend groupTrend =
          everybody ? trend.trend : reportview::TrendOfGroup(trend.trend, value);
      reportview::PagedFile file = reportview::ReportFile(report);
      file.documents.push_back(reportview::TrendDocument(groupTrend, trend.field));
      error = reportview::WritePagedFileHeadless(file, path);
    } else {
      error = reportview::WritePagedFileHeadless(reportview::ReportFile(report), path);
    }
    // The first file that cannot be written ends the book. Files written before it stay.
    if (!error.empty()) return io.Fail(error);
    io.out << path << ": " << e.records.size() << (e.records.size() == 1 ? " user" : " users") << "\n";
  }
  return 0;
#endif
}

// args[0] is the database and args[1] the output: a .txt, .pdf or .png file, "-" for standard
// output, or a folder with --by.
int ReportMode(HeadlessIo& io) {
  const std::string& dbPath = io.args[0];
  const std::string& outPath = io.args[1];
  const bool hasRecords = io.args.Has("--records"), hasFind = io.args.Has("--find");
  if (hasRecords && hasFind) return io.UsageError("--records and --find do not go together");
  const bool book = io.args.Has("--by");
  int trendPeriods = 0;
  if (io.args.Has("--trend-periods")) {
    const std::string n = io.args.Value("--trend-periods");
    if (!book) return io.UsageError("--trend-periods goes with --by (a report book)");
    char* end = nullptr;
    // A value that is empty, longer than 9 characters or not starting with a digit skips strtol.
    // That leaves end null, so the range test refuses it. "-3" and "12x" both give the usage
    // error, and "5" goes on to the range check.
    const long value = n.empty() || n.size() > 9 || !std::isdigit(static_cast<unsigned char>(n[0]))
                           ? 0
                           : std::strtol(n.c_str(), &end, 10);
    if (!end || *end || value < reportview::kMinTrendPeriods || value > reportview::kMaxTrendPeriods)
      return io.UsageError("--trend-periods takes a number from " + std::to_string(reportview::kMinTrendPeriods) +
                           " to " + std::to_string(reportview::kMaxTrendPeriods) + ", not '" + n + "'");
    trendPeriods = static_cast<int>(value);
  }
  // With --by the output is a folder, so its name is not checked for an extension.
  const bool text = !book && (common::EndsWithNoCase(outPath, ".txt") || outPath == "-");
  if (!book && !text && !common::EndsWithNoCase(outPath, ".pdf") && !common::EndsWithNoCase(outPath, ".png"))
    return io.UsageError("the output must end in .txt, .pdf or .png (or be - for text on standard output): '" +
                         outPath + "'");
  // With --by, an existing folder or a path that does not exist yet is accepted.
  if (book && common::FileExists(outPath) && !common::IsFolder(outPath))
    return io.UsageError("with --by the output is a folder, and '" + outPath + "' is a file");
#if !defined(TENVORA_HAVE_REPORT_UI)
  if (!text) return io.Fail("this build draws no PDF or PNG (it has no Qt); use OUT.txt");
#endif
  // The numbers go into a set, so "3,3" asks for record 3 once.
  std::set<int32_t> wanted;
  if (hasRecords) {
    for (const std::string& item : SplitCommas(io.args.Value("--records"))) {
      char* end = nullptr;
      const long n = std::strtol(item.c_str(), &end, 10);
      if (item.empty() || !end || *end) return io.UsageError("bad record number '" + item + "'");
      wanted.insert(static_cast<int32_t>(n));
    }
  }
  std::string presetText;
  if (hasFind) {
    // The preset is read before settings or the database are touched, so an unreadable preset
    // fails first.
    if (std::string why = session::ReadPresetFile(io.args.Value("--find"), presetText); !why.empty())
      return io.Fail(why);
  }
  std::vector<std::string> compareNames;
  if (io.args.Has("--compare")) {
    compareNames = SplitCommas(io.args.Value("--compare"));
    // "A,,B" counts as three names and is refused. An empty name in one of two places passes here
    // and is skipped by the column check.
    if (compareNames.size() > 2) return io.UsageError("--compare takes one or two HR column names");
  }
  CAppConfig config(common::SettingsStore::Instance());
  // The minimum group size is taken before the access check, so a bad value fails without asking
  // for a password.
  if (const int e = TakeMinGroupOption(io, config)) return e;
  if (!common::FileExists(dbPath)) return io.Fail("the database '" + dbPath + "' does not exist");

  // GrantDatabaseAccess has already printed its one line, so the mode only returns 1.
  if (!GrantDatabaseAccess(io, config)) return 1;
  HeadlessConsole console(io);
  // The database with its users, as the window has it open.
  session::CPeriodSession period(config);
  std::string why;
  {
    platform::Progress progress(&console.Sink());
    why = period.Open(dbPath, console, progress);
  }
  console.Line().End();
  // An error the core reported during the open takes precedence over the reason Open returned.
  if (!why.empty()) return io.Fail(console.LastError(why));
  CUserTable empty;
  // Without loaded users an empty table stands in, and WriteReportBook sees IsLoaded() as false.
  CUserTable& users = period.Users() ? *period.Users() : empty;

  std::vector<const CHSRRecord*> set;
  if (hasFind) {
    // The report of the records the preset finds, as the window shows it after that find.
    const session::PresetFindOutcome found = period.ApplyPreset(presetText, find::FindMode::New);
    if (!found.ok) return io.Fail(found.error);
    set = period.FoundRecords();
    // A find warning goes through the console, which prints it unless --quiet was given.
    if (!found.warning.empty())
      console.Message(found.warning, "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
  } else {
    for (const auto& r : period.Records())
      if (!hasRecords || wanted.count(r->recordNumber)) set.push_back(r.get());
  }
  // Every requested number must be in the set. With --find, wanted is empty and this check does
  // nothing.
  for (int32_t n : wanted) {
    bool found = false;
    for (const CHSRRecord* r : set) found = found || r->recordNumber == n;
    if (!found) return io.Fail("'" + dbPath + "' has no record " + std::to_string(n));
  }

  // Without --compare the report compares by the window's two compare fields; a saved name that is
  // no column of this HR file leaves its charts unchosen, as in the window.
  if (io.args.Has("--compare")) {
    const std::vector<std::string> header = period.HrHeader();
    // The compare fields are set before the names are checked. An unknown name ends the mode here
    // anyway.
    period.compareFields = {compareNames[0], compareNames.size() > 1 ? compareNames[1] : std::string()};
    for (const std::string& name : compareNames)
      if (!name.empty() && !reportview::ReportContext::CompareFieldOf(header, name).Chosen())
        return io.Fail("there is no HR column '" + name + "' to compare by");
  }
  // ReportInputs reads compareFields, so it has to come after the --compare override.
  const reportview::ReportContext context = period.ReportInputs();
  if (book) return WriteReportBook(io, dbPath, outPath, set, context, users, config, trendPeriods);
  const reportview::RecordReport report = reportview::BuildReport(set, context);

  std::string summary;
  // Nothing else is printed, so standard output holds only the report's text.
  if (outPath == "-") {  // the report's text on standard output
    if (const int e = common::WriteFileReplacing(outPath, report.PlainText()); e != 0)
      return io.Fail("cannot write the report to standard output: " + std::string(std::strerror(e)));
    return 0;
  }
#if defined(TENVORA_HAVE_REPORT_UI)
  // The writer fills summary, which appears in brackets in the closing line.
  const std::string error = reportview::WritePagedFileHeadless(reportview::ReportFile(report), outPath, &summary);
#else
  std::string error;
  // Only text gets this far without the drawing code, because PDF and PNG were refused earlier.
  // The summary is the report's line count.
  summary = std::to_string(report.lines.size()) + " lines";
  if (const int e = common::WriteFileReplacing(outPath, report.PlainText()); e != 0)
    error = "cannot write '" + outPath + "': " + std::strerror(e);
#endif
  if (!error.empty()) return io.Fail(error);
  // For example: "Wrote the report of 1 record (12 lines) to out.txt".
  io.out << "Wrote the report of " << set.size() << (set.size() == 1 ? " record" : " records") << " ("
         << summary << ") to " << outPath << "\n";
  return 0;
}

}  // namespace flockview
