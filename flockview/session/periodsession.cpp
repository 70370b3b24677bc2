/*
 * Holds one open period database as a session: the records, the user table giving HR data, and a
 * found set of indices into the records. Open, OpenBuilt, OpenStored and Adopt each point records_
 * and users_ at a source, renumber or take the records as they are, and reset the found set to all
 * records. Open loads its own HR table, OpenBuilt reuses the group build's table, OpenStored has
 * none, and Adopt takes both from the caller. FindNumbers and ApplyPreset then narrow found_,
 * which ExportFound, FoundRecords and ReportInputs read. Errors are returned as text, and an empty
 * string means success.
 */
#include "flockview/session/periodsession.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "common/fileutils.h"
#include "common/openfailure.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/reports/core/csvexport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/pseudonymise.h"
#include "flockview/reports/core/reportsync.h"
#include "platform/progress.h"
#include "platform/userinteraction.h"

namespace flockview::session {

namespace {

// A database whose file name ends with this suffix counts as a demo, but only if the name is
// longer than the suffix itself.
constexpr const char* kDemoSuffix = "-DEMO.hsr";

// The HR criteria a preset's text turns on (indices into the HR page).
std::vector<int> CheckedHrCriteria(const std::string& text) {
  // Scans the preset line by line and keeps entries written as 'B', a byte in 0xB9..0xBA, a letter
  // F..O, '=' and a value. The index is (byte - 0xB9) * 10 + (letter - 'F'), so 0xBA with 'H'
  // gives 1 * 10 + 2 = 12, and results run from 0 to 19.
  std::vector<int> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Needing at least five characters makes sure there is a value after '='.
    if (line.size() < 5 || line[0] != 'B' || line[3] != '=') continue;
    const unsigned char hi = static_cast<unsigned char>(line[1]);
    if (hi < 0xB9 || hi > 0xBA || line[2] < 'F' || line[2] > 'O') continue;
    std::string value = line.substr(4);
    // A trailing carriage return is dropped so presets with CRLF line ends compare the same; the
    // value "0" means the criterion is off.
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (value != "0") out.push_back((hi - 0xB9) * 10 + (line[2] - 'F'));
  }
  return out;
}

std::string OneLine(std::string text) {
  // Blank-line breaks become one space first, then any remaining newline becomes a space, so
  // "a\n\nb\nc" turns into "a b c".
  for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n")) text.replace(at, 2, " ");
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

}  // namespace

SessionSettings SessionSettings::Read(CAppConfig& config) {
  // The compare fields fall back to "Location" and "Department" when they are not configured.
  SessionSettings s;
  common::SettingsStore& store = config.Store();
  s.demo = config.IsDemo();
  s.dataFilesEnabled = config.DataFilesEnabled();
  s.hideResolved = config.ReadNumber("HideResolved", 0) != 0;
  s.userTable = ConfiguredUserTable(config);
  s.compareFields = {config.ReadString("CompField0", "Location"), config.ReadString("CompField1", "Department")};
  s.misc = find::MiscTexts::Read(store);
  return s;
}

std::string DemoLibraryBeside(const std::string& databasePath) {
  // Returns the demo library path only when the database name has the demo suffix and the library
  // file exists in the same folder. A bare name such as "x-DEMO.hsr" looks in ".". In every other
  // case it returns an empty string.
  const std::string name = common::FileNameOfPath(databasePath);
  const std::string suffix = kDemoSuffix;
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  const std::string folder = common::FolderOfPath(databasePath);
  const std::string library = (folder.empty() ? std::string(".") : folder) + "/" + kDemoLibraryName;
  return common::FileExists(library) ? library : std::string();
}

UserTableConfig UserTableSetup(const SessionSettings& settings, const std::string& databasePath) {
  // Beside a demo library, the HR data comes from that library unencoded, with no rights file, and
  // data files are read from the database's folder. Otherwise the configured table is used
  // unchanged.
  UserTableConfig tc = settings.userTable;
  if (const std::string library = DemoLibraryBeside(databasePath); !library.empty()) {
    tc.demo = true;
    tc.hrLocation = library;
    tc.hrEncoded = false;
    tc.rightsFile.clear();
    const std::string folder = common::FolderOfPath(databasePath);
    tc.dataFolder = folder.empty() ? std::string(".") : folder;
  }
  return tc;
}

reportview::ReportContext ReportInputsFor(CAppConfig& config, const std::string& databasePath,
                                          const std::string& lastSearch,
                                          const std::vector<std::string>& hrHeader,
                                          const std::array<std::string, 2>& compareFields) {
  // Each compare field name is resolved against the HR header in use, so the same names can map to
  // different columns in different HR data.
  reportview::ReportContext context;
  context.ReadSettings(config);
  context.databasePath = databasePath;
  context.lastSearch = lastSearch;
  context.hrColumns = reportview::ReportContext::HrColumnsOf(hrHeader);
  for (size_t i = 0; i < compareFields.size(); ++i)
    context.compare[i] = reportview::ReportContext::CompareFieldOf(hrHeader, compareFields[i]);
  return context;
}

std::string ReadPresetFile(const std::string& path, std::string& text) {
  // text is cleared first and holds whatever was read, even on failure. Reading stops once the
  // text passes 4 MiB (4,194,304 bytes), and a text that large counts as a failure.
  text.clear();
  if (!common::IsReadable(path) || common::IsFolder(path))
    return "cannot read the preset '" + path + "': " + common::LastOpenWords();
  FILE* f = common::LoggedOpen(path, "rb");
  if (!f) return "cannot read the preset '" + path + "': " + common::LastOpenWords();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    if (text.size() > (4u << 20)) break;  // a preset is a few lines; more is no preset
  }
  // A read error and an oversize text both give the same message, with no open-failure words
  // added.
  const bool failed = std::ferror(f) != 0 || text.size() > (4u << 20);
  common::LoggedClose(f);
  if (failed) return "cannot read the preset '" + path + "'";
  return {};
}

