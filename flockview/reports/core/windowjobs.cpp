/*
 * Runs the window's three long jobs on a worker thread. RunLoadJob calls CHSRDatabase::Load with
 * the user table and progress, RunExportJob writes a CSV through CCsvExport, and RunSyncJob builds
 * a CReportSync carrying the given password.
 */
#include "flockview/reports/core/windowjobs.h"

#include "flockview/reports/core/csvexport.h"
#include "platform/progress.h"
#include "platform/userinteraction.h"

namespace flockview {

LoadedDatabase RunLoadJob(const std::string& path, CUserRows* users, platform::Progress& progress,
                          platform::UserInteraction& worker) {
  LoadedDatabase loaded;
  HsrLoadOptions options;
  options.users = users;
  options.progress = &progress;
  loaded.result = CHSRDatabase::Load(path, loaded.records, options, worker);
  return loaded;
}

std::string RunExportJob(const ExportJob& job, platform::Progress& progress) {
  // A missing record list is returned as error text, and no progress stage is started.
  if (!job.records) return "no records to export";
  progress.Stage("Exporting Records", 0);
  std::function<bool(const CHSRRecord&)> include;
  // The filter stays empty unless selectedOnly is set. It matches records by address, so only
  // pointers into job.records can be found in chosen.
  if (job.selectedOnly)
    include = [&job](const CHSRRecord& r) { return job.chosen.count(&r) != 0; };
  return CCsvExport::WriteFile(job.path, *job.records, job.hrHeader, include);
}

SyncResult RunSyncJob(CReportSettings& config, const std::string& password, bool tellUser,
                      platform::UserInteraction& worker) {
  CReportSync sync(config, worker);
  sync.password = password;
  return sync.Synchronise(tellUser);
}

}  // namespace flockview
