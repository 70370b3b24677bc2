#pragma once
// The user table of the group database: the organisation's HR rows keyed by network login, plus rows
// for users that only have a data file. Row column 0 is the login, column 1 the last-usage text,
// column i + 1 the HR file's field i (i >= 1). The table also owns the operator's access rights.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class UserInteraction;
}

namespace flockview {

class CAccessRights;

/// The text of an unknown value ("<Unknown>").
extern const char* const kUnknownText;

/// Kind of a header cell, by its prefix (case-insensitive).
enum class HeaderKind { PrimaryKey /*"PKey="*/, GroupingKey /*"Key="*/, Plain };
HeaderKind HeaderCellKind(const std::string& cell);
/// The cell's name without its "PKey=" or "Key=" prefix.
std::string HeaderCellName(const std::string& cell);

/// One user of the table.
class CUserRow {
 public:
  /// Columns 0..16.
  static constexpr int kColumns = 17;

  CUserRow() = default;
  explicit CUserRow(std::string login) { columns_[0] = std::move(login); }

  /// Column text; "???" for a column outside 0..16.
  const std::string& Column(int index) const;
  /// Sets a column 0..16 (others are ignored).
  void SetColumn(int index, std::string text);
  const std::string& Login() const { return columns_[0]; }

  int32_t lastUsage = 0;      ///< last write of the user's data file (seconds since 1970), or 0
  bool visible = false;       ///< the access rights let the operator see this user
  bool withoutHRData = false; ///< made from a user data file alone

 private:
  std::array<std::string, kColumns> columns_;
};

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

/// Outcome of CUserTable::Load.
struct UserTableLoadResult {
  bool ok = false;            ///< false: the rights could not be loaded; the program should close
  std::string diagnostic;     ///< short code of the steps taken (shown in the failure warning)
  std::string hrError;        ///< the HR file's error text, when there was one
};

class CUserTable {
 public:
  CUserTable();
  ~CUserTable();
  CUserTable(const CUserTable&) = delete;
  CUserTable& operator=(const CUserTable&) = delete;

  /// The header used when the HR file has none: PKey=Login, Name, UserEmail, EmployeeID,
  /// Key=Location, Key=Department, Script.
  static std::vector<std::string> BuiltInHeader();
  /// Up to 16 header cells as written (prefixes kept).
  const std::vector<std::string>& Header() const { return header_; }
  void SetHeader(std::vector<std::string> header);

  /// Loads the access rights and the HR data, builds the rows and adds rows for user data files
  /// without HR data (when the rights show such users); shows progress. Does nothing when already
  /// loaded. On a rights failure shows the "Access Control Database failed to load" warning.
  UserTableLoadResult Load(const UserTableConfig& config, platform::UserInteraction& ui);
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
  /// The row of a login (compared case-insensitively; the last added wins), or null.
  std::shared_ptr<CUserRow> FindRow(const std::string& login) const;
  /// The row of a login, created (login only, other columns empty) when there is none.
  std::shared_ptr<CUserRow> FindOrCreateRow(const std::string& login);

  /// Row column of a header name (case-insensitive, prefix ignored): cell 0 gives 0, cell i >= 1
  /// gives i + 1; -1 when no cell has that name.
  int ColumnIndex(const std::string& name) const;
  /// The row's column text; "???" for a bad index, "" without a row.
  static std::string ColumnText(const CUserRow* row, int index);

  /// Rows in the order they were added.
  const std::vector<std::shared_ptr<CUserRow>>& Rows() const { return rows_; }
  int ColumnCount() const { return columnCount_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int VisibleRowCount() const { return visibleRows_; }
  int RowsWithoutHRData() const { return rowsWithoutHR_; }

  /// The operator's rights (null until loaded).
  CAccessRights* Rights() const { return rights_.get(); }
  void SetRights(std::unique_ptr<CAccessRights> rights);

 private:
  std::shared_ptr<CUserRow> Insert(std::shared_ptr<CUserRow> row);

  std::vector<std::string> header_;
  std::vector<std::shared_ptr<CUserRow>> rows_;
  std::unordered_map<std::string, std::shared_ptr<CUserRow>> byLogin_;  // lower-case login
  std::unique_ptr<CAccessRights> rights_;
  int columnCount_ = 0;
  int visibleRows_ = 0;
  int rowsWithoutHR_ = 0;
  bool loaded_ = false;
};

/// The login of a user data file name, or nullopt when the name does not qualify: it must end in
/// ".tid" (case-sensitive), not in ".tid.merged.tid", and not be a yearly archive ("-20" as the first
/// three of its last nine characters).
std::optional<std::string> LoginOfDataFile(const std::string& fileName);

}  // namespace flockview