CPeriodSession::CPeriodSession(CAppConfig& config) : CPeriodSession(config, SessionSettings::Read(config)) {}

CPeriodSession::CPeriodSession(CAppConfig& config, SessionSettings settings)
    : compareFields(settings.compareFields), hideResolved(settings.hideResolved), config_(config),
      settings_(std::move(settings)) {}

CPeriodSession::~CPeriodSession() = default;

std::string CPeriodSession::Open(const std::string& databasePath, platform::UserInteraction& ui,
                                 platform::Progress& progress) {
  // State is reset before any check, so a failed Open leaves no records, an empty found set and an
  // empty, freshly made user table.
  path_ = databasePath;
  ownRecords_.clear();
  records_ = &ownRecords_;
  found_.clear();
  find_ = find::FindSession();
  ownUsers_ = std::make_unique<CUserTable>();
  users_ = ownUsers_.get();
  if (!common::IsReadable(databasePath) || common::IsFolder(databasePath))
    return "cannot read the database '" + databasePath + "': " + common::LastOpenWords();
  // With an HR override the configured table is kept as it is; otherwise a demo library beside the
  // database may replace it. No HR location means no HR load at all.
  UserTableConfig tc = hrOverridden_ ? settings_.userTable : UserTableSetup(settings_, databasePath);
  if (!tc.hrLocation.empty()) {
    const UserTableLoadResult loaded = users_->Load(tc, ui, progress);
    if (!loaded.ok)
      return "the HR data or the access rights could not be loaded (" + tc.hrLocation +
             (loaded.hrError.empty() ? "" : ": " + loaded.hrError) + ")";
  }
  HsrLoadOptions options;
  options.users = Users();
  options.progress = &progress;
  // The records are loaded against the users loaded above; the user table is loaded first because
  // of this.
  const HsrLoadResult loaded = CHSRDatabase::Load(databasePath, ownRecords_, options, ui);
  if (!loaded.error.empty()) return "cannot read the database '" + databasePath + "': " + loaded.error;
  NumberRecords(ownRecords_);
  found_ = find::AllRecords(ownRecords_);
  return {};
}

CGroupBuild& CPeriodSession::GroupBuild(platform::UserInteraction& ui) {
  // The build is created on first use and kept, so OpenBuilt can reuse its user table after
  // BuildPeriods.
  if (!build_) build_ = std::make_unique<CGroupBuild>(config_, ui);
  return *build_;
}

