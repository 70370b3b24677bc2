/*
 * Builds a trend over many periods. TrendPeriods lays out back-to-back periods; RunTrend builds or
 * reuses a file per period, resolves the compare field, reads each period's records and hands them
 * to a CTrendBuilder, whose Finish gives one TrendGroup per group plus everybody.
 * HideSmallTrendGroups can then blank small cells, and TrendCsv writes the result. PeriodOfFile
 * reads a period back from a period file's name, and TrendOfGroup cuts a trend down to one group
 * beside everybody.
 */
#include "flockview/report_view/core/periodtrend.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "common/localcalendar.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"

namespace flockview::reportview {

std::vector<BuildPeriod> TrendPeriods(int64_t to, int count, int days) {
  // A negative count gives no periods; days below 1 become 1.
  count = std::max(count, 0);
  days = std::max(days, 1);
  std::vector<BuildPeriod> periods(static_cast<size_t>(count));
  // Counted in calendar days, so a clock change inside a period does not shorten it.
  int64_t last = common::LocalMidnight(to);
  // Filled from the last period backwards so the vector ends up oldest first: count 3 and days 7
  // ending on day D give D-20..D-14, D-13..D-7 and D-6..D.
  for (int i = count - 1; i >= 0; --i) {
    BuildPeriod& p = periods[static_cast<size_t>(i)];
    p.to = last;
    p.from = common::AddLocalDays(last, -(days - 1));
    last = common::AddLocalDays(p.from, -1);
  }
  return periods;
}

bool PeriodOfFile(const std::string& path, BuildPeriod* period) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int m[2] = {}, d[2] = {}, y[2] = {};
  char tail[16] = {};
  // All seven fields must match. %15s stops at the first space and fits tail's 16 bytes with the
  // terminator, and the tail must then be exactly ".hsr" or "-DEMO.hsr".
  if (std::sscanf(name.c_str(), "Data From %2d-%2d-%4d to %2d-%2d-%4d%15s", &m[0], &d[0], &y[0], &m[1], &d[1], &y[1],
                  tail) != 7)
    return false;
  if (std::string(tail) != ".hsr" && std::string(tail) != "-DEMO.hsr") return false;
  int64_t days[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (y[i] < 1970 || m[i] < 1 || m[i] > 12 || d[i] < 1 || d[i] > 31) return false;
    days[i] = common::LocalDate(y[i], m[i], d[i]);
    const std::tm tm = common::LocalTm(days[i]);
    // A day counts only when turning it into a local day and back gives the same day and month, so
    // a date the conversion moves elsewhere is refused.
    if (tm.tm_mday != d[i] || tm.tm_mon != m[i] - 1) return false;  // 31 April
  }
  // A period ending before it starts is refused; equal days make a one-day period.
  if (days[1] < days[0]) return false;
  period->from = days[0];
  period->to = days[1];
  return true;
}

PeriodTrend TrendOfGroup(const PeriodTrend& trend, const std::string& group) {
  PeriodTrend one;
  // Periods and everybody are copied whole; a name with no match leaves groups empty.
  one.periods = trend.periods;
  one.everybody = trend.everybody;
  for (const TrendGroup& g : trend.groups)
    if (g.name == group) one.groups.push_back(g);
  return one;
}

CTrendBuilder::CTrendBuilder(std::vector<BuildPeriod> periods, std::function<std::string(const CHSRRecord&)> groupOf)
    : periods_(std::move(periods)), groupOf_(std::move(groupOf)), everybody_(periods_.size()) {}

