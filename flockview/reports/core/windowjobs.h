#pragma once
// The long work of the main window, in the form the window runs it on a worker thread of the job
// runner: loading a report database, exporting records and synchronising reports. A job reads only
// its inputs (which nobody changes while it runs: the window is blocked by its progress dialog) and
// writes only what it returns; the window takes the result over on its own thread when the job has
// ended. Messages go through the worker's seam (platform::WorkerInteraction), which has them answered
// on the user-interface thread.
#include <string>
#include <unordered_set>
#include <vector>

#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/reportsync.h"

namespace platform {
class Progress;
class UserInteraction;
}  // namespace platform

namespace flockview {

class CReportSettings;
class CUserRows;

/// A database read by the load job, for the window to adopt.
struct LoadedDatabase {
  HsrRecordList records;
  HsrLoadResult result;  ///< result.error set: the file could not be read (the operator was told)
};

/// Reads the report database at path, linking records to the user table's rows (users: null for
/// none; the table gains rows for unknown logins, so the window must not read it meanwhile), with
/// its progress as the stage "Reading User Data" over the file's bytes.
LoadedDatabase RunLoadJob(const std::string& path, CUserRows* users, platform::Progress& progress,
                          platform::UserInteraction& worker);

/// What the export job writes.
struct ExportJob {
  std::string path;                      ///< the CSV file
  const HsrRecordList* records = nullptr;  ///< the open database's records (read only)
  std::vector<std::string> hrHeader;     ///< the user table's header cells ("" columns: none)
  bool selectedOnly = false;             ///< only the records in `chosen`
  std::unordered_set<const CHSRRecord*> chosen;  ///< the selected rows' records
};

/// Writes the export file; "" on success, else why not (nothing is shown).
std::string RunExportJob(const ExportJob& job, platform::Progress& progress);

/// Synchronises the master database with the filing location through the worker's seam, with the
/// access password in force (tellUser: an empty batch is reported).
SyncResult RunSyncJob(CReportSettings& config, const std::string& password, bool tellUser,
                      platform::UserInteraction& worker);

}  // namespace flockview