std::vector<BuildOutcome> CPeriodSession::BuildPeriods(const std::vector<BuildPeriod>& periods, bool force,
                                                       platform::Progress& progress,
                                                       platform::UserInteraction& ui) {
  CGroupBuild& build = GroupBuild(ui);
  // All periods run first, and each outcome is then concluded in order.
  std::vector<BuildOutcome> outcomes = build.RunPeriods(periods, force, progress);
  for (const BuildOutcome& outcome : outcomes) build.Conclude(outcome);
  return outcomes;
}

std::string CPeriodSession::OpenBuilt(const std::string& path, platform::UserInteraction& ui,
                                      platform::Progress& progress) {
  path_ = path;
  ownRecords_.clear();
  records_ = &ownRecords_;
  find_ = find::FindSession();
  // HR data comes from the group build only when its table is loaded; otherwise the session has no
  // users.
  users_ = build_ && build_->Users().IsLoaded() ? &build_->Users() : nullptr;
  HsrLoadOptions options;
  options.users = Users();
  options.progress = &progress;
  const HsrLoadResult loaded = CHSRDatabase::Load(path, ownRecords_, options, ui);
  if (!loaded.error.empty()) return "cannot read the database '" + path + "': " + loaded.error;
  NumberRecords(ownRecords_);
  found_ = find::AllRecords(ownRecords_);
  return {};
}

std::string CPeriodSession::OpenStored(const std::string& databasePath, platform::UserInteraction& ui,
                                       platform::Progress* progress) {
  path_ = databasePath;
  ownRecords_.clear();
  records_ = &ownRecords_;
  found_.clear();
  find_ = find::FindSession();
  ownUsers_.reset();
  users_ = nullptr;
  renumbered_.clear();
  HsrLoadOptions options;
  options.progress = progress;
  lastLoad_ = CHSRDatabase::Load(databasePath, ownRecords_, options, ui);
  if (!lastLoad_.error.empty()) {
    ownRecords_.clear();  // a database that could not be read is not taken as open
    return lastLoad_.error;
  }
  NumberRecords(ownRecords_, &renumbered_);
  found_ = find::AllRecords(ownRecords_);
  return {};
}

std::vector<int32_t> CPeriodSession::FindNumbers(const std::set<int32_t>& numbers) {
  // The found set becomes every record whose number was asked for, in record order, including
  // records that share a number. The return value lists the requested numbers that matched
  // nothing, in ascending order: asking for {3, 7} when only 3 exists returns {7}.
  std::vector<uint32_t> found;
  std::set<int32_t> seen;
  for (uint32_t i = 0; i < records_->size(); ++i) {
    const int32_t n = (*records_)[i]->recordNumber;
    if (numbers.count(n)) {
      found.push_back(i);
      seen.insert(n);
    }
  }
  found_ = std::move(found);
  std::vector<int32_t> missing;
  for (int32_t n : numbers)
    if (!seen.count(n)) missing.push_back(n);
  return missing;
}

std::string CPeriodSession::ExportFound(const std::string& path, const std::string& pseudonymKey) const {
  // Found indices past the end of the list are ignored, and a record found twice is written once.
  // Records are always written in list order.
  const HsrRecordList& records = *records_;
  std::vector<uint8_t> in(records.size(), 0);
  for (uint32_t i : found_)
    if (i < in.size()) in[i] = 1;
  const bool all = std::count(in.begin(), in.end(), 1) == static_cast<std::ptrdiff_t>(records.size());
  const std::vector<std::string> header = HrHeader();
  // With a key, found records are copied and the copies pseudonymised, so the session's records
  // are left unchanged.
  if (!pseudonymKey.empty()) {
    HsrRecordList copies;
    for (size_t i = 0; i < records.size(); ++i) {
      if (!in[i]) continue;
      copies.push_back(std::make_unique<CHSRRecord>(*records[i]));
      PseudonymiseRecord(*copies.back(), pseudonymKey);
    }
    return CCsvExport::WriteFile(path, copies, header, {});
  }
  // When every record is found, no filter is passed; otherwise records are matched by address
  // against the chosen set.
  if (all) return CCsvExport::WriteFile(path, records, header, {});
  std::unordered_set<const CHSRRecord*> chosen;
  for (size_t i = 0; i < records.size(); ++i)
    if (in[i]) chosen.insert(records[i].get());
  return CCsvExport::WriteFile(path, records, header,
                               [&chosen](const CHSRRecord& r) { return chosen.count(&r) != 0; });
}

