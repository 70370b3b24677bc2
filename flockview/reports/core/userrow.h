#pragma once
// The user rows that records link to: one row per user (network login), with the HR columns of the
// organisation's user table. Row column 0 is the login, column 1 the last-usage text, column i + 1 the
// HR file's field i (i >= 1). CUserRows is the row store keyed by login; the user table of the group
// build (HR data and access rights) builds on it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace flockview {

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
  /// Modification time of the data file "<login>.tid" when the table looked at it, -1 when it did
  /// not find one (a build that loaded the table with it needs no second look).
  int64_t lastWrite = -1;
  int64_t lastSize = -1;  ///< its size then
  bool visible = false;       ///< the access rights let the operator see this user
  bool withoutHRData = false; ///< made from a user data file alone

 private:
  std::array<std::string, kColumns> columns_;
};

/// Rows by login (compared case-insensitively; the last added row of a login wins).
class CUserRows {
 public:
  CUserRows() = default;
  virtual ~CUserRows() = default;
  CUserRows(const CUserRows&) = delete;
  CUserRows& operator=(const CUserRows&) = delete;

  /// The row of a login, or null.
  std::shared_ptr<CUserRow> FindRow(std::string_view login) const;
  /// The row of a login, created (login only, other columns empty, without HR data, visible when
  /// NewRowsVisible) when there is none.
  std::shared_ptr<CUserRow> FindOrCreateRow(std::string_view login);

  /// Rows in the order they were added.
  const std::vector<std::shared_ptr<CUserRow>>& Rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }

 protected:
  /// Whether a row made for an unknown login is visible (default: no).
  virtual bool NewRowsVisible() const { return false; }
  std::shared_ptr<CUserRow> Insert(std::shared_ptr<CUserRow> row);
  void ClearRows();

 private:
  std::vector<std::shared_ptr<CUserRow>> rows_;
  std::unordered_map<std::string, std::shared_ptr<CUserRow>> byLogin_;  // lower-case login
};

}  // namespace flockview
