// --report DB.hsr [--records N,N,...|--find PRESET.hfp] [--compare COL1,COL2] OUT.txt|OUT.pdf|OUT.png
// writes the report of one record, or the averaged report of several (default: every record), as
// plain text (one report line per line) or as PDF/PNG pages with the charts, drawn by the same code
// as the window. The HR columns come from the demo library beside a demo period file, else from the
// configured HR data file.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/usertable.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findrun.h"
#include "flockview/find/core/findvalues.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/reportbook.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/userinteraction.h"
#if defined(TENVORA_HAVE_REPORT_UI)
#include "flockview/report_view/ui/reportrender.h"
#endif

namespace flockview {

namespace {

bool EndsWithNoCase(std::string s, const std::string& tail) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Loads the user table the records link to: the demo library beside a demo period file, else the
// configured HR data file. "" when loaded or when there is no HR data, else why not.
std::string LoadUsers(const std::string& dbPath, CAppConfig& config, CUserTable& users,
                      platform::UserInteraction& ui) {
  UserTableConfig tc;
  const std::string folder = common::FolderOfPath(dbPath);
  const std::string demoLibrary = (folder.empty() ? std::string(".") : folder) + "/" + kDemoLibraryName;
  if (EndsWithNoCase(dbPath, "-demo.hsr") && common::FileExists(demoLibrary)) {
    tc.demo = true;
    tc.hrLocation = demoLibrary;
    tc.dataFolder = folder;
  } else {
    tc.hrLocation = config.HRDataFile();
    if (tc.hrLocation.empty()) return {};  // no HR data: the report shows no HR columns
    common::SettingsStore& store = config.Store();
    tc.hrEncoded = store.MachineReadNumber("Tenvora", "HRDataFileEncoded", 0) != 0;
    tc.rightsFile = store.MachineReadString("Tenvora", "UMAccessFile", "");
    tc.dataFolder = config.DataFolder();
    tc.blankValue = store.MachineReadString("Reports", "BlankValue", "---");
  }
  tc.downloadFolder = config.WorkFolder();
  const UserTableLoadResult loaded = users.Load(tc, ui);
  if (loaded.ok) return {};
  return "the HR data '" + tc.hrLocation + "' could not be loaded" +
         (loaded.hrError.empty() ? "" : ": " + loaded.hrError);
}

}  // namespace

// --by COLUMN: one averaged report per value of the HR column, one for everybody and a contents page.
static int WriteReportBook(HeadlessIo& io, const std::string& dbPath, std::string folder,
                    const std::vector<const CHSRRecord*>& set, const reportview::ReportContext& context,
                    CUserTable& users, CAppConfig& config) {
#if !defined(TENVORA_HAVE_REPORT_UI)
  return io.Fail("this build draws no PDF (it has no Qt); a report book needs it");
#else
  const std::string column = io.args.Value("--by");
  const std::vector<std::string> header = users.IsLoaded() ? users.Header() : std::vector<std::string>();
  const reportview::ReportContext::CompareField field =
      reportview::ReportContext::CompareFieldOf(header, column);
  if (!field.Chosen())
    return io.Fail("there is no HR column '" + column + "' to make the book by" +
                   (users.IsLoaded() ? std::string() : " (no HR data is loaded)"));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (const int e = common::CreateFolder(folder); e != 0)
    return io.Fail("cannot make the folder '" + folder + "': " + std::strerror(e));
  const std::vector<reportview::ReportBookEntry> entries =
      reportview::PlanReportBook(set, [&field](const CHSRRecord& r) {
        return r.userRow ? r.userRow->Column(field.rowColumn) : std::string();
      });
  const std::string contents = folder + "/00 Contents.pdf";
  const reportview::RecordReport page = reportview::ContentsPage(
      entries, field.name, reportview::PeriodText(dbPath, config.DataFilesEnabled()));
  if (std::string error = reportview::WriteReportFileHeadless(page, contents); !error.empty())
    return io.Fail(error);
  io.out << contents << "\n";
  for (const reportview::ReportBookEntry& e : entries) {
    const std::string path = folder + "/" + e.fileName;
    const reportview::RecordReport report = reportview::BuildReport(e.records, context);
    if (std::string error = reportview::WriteReportFileHeadless(report, path); !error.empty())
      return io.Fail(error);
    io.out << path << ": " << e.records.size() << (e.records.size() == 1 ? " user" : " users") << "\n";
  }
  return 0;
#endif
}

int ReportMode(HeadlessIo& io) {
  const std::string& dbPath = io.args[0];
  const std::string& outPath = io.args[1];
  const bool hasRecords = io.args.Has("--records"), hasFind = io.args.Has("--find");
  if (hasRecords && hasFind) return io.UsageError("--records and --find do not go together");
  const bool book = io.args.Has("--by");
  const bool text = !book && EndsWithNoCase(outPath, ".txt");
  if (!book && !text && !EndsWithNoCase(outPath, ".pdf") && !EndsWithNoCase(outPath, ".png"))
    return io.UsageError("the output must end in .txt, .pdf or .png: '" + outPath + "'");
  if (book && common::FileExists(outPath) && !common::IsFolder(outPath))
    return io.UsageError("with --by the output is a folder, and '" + outPath + "' is a file");
#if !defined(TENVORA_HAVE_REPORT_UI)
  if (!text) return io.Fail("this build draws no PDF or PNG (it has no Qt); use OUT.txt");
#endif
  std::set<int32_t> wanted;
  if (hasRecords) {
    for (const std::string& item : SplitCommas(io.args.Value("--records"))) {
      char* end = nullptr;
      const long n = std::strtol(item.c_str(), &end, 10);
      if (item.empty() || !end || *end) return io.UsageError("bad record number '" + item + "'");
      wanted.insert(static_cast<int32_t>(n));
    }
  }
  const std::string presetPath = hasFind ? io.args.Value("--find") : std::string();
  if (hasFind && (!common::IsReadable(presetPath) || common::IsFolder(presetPath)))
    return io.Fail("cannot read the preset '" + presetPath + "': " + common::LastOpenText());
  std::vector<std::string> compareNames;
  if (io.args.Has("--compare")) {
    compareNames = SplitCommas(io.args.Value("--compare"));
    if (compareNames.size() > 2) return io.UsageError("--compare takes one or two HR column names");
  }
  if (!common::FileExists(dbPath)) return io.Fail("the database '" + dbPath + "' does not exist");

  CAppConfig config(common::SettingsStore::Instance());
  if (!GrantDatabaseAccess(io, config)) return 1;
  HeadlessConsole console(io);
  CUserTable users;
  if (const std::string why = LoadUsers(dbPath, config, users, console); !why.empty())
    return io.Fail(console.LastError(why));
  HsrRecordList records;
  HsrLoadOptions options;
  options.showProgress = false;
  options.users = users.IsLoaded() ? &users : nullptr;
  const HsrLoadResult loaded = CHSRDatabase::Load(dbPath, records, options, console);
  console.Line().End();
  if (!loaded.error.empty()) return io.Fail(loaded.error);
  NumberRecords(records);

  std::vector<const CHSRRecord*> set;
  std::string lastSearch;
  if (hasFind) {
    // The report of the records the preset finds, as the window shows it after that find.
    common::SettingsStore& store = common::SettingsStore::Instance();
    find::FindSetup setup;
    setup.hrHeader = users.IsLoaded() ? users.Header() : std::vector<std::string>{};
    setup.misc = find::MiscTexts::Read(store);
    setup.dataFilesEnabled = config.DataFilesEnabled();
    find::CFindCriteria criteria(setup);
    // Read in pieces as it is applied: the preset is never held whole.
    if (const std::string why = find::LoadPresetFile(presetPath, criteria); !why.empty()) return io.Fail(why);
    find::FindSession session;
    find::FindRunOptions run;
    run.mode = find::FindMode::New;
    run.now = static_cast<int64_t>(std::time(nullptr));
    run.dataFilesEnabled = config.DataFilesEnabled();
    run.hideResolved = config.ReadNumber("HideResolved", 0) != 0;
    run.presetsFolder = find::PresetsFolder(store);
    find::FindResult result = find::RunFind(criteria, session, run, records, find::AllRecords(records));
    const find::FindDescription& d = result.start.description;
    if (!d.Valid())
      return io.Fail(std::string(find::kInvalidFindCaption) + ": " + d.text);
    if (!result.start.recentError.empty())
      console.Message(result.start.recentError, "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
    lastSearch = d.text;
    for (uint32_t i : result.found) {
      const CHSRRecord& r = *records[i];
      if (run.hideResolved && r.reportStatus == kResolved) continue;
      set.push_back(&r);
    }
  } else {
    for (const auto& r : records)
      if (!hasRecords || wanted.count(r->recordNumber)) set.push_back(r.get());
  }
  for (int32_t n : wanted) {
    bool found = false;
    for (const CHSRRecord* r : set) found = found || r->recordNumber == n;
    if (!found) return io.Fail("'" + dbPath + "' has no record " + std::to_string(n));
  }

  reportview::ReportContext context;
  context.ReadSettings(config);
  context.databasePath = dbPath;
  if (hasFind) context.lastSearch = lastSearch;
  // Without HR data the report has no HR columns (and nothing to compare by).
  const std::vector<std::string> header = users.IsLoaded() ? users.Header() : std::vector<std::string>();
  context.hrColumns = reportview::ReportContext::HrColumnsOf(header);
  // Without --compare the report compares by the window's two compare fields; a saved name that is
  // no column of this HR file leaves its charts unchosen, as in the window.
  const bool compareFromSettings = !io.args.Has("--compare");
  if (compareFromSettings)
    compareNames = {config.ReadString("CompField0", "Location"), config.ReadString("CompField1", "Department")};
  for (size_t i = 0; i < compareNames.size(); ++i) {
    context.compare[i] = reportview::ReportContext::CompareFieldOf(header, compareNames[i]);
    if (!compareFromSettings && !compareNames[i].empty() && !context.compare[i].Chosen())
      return io.Fail("there is no HR column '" + compareNames[i] + "' to compare by");
  }
  if (book) return WriteReportBook(io, dbPath, outPath, set, context, users, config);
  const reportview::RecordReport report = reportview::BuildReport(set, context);

  std::string summary;
#if defined(TENVORA_HAVE_REPORT_UI)
  const std::string error = reportview::WriteReportFileHeadless(report, outPath, &summary);
#else
  std::string error;
  summary = std::to_string(report.lines.size()) + " lines";
  if (const int e = common::WriteFileReplacing(outPath, report.PlainText()); e != 0)
    error = "cannot write '" + outPath + "': " + std::strerror(e);
#endif
  if (!error.empty()) return io.Fail(error);
  io.out << "Wrote the report of " << set.size() << (set.size() == 1 ? " record" : " records") << " ("
         << summary << ") to " << outPath << "\n";
  return 0;
}

}  // namespace flockview
