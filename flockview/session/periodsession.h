#pragma once
// The period session: one report database opened with its users, as the window and every headless
// mode use it, so that the same request gives the same records and texts everywhere.
//
//   CPeriodSession session(config);                 // takes the settings snapshot
//   if (auto why = session.Open(path, ui, progress); !why.empty()) fail(why);
//   auto found = session.ApplyPreset(presetText, find::FindMode::New);
//   reportview::RecordReport r = reportview::BuildReport(session.FoundRecords(), session.ReportInputs());
//
// The settings are read once, when the session is made (SessionSettings); nothing below reads the
// registry again. A session is used from one thread.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/usertable.h"
#include "flockview/find/core/findcriteria.h"
#include "flockview/find/core/findrun.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/reportsync.h"

namespace platform {
class Progress;
class UserInteraction;
}

namespace flockview {
class CAppConfig;
}

namespace flockview::session {

/// The settings a session works with, read from the configuration once.
struct SessionSettings {
  bool demo = false;
  bool dataFilesEnabled = true;
  bool hideResolved = false;          ///< HideResolved
  UserTableConfig userTable;          ///< the configured HR data, rights and folders
  /// The presets folder (where a find keeps its recent searches); "" until the first find asks
  /// for it, as finding it makes the folder.
  std::string presetsFolder;
  std::array<std::string, 2> compareFields{"Location", "Department"};  ///< CompField0, CompField1
  find::MiscTexts misc = find::MiscTexts::Defaults();

  static SessionSettings Read(CAppConfig& config);
};

/// The demo company's HR library beside a demo period file (a name ending in "-DEMO.hsr", as the
/// build writes it in demo mode) when that library exists; "" for any other database.
std::string DemoLibraryBeside(const std::string& databasePath);

/// How the user table of a database is loaded: the demo library beside a demo period file, else
/// the configured HR data file with its rights (hrLocation "" when there is none).
UserTableConfig UserTableSetup(const SessionSettings& settings, const std::string& databasePath);

/// The report inputs of the window and of --report: settings texts, the database, the cumulative
/// find description, the HR columns of the header and the two compare fields by name (a name that
/// is no column of the header leaves its charts unchosen).
reportview::ReportContext ReportInputsFor(CAppConfig& config, const std::string& databasePath,
                                          const std::string& lastSearch,
                                          const std::vector<std::string>& hrHeader,
                                          const std::array<std::string, 2>& compareFields);

/// Reads a preset file (.hfp) whole; "" or why not, naming the file.
std::string ReadPresetFile(const std::string& path, std::string& text);

/// What a find from a preset gave.
struct PresetFindOutcome {
  bool ok = false;
  std::string error;        ///< why not ("" when ok), one line
  std::string description;  ///< the find's description
  std::string warning;      ///< e.g. the recent searches could not be written
  bool byDate = false;      ///< the preset finds by the report date
};

/// What a synchronisation of the master database gave.
struct ReportSyncOutcome {
  SyncResult result = SyncResult::NotConfigured;
  std::string masterPath;  ///< the master database
  int64_t appended = 0;    ///< report records added to it
  std::string error;       ///< why it failed, naming the file or server ("" when none was given)
};

class CPeriodSession {
 public:
  /// Takes the settings snapshot of config.
  explicit CPeriodSession(CAppConfig& config);
  /// With settings given (tests; the caller's own snapshot).
  CPeriodSession(CAppConfig& config, SessionSettings settings);
  ~CPeriodSession();
  CPeriodSession(const CPeriodSession&) = delete;
  CPeriodSession& operator=(const CPeriodSession&) = delete;

  const SessionSettings& Settings() const { return settings_; }
  /// An HR data file that replaces the configured one (before Open).
  void OverrideHRDataFile(const std::string& path) {
    settings_.userTable.hrLocation = path;
    hrOverridden_ = true;
  }

