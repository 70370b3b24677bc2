#include "flockview/report_view/core/periodtrend.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/localcalendar.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"

namespace flockview::reportview {

std::vector<BuildPeriod> TrendPeriods(int64_t to, int count, int days) {
  count = std::max(count, 0);
  days = std::max(days, 1);
  std::vector<BuildPeriod> periods(static_cast<size_t>(count));
  // Counted in calendar days, so a clock change inside a period does not shorten it.
  int64_t last = common::LocalMidnight(to);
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
  if (std::sscanf(name.c_str(), "Data From %2d-%2d-%4d to %2d-%2d-%4d%15s", &m[0], &d[0], &y[0], &m[1], &d[1], &y[1],
                  tail) != 7)
    return false;
  if (std::string(tail) != ".hsr" && std::string(tail) != "-DEMO.hsr") return false;
  int64_t days[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (y[i] < 1970 || m[i] < 1 || m[i] > 12 || d[i] < 1 || d[i] > 31) return false;
    days[i] = common::LocalDate(y[i], m[i], d[i]);
    const std::tm tm = common::LocalTm(days[i]);
    if (tm.tm_mday != d[i] || tm.tm_mon != m[i] - 1) return false;  // 31 April
  }
  if (days[1] < days[0]) return false;
  period->from = days[0];
  period->to = days[1];
  return true;
}

PeriodTrend TrendOfGroup(const PeriodTrend& trend, const std::string& group) {
  PeriodTrend one;
  one.periods = trend.periods;
  one.everybody = trend.everybody;
  for (const TrendGroup& g : trend.groups)
    if (g.name == group) one.groups.push_back(g);
  return one;
}

CTrendBuilder::CTrendBuilder(std::vector<BuildPeriod> periods, std::function<std::string(const CHSRRecord&)> groupOf)
    : periods_(std::move(periods)), groupOf_(std::move(groupOf)), sums_(periods_.size()) {}

void CTrendBuilder::AddPeriod(size_t index, const std::vector<const CHSRRecord*>& records) {
  for (const CHSRRecord* r : records)
    if (r) AddRecord(index, *r);
}

void CTrendBuilder::AddRecord(size_t index, const CHSRRecord& r) {
  if (index >= sums_.size()) return;
  Sums& sums = sums_[index];
  if (!sums.logins.insert(std::string(r.NetworkLogin())).second) return;
  sums.everybody.Add(r);
  if (!groupOf_) return;  // the whole group only
  std::string group = groupOf_(r);
  if (group.empty()) group = kNoValueGroup;
  sums.groups[group].Add(r);
}

PeriodTrend CTrendBuilder::Finish() const {
  PeriodTrend trend;
  trend.periods = periods_;
  // Every group that has users in some period, by name; empty figures where it has none.
  std::map<std::string, std::vector<PeriodFigures>> groups;
  for (size_t p = 0; p < sums_.size(); ++p) {
    for (const auto& [name, sum] : sums_[p].groups) {
      auto& figures = groups[name];
      if (figures.empty()) figures.resize(periods_.size());
      figures[p] = sum.Figures();
    }
  }
  for (auto& [name, figures] : groups) trend.groups.push_back({name, std::move(figures)});
  trend.everybody.name = kEverybodyGroup;
  for (const Sums& sums : sums_) trend.everybody.periods.push_back(sums.everybody.Figures());
  return trend;
}

std::string TrendCsv(const PeriodTrend& trend, const std::string& fieldName) {
  const auto& columns = kFigureCsvColumns;
  std::string out = CsvField(fieldName.empty() ? "Group" : fieldName) + ",Period from,Period to,Users";
  for (const FigureCsvColumn& c : columns) out += "," + CsvField(c.name);
  for (int band = 0; band < 4; ++band) out += "," + CsvField(std::string(RiskBandName(band)) + " risk %");
  out += "\r\n";
  auto rows = [&](const TrendGroup& g) {
    for (size_t p = 0; p < trend.periods.size() && p < g.periods.size(); ++p) {
      const PeriodFigures& f = g.periods[p];
      const BuildPeriod& period = trend.periods[p];
      std::string line = CsvField(g.name) + "," + common::FormatLocal(period.from, "%m-%d-%Y") + "," +
                         common::FormatLocal(period.to, "%m-%d-%Y") + "," + std::to_string(f.users);
      if (f.hiddenUnder > 0) {
        // Fewer than K users: not even their number is shown.
        line = CsvField(g.name) + "," + common::FormatLocal(period.from, "%m-%d-%Y") + "," +
               common::FormatLocal(period.to, "%m-%d-%Y");
        for (size_t i = 0; i < 1 + std::size(columns) + 4; ++i) line += "," + UnderCellText(f.hiddenUnder);
        out += line + "\r\n";
        continue;
      }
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
      if (f.users <= 0 || !UnderMinGroup(f.users, k)) continue;
      f = PeriodFigures{};
      f.hiddenUnder = k;
    }
  };
  for (TrendGroup& g : trend.groups) hide(g);
  hide(trend.everybody);
}

namespace {

// The records of the period files as the build writes them, each decoded as a read of the file
// decodes it and summed into the trend on the thread that wrote it.
class WrittenRecords {
 public:
  WrittenRecords(CGroupBuild& build, CTrendBuilder& builder, size_t periods)
      : build_(build), builder_(builder), periods_(periods) {}

