/*
 * Loads the group database's user table. Load clears the rows and reads the access-rights text. It
 * then reads the HR data through CHRData::Read, passing a callback that creates the rights. When
 * the rights show unknown users, it adds a row for each qualifying data file that has no row yet.
 * Each visible row's last usage comes from its data file's write time; during Load those looks are
 * queued and made at the end on up to four threads. A rights failure ends the load with a warning,
 * worded by HrFileOpenMessage for a local HR file that would not open; a successful load stores
 * the row count for the next load's progress range.
 */
#include "flockview/app/core/usertable.h"

#include <cerrno>
#include "flockview/app/core/appconfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/folderlist.h"
#include "common/localdays.h"
#include "common/settingsstore.h"
#include "common/urlutil.h"
#include "common/webclient.h"
#include "flockview/app/core/accessrights.h"
#include "flockview/app/core/hrdata.h"
#include "platform/progress.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview {

namespace {


const char* const kLoadingText = "Loading User Database";
const char* const kRightsFailedText =
    "Warning: Access Control Database failed to load correctly. Please send error '%s' to Tenvora "
    "Support for further assistance.";
const char* const kHRLockedText =
    "\n\nHR Data File exists, but could not be opened. Is it already open/being edited in another "
    "application?\n\nIf not, report ";

}  // namespace

// ENOENT and ENOTDIR mean the path leads to no file, so the message asks for the setting to be
// fixed and carries no code. Any other errno gets the support code.
std::string HrFileOpenMessage(const std::string& path, int error, const std::string& code) {
  if (error == ENOENT || error == ENOTDIR)
    return "The HR data file '" + path + "' could not be opened (" + std::strerror(error) +
           "). Set \"HR Data File Location\" in Setup > Settings to the right file, or put the file there. "
           "Until then the access rights cannot be checked and no records are shown.";
  return "The HR data file '" + path + "' exists but could not be opened (" + std::strerror(error) +
         "). Close it in any program that is editing it and make sure it may be read, then load the data "
         "again. If that does not help, send the code '" + code + "' to Tenvora Support.";
}

namespace {

// The last-usage text and time of a user: the last write date of the user's data file in
// dataFolder (native form).
void SetLastUsage(CUserRow& row, const std::string& dataFolder) {
  // The row is reset first, so every early return leaves kUnknownText, last usage 0, and -1 for
  // write time and size.
  row.SetColumn(1, kUnknownText);
  row.lastUsage = 0;
  row.lastWrite = row.lastSize = -1;
  const std::string& login = row.Login();
  // A login names a file in the data folder, never a path elsewhere.
  if (dataFolder.empty() || login.empty() || login.find('/') != std::string::npos || login == "." ||
      login == "..")
    return;
  std::string path = dataFolder + "/" + login + ".tid";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  // Write time and size are kept only for regular files; any other entry still gets its date shown
  // below.
  if (S_ISREG(st.st_mode)) {
    row.lastWrite = static_cast<int64_t>(st.st_mtime);
    row.lastSize = static_cast<int64_t>(st.st_size);
  }
  std::time_t t = st.st_mtime;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return;
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  row.SetColumn(1, buf);
  // The local midnight of that day, without the time-zone file being looked at again for each user.
  row.lastUsage = static_cast<int32_t>(common::LocalDays::Midnight(static_cast<int64_t>(t)));
}

std::string DefaultDownload(const std::string& url, const std::string& localPath, bool binary) {
  return common::WebGet(url, localPath, nullptr, binary, false, "Flockview");
}

}  // namespace

CUserTable::CUserTable() : header_(BuiltInHeader()) {}
CUserTable::~CUserTable() = default;

std::vector<std::string> CUserTable::BuiltInHeader() {
  return {"PKey=Login", "Name", "UserEmail", "EmployeeID", "Key=Location", "Key=Department", "Script"};
}

void CUserTable::SetHeader(std::vector<std::string> header) {
  if (header.size() > 16) header.resize(16);
  header_ = std::move(header);
}

void CUserTable::SetRights(std::unique_ptr<CAccessRights> rights) { rights_ = std::move(rights); }

void CUserTable::Reset() {
  ClearRows();
  header_ = BuiltInHeader();
  rights_.reset();
  columnCount_ = visibleRows_ = rowsWithoutHR_ = 0;
  loaded_ = false;
}

bool CUserTable::NewRowsVisible() const { return rights_ && rights_->unknownVisible; }

