#pragma once
// The minimum group size of group reports: a group of fewer than K users (MinGroupSize; 0 = off) is
// never shown on its own, so a department of three cannot be read as three people's data. Every
// surface that shows groups (the report's bar charts, the report book, the period comparison and
// anything built on it) calls these functions instead of deciding for itself.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "flockview/report_view/core/periodcomparison.h"
#include "flockview/report_view/core/reportbook.h"

namespace flockview::reportview {

/// The largest minimum group size accepted.
constexpr int kMaxMinGroup = 1000;

/// True when a group of `users` is not shown under the minimum group size k (0 = off).
inline bool UnderMinGroup(int users, int k) { return k > 0 && users < k; }

/// The merged bar of small groups: "Other (groups under K)".
std::string OtherGroupName(int k);
/// What a hidden figure reads on the page ("fewer than K") and in CSV ("<K").
std::string FewerThanText(int k);
std::string UnderCellText(int k);
/// The note under a bar chart whose merged bar is still too small to show.
std::string SmallGroupsLeftOutNote(int k);
/// The one note that stands for the list of users whose risk band rose.
std::string RisenLeftOutNote(int k);

/// The distinct users of a set of records (by network login; a record without one counts alone).
int CountUsers(std::span<const CHSRRecord* const> records);

/// How the groups of a chart are shown: users[i] is group i's user count.
struct MinGroupPlan {
  std::vector<size_t> kept;    ///< groups shown as they are, in their order
  std::vector<size_t> merged;  ///< groups merged into the "Other" bar, in their order
  int mergedUsers = 0;
  bool otherShown = false;     ///< the merged bar has at least k users and is drawn (last)
  std::string note;            ///< "" or the note under the chart (the merged bar was left out)
};
MinGroupPlan PlanMinGroups(const std::vector<int>& users, int k);

/// Hides every group of the comparison (and everybody) with fewer than k users in both periods: its
/// figures and counts are cleared and it is marked hiddenUnder = k. With k > 0 the users whose risk
/// band rose are never listed (risenLeftOutUnder = k). k 0 changes nothing.
void HideSmallGroups(PeriodComparison& comparison, int k);

/// Marks every report of a book whose group (or everybody) has fewer than k users as hidden: it
/// keeps its group name only (no file name, no records). k 0 changes nothing.
void HideSmallReports(std::vector<ReportBookEntry>& entries, int k);

}  // namespace flockview::reportview
