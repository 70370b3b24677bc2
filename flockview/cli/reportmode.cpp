// --report DB.hsr [--records N,N,...|--find PRESET.hfp] [--compare COL1,COL2] OUT.txt|OUT.pdf|OUT.png
// writes the report of one record, or the averaged report of several (default: every record), as
// plain text (one report line per line) or as PDF/PNG pages with the charts, drawn by the same code
// as the window. The HR columns come from the demo library beside a demo period file, else from the
// configured HR data file.
#include <cstdlib>
#include <cstring>
#include <set>

#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/usertable.h"
#include "flockview/cli/headless.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/userinteraction.h"
#if defined(TENVORA_HAVE_REPORT_UI)
#include "flockview/report_view/ui/reportrender.h"
#endif

namespace flockview {

namespace {

const char* const kReportUsage =
    "flockview --report DB.hsr [--records N,N,...|--find PRESET.hfp] [--compare COL1,COL2] "
    "OUT.txt|OUT.pdf|OUT.png";

int ReportUsage(std::ostream& err, const std::string& why) {
  err << "flockview: " << why << "\nusage: " << kReportUsage << "\n";
  return 2;
}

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
// configured HR data file. False (with the reason on err) when there is one and it cannot be read.
bool LoadUsers(const std::string& dbPath, CAppConfig& config, CUserTable& users, std::ostream& err,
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
    if (tc.hrLocation.empty()) return true;  // no HR data: the report shows no HR columns
    common::SettingsStore& store = config.Store();
    tc.hrEncoded = store.MachineReadNumber("Tenvora", "HRDataFileEncoded", 0) != 0;
    tc.rightsFile = store.MachineReadString("Tenvora", "UMAccessFile", "");
    tc.dataFolder = config.DataFolder();
    tc.blankValue = store.MachineReadString("Reports", "BlankValue", "---");
  }
  tc.downloadFolder = config.WorkFolder();
  const UserTableLoadResult loaded = users.Load(tc, ui);
  if (!loaded.ok) {
    err << "flockview: the HR data '" << tc.hrLocation << "' could not be loaded"
        << (loaded.hrError.empty() ? "" : ": " + loaded.hrError) << "\n";
    return false;
  }
  return true;
}

}  // namespace

int ReportMode(HeadlessIo& io) {
  std::vector<std::string> operands;
  std::string recordsText, findPreset, compareText;
  bool hasRecords = false, hasFind = false, hasCompare = false;
  for (size_t i = 0; i < io.args.size(); ++i) {
    const std::string& a = io.args[i];
    if (a == "--records" || a == "--find" || a == "--compare") {
      if (i + 1 >= io.args.size()) return ReportUsage(io.err, a + " needs a value");
      const std::string& v = io.args[++i];
      if (a == "--records") recordsText = v, hasRecords = true;
      else if (a == "--find") findPreset = v, hasFind = true;
      else compareText = v, hasCompare = true;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      return ReportUsage(io.err, "unknown option " + a);
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 2) return ReportUsage(io.err, "a database and an output file are needed");
  if (hasRecords && hasFind) return ReportUsage(io.err, "--records and --find do not go together");
  const std::string& dbPath = operands[0];
  const std::string& outPath = operands[1];
  const bool text = EndsWithNoCase(outPath, ".txt");
  if (!text && !EndsWithNoCase(outPath, ".pdf") && !EndsWithNoCase(outPath, ".png"))
    return ReportUsage(io.err, "the output must end in .txt, .pdf or .png: '" + outPath + "'");
#if !defined(TENVORA_HAVE_REPORT_UI)
  if (!text) {
    io.err << "flockview: this build draws no PDF or PNG (it has no Qt); use OUT.txt\n";
    return 1;
  }
#endif
  std::set<int32_t> wanted;
  if (hasRecords) {
    for (const std::string& item : SplitCommas(recordsText)) {
      char* end = nullptr;
      const long n = std::strtol(item.c_str(), &end, 10);
      if (item.empty() || !end || *end) return ReportUsage(io.err, "bad record number '" + item + "'");
      wanted.insert(static_cast<int32_t>(n));
    }
  }
  if (hasFind) {
    io.err << "flockview: --find is not available in this build (no Find component); use --records\n";
    return 1;
  }
  std::vector<std::string> compareNames;
  if (hasCompare) {
    compareNames = SplitCommas(compareText);
    if (compareNames.size() > 2) return ReportUsage(io.err, "--compare takes one or two HR column names");
  }

  platform::UserInteraction& ui = platform::DefaultUserInteraction();
  if (!common::FileExists(dbPath)) {
    io.err << "flockview: the database '" << dbPath << "' does not exist\n";
    return 1;
  }
  CAppConfig config(common::SettingsStore::Instance());
  CUserTable users;
  if (!LoadUsers(dbPath, config, users, io.err, ui)) return 1;
  HsrRecordList records;
  HsrLoadOptions options;
  options.showProgress = false;
  options.users = users.IsLoaded() ? &users : nullptr;
  const HsrLoadResult loaded = CHSRDatabase::Load(dbPath, records, options, ui);
  if (!loaded.error.empty()) {
    io.err << "flockview: " << loaded.error << "\n";
    return 1;
  }
  NumberRecords(records);

  std::vector<const CHSRRecord*> set;
  for (const auto& r : records)
    if (!hasRecords || wanted.count(r->recordNumber)) set.push_back(r.get());
  for (int32_t n : wanted) {
    bool found = false;
    for (const CHSRRecord* r : set) found = found || r->recordNumber == n;
    if (!found) {
      io.err << "flockview: '" << dbPath << "' has no record " << n << "\n";
      return 1;
    }
  }

  reportview::ReportContext context;
  context.ReadSettings(config);
  context.databasePath = dbPath;
  // Without HR data the report has no HR columns (and nothing to compare by).
  const std::vector<std::string> header = users.IsLoaded() ? users.Header() : std::vector<std::string>();
  context.hrColumns = reportview::ReportContext::HrColumnsOf(header);
  for (size_t i = 0; i < compareNames.size(); ++i) {
    context.compare[i] = reportview::ReportContext::CompareFieldOf(header, compareNames[i]);
    if (!compareNames[i].empty() && !context.compare[i].Chosen()) {
      io.err << "flockview: there is no HR column '" << compareNames[i] << "' to compare by\n";
      return 1;
    }
  }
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
  if (!error.empty()) {
    io.err << "flockview: " << error << "\n";
    return 1;
  }
  io.out << "Wrote the report of " << set.size() << (set.size() == 1 ? " record" : " records") << " ("
         << summary << ") to " << outPath << "\n";
  return 0;
}

}  // namespace flockview
