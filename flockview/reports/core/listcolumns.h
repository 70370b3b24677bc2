#pragma once
// The columns of the record list. A column is a stored field (by its field code), a column of the
// record's user row (HR data, with row column 1 the last-usage text) or one of the summary columns
// computed from the record's usage figures. The three kinds are told apart by ColumnId, never by
// ranges of one integer, so a stored field such as "AC" (code 2) is never read as an HR column.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flockview/reports/core/hsrrecord.h"

namespace flockview {

enum class ColumnKind : uint8_t { Field, Hr, Summary };

/// The summary columns, in table order.
enum class SummaryColumn : uint8_t {
  RiskScore,             ///< "Risk Score": desktop risk x 100
  HoursTotal,            ///< "Hours Total": active hours
  BreakCompliance,       ///< "Break Compliance": overall break compliance x 100
  MouseStrain,           ///< "Mouse Strain": thousands and a level
  KbdStrain,             ///< "Kbd Strain": thousands and a level
  SimulateNoRarurEdive,  ///< "Simulate no RarurEdive": risk without automatic clicking
};

/// Identity of a list column.
struct ColumnId {
  ColumnKind kind = ColumnKind::Field;
  /// Field: the field code; Hr: the user-row column (0 login, 1 last usage, 2.. the HR fields);
  /// Summary: the SummaryColumn value.
  int index = 0;

  static constexpr ColumnId Field(int code) { return {ColumnKind::Field, code}; }
  static constexpr ColumnId Hr(int rowColumn) { return {ColumnKind::Hr, rowColumn}; }
  static constexpr ColumnId Summary(SummaryColumn s) {
    return {ColumnKind::Summary, static_cast<int>(s)};
  }
  friend constexpr bool operator==(const ColumnId&, const ColumnId&) = default;
};

/// One entry of the column table.
struct ListColumn {
  std::string title;
  int width = 80;  ///< pixels
  ColumnId id;
  bool visible = true;
};

/// The column table holds at most 31 entries: 3 fixed, at most 21 HR columns, 7 at the end.
constexpr int kMaxListColumns = 31;
/// Registry value of the column visibility ("1"/"0" per table position) and its default.
extern const char* const kViewFieldsValue;     // "ViewFields"
extern const char* const kDefaultViewFields;

/// Builds the column table: "Record#", "Status", "Date/Time", one column per HR header name (row
/// column 0, then 2, 3, ...) while the table holds fewer than 24 entries, then "Risk Score", "Hours
/// Total", "Break Compliance", "Mouse Strain", "Kbd Strain", "Last Usage" and "Simulate no
/// RarurEdive". Visibility from viewFields (positions past its end are visible; position 0 always);
/// in data files mode Status and Date/Time are never visible.
std::vector<ListColumn> BuildColumnTable(const std::vector<std::string>& hrNames,
                                         const std::string& viewFields, bool dataFilesMode);
/// The ViewFields text of a table: one "1" or "0" per position, in order.
std::string ViewFieldsText(const std::vector<ListColumn>& table);
/// True when position `index` of the table may be switched on and off by the operator (not
/// Record#, and in data files mode not Status and Date/Time).
bool ColumnSwitchable(int index, bool dataFilesMode);

/// The cell text of a record in a column, computed when asked (the list keeps no copies).
std::string CellText(const CHSRRecord& record, ColumnId column);
/// The number a summary column shows (and sorts by).
double SummaryNumber(const CHSRRecord& record, SummaryColumn column);
/// Risk (fraction) the record would have without automatic clicking, and the rise of the risk
/// curve over the desktop risk (fraction, at least 0): the two figures of "Simulate no RarurEdive".
std::pair<double, double> SimulatedRisk(const CHSRRecord& record);

}  // namespace flockview
