#pragma once
// Report synchronisation: fetches the health status reports waiting at the organisation's filing
// location and appends them to the master database. The filing location (setting
// ReportFilingLocation) is "*N:" + a network folder holding "SubmittedHSRs.hsr", "*R:" + the
// organisation's identifier on the maker's report service, "*I:" + an address of the organisation's
// own, or "*L" (local databases only).
#include <cstdint>
#include <functional>
#include <string>

namespace platform {
class UserInteraction;
}

namespace flockview {

class CHSRDatabase;
class CReportSettings;
class CUserRows;

/// File name of a downloaded batch of reports in the download folder.
extern const char* const kReportDownloadName;  // "HSRDL.tmp"

/// What a synchronisation did.
enum class SyncResult {
  NotConfigured,  ///< no usable filing location
  Appended,       ///< reports were added to the master database
  NothingNew,     ///< nothing was waiting (or the reply held no report)
  Failed,         ///< the transfer failed or the master database could not be written
};

class CReportSync {
 public:
  /// Posts a form to an address and writes the reply's body to outputPath; "" on success, else the
  /// transfer's error text. The default is the program's HTTP client.
  using PostFunction = std::function<std::string(const std::string& address,
                                                 const std::string& outputPath,
                                                 const std::string& form,
                                                 const std::string& agent)>;

  /// A synchroniser over a configuration and an interaction (neither owned).
  CReportSync(CReportSettings& config, platform::UserInteraction& ui);

  /// The filing location: the user's ReportFilingLocation, else the machine's, else the shared
  /// setting, else "*L". "hsr-write.cgi" in it is rewritten to "hsr-pull.cgi" (and saved). A usable
  /// "*N:", "*R:" or "*I:" location is returned; for a network folder the folder is checked (when
  /// validate is set and reports are enabled, a missing folder is reported once per run). Anything
  /// else gives "" and switches reports off, telling the operator when validate is set and reports
  /// were on.
  std::string FilingLocation(bool validate);
  /// The folder of a "*N:" location (without "MasterDatabase.hsr" and the final separator), native.
  static std::string NetworkFolder(const std::string& location);

  /// Fetches the waiting reports into the master database. tellUser reports an empty batch.
  SyncResult Synchronise(bool tellUser);
  /// Closes the open database (the operator may save; a cancel does not stop the synchronisation),
  /// synchronises telling the operator, and opens the master database when the location is a
  /// network folder or a server. accessDenied is asked only when no database was loaded; a true
  /// answer stops everything. Returns true when the master database was opened.
  bool SynchroniseAndOpen(CHSRDatabase& database, const std::function<bool()>& accessDenied,
                          CUserRows* users = nullptr);

  /// Where a downloaded batch is written: download folder + "/HSRDL.tmp".
  std::string DownloadFilePath();

  /// The access password sent with requests (the one in force in the program).
  std::string password;
  /// Folder of the downloaded batch (default: the work folder).
  std::string downloadFolder;
  /// The transfer (default: an HTTP POST through the program's client, within the two limits below).
  PostFunction post;
  /// Largest reply accepted from a server, in bytes, and the seconds a whole transfer may take.
  unsigned long long maxReplyBytes = 1ull << 30;
  long replyDeadlineSeconds = 600;
  /// Report records the last Synchronise appended to the master database.
  int64_t appended = 0;
  /// Why the last Synchronise failed, naming the file or server and the reason; "" after success.
  std::string lastError;

  /// The request counter of this program run: 1 at start, raised after each request to the service.
  static int RequestCounter();
  /// Starts a new run: request counter 1, missing-folder warning not yet shown (tests).
  static void ResetRunState();

 private:
  CReportSettings& config_;
  platform::UserInteraction& ui_;
};

}  // namespace flockview
