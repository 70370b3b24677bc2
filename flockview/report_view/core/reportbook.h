#pragma once
// A report book: one averaged report per value of an HR column plus one for everybody, with a
// contents page, for the safety meeting.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "flockview/report_view/core/recordreport.h"

namespace flockview::reportview {

struct ReportBookEntry {
  std::string group;     ///< the column's value; "Everybody" for the whole set
  std::string fileName;  ///< safe file name of its report, ".pdf" included
  std::vector<const CHSRRecord*> records;
  int hiddenUnder = 0;   ///< K when the group has fewer than K users: no report, no file, no records
};

/// A file name for a group's report that is safe for any value: no folder separators, control
/// characters or leading dots, at most 80 characters before ".pdf", and distinct from every name in
/// taken (a number is added when needed; the name is added to taken).
std::string BookFileName(const std::string& value, std::set<std::string>& taken);

/// The book's reports: one per distinct value of groupOf (sorted by name, the empty value as
/// "<Unknown>"), then "Everybody". File names are numbered in that order ("01 Sales.pdf").
std::vector<ReportBookEntry> PlanReportBook(const std::vector<const CHSRRecord*>& records,
                                            const std::function<std::string(const CHSRRecord&)>& groupOf);

/// The contents page: a title, the column, the period, and one line per report (group, users, file);
/// a hidden group's line reads "fewer than K users — not reported".
RecordReport ContentsPage(const std::vector<ReportBookEntry>& entries, const std::string& column,
                          const std::string& period);

}  // namespace flockview::reportview