std::shared_ptr<CUserRow> CUserTable::AddRow(const std::vector<std::string>& fields,
                                             const std::string& blankValue,
                                             const std::string& dataFolder) {
  auto row = std::make_shared<CUserRow>(fields.empty() ? std::string() : fields[0]);
  // Field i goes to column i + 1, because column 1 holds the last-usage text. Fields that would
  // reach kColumns are ignored. Example: seven fields fill columns 0 and 2 to 7 when kColumns
  // exceeds 7.
  for (size_t i = 1; i < fields.size() && i + 1 < CUserRow::kColumns; ++i)
    row->SetColumn(static_cast<int>(i) + 1, fields[i].empty() ? blankValue : fields[i]);
  // The widest row counts: seven fields give 8 columns, column 1 included.
  columnCount_ = std::max(columnCount_, static_cast<int>(fields.size()) + 1);
  // Without rights no row is visible; a hidden row shows "?" and its data file is never looked at.
  row->visible = rights_ && rights_->IsRowVisible(*row);
  if (row->visible) {
    ++visibleRows_;
    LookAtDataFile(row, dataFolder);
  } else {
    row->SetColumn(1, "?");
    row->lastUsage = 0;
  }
  return Insert(std::move(row));
}

std::shared_ptr<CUserRow> CUserTable::AddUnknownRow(const std::string& login,
                                                    const std::string& dataFolder) {
  auto row = std::make_shared<CUserRow>(login);
  // Columns 2 and up get kUnknownText. Column 1 is set by the data-file look, or to "?" below.
  for (int i = 2; i < CUserRow::kColumns; ++i) row->SetColumn(i, kUnknownText);
  row->withoutHRData = true;
  row->visible = rights_ && rights_->unknownVisible;
  if (row->visible) {
    ++visibleRows_;
    LookAtDataFile(row, dataFolder);
  } else {
    row->SetColumn(1, "?");
  }
  // Counted whether the row is visible or not.
  ++rowsWithoutHR_;
  return Insert(std::move(row));
}

void CUserTable::LookAtDataFile(std::shared_ptr<CUserRow>& row, const std::string& dataFolder) {
  // During Load, rows of the folder being loaded are queued for LookAtPendingDataFiles; any other
  // folder is looked at at once.
  if (deferLooks_ && dataFolder == pendingFolder_) {
    pendingLooks_.push_back(row);
    return;
  }
  SetLastUsage(*row, platform::ToNativePath(dataFolder));
}

void CUserTable::LookAtPendingDataFiles() {
  deferLooks_ = false;
  // Moving out and then clearing leaves pendingLooks_ empty even if the moved-from vector is not,
  // so a second call finds nothing.
  std::vector<std::shared_ptr<CUserRow>> rows = std::move(pendingLooks_);
  pendingLooks_.clear();
  if (rows.empty()) return;
  const std::string folder = platform::ToNativePath(pendingFolder_);
  // Each look is a system call that waits on the file system and touches its row only: a large
  // table is looked at on several threads, in batches taken in turn.
  constexpr size_t kBatch = 64;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // One thread per 256 rows, at most 4 and at most the cores. For example, 1000 rows give 4
  // threads, 300 give 2, and 100 give 1, the calling thread alone.
  const size_t threads = std::min<size_t>({cores, 4, (rows.size() + 4 * kBatch - 1) / (4 * kBatch)});
  std::atomic<size_t> next{0};
  auto work = [&] {
    // fetch_add hands each thread its own batch of 64 indices; a thread stops once the counter
    // passes the row count.
    for (size_t first; (first = next.fetch_add(kBatch)) < rows.size();)
      for (size_t i = first; i < std::min(rows.size(), first + kBatch); ++i) SetLastUsage(*rows[i], folder);
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  // The calling thread works too, so only threads - 1 helpers are started.
  work();
  for (std::thread& h : helpers) h.join();
}

int CUserTable::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < header_.size(); ++i)
    if (common::EqualsNoCase(HeaderCellName(header_[i]), name))
      return i == 0 ? 0 : static_cast<int>(i) + 1;
  return -1;
}

std::string CUserTable::ColumnText(const CUserRow* row, int index) {
  if (!row) return {};
  return row->Column(index);
}

