#pragma once
// A trend over many periods: is the group getting better, department by department?
//
// N consecutive periods of the same length end on a day (yesterday by default), oldest first. For
// every period, every value of the compare field (an HR column such as Department) and for
// everybody, the figures are those of the period comparison (FiguresOf) over the users with a record
// in that period: mean desktop risk, overall break compliance, hours at the computer per day, mouse
// and keyboard strain, and the users per risk band. A user belongs to the group of its record in
// each period. A group with no user in a period has empty figures there (users 0).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "flockview/app/core/groupbuild.h"
#include "flockview/report_view/core/periodcomparison.h"
#include "platform/progress.h"
#include "platform/userinteraction.h"

namespace flockview::reportview {

/// Limits of a trend's request.
constexpr int kMinTrendPeriods = 2, kMaxTrendPeriods = 60;
constexpr int kMinTrendDays = 1, kMaxTrendDays = 366;

/// `count` periods of `days` calendar days each, back to back, the last ending with the day of `to`;
/// oldest first. Periods are local midnights (to = the last day, included).
std::vector<BuildPeriod> TrendPeriods(int64_t to, int count, int days);

/// The period a period file's name gives ("Data From MM-DD-YYYY to MM-DD-YYYY[-DEMO].hsr", in any
/// folder); false for any other name or a day that does not exist.
bool PeriodOfFile(const std::string& path, BuildPeriod* period);

struct TrendGroup {
  std::string name;                    ///< the compare field's value; "Everybody" for the whole group
  std::vector<PeriodFigures> periods;  ///< one per period, oldest first
};

struct PeriodTrend {
  std::vector<BuildPeriod> periods;  ///< oldest first
  std::vector<TrendGroup> groups;    ///< by group name, as the comparison orders them
  TrendGroup everybody;
};

/// The trend of one group beside the whole group: the trend with that group only (no group when it
/// has no such group).
PeriodTrend TrendOfGroup(const PeriodTrend& trend, const std::string& group);

/// Sums a trend one record at a time, so no period's records need be kept in memory.
class CTrendBuilder {
 public:
  /// groupOf gives a record's compare-field value (empty: no value, "<No Value>"); without groupOf
  /// the trend has the whole group only. groupOf must be callable from several threads at once
  /// (see AddRecord).
  CTrendBuilder(std::vector<BuildPeriod> periods, std::function<std::string(const CHSRRecord&)> groupOf);
  /// Adds the records of period `index` after those added to it before (one per login is taken:
  /// the first).
  void AddPeriod(size_t index, const std::vector<const CHSRRecord*>& records);
  /// Adds one record of period `index` after those added to it before; a login already added to
  /// that period is passed over. The records of one period are added by one thread at a time; those
  /// of different periods may be added at once on different threads.
  void AddRecord(size_t index, const CHSRRecord& record);
  PeriodTrend Finish() const;

 private:
  struct Sums {
    std::unordered_set<std::string> logins;  // added so far
    std::map<std::string, CFiguresSum> groups;
    CFiguresSum everybody;
  };
  std::vector<BuildPeriod> periods_;
  std::function<std::string(const CHSRRecord&)> groupOf_;
  std::vector<Sums> sums_;  // one per period
};

/// Hides every (group, period) of the trend, everybody's included, with fewer than k users (k 0 =
/// off): its figures are cleared and it is marked hiddenUnder = k, so no surface shows them.
void HideSmallTrendGroups(PeriodTrend& trend, int k);

/// The trend as CSV (CR LF line ends): a header, then one row per group and period, the groups in
/// the comparison's order with "Everybody" last, periods oldest first.
std::string TrendCsv(const PeriodTrend& trend, const std::string& fieldName);

/// What to build: `count` periods of `days` days ending with the day of `to`, by `field` ("" = the
/// whole group only).
struct TrendRequest {
  int64_t to = 0;
  int count = 12;
  int days = 30;
  std::string field;
  bool force = false;  ///< rebuild period files that could be reused
};

/// How a trend run ended.
struct TrendRun {
  enum class Failure { None, Cancelled, LoadFailed, NotBuilt, ReadFailed, NoColumn, NoUsers };
  Failure failure = Failure::None;
  std::string detail;      ///< NotBuilt: the period's text; ReadFailed: the reader's error
  std::string field;       ///< the compare field as the HR header spells it ("" = whole group)
  PeriodTrend trend;
  std::vector<BuildOutcome> outcomes;  ///< the build's, one per period (notices, counts)
  bool Ok() const { return failure == Failure::None; }
};

/// Builds (or reuses) every period file in one pass over the user data files and sums the trend:
/// the records of a period written are summed as they are written (on the threads that write them),
/// those of a reused period file are read from it with their user rows. May run on a worker thread while nothing else
/// uses the build; shows nothing (notices come in the outcomes; the caller concludes them).
TrendRun RunTrend(CGroupBuild& build, const TrendRequest& request, platform::Progress& progress,
                  platform::UserInteraction& talk);

}  // namespace flockview::reportview
