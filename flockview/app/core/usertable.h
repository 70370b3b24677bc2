#pragma once
// The user table of the group database: the organisation's HR rows keyed by network login, plus rows
// for users that only have a data file (the rows themselves: flockview/reports/core/userrow.h). The
// table also owns the operator's access rights.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/folderlist.h"
#include "flockview/reports/core/userrow.h"

namespace platform {
class Progress;
class UserInteraction;
}

namespace flockview {

class CAccessRights;

/// Everything loading the table needs from the configuration. Paths may be in Windows form; they are
/// turned native on use.
struct UserTableConfig {
  std::string hrLocation;       ///< HR data file: path or web address; empty = no HR data file
  bool hrEncoded = false;       ///< the encoded variant was selected
  std::string rightsFile;       ///< shared setting Tenvora/UMAccessFile ("" = beside the HR file)
  std::string dataFolder;       ///< folder of the user data files
  std::string downloadFolder;   ///< per-user writable folder for downloaded copies
  std::string blankValue = "---";  ///< shared setting Reports/BlankValue
  bool demo = false;            ///< demo mode: rights "+", hrLocation is the demo library
  std::optional<std::string> operatorName;  ///< default: the platform's user name
  int32_t progressRange = 1000; ///< LastHRDataRecCount
  /// Downloads a web address into a local file; returns "" or the error text. Default: the HTTP client.
  std::function<std::string(const std::string& url, const std::string& localPath, bool binary)>
      download;
};

class CAppConfig;
/// The user table of the configured HR data file, its rights and folders (not demo mode): the one
/// place where the configuration becomes a table's setup. Reads the configuration once.
UserTableConfig ConfiguredUserTable(CAppConfig& config);

/// Outcome of CUserTable::Load.
struct UserTableLoadResult {
  bool ok = false;            ///< false: the rights could not be loaded; the program should close
  std::string diagnostic;     ///< short code of the steps taken (shown in the failure warning)
  std::string hrError;        ///< the HR file's error text, when there was one
  /// The listing of the data folder the load took for the users without HR rows (null when it
  /// took none), and the folder listed (native form): a build that follows at once needs no second
  /// listing.
  std::shared_ptr<const common::FolderListing> dataFolderListing;
  std::string dataFolderListed;
};

class CUserTable : public CUserRows {
 public:
  CUserTable();
  ~CUserTable();

  /// The header used when the HR file has none: PKey=Login, Name, UserEmail, EmployeeID,
  /// Key=Location, Key=Department, Script.
  static std::vector<std::string> BuiltInHeader();
  /// Up to 16 header cells as written (prefixes kept).
  const std::vector<std::string>& Header() const { return header_; }
  void SetHeader(std::vector<std::string> header);

  /// Loads the access rights and the HR data, builds the rows and adds rows for user data files
  /// without HR data (when the rights show such users), reporting to progress. Does nothing when
  /// already loaded. On a rights failure shows the "Access Control Database failed to load" warning.
  UserTableLoadResult Load(const UserTableConfig& config, platform::UserInteraction& ui,
                           platform::Progress& progress);
  bool IsLoaded() const { return loaded_; }
  /// Frees rows, header and rights.
  void Reset();

  /// Adds a row from the fields of one HR line: field 0 to column 0, field i >= 1 to column i + 1
  /// (an empty field becomes blankValue); visibility from the rights; last usage from the user's data
  /// file in dataFolder when visible. The row is returned.
  std::shared_ptr<CUserRow> AddRow(const std::vector<std::string>& fields,
                                   const std::string& blankValue, const std::string& dataFolder);
  /// Adds a row for a user data file without HR data: columns 2 and up "<Unknown>", visibility from
  /// the rights' unknown-users flag.
  std::shared_ptr<CUserRow> AddUnknownRow(const std::string& login, const std::string& dataFolder);

  /// Row column of a header name (case-insensitive, prefix ignored): cell 0 gives 0, cell i >= 1
  /// gives i + 1; -1 when no cell has that name.
  int ColumnIndex(const std::string& name) const;
  /// The row's column text; "???" for a bad index, "" without a row.
  static std::string ColumnText(const CUserRow* row, int index);

  int ColumnCount() const { return columnCount_; }
  int VisibleRowCount() const { return visibleRows_; }
  int RowsWithoutHRData() const { return rowsWithoutHR_; }

  /// The operator's rights (null until loaded).
  CAccessRights* Rights() const { return rights_.get(); }
  void SetRights(std::unique_ptr<CAccessRights> rights);

 protected:
  /// Rows made for unknown logins follow the rights' unknown-users flag.
  bool NewRowsVisible() const override;

 private:
  std::vector<std::string> header_;
  std::unique_ptr<CAccessRights> rights_;
  int columnCount_ = 0;
  int visibleRows_ = 0;
  int rowsWithoutHR_ = 0;
  bool loaded_ = false;
  // While Load runs, the looks at the users' data files wait for the end of the load, where they
  // are made on several threads (rows of the folder pendingFolder_ only).
  bool deferLooks_ = false;
  std::string pendingFolder_;
  std::vector<std::shared_ptr<CUserRow>> pendingLooks_;
  void LookAtDataFile(std::shared_ptr<CUserRow>& row, const std::string& dataFolder);
  void LookAtPendingDataFiles();
};

/// The message for a local HR data file that cannot be opened (errno `error`): the file, the reason
/// and the fix first; only for a file that exists, the support code last.
std::string HrFileOpenMessage(const std::string& path, int error, const std::string& code);

/// The login of a user data file name, or nullopt when the name does not qualify: it must end in
/// ".tid" (case-sensitive), not in ".tid.merged.tid", and not be a yearly archive ("-20" as the first
/// three of its last nine characters).
std::optional<std::string> LoginOfDataFile(const std::string& fileName);

}  // namespace flockview
