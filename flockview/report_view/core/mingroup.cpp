/*
 * Applies the minimum group size to grouped output. It builds the texts that stand for hidden
 * figures, counts distinct users, plans which chart bars merge into the Other bar, and blanks
 * small groups of period comparisons and report books in place. Every decision goes through
 * UnderMinGroup, so a k of 0 or below hides nothing.
 */
#include "flockview/report_view/core/mingroup.h"

#include <unordered_set>

namespace flockview::reportview {

std::string OtherGroupName(int k) { return "Other (groups under " + std::to_string(k) + ")"; }
std::string FewerThanText(int k) { return "fewer than " + std::to_string(k); }
std::string UnderCellText(int k) { return "<" + std::to_string(k); }

std::string SmallGroupsLeftOutNote(int k) {
  return "Groups of fewer than " + std::to_string(k) + " users are not shown.";
}

std::string RisenLeftOutNote(int k) {
  return "Users whose risk band rose are not listed: with a minimum group size of " + std::to_string(k) +
         " users, group reports name no one.";
}

int CountUsers(std::span<const CHSRRecord* const> records) {
  std::unordered_set<std::string> logins;
  int anonymous = 0;
  // Each login counts once, while each record without a login counts alone: two "ann" records and
  // two records without a login give 3.
  for (const CHSRRecord* r : records) {
    if (r->NetworkLogin().empty())
      ++anonymous;
    else
      logins.insert(std::string(r->NetworkLogin()));
  }
  return static_cast<int>(logins.size()) + anonymous;
}

MinGroupPlan PlanMinGroups(const std::vector<int>& users, int k) {
  MinGroupPlan plan;
  for (size_t i = 0; i < users.size(); ++i) {
    if (UnderMinGroup(users[i], k)) {
      plan.merged.push_back(i);
      plan.mergedUsers += users[i];
    } else {
      plan.kept.push_back(i);
    }
  }
  // With groups of 5, 2 and 1 users and k 3, groups 1 and 2 merge into 3 users and the bar is
  // drawn; with 5, 1 and 1 the merged 2 users stay hidden and only the note is set.
  if (!plan.merged.empty()) {
    plan.otherShown = !UnderMinGroup(plan.mergedUsers, k);
    if (!plan.otherShown) plan.note = SmallGroupsLeftOutNote(k);
  }
  return plan;
}

namespace {

void Hide(ComparisonGroup& g, int k) {
  // The name is moved out before the reset wipes the group, so only the name and hiddenUnder
  // survive.
  const std::string name = std::move(g.name);
  g = ComparisonGroup{};
  g.name = name;
  g.hiddenUnder = k;
}

}  // namespace

void HideSmallGroups(PeriodComparison& comparison, int k) {
  if (k <= 0) return;
  for (ComparisonGroup& g : comparison.groups)
    if (UnderMinGroup(g.usersBoth, k)) Hide(g, k);
  if (UnderMinGroup(comparison.everybody.usersBoth, k)) Hide(comparison.everybody, k);
  // The list is dropped for every k above 0, even when no group was hidden.
  comparison.risen.clear();
  comparison.risenLeftOutUnder = k;
}

void HideSmallReports(std::vector<ReportBookEntry>& entries, int k) {
  for (ReportBookEntry& e : entries) {
    if (!UnderMinGroup(CountUsers(e.records), k)) continue;
    e.records.clear();
    e.fileName.clear();
    e.hiddenUnder = k;
  }
}

}  // namespace flockview::reportview
