#pragma once
// The group database build: from the folder of user data files, the HR data and the access rights,
// one period record per visible user is written into a period file in the work folder ("Data From
// 03-01-2024 to 03-30-2024.hsr"), with the health status reports of the period merged in. The period
// file is a cache: a later build of the same period reuses it until the cache is cleaned, the rights
// file changes or a build is forced.
//
// The file is written to a temporary file beside it and renamed only when complete, so an interrupted
// or failed build never leaves a period file that a later build would take as complete. User data
// files are read on every core; records are written in the order the folder lists the files (by name).
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "flockview/app/core/periodsummary.h"
#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/hsrrecord.h"
#include "platform/progress.h"
#include "platform/userinteraction.h"

namespace flockview {

class CAppConfig;
class CRecordWriter;

/// The build result when the HR data or the rights could not be loaded.
extern const char* const kLoadFailed;  // "loadfailed"
/// File name of the demo company's HR library in the work folder.
extern const char* const kDemoLibraryName;  // "demouserlib.txt"

/// The message when the folder of user data files cannot be read: which folder, why, and where to
/// set it ("" folder: none is set).
std::string DataFolderProblemText(const std::string& folder, const std::string& reason);

/// A message for the operator that came up during a build; the caller shows it after the build.
struct BuildNotice {
  std::string text, caption;
  platform::Icon icon = platform::Icon::None;
  bool operator==(const BuildNotice&) const = default;
};

/// What a build gives back to its caller.
struct [[nodiscard]] BuildOutcome {
  /// The period file; "loadfailed" when the HR data or the rights could not be loaded; "" when the
  /// period file could not be written or the build was cancelled.
  std::string path;
  bool reused = false;     ///< an existing period file was taken
  bool cancelled = false;  ///< stopped on a cancel request; nothing was written
  std::vector<BuildNotice> notices;  ///< in the order they came up
  int filesCounted = -1;   ///< user data files counted by a written build (LastTIDFileCount), else -1
  int usersWritten = -1;   ///< period records written by a written build, else -1
  int usersOmitted = -1;   ///< users left out for too little activity by a written build, else -1
};

class CGroupBuild {
 public:
  /// Hooks into the rest of the program; every hook is optional.
  struct Hooks {
    /// Synchronises the reports of the filing location into the master database before they are
    /// merged (default: the report synchronisation with the configuration's settings).
    std::function<void()> synchronise;
    /// The path the main window watches for new reports (Clean cache keeps young period files while
    /// it exists); default: none.
    std::function<std::string()> watchedReportPath;
    /// Prepares the demo company in the work folder before the user table is loaded in demo mode
    /// (default: the demo generator; see useExistingDemo).
    std::function<void()> prepareDemo;
    /// Whether the default demo generator keeps a company made today with that many users. Unset:
    /// Build asks the operator through the interaction; Run keeps it.
    std::function<bool(int users)> useExistingDemo;
  };

  /// A build over a configuration and an interaction (neither owned; both must outlive the build).
  CGroupBuild(CAppConfig& config, platform::UserInteraction& ui);
  ~CGroupBuild();

  Hooks& GetHooks() { return hooks_; }

  /// Builds (or reuses) the period file of the days from..to (times inside the first and last day),
  /// reporting to progress; cancel stops it between chunks of user data files. Shows nothing and
  /// writes no setting: the outcome carries the notices and the count to store (see Conclude). May
  /// run on a worker thread while nothing else uses this build, its configuration or the settings.
  BuildOutcome Run(int64_t from, int64_t to, bool force, platform::Progress& progress);
  /// Builds (or reuses) the period files of several periods (times inside their first and last
  /// days) in one pass: each user data file is read once for all periods to be written, and each
  /// file comes out as Run of that period alone writes it. A period whose file is reused is not
  /// read; a period asked twice is built once. One outcome per period, in the order asked; notices
  /// come in the outcome of the period they concern, those of the whole pass (HR data, rights,
  /// reports) in the first. The progress has one stage for the files of all periods.
  ///
  /// A caller that wants the records of the periods written can take them from the sink as they
  /// are written instead of reading the files back: every record line of a file written by this
  /// run (without its line end), with the index of its period as asked (a period asked twice: the
  /// first). The lines of one period come in file order, one at a time, on the thread that writes
  /// that file; those of different periods may come at the same time on different threads. A
  /// reused period gives none; the lines of a file that is not committed in the end are not in it.
  using RecordSink = std::function<void(size_t period, std::string_view line)>;
  std::vector<BuildOutcome> RunPeriods(const std::vector<BuildPeriod>& periods, bool force,
                                       platform::Progress& progress, const RecordSink& sink = {});
  /// Shows the outcome's notices through the interaction and stores LastTIDFileCount; call on the
  /// thread that owns the settings. The path becomes the database path.
  void Conclude(const BuildOutcome& outcome);

