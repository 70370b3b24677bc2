/*
 * Runs the four headless commands of the group database engine. Each command parses its arguments
 * with the local Args parser and sends any argument error through Usage, which gives exit code 2.
 * It then builds a CAppConfig from the settings store, applies the flag overrides, and hands the
 * work to CGroupBuild, CDemoCompany, CReportSync or CHSRDatabase with CCsvExport. A result path is
 * printed on out, and a failure is reported on err with exit code 1. RunDemoCommand reads the
 * existing demo library before building, so that its prepareDemo hook can decide whether to reuse
 * that library.
 */
#include "flockview/app/core/enginecommands.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/democompany.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/reports/core/csvexport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/reportsync.h"
#include "platform/userinteraction.h"

namespace flockview {

// Each Run function picks its usage line by index: 0 for build, 1 for demo, 2 for sync and 3 for
// export. The order of this table must keep matching those indices.
const char* const kEngineCommandUsage[4] = {
    "flockview --build [--from YYYY-MM-DD --to YYYY-MM-DD] [--force] [--data DIR] [--work DIR] "
    "[--hr FILE]",
    "flockview --demo [--users N] [--work DIR]",
    "flockview --sync",
    "flockview --export-csv DB.hsr OUT.csv [--records N,N,...]",
};

namespace {

// Always returns 2, so callers can write `return Usage(...)` to exit with the bad-argument code.
int Usage(std::ostream& err, const char* usage, const std::string& why) {
  err << "flockview: " << why << "\nusage: " << usage << "\n";
  return 2;
}

// Takes "--name VALUE" pairs and "--name" switches; anything else is a positional argument.
struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
  std::set<std::string> switches;
  std::string error;

  // A name in withValue takes the next argument as its value even if that argument starts with
  // "--". Parsing stops at the first error, and results gathered before it remain. Plain "--" and
  // "-x" have no "--" prefix longer than two characters, so they become positional arguments.
  Args(const std::vector<std::string>& args, const std::set<std::string>& withValue,
       const std::set<std::string>& flags) {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (withValue.count(a)) {
        if (i + 1 >= args.size()) {
          error = a + " needs a value";
          return;
        }
        options.emplace_back(a, args[++i]);
      } else if (flags.count(a)) {
        switches.insert(a);
      } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
        error = "unknown option " + a;
        return;
      } else {
        positional.push_back(a);
      }
    }
  }
  // Returns the first occurrence, so "--work A --work B" gives A. Returns an empty string when the
  // option is absent, and that empty string is what the Override calls receive.
  std::string Get(const std::string& name) const {
    for (const auto& [n, v] : options)
      if (n == name) return v;
    return {};
  }
  bool Has(const std::string& name) const {
    for (const auto& [n, v] : options)
      if (n == name) return true;
    return false;
  }
};

// Gives the number of lines minus the header line, so a header plus three rows gives 3. A missing
// file gives -1, and so does an empty file (0 lines minus 1).
int LibraryUsers(const std::string& path) {
  std::ifstream in(path);
  if (!in) return -1;
  int lines = 0;
  std::string line;
  while (std::getline(in, line)) ++lines;
  return lines - 1;
}

}  // namespace

bool ParseCommandDate(const std::string& text, int64_t* midnight) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The count must be exactly 3: any trailing character fills tail and makes the count 4, which
  // rejects input such as "2024-01-05x".
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  if (y < 1970 || y > 2105 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  const int64_t t = common::LocalDate(y, m, d);
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // A day that does not exist rolls over when converted, so 2023-02-30 comes back as 2 March, and
  // the month check rejects it.
  if (!localtime_r(&tt, &tm) || tm.tm_mday != d || tm.tm_mon != m - 1) return false;  // 31 April
  *midnight = t;
  return true;
}

