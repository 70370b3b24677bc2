/*
 * Works out the organisation's filing location and pulls the reports waiting there into the master
 * database. FilingLocation tries the user setting, then the machine key, then the shared settings
 * file, and falls back to "*L". It renames the write script to the pull script and switches
 * reports off for any unusable location. Synchronise takes a network folder's batch directly, or
 * posts a form to the maker's service or the organisation's own address into a download file, then
 * hands the file to AppendBatchToMaster. The request counter and the once-per-run folder warning
 * live at file scope, so every CReportSync shares them until ResetRunState restores them.
 */
#include "flockview/reports/core/reportsync.h"

#include <algorithm>
#include <cctype>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/makerservice.h"
#include "common/urlutil.h"
#include "common/webclient.h"
#include "flockview/reports/core/reportsettings.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview {

const char* const kReportDownloadName = "HSRDL.tmp";

namespace {

// Sent as the request field of each service request and raised after it; a program run starts at
// 1.
int g_requestCounter = 1;
// Set by the first missing-folder warning so later FilingLocation calls of the run stay silent.
bool g_folderWarningShown = false;

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The second character upper-cased, without checking the '*' before it: "*n:x" gives 'N', and a
// text shorter than two characters gives 0.
char KindOf(const std::string& location) {
  return location.size() >= 2 ? static_cast<char>(std::toupper(static_cast<unsigned char>(location[1])))
                              : 0;
}

// True for an address whose host is this machine.
bool IsLocalAddress(const std::string& address) {
  size_t start = address.find("://");
  if (start == std::string::npos) return false;
  start += 3;
  std::string host = address.substr(start, address.find_first_of("/?#", start) - start);
  // A bracketed IPv6 host counts as local only when it is the loopback "[::1]", with or without a
  // port after it.
  if (!host.empty() && host[0] == '[') return host.rfind("[::1]", 0) == 0;
  host = host.substr(0, host.find(':'));
  host = common::AsciiLower(host);
  return host == "localhost" || host.rfind("127.", 0) == 0;
}

// The access password travels only over https, or to this machine.
bool SafeForPassword(const std::string& address) {
  const std::string lower = common::AsciiLower(address);
  return lower.rfind("https://", 0) == 0 || (lower.rfind("http://", 0) == 0 && IsLocalAddress(lower));
}

// The scheme, host and port of an address (what names the server in messages).
std::string ServerOf(const std::string& address) {
  const size_t scheme = address.find("://");
  const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = address.find_first_of("/?#", hostStart);
  return address.substr(0, end);
}

// A transfer error in words.
std::string TransferReason(const std::string& error, unsigned long long maxBytes, long deadline) {
  // With the default limit of 1ull << 30, a too-large reply reads "the reply is larger than
  // 1073741824 bytes (ReplyTooLarge)".
  if (error == "ReplyTooLarge")
    return "the reply is larger than " + std::to_string(maxBytes) + " bytes (" + error + ")";
  // Matches every error text that begins with "InternetTimeout"; other errors are passed on
  // unchanged.
  if (error.rfind("InternetTimeout", 0) == 0)
    return "the reply did not come in time (the whole transfer may take " + std::to_string(deadline) +
           " seconds) (" + error + ")";
  return error;
}

}  // namespace

CReportSync::CReportSync(CReportSettings& config, platform::UserInteraction& ui) : config_(config), ui_(ui) {}

int CReportSync::RequestCounter() { return g_requestCounter; }

void CReportSync::ResetRunState() {
  g_requestCounter = 1;
  g_folderWarningShown = false;
}

// Skips the three characters "*N:" without checking them. "*N:\\srv\\hsr\\MasterDatabase.hsr"
// becomes "\\srv\\hsr". A location of three characters or fewer gives "".
std::string CReportSync::NetworkFolder(const std::string& location) {
  std::string rest = location.size() > 3 ? location.substr(3) : std::string();
  // 18 is the length of "MasterDatabase.hsr".
  if (EndsWith(rest, "MasterDatabase.hsr")) rest.resize(rest.size() - 18);
  while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) rest.pop_back();
  return NativeFolder(rest);
}