UserTableLoadResult CUserTable::Load(const UserTableConfig& config, platform::UserInteraction& ui,
                                     platform::Progress& progress) {
  UserTableLoadResult result;
  // A loaded table is left as it is; Reset clears loaded_ so the next call loads again.
  if (loaded_) {
    result.ok = true;
    return result;
  }
  // Rows made while the table was not loaded (a database opened before any build links its logins
  // here) go: a login row of that kind, invisible for want of rights, would otherwise stand in for
  // the user's HR row or data-file row. Records that link to such rows keep them.
  ClearRows();
  columnCount_ = visibleRows_ = rowsWithoutHR_ = 0;
  UserTableConfig cfg = config;
  if (!cfg.download) cfg.download = DefaultDownload;
  const std::string operatorName = cfg.operatorName ? *cfg.operatorName : platform::UserName();

  progress.Stage(kLoadingText, 0);
  // The rows' looks at their data files are made together once the rows are known.
  deferLooks_ = true;
  pendingFolder_ = cfg.dataFolder;
  struct LooksAtEnd {
    CUserTable& table;
    ~LooksAtEnd() { table.LookAtPendingDataFiles(); }
  } looksAtEnd{*this};
  const std::string rightsText =
      CAccessRights::LoadText(cfg.demo ? std::string() : cfg.rightsFile, cfg.hrLocation, cfg.demo,
                              operatorName, cfg.downloadFolder, cfg.download, ui, &result.diagnostic);

  auto makeRights = [&]() {
    // Rights are made only once, from header_ as it stands when the callback is called.
    if (!rights_) rights_ = std::make_unique<CAccessRights>(rightsText, header_);
  };
  header_ = BuiltInHeader();
  if (cfg.hrLocation.empty()) {
    // With no HR file, the header is just the login, the rights are made at once, and the
    // diagnostic records "Hn".
    header_ = {"PKey=Login"};
    makeRights();
    result.diagnostic += "Hn";
  } else {
    result.hrError = CHRData::Read(cfg, *this, makeRights, ui, progress);
    result.diagnostic += result.hrError.empty() ? "Hr" : "H:" + result.hrError;
  }
  // Non-zero only when the HR file failed to open; it selects HrFileOpenMessage below.
  const int hrOpenError = result.hrError == kHROpenFailed ? common::LastOpenError() : 0;

  if (!rights_) {
    std::string diag = result.diagnostic;
    // A local HR file that exists but would not open gets the locked-file text in front of the
    // diagnostic.
    if (result.hrError == kHROpenFailed && !common::IsWebAddress(cfg.hrLocation) &&
        common::FileExists(platform::ToNativePath(cfg.hrLocation)))
      diag = kHRLockedText + diag;
    // The 512 extra characters hold the format's fixed text around the diagnostic.
    std::vector<char> text(diag.size() + 512);
    std::snprintf(text.data(), text.size(), kRightsFailedText, diag.c_str());
    std::string message = text.data();
    // A local HR file that cannot be opened: the file, the reason and what to do come first. A file
    // that is not there is the operator's to fix and needs no support code; one that exists but
    // cannot be opened ends with the code for support, last.
    if (hrOpenError && !common::IsWebAddress(cfg.hrLocation))
      message = HrFileOpenMessage(platform::ToNativePath(cfg.hrLocation), hrOpenError, result.diagnostic);
    ui.Message(message, "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
    result.ok = false;
    // The diagnostic returned is the one shown in the general warning, with the locked-file text
    // when it was added.
    result.diagnostic = diag;
    return result;
  }

  // Data files of users without HR rows are listed only when the rights show unknown users; logins
  // that already have a row get no second one.
  if (rights_->unknownVisible && !cfg.dataFolder.empty()) {
    result.dataFolderListed = platform::ToNativePath(cfg.dataFolder);
    result.dataFolderListing = std::make_shared<const common::FolderListing>(common::ListFolder(result.dataFolderListed));
    for (const std::string& name : result.dataFolderListing->FileNames()) {
      std::optional<std::string> login = LoginOfDataFile(name);
      if (login && !FindRow(*login)) AddUnknownRow(*login, cfg.dataFolder);
    }
  }

  common::SettingsStore::Instance().WriteNumber(
      platform::Hive::CurrentUser, std::string(common::kTenvoraSettingsKey) + "GeneralSetup",
      "LastHRDataRecCount", RowCount());
  loaded_ = true;
  result.ok = true;
  return result;
}

UserTableConfig ConfiguredUserTable(CAppConfig& config) {
  UserTableConfig tc;
  tc.hrLocation = config.HRDataFile();
  tc.hrEncoded = config.HRDataFileEncoded();
  tc.rightsFile = config.RightsFileSetting();
  tc.dataFolder = config.DataFolder();
  tc.downloadFolder = config.WorkFolder();
  tc.blankValue = config.BlankValue();
  tc.progressRange = config.LastHRDataRecCount();
  return tc;
}

std::optional<std::string> LoginOfDataFile(const std::string& fileName) {
  const std::string ext = ".tid";
  // The extension check is case-sensitive and needs at least one character before ".tid".
  if (fileName.size() <= ext.size() || fileName.compare(fileName.size() - 4, 4, ext) != 0)
    return std::nullopt;
  const std::string merged = ".tid.merged.tid";
  if (fileName.size() >= merged.size() &&
      fileName.compare(fileName.size() - merged.size(), merged.size(), merged) == 0)
    return std::nullopt;
  // Rejects yearly archives: in "u-20ab.tid" the last nine characters "-20ab.tid" begin with
  // "-20".
  if (fileName.size() >= 9 && fileName.compare(fileName.size() - 9, 3, "-20") == 0)
    return std::nullopt;
  // Example: "u1.tid" gives "u1".
  return fileName.substr(0, fileName.size() - 4);
}

}  // namespace flockview