void CTrendBuilder::AddPeriod(size_t index, const std::vector<const CHSRRecord*>& records) {
  // An index outside the periods is ignored.
  if (index >= periods_.size()) return;
  std::set<std::string> seen;
  std::vector<std::pair<std::string, std::vector<const CHSRRecord*>>> members;  // sorted by name
  std::vector<const CHSRRecord*> all;
  for (const CHSRRecord* r : records) {
    // seen keeps the first record of each login within this call; null records are skipped.
    if (!r || !seen.insert(r->networkLogin).second) continue;
    all.push_back(r);
    // Without groupOf only everybody's figures are filled, and groups_ stays empty.
    if (!groupOf_) continue;  // the whole group only
    std::string group = groupOf_ ? groupOf_(*r) : std::string();
    if (group.empty()) group = kNoValueGroup;
    // members stays sorted by name through binary search and insertion at the found place, so no
    // later sort is needed.
    auto at = std::lower_bound(members.begin(), members.end(), group,
                               [](const auto& m, const std::string& name) { return m.first < name; });
    if (at == members.end() || at->first != group) at = members.insert(at, {group, {}});
    at->second.push_back(r);
  }
  for (auto& [name, set] : members) {
    auto at = std::lower_bound(groups_.begin(), groups_.end(), name,
                               [](const auto& g, const std::string& n) { return g.first < n; });
    // A group first met in this period gets one default figure per period, so periods where it has
    // no users read users 0.
    if (at == groups_.end() || at->first != name)
      at = groups_.insert(at, {name, std::vector<PeriodFigures>(periods_.size())});
    at->second[index] = FiguresOf(set);
  }
  everybody_[index] = FiguresOf(all);
}

PeriodTrend CTrendBuilder::Finish() const {
  PeriodTrend trend;
  trend.periods = periods_;
  // groups_ is kept in name order, so the trend's groups come out sorted, with everybody held
  // apart.
  for (const auto& [name, figures] : groups_) trend.groups.push_back({name, figures});
  trend.everybody = {kEverybodyGroup, everybody_};
  return trend;
}

std::string TrendCsv(const PeriodTrend& trend, const std::string& fieldName) {
  const auto& columns = kFigureCsvColumns;
  std::string out = CsvField(fieldName.empty() ? "Group" : fieldName) + ",Period from,Period to,Users";
  for (const FigureCsvColumn& c : columns) out += "," + CsvField(c.name);
  for (int band = 0; band < 4; ++band) out += "," + CsvField(std::string(RiskBandName(band)) + " risk %");
  out += "\r\n";
  auto rows = [&](const TrendGroup& g) {
    // Stops at the shorter of the two lists.
    for (size_t p = 0; p < trend.periods.size() && p < g.periods.size(); ++p) {
      const PeriodFigures& f = g.periods[p];
      const BuildPeriod& period = trend.periods[p];
      std::string line = CsvField(g.name) + "," + common::FormatLocal(period.from, "%m-%d-%Y") + "," +
                         common::FormatLocal(period.to, "%m-%d-%Y") + "," + std::to_string(f.users);
      if (f.hiddenUnder > 0) {
        // Fewer than K users: not even their number is shown.
        line = CsvField(g.name) + "," + common::FormatLocal(period.from, "%m-%d-%Y") + "," +
               common::FormatLocal(period.to, "%m-%d-%Y");
        // 1 + 5 + 4 = 10 cells (users, one per figure, one per band) after the two period dates,
        // matching the header.
        for (size_t i = 0; i < 1 + std::size(columns) + 4; ++i) line += "," + UnderCellText(f.hiddenUnder);
        out += line + "\r\n";
        continue;
      }
      // A period without users gets blank figure and band cells, while users is still written as
      // 0.
      const bool any = f.users > 0;
      for (const FigureCsvColumn& c : columns) line += "," + (any ? CsvNumber(f.*(c.member) * c.scale, c.decimals) : "");
      for (size_t band = 0; band < 4; ++band)
        line += "," + (any ? CsvNumber(f.bands[band] * 100.0 / f.users, 1) : "");
      out += line + "\r\n";
    }
  };
  for (const TrendGroup& g : trend.groups) rows(g);
  rows(trend.everybody);
  return out;
}