std::string CPeriodSession::ReportFilingLocation(platform::UserInteraction& ui) {
  return CReportSync(config_, ui).FilingLocation(false);
}

ReportSyncOutcome CPeriodSession::SynchroniseReports(const std::string& password, platform::UserInteraction& ui) {
  // The outcome takes the sync object's appended count and its last error as they stand after
  // Synchronise.
  ReportSyncOutcome outcome;
  CReportSync sync(config_, ui);
  sync.password = password;
  outcome.masterPath = config_.MasterDatabaseFile();
  // The records appended are counted as they are copied: the master itself is not read (it may be
  // large, and only the reports added are asked for).
  outcome.result = sync.Synchronise(false);
  outcome.appended = sync.appended;
  outcome.error = sync.lastError;
  return outcome;
}

void CPeriodSession::Adopt(const std::string& databasePath, const HsrRecordList* records, CUserTable* users) {
  // A null list falls back to the session's own records; the users are the caller's, and the found
  // set becomes all records.
  path_ = databasePath;
  records_ = records ? records : &ownRecords_;
  users_ = users;
  found_ = find::AllRecords(*records_);
}

std::vector<std::string> CPeriodSession::HrHeader() const {
  return Users() ? Users()->Header() : std::vector<std::string>();
}

std::vector<const CHSRRecord*> CPeriodSession::FoundRecords() const {
  // Skips indices past the end of the list and, when hideResolved is set, resolved reports.
  std::vector<const CHSRRecord*> out;
  out.reserve(found_.size());
  for (uint32_t i : found_) {
    if (i >= records_->size()) continue;
    const CHSRRecord& r = *(*records_)[i];
    if (hideResolved && r.reportStatus == kResolved) continue;
    out.push_back(&r);
  }
  return out;
}

PresetFindOutcome CPeriodSession::ApplyPreset(const std::string& presetText, find::FindMode mode) {
  // Before the find runs, each HR criterion the preset turns on must exist in the HR page. The
  // first that does not gives an error and leaves found_ as it was: index 12 with 10 HR criteria
  // reports column 13.
  PresetFindOutcome outcome;
  find::FindSetup setup;
  setup.hrHeader = HrHeader();
  setup.misc = settings_.misc;
  setup.dataFilesEnabled = settings_.dataFilesEnabled;
  find::CFindCriteria criteria(setup);
  criteria.ApplyPresetText(presetText);
  const size_t hrCriteria = criteria.Page(find::CFindCriteria::kHR).Criteria().size();
  for (int i : CheckedHrCriteria(presetText)) {
    if (static_cast<size_t>(i) < hrCriteria) continue;
    outcome.error = "the preset finds by HR data key column " + std::to_string(i + 1) +
                    ", which the HR data in use does not have" +
                    (Users() ? "" : " (no HR data file is configured; use --hr FILE)");
    return outcome;
  }
  find::FindRunOptions run;
  run.mode = mode;
  // A nonzero now fixes the find's time; zero means the current clock time. The presets folder is
  // looked up once and then cached in the settings.
  run.now = now ? now : static_cast<int64_t>(std::time(nullptr));
  run.dataFilesEnabled = settings_.dataFilesEnabled;
  run.hideResolved = hideResolved;
  if (settings_.presetsFolder.empty()) settings_.presetsFolder = find::PresetsFolder(config_.Store());
  run.presetsFolder = settings_.presetsFolder;
  find::FindResult result = find::RunFind(criteria, find_, run, *records_, found_);
  const find::FindDescription& d = result.start.description;
  // An invalid find gives an error with the message on one line and leaves found_ unchanged;
  // found_ is replaced only on success.
  if (!d.Valid()) {
    outcome.error = std::string(find::kInvalidFindCaption) + ": " + OneLine(find::InvalidFindMessage(d.validity)) +
                    " (" + d.text + ")";
    return outcome;
  }
  outcome.ok = true;
  outcome.byDate = criteria.Time().Checked("BDT");
  outcome.description = d.text;
  outcome.warning = result.start.recentError;
  found_ = std::move(result.found);
  return outcome;
}

reportview::ReportContext CPeriodSession::ReportInputs() {
  // The last search passed on is the find session's cumulative text.
  return ReportInputsFor(config_, path_, find_.cumulative, HrHeader(), compareFields);
}

}  // namespace flockview::session