std::string CReportSync::FilingLocation(bool validate) {
  common::SettingsStore& store = config_.Store();
  // The first non-empty source wins: the user setting, then the machine key, then any section of
  // the shared settings file.
  std::string location = config_.ReadString("ReportFilingLocation", "");
  if (location.empty())
    location = store.ReadString(platform::Hive::LocalMachine, kTenvoraMachineKey, "ReportFilingLocation", "");
  if (location.empty()) location = config_.SharedFileText("", "ReportFilingLocation").value_or("");
  if (location.empty()) location = "*L";

  static const std::string kWrite = "hsr-write.cgi", kPull = "hsr-pull.cgi";
  if (location.find(kWrite) != std::string::npos) {
    // Each search resumes just past the 12-character replacement, so replaced text is never
    // scanned again. The setting is saved only when at least one rename happened.
    for (size_t at = location.find(kWrite); at != std::string::npos;
         at = location.find(kWrite, at + kPull.size()))
      location.replace(at, kWrite.size(), kPull);
    config_.WriteString("ReportFilingLocation", location);
  }

  const char kind = KindOf(location);
  const bool reportsEnabled = config_.ReadNumber("ReportsEnabled", 0) != 0;
  // Usable means at least four characters, '*' first and ':' third. Because KindOf upper-cases,
  // "*r:" passes as well as "*R:".
  if (location.size() > 3 && location[0] == '*' && location[2] == ':' &&
      (kind == 'N' || kind == 'R' || kind == 'I')) {
    if (kind == 'N' && reportsEnabled) {
      // Only the returned text gains the final separator; the stored setting keeps its form. The
      // resize cannot empty the text, because "*N:" remains.
      if (EndsWith(location, "MasterDatabase.hsr")) location.resize(location.size() - 18);
      if (location.back() != '\\' && location.back() != '/') location += '\\';
      const std::string folder = NetworkFolder(location);
      // Warned once per run, and only with validate, even when the folder is still missing on
      // later calls.
      if (validate && !common::IsFolder(folder) && !g_folderWarningShown) {
        g_folderWarningShown = true;
        ui_.Message("Warning: The configured network location (" + folder + ") does not exist",
                    "Folder Doesn't Exist", platform::Buttons::Ok, platform::Icon::Warning);
      }
    }
    return location;
  }
  if (validate && reportsEnabled) {
    ui_.Message("Status Reports location is not valid. Please return to settings and correct.",
                "Incorrect configuration", platform::Buttons::Ok, platform::Icon::Warning);
  }
  // Reports are switched off even when validate is false; only the message depends on it.
  config_.WriteNumber("ReportsEnabled", 0);
  return {};
}

std::string CReportSync::DownloadFilePath() {
  // An empty downloadFolder falls back to the work folder, which the settings create when missing.
  std::string folder = downloadFolder.empty() ? config_.WorkFolder() : downloadFolder;
  return folder + "/" + kReportDownloadName;
}