void HideSmallTrendGroups(PeriodTrend& trend, int k) {
  if (k <= 0) return;
  auto hide = [k](TrendGroup& g) {
    for (PeriodFigures& f : g.periods) {
      // Empty cells with users 0 stay as they are, so a group absent from a period shows blanks,
      // not "<K". With k 5, a cell of 3 users is hidden and one of 5 is shown.
      if (f.users <= 0 || !UnderMinGroup(f.users, k)) continue;
      f = PeriodFigures{};
      f.hiddenUnder = k;
    }
  };
  for (TrendGroup& g : trend.groups) hide(g);
  hide(trend.everybody);
}

TrendRun RunTrend(CGroupBuild& build, const TrendRequest& request, platform::Progress& progress,
                  platform::UserInteraction& talk) {
  TrendRun run;
  const std::vector<BuildPeriod> periods = TrendPeriods(request.to, request.count, request.days);
  // Every period file is built or reused before anything is read, and these outcomes decide
  // whether reading starts at all.
  run.outcomes = build.RunPeriods(periods, request.force, progress);
  if (progress.Cancelled()) {
    run.failure = TrendRun::Failure::Cancelled;
    return run;
  }
  for (size_t p = 0; p < periods.size(); ++p) {
    const BuildOutcome& outcome = run.outcomes[p];
    if (outcome.cancelled) {
      run.failure = TrendRun::Failure::Cancelled;
      return run;
    }
    // The first failing period ends the run: the kLoadFailed path gives LoadFailed, and an empty
    // path gives NotBuilt with that period's text as detail.
    if (outcome.path == kLoadFailed) {
      run.failure = TrendRun::Failure::LoadFailed;
      return run;
    }
    if (outcome.path.empty()) {
      run.failure = TrendRun::Failure::NotBuilt;
      run.detail = PeriodRangeText(periods[p].from, periods[p].to);
      return run;
    }
  }
  int rowColumn = -1;
  if (!request.field.empty()) {
    // The field is looked up in the HR header, which is empty when no user data is loaded; a field
    // it cannot find ends the run as NoColumn with the field as detail.
    const std::vector<std::string> header =
        build.Users().IsLoaded() ? build.Users().Header() : std::vector<std::string>();
    const ReportContext::CompareField chosen = ReportContext::CompareFieldOf(header, request.field);
    if (!chosen.Chosen()) {
      run.failure = TrendRun::Failure::NoColumn;
      run.detail = request.field;
      return run;
    }
    rowColumn = chosen.rowColumn;
    run.field = chosen.name;
  }
  std::function<std::string(const CHSRRecord&)> groupOf;
  if (rowColumn >= 0)
    groupOf = [rowColumn](const CHSRRecord& r) { return r.userRow ? r.userRow->Column(rowColumn) : std::string(); };
  CTrendBuilder builder(periods, groupOf);
  progress.Stage("Reading the periods", static_cast<int64_t>(periods.size()));
  int users = 0;
  for (size_t p = 0; p < periods.size(); ++p) {
    // The record list is local to each pass, so only one period's records are held at a time; the
    // builder keeps figures, not pointers.
    HsrRecordList records;
    HsrLoadOptions options;
    options.users = &build.Users();
    const HsrLoadResult loaded = CHSRDatabase::Load(run.outcomes[p].path, records, options, talk);
    if (progress.Cancelled()) {
      run.failure = TrendRun::Failure::Cancelled;
      return run;
    }
    if (!loaded.error.empty()) {
      run.failure = TrendRun::Failure::ReadFailed;
      run.detail = loaded.error;
      return run;
    }
    std::vector<const CHSRRecord*> set;
    set.reserve(records.size());
    for (const auto& r : records) set.push_back(r.get());
    // users counts records over all periods and is only tested for zero after the loop.
    users += static_cast<int>(set.size());
    builder.AddPeriod(p, set);
    progress.Set(static_cast<int64_t>(p + 1));
  }
  if (users == 0) {
    run.failure = TrendRun::Failure::NoUsers;
    // The detail spans the first period's start to the last period's end.
    run.detail = PeriodRangeText(periods.front().from, periods.back().to);
    return run;
  }
  run.trend = builder.Finish();
  return run;
}

}  // namespace flockview::reportview
