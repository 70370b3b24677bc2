// flockview --find PRESET.hfp DB.hsr [--mode new|and|or] [--within FOUND.txt] [--hr FILE]
//
// Loads the database (after the access check), applies the preset to fresh criteria, runs the find
// and prints the find description, then the record number of every found (visible) record in list
// order, one per line. --within gives the current found set for and/or: a file of record numbers as
// printed before (a first line that is not a number, such as that description, is skipped).
// Settings are those of the window (DataFilesEnabled, HideResolved, PresetsFolder, the HR data file);
// the named database is searched as it stands, never rebuilt.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "common/accesspassword.h"
#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/usertable.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "common/textcodec.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findrun.h"
#include "flockview/find/core/findvalues.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/userinteraction.h"

namespace flockview {

namespace {

bool ReadWhole(const std::string& path, std::string& text, std::string& why);

// Reads a found-set file: record numbers, one per line; a first line that is not a number is
// skipped. False (with why) on a file that cannot be read or holds another line that is no number.
bool ReadFoundFile(const std::string& path, std::vector<int32_t>& numbers, std::string& why) {
  std::string text;
  if (!ReadWhole(path, text, why)) return false;
  size_t pos = 0;
  for (int line = 1; pos < text.size(); ++line) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string s = text.substr(pos, end - pos);
    pos = end + 1;
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    if (s.empty()) continue;
    char* stop = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &stop, 10);
    if (*stop || errno || v < INT32_MIN || v > INT32_MAX) {
      if (line == 1) continue;
      why = "'" + path + "' line " + std::to_string(line) + " is not a record number: " + s;
      return false;
    }
    numbers.push_back(static_cast<int32_t>(v));
  }
  return true;
}

// The whole of a file through the logged open; false (with why, naming it) when it cannot be read.
bool ReadWhole(const std::string& path, std::string& text, std::string& why) {
  FILE* f = common::LoggedOpen(path, "rb");
  if (!f) {
    why = "cannot read '" + path + "': " + common::LastOpenText();
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  common::LoggedClose(f);
  if (failed) why = "cannot read '" + path + "'";
  return !failed;
}

// The HR criterion a preset line turns on (an index into the HR page), or -1.
int CheckedHrCriterion(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.size() < 5 || line[0] != 'B' || line[3] != '=') return -1;
  const unsigned char hi = static_cast<unsigned char>(line[1]);
  if (hi < 0xB9 || hi > 0xBA || line[2] < 'F' || line[2] > 'O') return -1;
  if (line.substr(4) == "0") return -1;
  return (hi - 0xB9) * 10 + (line[2] - 'F');
}

}  // namespace