int RunBuildCommand(const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err, platform::UserInteraction& ui) {
  const char* usage = kEngineCommandUsage[0];
  Args a(args, {"--from", "--to", "--data", "--work", "--hr"}, {"--force"});
  if (!a.error.empty()) return Usage(err, usage, a.error);
  if (!a.positional.empty()) return Usage(err, usage, "unexpected argument " + a.positional[0]);
  // Rejects the case where exactly one of the two dates is given.
  if (a.Has("--from") != a.Has("--to")) return Usage(err, usage, "--from and --to go together");
  int64_t from = 0, to = 0;
  if (a.Has("--from")) {
    if (!ParseCommandDate(a.Get("--from"), &from)) return Usage(err, usage, "bad date " + a.Get("--from"));
    if (!ParseCommandDate(a.Get("--to"), &to)) return Usage(err, usage, "bad date " + a.Get("--to"));
    if (to < from) return Usage(err, usage, "--to is before --from");
  }
  CAppConfig config(common::SettingsStore::Instance());
  config.OverrideDataFolder(a.Get("--data"));
  config.OverrideWorkFolder(a.Get("--work"));
  config.OverrideHRDataFile(a.Get("--hr"));
  config.LoadSharedSettings(ui);
  if (config.DataFolder().empty()) {
    err << "flockview: no data folder is configured (use --data DIR)\n";
    return 1;
  }
  CGroupBuild build(config, ui);
  std::string path;
  // With an explicit range, --force is passed through as given. With --force alone, the default
  // period ending yesterday is rebuilt. Otherwise BuildDefaultPeriod runs, and it may reuse an
  // existing period file.
  if (a.Has("--from")) {
    path = build.Build(from, to, a.switches.count("--force") > 0);
  } else if (a.switches.count("--force")) {
    BuildPeriod p = CGroupBuild::DefaultPeriod(std::time(nullptr), config.DefaultSearchPeriod());
    path = build.Build(p.from, p.to, true);
  } else {
    path = build.BuildDefaultPeriod();
  }
  // kLoadFailed is a non-empty marker, so it must be checked before the empty path that means a
  // write failure.
  if (path == kLoadFailed) {
    err << "flockview: the HR data or the access rights could not be loaded\n";
    return 1;
  }
  if (path.empty()) {
    err << "flockview: the period file could not be written\n";
    return 1;
  }
  out << path << "\n";
  return 0;
}

int RunDemoCommand(const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err, platform::UserInteraction& ui) {
  const char* usage = kEngineCommandUsage[1];
  Args a(args, {"--users", "--work"}, {});
  if (!a.error.empty()) return Usage(err, usage, a.error);
  if (!a.positional.empty()) return Usage(err, usage, "unexpected argument " + a.positional[0]);
  int users = kDemoSizes[0];
  if (a.Has("--users")) {
    const std::string text = a.Get("--users");
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // Empty text leaves end at the terminating character, so n is 0 and is rejected. Text such as
    // "12x" leaves *end on 'x' and is rejected.
    if (!end || *end || n < 1 || n > 100000) return Usage(err, usage, "bad number of users");
    users = static_cast<int>(n);
  }
  CAppConfig config(common::SettingsStore::Instance(), true);
  config.OverrideWorkFolder(a.Get("--work"));
  // A library of today with the asked size is reused; any other is made anew.
  CDemoCompany probe(config, ui);
  const int existing = LibraryUsers(probe.LibraryPath());
  // With --users, the library is reused only when its row count matches; for example, 50 existing
  // rows and --users 50 means keep. Without --users, any non-empty library is kept, while -1 or 0
  // rows means a new company is made.
  const bool keep = a.Has("--users") ? existing == users : existing > 0;
  CGroupBuild build(config, ui);
  // LoadUserTable calls this hook instead of its own demo preparation. It captures config, ui and
  // build by reference, which holds because it runs inside BuildDefaultPeriod below, while they
  // are alive. The int passed to useExisting is ignored.
  build.GetHooks().prepareDemo = [&] {
    CDemoCompany demo(config, ui);
    demo.useExisting = [keep](int) { return keep; };
    demo.chooseSize = [users] { return users; };
    demo.clearWorkFolder = [&build] { build.ClearWorkFolder(); };
    demo.Prepare();
  };
  const std::string path = build.BuildDefaultPeriod();
  if (path.empty() || path == kLoadFailed) {
    err << "flockview: the demo database could not be built\n";
    return 1;
  }
  out << path << "\n";
  return 0;
}

