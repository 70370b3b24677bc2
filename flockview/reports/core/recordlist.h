#pragma once
// The rules of the record list that do not depend on a window: the sort comparison, the status
// change with its raise rule and safety check, the status line, marking a record viewed, finding a
// record by its shown number, the document path with a report time, and the window title.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/listcolumns.h"

namespace flockview {

// ---- Sorting ----

/// Registry values of the sort state and their defaults (0, 1).
extern const char* const kSortColumnValue;     // "SortColumn"
extern const char* const kAscendingSortValue;  // "AscendingSort"

/// Compares two records by a column, ascending: negative, 0 or positive. The network login compares
/// as text ignoring case; the record number as an unsigned number; the end of period as a time; the
/// status by its code; HR columns as text ignoring case (the last usage by its date), a record
/// without a user row before one with a row; the summary columns by the numbers they show (risk 9
/// before 10); any other field by its value.
int CompareRecords(const CHSRRecord& a, const CHSRRecord& b, ColumnId column);

/// Sorts rows (indices into records) by a column. Equal rows keep the order of their record
/// indices, in both directions, so a sort is repeatable. Cheap per comparison: every row's key is
/// computed once.
void SortRows(std::vector<uint32_t>& rows, const HsrRecordList& records, ColumnId column,
              bool ascending);

/// The header click: the sort column clicked again flips the direction; another column becomes the
/// sort column, ascending.
void ClickSortColumn(int clicked, int& sortColumn, bool& ascending);

// ---- Status ----

extern const char* const kSafetyText;     // "Problem editing database. Please save and reopen."
extern const char* const kSafetyCaption;  // "Safety message"

/// Result of choosing a status from the status menu.
struct StatusChange {
  bool refused = false;          ///< the row's record and shown number disagreed: nothing changed
  std::vector<size_t> changed;   ///< indices of every record whose status changed (the chosen one
                                 ///< first when it changed)
};

/// Sets the status of record `index`, chosen on a row that showed `shownNumber` in its record-number
/// cell. Refused when index is out of range or the record's number is not the shown one. Every other
/// record with the same product user id and the same network login whose status is lower is raised
/// to the same status.
StatusChange ChangeStatus(HsrRecordList& records, size_t index, const std::string& shownNumber,
                          uint8_t status);

/// Selecting a record marks it viewed: "Never Viewed" becomes "No action yet". True when it changed
/// (the database is then modified).
bool MarkViewed(CHSRRecord& record);

/// The first record whose number equals the decimal value of the text (leading blanks and zeros
/// allowed), or nullopt.
std::optional<size_t> RecordByNumberText(const HsrRecordList& records, const std::string& text);

// ---- Status line ----

/// "Viewing %d of %d records", then " (%d selected)" when rows are selected, " (excluding %d inactive
/// users)" and " (excluding %d users with minimal data in range)" when those counts are above 0.
std::string StatusLineText(size_t visible, size_t all, size_t selected, int inactiveUsers,
                           int minimalDataUsers);

// ---- Document path and title ----

/// A document path as handed to the program: the path and an optional report time.
struct DocumentPath {
  std::string path;                 ///< "" for none
  std::optional<int64_t> reportTime;
};
/// "path -t TIME": the number after the last "-t" that ends the text is the report time and the path
/// is cut before that "-t" (blanks around it dropped); "Z:\ChooseReportToView" stands for no file.
DocumentPath ParseDocumentPath(const std::string& text);
/// The login a document path names: the path lowered, cut before ".hsr", what follows its last "\"
/// or "/" ("" when it has neither).
std::string LoginOfDocumentPath(const std::string& path);
/// Records of a login (compared ignoring case) whose end of period falls on the local calendar day
/// of `time`.
std::vector<size_t> RecordsOfUserDay(const HsrRecordList& records, const std::string& login,
                                     int64_t time);
/// The window title: "Flockview", or the file name of the database + " - Flockview".
std::string WindowTitle(const std::string& databasePath);

}  // namespace flockview