  /// Opens a report database with its user table (HR data and access rights), reporting to
  /// progress; every record found. "" or why not, naming the file.
  std::string Open(const std::string& databasePath, platform::UserInteraction& ui, platform::Progress& progress);
  /// The group build of the session's configuration, made at first use (its notices go to ui).
  CGroupBuild& GroupBuild(platform::UserInteraction& ui);
  /// Builds (or reuses) the period files of periods in one pass over the user data files and
  /// concludes each (its notices shown, the file count kept); the outcomes in the order asked.
  std::vector<BuildOutcome> BuildPeriods(const std::vector<BuildPeriod>& periods, bool force,
                                         platform::Progress& progress, platform::UserInteraction& ui);
  /// Opens a period file this session built, with the build's user table (not read again).
  std::string OpenBuilt(const std::string& path, platform::UserInteraction& ui, platform::Progress& progress);
  /// Opens a report database as it is stored, without a user table (as the window opens a database
  /// file): every record numbered as the window numbers them, every record found. "" or the
  /// reader's reason (LastLoad() tells what was read). The read shows on progress when one is given.
  std::string OpenStored(const std::string& databasePath, platform::UserInteraction& ui,
                         platform::Progress* progress = nullptr);
  /// What the last OpenStored read, and the record numbers it changed ("old -> new").
  const HsrLoadResult& LastLoad() const { return lastLoad_; }
  const std::vector<std::pair<int32_t, int32_t>>& Renumbered() const { return renumbered_; }
  /// Makes the records of these numbers the found set, in list order; the numbers no record has.
  std::vector<int32_t> FindNumbers(const std::set<int32_t>& numbers);
  /// Writes the found records (resolved ones too) as a CSV export to path ("-": standard output);
  /// with a pseudonym key, each person's login, name, e-mail and employee number are replaced by
  /// their pseudonyms. "" or why not.
  std::string ExportFound(const std::string& path, const std::string& pseudonymKey = {}) const;
  /// The usable report filing location, "" when none is configured (then reports are off).
  std::string ReportFilingLocation(platform::UserInteraction& ui);
  /// Fetches the reports waiting at the filing location into the master database, sending the
  /// access password in force.
  ReportSyncOutcome SynchroniseReports(const std::string& password, platform::UserInteraction& ui);
  /// Takes records the caller loaded (the window's open database) with the user table they link to.
  void Adopt(const std::string& databasePath, const HsrRecordList* records, CUserTable* users);

  const std::string& DatabasePath() const { return path_; }
  const HsrRecordList& Records() const { return *records_; }
  /// The user table, or null when there is no HR data.
  CUserTable* Users() const { return users_ && users_->IsLoaded() ? users_ : nullptr; }
  std::vector<std::string> HrHeader() const;

  /// The found set: record indices in list order.
  const std::vector<uint32_t>& Found() const { return found_; }
  void SetFound(std::vector<uint32_t> found) { found_ = std::move(found); }
  /// The found records, without those of resolved status while Hide Resolved is on.
  std::vector<const CHSRRecord*> FoundRecords() const;
  find::FindSession& FindState() { return find_; }

  std::array<std::string, 2> compareFields;
  bool hideResolved = false;
  int64_t now = 0;  ///< the find's clock (0: the real one)

  /// Runs a find from a preset's text (with the HR data of the database) in mode over the found set.
  PresetFindOutcome ApplyPreset(const std::string& presetText, find::FindMode mode);
  /// The inputs of the record report of the found set.
  reportview::ReportContext ReportInputs();

 private:
  CAppConfig& config_;
  SessionSettings settings_;
  std::string path_;
  HsrRecordList ownRecords_;
  std::unique_ptr<CUserTable> ownUsers_;
  const HsrRecordList* records_ = &ownRecords_;
  CUserTable* users_ = nullptr;
  std::vector<uint32_t> found_;
  find::FindSession find_;
  bool hrOverridden_ = false;
  std::unique_ptr<CGroupBuild> build_;
  HsrLoadResult lastLoad_;
  std::vector<std::pair<int32_t, int32_t>> renumbered_;
};

}  // namespace flockview::session