int FindRecordsMode(HeadlessIo& io) {
  const std::string modeText = io.args.Has("--mode") ? io.args.Value("--mode") : "new";
  const std::string within = io.args.Value("--within");
  const std::string hrFile = io.args.Value("--hr");
  find::FindMode mode;
  if (modeText == "new")
    mode = find::FindMode::New;
  else if (modeText == "and")
    mode = find::FindMode::And;
  else if (modeText == "or")
    mode = find::FindMode::Or;
  else
    return io.UsageError("--mode is new, and or or, not " + modeText);
  if (!within.empty() && mode == find::FindMode::New)
    return io.UsageError("--within goes with --mode and or --mode or");
  const std::string presetPath = io.args[0];
  const std::string dbPath = io.args[1];

  platform::UserInteraction& ui = platform::DefaultUserInteraction();
  common::SettingsStore& store = common::SettingsStore::Instance();
  CAppConfig config(store);
  config.OverrideHRDataFile(hrFile);

  // Named inputs first, so a missing one is named before anything is asked.
  if (!common::IsReadable(presetPath) || common::IsFolder(presetPath)) {
    io.err << "flockview: cannot read the preset '" << presetPath << "': "
           << common::LastOpenText() << "\n";
    return 1;
  }
  if (!common::IsReadable(dbPath) || common::IsFolder(dbPath)) {
    io.err << "flockview: cannot read the database '" << dbPath << "': " << common::LastOpenText()
           << "\n";
    return 1;
  }

  // The access check of opening a database.
  if (!GrantDatabaseAccess(io, config)) return 1;
  config.LoadSharedSettings(ui);

  // The HR data links records to their users, for the HR page. A demo database finds its
  // company's library beside it.
  CUserTable users;
  std::string hrLocation = config.HRDataFile();
  bool demo = false;
  const std::string dbFolder = common::FolderOfPath(dbPath);
  const std::string dbName = common::FileNameOfPath(dbPath);
  if (hrFile.empty() && dbName.size() > 9 && dbName.compare(dbName.size() - 9, 9, "-DEMO.hsr") == 0 &&
      common::FileExists((dbFolder.empty() ? "." : dbFolder) + "/demouserlib.txt")) {
    hrLocation = (dbFolder.empty() ? "." : dbFolder) + "/demouserlib.txt";
    demo = true;
  }
  if (!hrLocation.empty()) {
    UserTableConfig tc;
    tc.hrLocation = hrLocation;
    tc.demo = demo;
    tc.hrEncoded = !demo && store.MachineReadNumber("Tenvora", "HRDataFileEncoded", 0) != 0;
    tc.rightsFile = demo ? "" : store.MachineReadString("Tenvora", "UMAccessFile", "");
    tc.dataFolder = config.DataFolder();
    tc.downloadFolder = config.WorkFolder();
    tc.blankValue = store.MachineReadString("Reports", "BlankValue", "---");
    platform::ScriptedUserInteraction quiet;
    UserTableLoadResult loaded = users.Load(tc, quiet);
    if (!loaded.ok) {
      io.err << "flockview: the HR data or the access rights could not be loaded ("
             << hrLocation << (loaded.hrError.empty() ? "" : ": " + loaded.hrError) << ")\n";
      return 1;
    }
  }

  HsrRecordList records;
  HsrLoadOptions options;
  options.showProgress = false;
  options.users = hrLocation.empty() ? nullptr : &users;
  HsrLoadResult loaded = CHSRDatabase::Load(dbPath, records, options, ui);
  if (!loaded.error.empty()) {
    io.err << "flockview: cannot read the database '" << dbPath << "': " << loaded.error << "\n";
    return 1;
  }
  NumberRecords(records);

  find::FindSetup setup;
  setup.hrHeader = hrLocation.empty() ? std::vector<std::string>{} : users.Header();
  setup.misc = find::MiscTexts::Read(store);
  setup.dataFilesEnabled = config.DataFilesEnabled();
  find::CFindCriteria criteria(setup);
  // The preset is read in pieces as it is applied: never held whole.
  std::vector<int> checkedHr;
  const std::string presetError = find::LoadPresetFile(presetPath, criteria, [&](std::string_view piece) {
    const int i = CheckedHrCriterion(piece);
    if (i >= 0) checkedHr.push_back(i);
  });
  if (!presetError.empty()) {
    io.err << "flockview: " << presetError << "\n";
    return 1;
  }
  const size_t hrCriteria = criteria.Page(find::CFindCriteria::kHR).Criteria().size();
  for (int i : checkedHr) {
    if (static_cast<size_t>(i) < hrCriteria) continue;
    io.err << "flockview: the preset '" << presetPath << "' finds by HR data key column "
           << i + 1 << ", which the HR data in use does not have"
           << (hrLocation.empty() ? " (no HR data file is configured; use --hr FILE)" : "")
           << "\n";
    return 1;
  }

  // The current found set: every record, or the numbers of --within.
  std::vector<uint32_t> current = find::AllRecords(records);
  if (!within.empty()) {
    std::vector<int32_t> numbers;
    std::string why;
    if (!ReadFoundFile(within, numbers, why)) {
      io.err << "flockview: " << why << "\n";
      return 1;
    }
    std::unordered_map<int32_t, uint32_t> index;
    for (uint32_t i = 0; i < records.size(); ++i) index.emplace(records[i]->recordNumber, i);
    std::vector<uint8_t> in(records.size(), 0);
    for (int32_t n : numbers) {
      auto it = index.find(n);
      if (it == index.end())
        io.err << "flockview: warning: '" << within << "' names record " << n
               << ", which the database does not hold\n";
      else
        in[it->second] = 1;
    }
    current.clear();
    for (uint32_t i = 0; i < in.size(); ++i)
      if (in[i]) current.push_back(i);
  }

  find::FindSession session;
  find::FindRunOptions run;
  run.mode = mode;
  run.now = static_cast<int64_t>(std::time(nullptr));
  run.dataFilesEnabled = config.DataFilesEnabled();
  run.hideResolved = config.ReadNumber("HideResolved", 0) != 0;
  run.presetsFolder = find::PresetsFolder(store);
  find::FindResult result = find::RunFind(criteria, session, run, records, current);
  const find::FindDescription& d = result.start.description;
  if (!d.Valid()) {
    std::string message = find::InvalidFindMessage(d.validity);
    for (size_t at = message.find("\n\n"); at != std::string::npos; at = message.find("\n\n"))
      message.replace(at, 2, " ");
    io.err << "flockview: " << find::kInvalidFindCaption << ": " << message << " (" << d.text
           << ")\n";
    return 1;
  }
  if (!result.start.recentError.empty())
    io.err << "flockview: warning: " << common::EscapeControls(result.start.recentError) << "\n";
  if (run.dataFilesEnabled && criteria.Time().Checked("BDT"))
    io.err << "flockview: note: data files are on, so the date criterion is taken as met by every "
              "record of '" << dbPath << "' (the database covers the period it was built for)\n";

  io.out << d.text << "\n";
  std::string lines;
  for (uint32_t i : result.found) {
    const CHSRRecord& r = *records[i];
    if (run.hideResolved && r.reportStatus == kResolved) continue;
    lines += std::to_string(r.recordNumber);
    lines += '\n';
  }
  io.out << lines;
  io.out.flush();
  if (!io.out) {
    io.err << "flockview: the found records could not be written to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace flockview