  void Line(size_t index, std::string_view line) {
    if (index >= periods_.size()) return;
    Period& p = periods_[index];
    p.records.clear();
    // A line the build writes holds one record whose fields each come once, under known codes: a
    // read of the file decodes it in place, as here. Any other line (more than one record, no
    // field) goes through the reader's own rules for lines.
    auto record = std::make_unique<CHSRRecord>();
    if (line.size() > 2 && record->DecodeLeading(line) == line.size() && !record->SameFields(Empty()))
      p.records.push_back(std::move(record));
    else
      (void)CHSRDatabase::LoadBytes(line, p.records, HsrLoadOptions());
    for (const auto& r : p.records) {
      ++p.count;
      // The build's user table is not changed while it writes: rows are only looked up here. A
      // login without a row is summed with the row a read would make for it, made afterwards.
      r->userRow = build_.Users().FindRow(r->NetworkLogin());
      if (!r->userRow) {
        auto row = std::make_shared<CUserRow>(std::string(r->NetworkLogin()));
        row->withoutHRData = true;
        r->userRow = std::move(row);
        p.newLogins.emplace_back(r->NetworkLogin());
      }
      builder_.AddRecord(index, *r);
    }
    p.records.clear();
  }

  static const CHSRRecord& Empty() {
    static const CHSRRecord empty{std::string_view()};
    return empty;
  }

  // Records summed of period index.
  int64_t Count(size_t index) const { return periods_[index].count; }
  // The rows a read of the period's file would have made, in the order it would have made them.
  void MakeRows(size_t index) {
    for (const std::string& login : periods_[index].newLogins) (void)build_.Users().FindOrCreateRow(login);
  }

 private:
  struct Period {
    HsrRecordList records;  // of the line in hand
    int64_t count = 0;
    std::vector<std::string> newLogins;
  };
  CGroupBuild& build_;
  CTrendBuilder& builder_;
  std::vector<Period> periods_;
};

}  // namespace

TrendRun RunTrend(CGroupBuild& build, const TrendRequest& request, platform::Progress& progress,
                  platform::UserInteraction& talk) {
  TrendRun run;
  const std::vector<BuildPeriod> periods = TrendPeriods(request.to, request.count, request.days);
  // The compare field's column is known once the build has loaded the user table, before it writes
  // the first record; it is looked up by the first record summed.
  std::once_flag columnFound;
  int rowColumn = -1;
  auto findColumn = [&] {
    if (!build.Users().IsLoaded()) return;
    const ReportContext::CompareField chosen = ReportContext::CompareFieldOf(build.Users().Header(), request.field);
    if (chosen.Chosen()) rowColumn = chosen.rowColumn;
  };
  std::function<std::string(const CHSRRecord&)> groupOf;
  if (!request.field.empty()) {
    groupOf = [&](const CHSRRecord& r) {
      std::call_once(columnFound, findColumn);
      return r.userRow && rowColumn >= 0 ? r.userRow->Column(rowColumn) : std::string();
    };
  }
  CTrendBuilder builder(periods, groupOf);
  WrittenRecords written(build, builder, periods.size());
  run.outcomes = build.RunPeriods(periods, request.force, progress,
                                  [&written](size_t index, std::string_view line) { written.Line(index, line); });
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
  if (!request.field.empty()) {
    const std::vector<std::string> header =
        build.Users().IsLoaded() ? build.Users().Header() : std::vector<std::string>();
    const ReportContext::CompareField chosen = ReportContext::CompareFieldOf(header, request.field);
    if (!chosen.Chosen()) {
      run.failure = TrendRun::Failure::NoColumn;
      run.detail = request.field;
      return run;
    }
    std::call_once(columnFound, findColumn);
    run.field = chosen.name;
  }
  // Periods whose files were reused are read from them, with their user rows.
  progress.Stage("Reading the periods", static_cast<int64_t>(periods.size()));
  int64_t users = 0;
  for (size_t p = 0; p < periods.size(); ++p) {
    if (!run.outcomes[p].reused) {
      written.MakeRows(p);
      users += written.Count(p);
      progress.Set(static_cast<int64_t>(p + 1));
      continue;
    }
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
    for (const auto& r : records) builder.AddRecord(p, *r);
    users += static_cast<int64_t>(records.size());
    progress.Set(static_cast<int64_t>(p + 1));
  }
  if (users == 0) {
    run.failure = TrendRun::Failure::NoUsers;
    run.detail = PeriodRangeText(periods.front().from, periods.back().to);
    return run;
  }
  run.trend = builder.Finish();
  return run;
}

}  // namespace flockview::reportview
