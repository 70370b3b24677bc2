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
#include "common/openfailure.h"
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
#include "flockview/session/periodsession.h"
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
    why = "cannot read '" + path + "': " + common::LastOpenWords();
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

  common::SettingsStore& store = common::SettingsStore::Instance();
  CAppConfig config(store);

  // Named inputs first, so a missing one is named before anything is asked.
  if (!common::IsReadable(presetPath) || common::IsFolder(presetPath)) {
    io.err << "flockview: cannot read the preset '" << presetPath << "': "
           << common::LastOpenWords() << "\n";
    return 1;
  }
  if (!common::IsReadable(dbPath) || common::IsFolder(dbPath)) {
    io.err << "flockview: cannot read the database '" << dbPath << "': " << common::LastOpenWords()
           << "\n";
    return 1;
  }

  // The access check of opening a database.
  if (!GrantDatabaseAccess(io, config)) return 1;
  // Warnings as every mode prints them: "flockview: warning: ...", none under --quiet.
  HeadlessConsole console(io, false);
  config.LoadSharedSettings(console);

  // The database with the HR data that links records to their users (a demo database finds its
  // company's library beside it).
  session::CPeriodSession period(config);
  if (!hrFile.empty()) period.OverrideHRDataFile(hrFile);
  platform::ScriptedUserInteraction quiet;
  platform::Progress silent;
  if (std::string why = period.Open(dbPath, quiet, silent); !why.empty()) {
    io.err << "flockview: " << why << "\n";
    return 1;
  }
  std::string presetText, why;
  if (!ReadWhole(presetPath, presetText, why)) {
    io.err << "flockview: " << why << "\n";
    return 1;
  }

  // The current found set: every record, or the numbers of --within.
  if (!within.empty()) {
    const HsrRecordList& records = period.Records();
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
    std::vector<uint32_t> current;
    for (uint32_t i = 0; i < in.size(); ++i)
      if (in[i]) current.push_back(i);
    period.SetFound(std::move(current));
  }

  const session::PresetFindOutcome outcome = period.ApplyPreset(presetText, mode);
  if (!outcome.ok) {
    io.err << "flockview: " << outcome.error << " ('" << presetPath << "')\n";
    return 1;
  }
  if (!outcome.warning.empty()) io.err << "flockview: warning: " << common::EscapeControls(outcome.warning) << "\n";
  if (period.Settings().dataFilesEnabled && outcome.byDate)
    io.err << "flockview: note: data files are on, so the date criterion is taken as met by every "
              "record of '" << dbPath << "' (the database covers the period it was built for)\n";

  io.out << outcome.description << "\n";
  std::string lines;
  for (const CHSRRecord* r : period.FoundRecords()) {
    lines += std::to_string(r->recordNumber);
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
