#pragma once
// Running a find: the description and recent searches first, then the test of every record in one
// of three modes. New tests every record; AND tests only the records visible now (it narrows the
// found set); OR tests only the records not visible now (it widens it). A record is visible when it
// is in the found set, unless Hide Resolved is on and its status is Resolved.
//
// The found set is given and returned as record indices (positions in the record list, ascending),
// so the evaluation depends on nothing but the records and the criteria.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "flockview/find/core/findcriteria.h"
#include "flockview/reports/core/hsrrecord.h"

namespace flockview::find {

enum class FindMode { New = 0, And = 1, Or = 2 };

/// The dialog's results: Find Now, Cancel, and the two refinements.
constexpr int kFindNowCommand = 1;
constexpr int kCancelCommand = 2;
constexpr int kRefineAndCommand = 32843;
constexpr int kRefineOrCommand = 32844;
/// The refine menu's texts.
extern const char* const kRefineOrText;   // "&Add the results of this search to ... (\"OR\" search)"
extern const char* const kRefineAndText;  // "&Refine search results by only ... (\"AND\" search)"

/// What the program keeps between finds of one run: the cumulative description of the found set
/// (the report shows it as the last search) and the date settings of the last find.
struct FindSession {
  std::string cumulative;
  std::optional<FindDates> lastDates;
  /// After loading a database or finding all records.
  void ClearDescription() { cumulative.clear(); }
  /// New sets it to d; AND appends " AND " + d; OR appends " OR " + d.
  void Add(FindMode mode, const std::string& d);
};

/// What a run needs besides the criteria.
struct FindRunOptions {
  FindMode mode = FindMode::New;
  int64_t now = 0;                 ///< 0: the clock
  bool dataFilesEnabled = false;   ///< the records were built for the find's date window
  bool hideResolved = false;
  std::string presetsFolder;       ///< where the recent searches go ("" = not kept)
};

/// What the first step of a run gives.
struct FindStart {
  FindDescription description;
  DateWindow window;          ///< the dates the records should cover (for a rebuild from data files)
  std::string recentError;    ///< the recent searches could not be written ("" = fine)
};

/// The first step of a run: describes the find; when valid, rotates the recent searches, adds the
/// description to the session, keeps the date settings and prepares the pages for testing. A caller
/// that rebuilds the database for the date window does so between this and EvaluateFind.
FindStart BeginFind(CFindCriteria& criteria, FindSession& session, const FindRunOptions& options);

/// Tests the records in the mode (after BeginFind) and returns the new found set.
std::vector<uint32_t> EvaluateFind(const CFindCriteria& criteria, const HsrRecordList& records,
                                   std::span<const uint32_t> currentFound, FindMode mode,
                                   bool hideResolved);

/// The same on a found-set object of the record list (one flag per record index, with Size(),
/// Contains(i), Reset(count, all) and Set(i, in)): the set is replaced by the find's result.
template <typename FoundSet>
void EvaluateFindInto(const CFindCriteria& criteria, const HsrRecordList& records, FoundSet& found,
                      FindMode mode, bool hideResolved) {
  std::vector<uint32_t> current;
  for (size_t i = 0; i < found.Size() && i < records.size(); ++i)
    if (found.Contains(i)) current.push_back(static_cast<uint32_t>(i));
  const std::vector<uint32_t> result = EvaluateFind(criteria, records, current, mode, hideResolved);
  found.Reset(records.size(), false);
  for (uint32_t i : result) found.Set(i, true);
}

/// Both steps; an invalid find leaves the found set as it was.
struct FindResult {
  FindStart start;
  std::vector<uint32_t> found;
};
FindResult RunFind(CFindCriteria& criteria, FindSession& session, const FindRunOptions& options,
                   const HsrRecordList& records, std::span<const uint32_t> currentFound);

/// Every record index, for a freshly loaded database.
std::vector<uint32_t> AllRecords(const HsrRecordList& records);

}  // namespace flockview::find