int RunSyncCommand(const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err, platform::UserInteraction& ui) {
  // The command takes no arguments, so any argument at all is rejected.
  if (!args.empty()) return Usage(err, kEngineCommandUsage[2], "unexpected argument " + args[0]);
  CAppConfig config(common::SettingsStore::Instance());
  config.LoadSharedSettings(ui);
  CReportSync sync(config, ui);
  const std::string location = sync.FilingLocation(false);
  if (location.empty()) {
    err << "flockview: no usable report filing location is configured (ReportFilingLocation; "
                 "reports must be enabled for a network folder)\n";
    return 1;
  }
  const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(location[1])));
  if (kind == 'R' || kind == 'I') {
    if (const char* env = std::getenv("TENVORA_ACCESS_PASSWORD")) {
      sync.password = env;
    } else if (auto typed = ui.PromptPassword("Please Enter Password",
                                              "Accessing Health Status Report Database. Please enter "
                                              "your access password.")) {
      sync.password = *typed;
    }
  }
  // Both Appended and NothingNew count as success and print the master database path. Failed, and
  // any value not listed here, falls through to the shared failure message after the switch.
  switch (sync.Synchronise(true)) {
    case SyncResult::Appended:
    case SyncResult::NothingNew:
      out << config.MasterDatabaseFile() << "\n";
      return 0;
    case SyncResult::NotConfigured:
      err << "flockview: no usable report filing location is configured\n";
      return 1;
    case SyncResult::Failed:
      break;
  }
  err << "flockview: the reports could not be synchronised\n";
  return 1;
}

int RunExportCsvCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err, platform::UserInteraction& ui) {
  const char* usage = kEngineCommandUsage[3];
  Args a(args, {"--records"}, {});
  if (!a.error.empty()) return Usage(err, usage, a.error);
  if (a.positional.size() != 2) return Usage(err, usage, "a database and an output file are needed");
  std::set<int32_t> wanted;
  if (a.Has("--records")) {
    // The trailing comma lets the loop also see the last item, so "3,7" yields the items 3 and 7.
    // An empty item, as in "3,,7", is rejected.
    std::string list = a.Get("--records") + ",";
    size_t start = 0;
    for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
      const std::string item = list.substr(start, comma - start);
      start = comma + 1;
      char* end = nullptr;
      long n = std::strtol(item.c_str(), &end, 10);
      if (item.empty() || !end || *end) return Usage(err, usage, "bad record number '" + item + "'");
      wanted.insert(static_cast<int32_t>(n));
    }
  }
  HsrRecordList records;
  HsrLoadOptions options;
  options.showProgress = false;
  HsrLoadResult loaded = CHSRDatabase::Load(a.positional[0], records, options, ui);
  if (!loaded.error.empty()) {
    err << "flockview: " << loaded.error << "\n";
    return 1;
  }
  // Records must be numbered before the lookup below and before the selected predicate, because
  // both read recordNumber.
  NumberRecords(records);
  for (int32_t n : wanted) {
    bool found = false;
    // A requested number with no matching record only produces a warning; the export still goes
    // ahead with the records that do match.
    for (const auto& r : records) found = found || r->recordNumber == n;
    if (!found) err << "flockview: there is no record " << n << "\n";
  }
  auto selected = [&wanted](const CHSRRecord& r) { return wanted.count(r.recordNumber) > 0; };
  // Export receives whether --records was present, along with the predicate. If it fails, the
  // command exits with 1 and prints no message of its own.
  if (!CCsvExport::Export(true, a.positional[1], records, {}, a.Has("--records"), selected, ui)) return 1;
  out << a.positional[1] << "\n";
  return 0;
}

}  // namespace flockview