SyncResult CReportSync::Synchronise(bool tellUser) {
  // Cleared first, so an early return never leaves the counts or error of an earlier run.
  lastError.clear();
  appended = 0;
  const std::string location = FilingLocation(true);
  if (location.empty()) return SyncResult::NotConfigured;
  const std::string master = config_.MasterDatabaseFile();
  common::CreateFolder(config_.MasterDatabaseFolder());
  const char kind = KindOf(location);
  if (kind == 'N') {
    const std::string batch = NetworkFolder(location) + "/" + kSubmittedReportsName;
    // Taken before the append so that a batch that was never there can be told from one that could
    // not be added.
    const bool existed = common::FileExists(batch);
    BatchAppendCounts counts;
    // A true return means nothing was appended. It counts as failure only when the batch existed
    // before and is still there afterwards; notReportFile picks the message.
    if (AppendBatchToMaster(batch, master, tellUser, ui_, &counts)) {
      if (!existed || !common::FileExists(batch)) return SyncResult::NothingNew;
      lastError = counts.notReportFile ? "'" + batch + "' is not a report file; the master database was left as it was"
                                       : "the reports of '" + batch + "' could not be added to '" + master + "'";
      return SyncResult::Failed;
    }
    appended = counts.records;
    return counts.records > 0 ? SyncResult::Appended : SyncResult::NothingNew;
  }
  // "*L" only reaches here when the organisation is set to use local databases alone, so the
  // operator is told and nothing is fetched.
  if (kind == 'L') {
    ui_.Message(
        "You are not configured to access Health Status Reports via a network. You may access local "
        "databases.",
        "Access Error", platform::Buttons::Ok, platform::Icon::Error);
    return SyncResult::NotConfigured;
  }
  std::string address, form;
  if (kind == 'R') {
    // The request counter is raised as soon as the form is built, so a transfer that fails still
    // uses up its number.
    address = common::MakerServiceUrl(common::kReportDownloadPath) + "?";
    form = common::BuildFormBody({{common::kFormOrgId, location.substr(3)},
                                  {common::kFormPassword, password},
                                  {common::kFormRequest, std::to_string(g_requestCounter)}});
    ++g_requestCounter;
  } else if (kind == 'I') {
    // The organisation's address is used as written after "*I:". The password check below blocks
    // plain http to other hosts before any form is sent.
    address = location.substr(3);
    if (!SafeForPassword(address)) {
      lastError = "the access password is only sent to an https:// address, not to " + address;
      ui_.Message("Reports were not fetched from " + address +
                      ": the access password is only sent to an https:// address.",
                  "Incorrect configuration", platform::Buttons::Ok, platform::Icon::Warning);
      return SyncResult::Failed;
    }
    form = common::BuildFormBody({{common::kFormPassword, password}});
  } else {
    return SyncResult::NotConfigured;
  }
  const std::string download = DownloadFilePath();
  // The download folder may differ from the master's, so it is created separately.
  common::CreateFolder(common::FolderOfPath(download));
  const std::string server = ServerOf(address);
  std::string error;
  // An injected post replaces the HTTP client entirely, and the size and time limits are then not
  // applied.
  if (post) {
    error = post(address, download, form, common::kServiceUserAgent);
  } else {
    common::WebConnection connection;
    connection.maxBodyBytes = maxReplyBytes;
    connection.deadlineSeconds = replyDeadlineSeconds;
    error = common::WebPost(address, download, nullptr, false, false, form, common::kServiceUserAgent,
                            &connection);
  }
  // A transfer error is not shown in the window (the reply is simply not there); it is kept for the
  // caller, and the download file keeps nothing of the reply.
  if (!error.empty()) {
    lastError = "no reports from " + server + ": " + TransferReason(error, maxReplyBytes, replyDeadlineSeconds);
    return SyncResult::Failed;
  }
  BatchAppendCounts counts;
  if (AppendBatchToMaster(download, master, tellUser, ui_, &counts, "the reply of " + server)) {
    // A reply that is not a report file is deleted; after any other failure the download file
    // stays in place.
    if (counts.notReportFile) {
      common::DeleteFile(download);
      lastError = "the reply of " + server + " is not a report file; the master database was left as it was";
    } else {
      lastError = "the reports of " + server + " could not be added to '" + master + "'";
    }
    // The window shows only this general message; the detailed reason is left in lastError.
    ui_.Message("Error synchronizing data", "", platform::Buttons::Ok, platform::Icon::Error);
    return SyncResult::Failed;
  }
  appended = counts.records;
  return counts.records > 0 ? SyncResult::Appended : SyncResult::NothingNew;
}

bool CReportSync::SynchroniseAndOpen(CHSRDatabase& database, const std::function<bool()>& accessDenied,
                                     CUserRows* users) {
  if (database.Loaded()) {
    // Only a database that is already loaded is closed. accessDenied is consulted only when none
    // is loaded.
    database.Close();  // a cancel there does not stop the synchronisation
  } else if (accessDenied && accessDenied()) {
    return false;
  }
  // The result is ignored: the master database is opened even after a failed synchronisation.
  Synchronise(true);
  // Re-read without validation so that warnings given during Synchronise are not repeated.
  const std::string location = FilingLocation(false);
  const char kind = KindOf(location);
  if (location.empty() || (kind != 'I' && kind != 'N' && kind != 'R')) return false;
  return database.Open(config_.MasterDatabaseFile(), true, users);
}

}  // namespace flockview