  /// Run reporting to progress, asking the operator through the interaction where Run keeps the
  /// default (the demo company of today), then Conclude. Call on the thread that owns the
  /// interaction. Returns the period file path, "loadfailed" when the HR data or rights could not
  /// be loaded, or "" when the period file could not be written or the build was cancelled (the
  /// operator was told).
  std::string Build(int64_t from, int64_t to, bool force, platform::Progress& progress);
  /// RunPeriods reporting to progress and asking as Build does, then Conclude of every outcome in
  /// order (the last period's file becomes the database path). The paths, one per period, as Build
  /// gives.
  std::vector<std::string> BuildPeriods(const std::vector<BuildPeriod>& periods, bool force,
                                        platform::Progress& progress);
  /// Builds the default period (see DefaultPeriod) without force; the result becomes the database
  /// path.
  std::string BuildDefaultPeriod(platform::Progress& progress, int64_t now = std::time(nullptr));
  /// The default period: the `days` whole days that end with yesterday (days below 1 count as 1).
  static BuildPeriod DefaultPeriod(int64_t now, int days);
  /// The period file of a period: work folder + "/Data From %m-%d-%Y to %m-%d-%Y[-DEMO].hsr".
  std::string PeriodFilePath(const BuildPeriod& period);

  /// Frees the HR data and access rights (the next build loads them again).
  void Reset();
  /// Deletes period files of the work folder: all of them when refresh is set, else those older than
  /// 14 days, and those younger than 2 days while the watched report path exists.
  void CleanCache(bool refresh);
  /// Deletes the files this program put in the work folder: period files (and their unfinished
  /// temporary files), the demo company's library and data files, and downloaded copies. Nothing else
  /// of that folder is touched.
  void ClearWorkFolder();

  /// Path of the last built or reused period file, or "loadfailed".
  const std::string& DatabasePath() const { return databasePath_; }
  CUserTable& Users() { return *users_; }
  /// The application's report list, consumed by the build.
  HsrRecordList& Reports() { return reports_; }

  // Counts of the last build; with several periods written, UsersWritten and UsersOmitted are
  // those of the last one (each outcome carries its own).
  bool ReportsMerged() const { return reportsMerged_; }
  int InactiveUsersSkipped() const { return inactiveSkipped_; }
  int UsersOmitted() const { return usersOmitted_; }
  /// The exclusion counts (inactive users skipped, users with minimal data omitted) of the period
  /// file at path, as this object wrote it; {0, 0} for a file it did not write (another database,
  /// a period file of an earlier run).
  std::pair<int, int> ExclusionsOf(const std::string& path) const;
  int FilesCounted() const { return filesCounted_; }
  int UsersWritten() const { return usersWritten_; }
  /// User data files read by the last build, each once whatever the number of periods (0 when
  /// every period file was reused).
  int FilesRead() const { return filesRead_; }

  /// Threads that read user data files (0: one per core).
  int threads = 0;
  /// "Now" for the inactive-user rule (0: the clock).
  int64_t clock = 0;

 private:
  struct FileJob;
  struct Identity;
  // The settings a build works with, read once before its files are read.
  struct Settings {
    bool ignoreInactive = true;
    int inactiveDays = 120;
    bool ignoreRelInactive = true;
    int relInactiveDays = 5;
    int relInactiveMins = 5;
    std::string dataFolder;
  };
  struct PeriodFile;
  // RunPeriods; questions go to asker (null: they take their defaults).
  std::vector<BuildOutcome> RunAsking(const std::vector<BuildPeriod>& periods, bool force,
                                      platform::Progress& progress, platform::UserInteraction* asker,
                                      const RecordSink& sink = {});
  bool LoadUserTable(platform::Progress& progress, platform::UserInteraction& talk,
                     platform::UserInteraction* asker);
  bool CanReuse(const std::string& periodFile);
  void LoadReports(PeriodFile& file, bool synchronise, platform::Progress& progress,
                   platform::UserInteraction& talk);
  // The steps of writing period files: the ones written are those left open.
  void WritePeriodFiles(std::vector<PeriodFile*>& files, platform::Progress& progress,
                        platform::UserInteraction& talk, const RecordSink& sink);
  std::vector<FileJob> QualifyingFiles();
  bool KeepsUser(const PeriodReadResult& result, int daysInPeriod) const;
  void WriteUserRecord(CRecordWriter& writer, const FileJob& job, const PeriodReadResult& result,
                       const Identity& identity, const BuildPeriod& period);
  void MergeSubmittedReport(PeriodFile& file, const std::string& login);
  void WriteRemainingReports(PeriodFile& file, const RecordSink& sink);
  void CannotCreate(PeriodFile& file, int why);

  CAppConfig& config_;
  platform::UserInteraction& ui_;
  std::vector<BuildNotice> notices_;  // of the running build, not of one period
  Hooks hooks_;
  Settings settings_;
  bool tableFresh_ = false;  // the running build loaded the user table (its look at each file holds)
  // The data folder as the running build's load of the user table listed it (null: not listed).
  std::shared_ptr<const common::FolderListing> tableListing_;
  std::string tableListed_;
  std::unique_ptr<CUserTable> users_;
  HsrRecordList reports_;
  std::string databasePath_;
  bool reportsMerged_ = false;
  int inactiveSkipped_ = 0;
  int usersOmitted_ = 0;
  int filesCounted_ = 0;
  int usersWritten_ = 0;
  int filesRead_ = 0;
  std::string folderProblemTold_;  // the data folder and reason last told (told once)
  mutable std::mutex exclusionsMutex_;
  std::unordered_map<std::string, std::pair<int, int>> exclusions_;  // by period file path
};

}  // namespace flockview
