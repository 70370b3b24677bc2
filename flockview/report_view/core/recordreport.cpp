/*
 * Turns a selection of survey records into the report's text lines and chart data. BuildReport
 * feeds each record to a CReportAccumulator and, when more than one is selected, to ChartCounters
 * through Count. Builder then writes the title, survey and statistics lines from the accumulator's
 * sums and means, and AddCharts turns the counters into pies and per-group bar charts, merging
 * groups below the minimum size through ShownGroups. ReportContext carries the settings and
 * header-derived columns these steps read, and PlainText renders the result as text.
 */
#include "flockview/report_view/core/recordreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "common/vocabulary.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/usertable.h"
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/reportaccumulator.h"
#include "flockview/report_view/core/reportformat.h"

namespace flockview::reportview {

// Serves both as the field name in chart titles and as the charts' empty text when no compare
// field is chosen.
const char* const kSelectCompareField = "<Select field to compare from toolbar>";
const char* const kUnknownGroup = "<Unknown>";

namespace {

// Turns a field's letters into its accumulator code, so S and IntMean take fields as letters.
constexpr int C(const char* letters) { return FieldCode(letters); }

std::string StripAmpersands(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}

// Fills each "%s" of the pattern with the next value in turn and reads "%%" as "%".
std::string Fill(const char* pattern, std::initializer_list<std::string> values) {
  std::string out;
  auto next = values.begin();
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      // A "%s" with no value left adds nothing, and values beyond the last "%s" are dropped; e.g.
      // "%s of %s%%" with {"3", "5"} gives "3 of 5%".
      if (next != values.end()) out += *next++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string DateTimeText(int32_t t) {
  std::time_t tt = t;
  std::tm tm{};
  // Local time as day-month-year hours:minutes; kNoValue when the conversion fails.
  if (!localtime_r(&tt, &tm)) return kNoValue;
  char buf[64];
  std::strftime(buf, sizeof buf, "%d-%m-%Y %H:%M", &tm);
  return buf;
}

std::string CodeText(const CommonCode& code, const std::function<std::string(int)>& text) {
  // Both marker values are checked before text is called, so the lookup only sees real codes.
  if (code.Get() == kVariousMarker) return kVarious;
  if (code.Get() == kNoValueMarker) return {};
  return text(static_cast<int>(code.Get()));
}

// The chart counters filled in the same walk as the accumulators.
struct GroupCounts {
  std::string name;
  std::array<int, 4> risk{};
  std::array<int, 5> breaks{};
  std::array<int, 5> current{};
  double mouseStrain = 0, keyboardStrain = 0;
  int records = 0;
  std::unordered_set<std::string> logins{};  // the group's users (a record without a login counts alone)
  int anonymous = 0;
  // e.g. records logged in as a, a and b plus two without a login give 2 + 2 = 4 users.
  int Users() const { return static_cast<int>(logins.size()) + anonymous; }
};

// Adds group g's counts to into.
void MergeInto(GroupCounts& into, const GroupCounts& g) {
  for (size_t i = 0; i < into.risk.size(); ++i) into.risk[i] += g.risk[i];
  for (size_t i = 0; i < into.breaks.size(); ++i) into.breaks[i] += g.breaks[i];
  for (size_t i = 0; i < into.current.size(); ++i) into.current[i] += g.current[i];
  into.mouseStrain += g.mouseStrain;
  into.keyboardStrain += g.keyboardStrain;
  into.records += g.records;
  // Logins are a union, so a user found in two merged groups counts once.
  into.logins.insert(g.logins.begin(), g.logins.end());
  into.anonymous += g.anonymous;
}

// The groups a chart shows under the minimum group size k: the groups of k users or more, then the
// small ones merged into one "Other" group when that has k users; note says when it was left out.
std::vector<GroupCounts> ShownGroups(std::vector<GroupCounts> groups, int k, std::string* note) {
  std::vector<int> users;
  for (const GroupCounts& g : groups) users.push_back(g.Users());
  const MinGroupPlan plan = PlanMinGroups(users, k);
  *note = plan.note;
  // Without merging the groups come back in their given order, and the note is still set.
  if (plan.merged.empty()) return groups;
  std::vector<GroupCounts> shown;
  // The indexes in plan.kept and plan.merged refer to the input order.
  for (size_t i : plan.kept) shown.push_back(std::move(groups[i]));
  if (plan.otherShown) {
    GroupCounts other{OtherGroupName(k)};
    for (size_t i : plan.merged) MergeInto(other, groups[i]);
    shown.push_back(std::move(other));
  }
  return shown;
}

// Counts for the overall pies and, per compare slot, per-group counts; groupIndex maps a group
// name to its position in groups, which keeps first-seen order until AddCharts sorts.
struct ChartCounters {
  std::array<int, 4> risk{};
  std::array<int, 5> breaks{};
  std::array<int, 5> micro{};
  std::array<int, 5> current{}, typical{};
  int surveyed = 0;
  double mouseStrain = 0, keyboardStrain = 0;
  std::array<std::vector<GroupCounts>, 2> groups;
  std::array<std::unordered_map<std::string, size_t>, 2> groupIndex;
};

// Higher values fall in lower categories, and category 0 is labelled "High Risk"; e.g. 0.79 gives
// 0, 0.6 gives 1, 0.3 gives 2 and 0.29 gives 3.
int RiskCategory(double ok) {
  if (ok >= 0.79) return 0;
  if (ok >= 0.59) return 1;
  if (ok >= 0.3) return 2;
  return 3;
}

// 0 over 75%, 1 50-75%, 2 25-50%, 3 under 25%, 4 disabled.
int ShareCategory(double c) {
  if (c < 0.25) return 3;
  if (c < 0.5) return 2;
  if (c < 0.75) return 1;
  // Boundaries go to the better category: exactly 0.75 gives 0 and exactly 0.5 gives 1.
  return 0;
}

int BreakCategory(const CHSRRecord& r, bool useOverall) {
  // A disabled feature is category 4 whatever its counts.
  if (r.Usage().timedBreaksEnabled == 0) return 4;
  if (useOverall) return ShareCategory(r.Usage().overallBreakCompliance);
  const double sum = static_cast<double>(r.Usage().timedBreaksTaken) + r.Usage().timedBreaksSkipped;
  // With no breaks taken or skipped the record counts as category 0; e.g. 3 taken and 5 skipped
  // give 0.375, category 2.
  return sum == 0 ? 0 : ShareCategory(r.Usage().timedBreaksTaken / sum);
}

int MicroCategory(const CHSRRecord& r) {
  if (r.Usage().microBreaksEnabled == 0) return 4;
  const double sum = static_cast<double>(r.Usage().microBreaksTaken) + r.Usage().microBreaksSkipped;
  return sum == 0 ? 0 : ShareCategory(r.Usage().microBreaksTaken / sum);
}

void Count(ChartCounters& c, const CHSRRecord& r, const ReportContext& ctx) {
  const int risk = RiskCategory(r.Usage().desktopRisk);
  const int brk = BreakCategory(r, ctx.useOverallBreakCompliance);
  // Records count as surveyed when surveyIncluded is 0; only those feed the discomfort counts.
  const bool surveyed = r.surveyIncluded == 0;
  const int cp = r.Survey().currentDiscomfort;
  ++c.risk[static_cast<size_t>(risk)];
  ++c.breaks[static_cast<size_t>(brk)];
  ++c.micro[static_cast<size_t>(MicroCategory(r))];
  if (surveyed) {
    ++c.surveyed;
    // Levels above 4 get no slice while surveyed still grows, so a pie's total can exceed the sum
    // of its slices.
    if (cp <= 4) ++c.current[static_cast<size_t>(cp)];
    if (r.Survey().normalDiscomfort <= 4) ++c.typical[r.Survey().normalDiscomfort];
  }
  // Strains are rounded per record before summing, so group and overall means are means of rounded
  // values.
  const double tm = std::round(r.Usage().mouseStrain), tk = std::round(r.Usage().keyboardStrain);
  c.mouseStrain += tm;
  c.keyboardStrain += tk;
  for (size_t slot = 0; slot < 2; ++slot) {
    const int column = ctx.compare[slot].rowColumn;
    // A slot with no field column adds no groups.
    if (column < 0) continue;
    const CUserRow* row = r.userRow.get();
    const std::string* name = row ? &row->Column(column) : nullptr;
    // Static so the pointer taken below stays valid; a missing user row or empty column falls into
    // the "<Unknown>" group.
    static const std::string kUnknown = kUnknownGroup;
    if (!name || name->empty()) name = &kUnknown;
    // try_emplace stores the next index only for a new name, and push_back then puts the group at
    // that index.
    auto [it, added] = c.groupIndex[slot].try_emplace(*name, c.groups[slot].size());
    if (added) c.groups[slot].push_back(GroupCounts{*name});
    GroupCounts& g = c.groups[slot][it->second];
    ++g.records;
    if (r.NetworkLogin().empty())
      ++g.anonymous;
    else
      g.logins.insert(std::string(r.NetworkLogin()));
    ++g.risk[static_cast<size_t>(risk)];
    ++g.breaks[static_cast<size_t>(brk)];
    if (surveyed && cp <= 4) ++g.current[static_cast<size_t>(cp)];
    g.mouseStrain += tm;
    g.keyboardStrain += tk;
  }
}

// Pairs each count with the label of the same index; total is passed separately (record or
// surveyed count), so it need not be the slices' sum.
template <size_t K>
PieChartData Pie(std::string title, const std::array<int, K>& counts,
                 const std::array<const char*, K>& labels, int total, std::string emptyText = {}) {
  PieChartData pie{std::move(title), {}, total, std::move(emptyText), {}};
  for (size_t i = 0; i < K; ++i) pie.categories.push_back({labels[i], counts[i]});
  return pie;
}

// member selects which counter array of GroupCounts becomes the bars; each group's total is the
// sum of its values.
template <size_t K>
BarChartData CountBars(std::string title, const std::vector<GroupCounts>& groups,
                       std::array<int, K> GroupCounts::*member, const std::array<const char*, K>& series,
                       std::string emptyText = {}) {
  BarChartData bars{std::move(title), {series.begin(), series.end()}, {}, 0, std::move(emptyText), {}};
  for (const GroupCounts& g : groups) {
    BarGroupData d{g.name, {}, 0};
    for (int v : g.*member) {
      d.values.push_back(v);
      d.total += v;
    }
    bars.groups.push_back(std::move(d));
  }
  return bars;
}

// Each group's bar is its strain sum over its own record count (0 for no records), and the chart's
// overall value is overallSum / n, 0 when n is 0.
BarChartData StrainBars(std::string title, const std::vector<GroupCounts>& groups,
                        double GroupCounts::*sum, double overallSum, int n) {
  BarChartData bars{std::move(title), {"Mean strain"}, {}, n > 0 ? overallSum / n : 0, {}, {}};
  for (const GroupCounts& g : groups) {
    const double mean = g.records ? g.*sum / g.records : 0;
    bars.groups.push_back({g.name, {mean}, mean});
  }
  return bars;
}

constexpr common::Color kRed{192, 40, 40}, kOrange{220, 110, 20}, kGold{185, 145, 0}, kGreen{40, 140, 60},
    kLime{110, 150, 30}, kGrey{120, 120, 120}, kBlue{40, 90, 170};
// The colour lists are index-aligned with the category labels below; kShareColors' fifth colour is
// for the disabled category.
const std::vector<common::Color> kRiskColors = {kRed, kOrange, kGold, kGreen};
const std::vector<common::Color> kShareColors = {kGreen, kLime, kOrange, kRed, kGrey};
const std::vector<common::Color> kDiscomfortColors = {kGreen, kLime, kGold, kOrange, kRed};

const std::array<const char*, 4> kRiskPie = {"High Risk", "Above Avg Risk", "Average Risk", "Low Risk"};
const std::array<const char*, 4> kRiskBars = {"High", "Above Avg", "Average", "Low"};
const std::array<const char*, 5> kBreakPie = {
    "Takes over 75% of suggested breaks", "Takes 50% to 75% of breaks", "Takes 25% to 50% of breaks",
    "Takes under 25% of breaks", "Breaks disabled"};
const std::array<const char*, 5> kBreakBars = {"75%+ compliance", "50-75% compliance", "25-50% compliance",
                                               "<25% compliance", "Breaks disabled"};
const std::array<const char*, 5> kMicroPie = {
    "Takes over 75% of suggested microbreaks", "Takes 50% to 75% of microbreaks",
    "Takes 25% to 50% of microbreaks", "Takes under 25% of microbreaks", "Microbreaks disabled"};
const std::array<const char*, 5> kCurrentPie = {"No Discomfort", "Minor Discomfort", "Moderate Discomfort",
                                                "Significant Discomfort", "Extreme Discomfort"};
const std::array<const char*, 5> kTypicalPie = {"No Discomfort", "Minort Discomfort", "Moderate Discomfort",
                                                "Significant Discomfort", "Extreme Discomfort"};
const std::array<const char*, 5> kDiscomfortBars = {"None", "Low", "Medium", "High", "Extreme"};
const char* const kNoDiscomfort = "No discomfort information available";

void AddCharts(RecordReport& report, ChartCounters& c, const ReportContext& ctx, int n) {
  // The first three pies are out of every record, the discomfort pies out of surveyed records,
  // showing kNoDiscomfort when there are none.
  report.pies.push_back(Pie("Overall Population Risk", c.risk, kRiskPie, n));
  report.pies.back().colors = kRiskColors;
  report.pies.push_back(Pie(ctx.useOverallBreakCompliance ? "Overall Break Behavior"
                                                          : "RarurEdive Break Behavior",
                            c.breaks, kBreakPie, n));
  report.pies.back().colors = kShareColors;
  report.pies.push_back(Pie("Microbreak Taking Behavior", c.micro, kMicroPie, n));
  report.pies.back().colors = kShareColors;
  report.pies.push_back(Pie("Current Discomfort Levels", c.current, kCurrentPie, c.surveyed, kNoDiscomfort));
  report.pies.back().colors = kDiscomfortColors;
  report.pies.push_back(Pie("Typical Discomfort Levels", c.typical, kTypicalPie, c.surveyed, kNoDiscomfort));
  report.pies.back().colors = kDiscomfortColors;
  // The first compare slot is always charted (asking for a field when none is chosen); the second
  // only when a field is chosen for it.
  for (size_t slot = 0; slot < 2; ++slot) {
    const ReportContext::CompareField& field = ctx.compare[slot];
    if (slot == 1 && !field.Chosen()) continue;
    const std::string name = field.Chosen() ? field.name : kSelectCompareField;
    // Sorting comes before ShownGroups, so kept groups stay alphabetical and any merged group
    // comes last.
    std::sort(c.groups[slot].begin(), c.groups[slot].end(),
              [](const GroupCounts& a, const GroupCounts& b) { return a.name < b.name; });
    std::string privacyNote;
    // c.groups[slot] is moved out, so the counters chart each slot once.
    const std::vector<GroupCounts> groups = ShownGroups(std::move(c.groups[slot]), ctx.minGroup, &privacyNote);
    // Marks where this slot's five bar charts start, so the privacy note below reaches only them.
    const size_t firstBar = report.bars.size();
    // The empty text of every bar chart when no field is chosen.
    const std::string none = field.Chosen() ? "" : kSelectCompareField;
    report.bars.push_back(CountBars("Population Risk by " + name, groups, &GroupCounts::risk, kRiskBars, none));
    report.bars.back().colors = kRiskColors;
    report.bars.push_back(
        CountBars("Break Taking Behavior by " + name, groups, &GroupCounts::breaks, kBreakBars, none));
    report.bars.back().colors = kShareColors;
    BarChartData current = CountBars("Current Discomfort by Business " + name, groups,
                                     &GroupCounts::current, kDiscomfortBars, none);
    // With a field chosen but no surveyed record, the discomfort bars show kNoDiscomfort instead
    // of groups.
    if (field.Chosen() && c.surveyed == 0) {
      current.emptyText = kNoDiscomfort;
      current.groups.clear();
    }
    current.colors = kDiscomfortColors;
    report.bars.push_back(std::move(current));
    BarChartData mouse = StrainBars("Relative Mouse Strain by " + name, groups, &GroupCounts::mouseStrain,
                                    c.mouseStrain, n);
    BarChartData kbd = StrainBars("Relative Keyboard Strain by " + name, groups,
                                  &GroupCounts::keyboardStrain, c.keyboardStrain, n);
    mouse.emptyText = kbd.emptyText = none;
    mouse.colors = kbd.colors = {kBlue};
    report.bars.push_back(std::move(mouse));
    report.bars.push_back(std::move(kbd));
    for (size_t i = firstBar; i < report.bars.size(); ++i) {
      BarChartData& bars = report.bars[i];
      bars.note = privacyNote;
      // A chart left with no groups and no text of its own shows the privacy note as its empty
      // text.
      if (bars.groups.empty() && bars.emptyText.empty()) bars.emptyText = privacyNote;
    }
  }
}

class Builder {
 public:
  // single_ switches lines between individual and averaged wording; n_ divides every mean.
  Builder(RecordReport& report, const CReportAccumulator& acc, const ReportContext& ctx)
      : report_(report), acc_(acc), ctx_(ctx), n_(acc.Count()), single_(acc.Count() == 1) {}

  void Line(std::string text, int topic = 0, LineStyle style = LineStyle::Body) {
    report_.lines.push_back({std::move(text), topic, style});
  }

  double S(const char* code) const { return acc_.Sum(C(code)); }
  // e.g. a sum of 30 over 4 records gives 7.5, and IntMean floors that to 7.
  double Mean(const char* code) const { return S(code) / n_; }
  // Integer mean of a sum (the integer divisions of the enabled fractions and day times).
  double IntMean(const char* code) const { return std::floor(S(code) / n_); }

  // A statistics line: the averaged pattern, and the individual one when it is not simply the
  // averaged text without "Overall" ("Overall avg" reading "Avg").
  void Stat(const char* averaged, const char* individual, int topic, std::initializer_list<std::string> v) {
    std::string pattern;
    if (!single_) {
      pattern = averaged;
    } else if (individual) {
      pattern = individual;
    } else {
      pattern = averaged;
      const std::string lead = "   Overall ";
      // "   Overall avg " is 15 characters, so "   Overall avg days of..." becomes "   Avg days
      // of..." and "   Overall %% of time..." becomes "   %% of time...".
      if (pattern.rfind("   Overall avg ", 0) == 0) pattern = "   Avg " + pattern.substr(15);
      else if (pattern.rfind(lead, 0) == 0) pattern = "   " + pattern.substr(lead.size());
    }
    Line(Fill(pattern.c_str(), v), topic);
  }

  // Share of active minutes with a feature on (the daily record's enabled fractions) in whole
  // percent; the mean of the stored enabled value when there are no active minutes.
  std::string EnabledPercent(const char* minutesWith, const char* enabled) const {
    const double ta = IntMean("TA");
    // Falls back when the integer mean of active minutes floors to 0, e.g. a sum of 3 over 4
    // records; otherwise e.g. 300 of 400 minutes gives 75.
    if (S("TA") == 0 || ta == 0) return WholeNumber(IntMean(enabled));
    return WholeNumber(100 * (IntMean(minutesWith) / ta));
  }

  std::string Strain(double v, bool mouse) const {
    // Only a single record shows a non-positive strain as not measured; averages always get a
    // level.
    if (single_ && v <= 0) return "Not measured";
    return mouse ? MouseStrainLevel(v) : KeyboardStrainLevel(v);
  }

  void Titles() {
    const std::string period = PeriodText(ctx_.databasePath, ctx_.dataFilesEnabled);
    const int missing = acc_.missingSurveys;
    // Three title forms: data files on with missing surveys; several records whose end times
    // differ, giving the submitter and range; otherwise the period, with the highest status added
    // when data files are off.
    if (ctx_.dataFilesEnabled && missing > 0) {
      if (single_)
        Line(Fill("Report based on usage data from %s", {period}), 0, LineStyle::Title);
      else
        Line(Printf("Report on %d users, based on usage data%s from %s", n_,
                    missing == n_ ? "" : " and health status reports", period.c_str()),
             0, LineStyle::Title);
    } else if (!single_ && acc_.earliestEnd != acc_.latestEnd) {
      Line(Fill("Reports submitted by %s from %s thru %s",
                {acc_.login.Get(), DateTimeText(acc_.earliestEnd), DateTimeText(acc_.latestEnd)}),
           0, LineStyle::Title);
    } else {
      std::string text = Fill("Report based on usage data and health status report from %s", {period});
      if (!ctx_.dataFilesEnabled) {
        const char* status = StatusName(acc_.highestStatus);
        text += std::string(" -- Status: ") + (status ? status : "");
      }
      Line(text, 0, LineStyle::Title);
    }
    Line("Last Search: " + ctx_.lastSearch, 36);
    // Shown only when some, but not all, records lacked a survey.
    if (!single_ && missing > 0 && missing < n_)
      Line("Note: Some of the surveys in this averaged report did not include user surveys.", 1,
           LineStyle::Note);
  }

  void Survey(const CHSRRecord& first) {
    std::vector<std::string> pieces;
    // hrValues is index-aligned with ctx_.hrColumns, because BuildReport reset the accumulator
    // with the columns in that order.
    for (size_t i = 0; i < ctx_.hrColumns.size(); ++i)
      pieces.push_back(ctx_.hrColumns[i].name + ": " + acc_.hrValues[i].Get());
    if (const std::string v = acc_.version.Get(); !v.empty()) pieces.push_back("Version: " + v);
    if (const std::string u = acc_.lastUsage.Get(); !u.empty()) pieces.push_back("Last Computer Usage: " + u);
    std::string identity = "   ";
    // Joined with "; " after a three-space indent; an empty version or last usage is left out.
    for (size_t i = 0; i < pieces.size(); ++i) identity += (i ? "; " : "") + pieces[i];
    Line(identity, 2);

    std::string chassis;
    for (int code : acc_.chassisTypes) {
      if (!chassis.empty()) chassis += ", ";
      chassis += common::ChassisText(static_cast<uint16_t>(code));
    }
    // One record shows device counts; several show means to two decimals.
    if (single_)
      Line(Fill("   Computer type: %s; # Monitors: %s; # Keyboards: %s; # Pointers: %s",
                {chassis, WholeNumber(S("YP")), WholeNumber(S("YN")), WholeNumber(S("YO"))}),
           37);
    else
      Line(Fill("   Computer type(s): %s; Avg # Monitors: %s; Avg # Keyboards: %s; Avg # Pointers: %s",
                {chassis, TwoDecimals(Mean("YP")), TwoDecimals(Mean("YN")), TwoDecimals(Mean("YO"))}),
           37);

    // The context's medical care lookup replaces the common one when set.
    auto medical = ctx_.medicalCareText ? ctx_.medicalCareText
                                        : std::function<std::string(int)>(common::MedicalCareText);
    Line("Reason for Report: " + CodeText(acc_.reason, common::ReasonText), 3);
    Line(Printf("Current Discomfort: %-7s   Usual Discomfort: %s   Discomfort Frequency: %s",
                CodeText(acc_.currentDiscomfort, common::DiscomfortLevelText).c_str(),
                CodeText(acc_.normalDiscomfort, common::DiscomfortLevelText).c_str(),
                CodeText(acc_.frequency, common::DiscomfortFrequencyText).c_str()),
         4);
    Line("Medical Care: " + CodeText(acc_.treatment, medical), 5);

    const int yes[3] = {acc_.yesAntiInflammatories, acc_.yesPainKillers, acc_.yesWristBraces};
    if (single_) {
      std::string aids = std::string(yes[0] ? "Anti-Inflammatories " : "") + (yes[1] ? "Pain Killers " : "") +
                         (yes[2] ? "Wrist Braces" : "");
      Line("Discomfort aids used: " + (aids.empty() ? std::string("<None>") : aids), 6);
    } else {
      // Integer percentages truncate; e.g. 2 of 3 gives 66%.
      Line(Printf("Discomfort aids used: Anti-Inflammatories(%d%%) Pain-Killers(%d%%) Wrist-Braces(%d%%)",
                  yes[0] * 100 / n_, yes[1] * 100 / n_, yes[2] * 100 / n_),
           6);
    }
    auto question = [&](const std::string& text, int yesCount, int topic) {
      if (single_) {
        Line(text + ": " + (yesCount ? "Yes" : "No"), topic);
      } else {
        // Averaged answers show the yes share and its complement.
        const double share = static_cast<double>(yesCount) / n_;
        Line(Fill("%s: %s yes, %s no", {text, Percentage(share), Percentage(1 - share)}), topic);
      }
    };
    for (int i = 0; i < 3; ++i) question(ctx_.questions[static_cast<size_t>(i)], yes[i], 6);
    // A customised fourth question is shown like the others; with the default wording several
    // records give a count of requests, and one record gives contact details only when contact was
    // requested.
    if (ctx_.questions[3] != ReportContext::DefaultQuestions()[3]) {
      question(ctx_.questions[3], acc_.yesContact, 7);
    } else if (!single_) {
      Line(Printf("Contact requested by %d user%s.", acc_.yesContact, acc_.yesContact == 1 ? "" : "s"), 7);
    } else if (acc_.yesContact) {
      Line(Fill("CONTACT REQUESTED -- Contact Information: Email=%s Phone=%s",
                {std::string(first.EmailAddress()), std::string(first.Phone())}),
           7);
    }
    if (single_) {
      // Free-text fields appear only for one record and are read from the first record.
      Line("Other Symptoms: " + std::string(first.OtherSymptoms()));
      Line("Other Comments: " + std::string(first.Comments()));
      Line("Manager Comments: " + std::string(first.ManagerComments()));
    }
  }

  void Statistics() {
    // With no days of use nothing else is written.
    if (S("DA") <= 0) {
      Line(single_ ? "No data for this user during the report period (i.e. 0 days of computer use)"
                   : "No data for selected users during the report period (i.e. 0 days of computer use)");
      return;
    }
    Line("Work-time statistics:", 0, LineStyle::Heading);
    // The divisor is at least 1, so a zero-day period cannot divide by 0.
    Stat("   Overall avg days of computer use: %s of the %s days in report period (%s)", nullptr, 8,
         {WholeNumber(Mean("DA")), WholeNumber(Mean("DS")), Percentage(S("DA") / std::max(S("DS"), 1.0))});
    // trunc drops the fraction of the risk percentage.
    Stat("   Overall avg daily risk level: %s%% (%s)", nullptr, 12,
         {WholeNumber(std::trunc(S("OK") * 100 / n_)), RiskWord(Mean("OK"))});
    Stat("   Overall avg time/day of computer use: %s;   time off computer: %s", nullptr, 13,
         {ComputerTimeLevel(S("TH") * 60 / n_), Duration(S("RT") * 60 / n_)});
    // For one record the individual pattern replaces the averaged one.
    Stat("   Overall avg time/day at mouse: %s;   keyboard: %s", "   Avg time/day at mouse:%s;   keyboard:%s", 10,
         {MouseTimeLevel(S("HM") * 60 / n_), KeyboardTimeLevel(S("HK") * 60 / n_)});
    // The built-in device times are per-day seconds of each record; the averaged report divides
    // their sums by the number of records as its other lines do.
    if (S("YS") > 0)
      Stat("   Overall avg time/day using builtin mouse:%s;   builtin keyboard:%s", nullptr, 11,
           {MouseTimeLevel(S("YM") / 60 / n_), KeyboardTimeLevel(S("YL") / 60 / n_)});
    Stat("   Overall avg start of day: %s;   end of day: %s", nullptr, 9,
         {TimeOfDay(IntMean("SD")), TimeOfDay(IntMean("ED"))});

    Line("Break-related statistics:", 0, LineStyle::Heading);
    Stat("   Overall avg break compliance: %s;   compliance with RarurEdive suggestions: %s", nullptr, 14,
         {Percentage(Mean("CD")), Percentage(Mean("CB"))});
    Stat("   Overall avg # breaks taken: %s;   breaks skipped: %s;   preemptive breaks taken: %s", nullptr, 15,
         {TwoDecimals(Mean("BK")), TwoDecimals(Mean("BS")), TwoDecimals(Mean("PB"))});
    Stat("   Overall avg time breaks were postponed/day: %s;   time in RarurEdive breaks/day: %s", nullptr, 16,
         {Duration(S("PT") / 60 / n_), Duration(S("BT") / 60 / n_)});
    Stat("   Overall avg # rests of 15 seconds: %s;    rests of 1 minute: %s",
         "   Avg # rests of 15 seconds: %s;   rests of 1 minute: %s", 17,
         {WholeNumber(Mean("NA")), WholeNumber(Mean("NB"))});
    Stat("   Overall avg # rests of 4 minutes: %s;    rests of 16 minutes: %s", nullptr, 18,
         {WholeNumber(Mean("NC")), WholeNumber(Mean("ND"))});
    Stat("   Overall %% of time RarurEdive was enabled: %s%%", nullptr, 19, {EnabledPercent("TB", "BE")});
    Stat("   Overall avg time breaks were delay: %s; break-needed button displayed: %s",
         "   Avg time breaks were delayed: %s; break-needed button displayed: %s", 20,
         {Duration(S("TG") / 60 / n_), Duration(S("YT") / 60 / n_)});
    Stat("   Overall RarurEdive set to suggest: %s breaks; every: %s", nullptr, 21,
         {Duration(S("BD") / 60 / n_), Duration(Mean("BI"))});
    Stat("   Overall %% of time stretches were enabled: %s%%;   willpower level set to: %s", nullptr, 22,
         {WholeNumber(Mean("SE")), WillpowerWord(Mean("WP"))});
    // The restriction length is hours per day; the averaged report divides by N as elsewhere.
    const std::string restriction =
        Mean("WD") == 24 ? std::string(single_ ? "No hourly limit set" : "No hourly limits set")
                         : Duration(S("WD") * 60 / n_) + "/day";
    // WE is the percentage by which the limit was passed (a day's value less 5, averaged over the
    // period's days), so compliance is 1 less that percentage as a fraction, never below 0.
    Stat("   Overall avg Work Restriction length: %s;   Restriction compliance: %s", nullptr, 23,
         {restriction, Percentage(std::max(0.0, 1 - Mean("WE") / 100))});

    Line("Nudgelets usage statistics:", 0, LineStyle::Heading);
    Stat("   Overall Microbreak compliance: %s", "   Avg microbreak compliance: %s", 24, {Percentage(Mean("CI"))});
    Stat("   Overall Nudgelets enabled: %s%%;   Frequency set to every: %s minutes",
         "   Avg Nudgelets enabled: %s%%;   Frequency set to every: %s minutes", 25,
         {EnabledPercent("TE", "FE"), WholeNumber(Mean("FF"))});
    Stat("   Overall Microbreak enabled: %s%%;   microbreaks taken:%s@%ss each; skipped: %s",
         "   Avg microbreak enabled: %s%%;   microbreaks taken:%s@%ss each; skipped: %s", 26,
         {EnabledPercent("TF", "ME"), TwoDecimals(Mean("MT")), WholeNumber(Mean("MD")), TwoDecimals(Mean("MN"))});

    Line("Keyboard & Mouse usage statistics:", 0, LineStyle::Heading);
    Stat("   Overall avg strain/day from mouse: %s;   keyboard: %s", "   Avg strain/day from mouse:%s;   keyboard:%s",
         27, {Strain(Mean("TM"), true), Strain(Mean("TK"), false)});
    Stat("   Overall avg keypresses/day: %s;   mouseclicks/day: %s;   keypress intensity: %s",
         "   Avg keypresses/day:%s;   mouseclicks/day:%s;   keypress intensity: %s", 28,
         {WholeNumber(Mean("KC")), WholeNumber(Mean("CC")), WholeNumber(Mean("KI"))});
    Stat("   Overall avg # switches between mouse & keyboard: %s; Uses of mouse scroll wheel: %s", nullptr, 29,
         {WholeNumber(Mean("SC")), WholeNumber(Mean("MW"))});
    Stat("   Overall avg # Left clicks: %s;   Middle clicks: %s;   Right clicks: %s", nullptr, 30,
         {WholeNumber(Mean("LC")), WholeNumber(Mean("IC")), WholeNumber(Mean("RC"))});
    Stat("   Overall avg # Mouse travel distance: %s 'meters';   Double clicks: %s", nullptr, 31,
         {TravelLevel(Mean("MM")), WholeNumber(Mean("DC"))});
    Stat("   Overall avg # Manual drag & drops: %s;   VorEridari drag & drops: %s", nullptr, 32,
         {WholeNumber(Mean("DD")), WholeNumber(Mean("KD"))});
    Stat("   Overall ZodoDerev enabled: %s%%;   ZodoDerevs/day: %s", nullptr, 33,
         {WholeNumber(Mean("AE")), WholeNumber(Mean("AC"))});
    Stat("   Overall VorEridari keyboard remapping enabled: %s%%;   VorEridari hotkey presses/day: %s", nullptr, 34,
         {WholeNumber(Mean("KE")), WholeNumber(Mean("KH"))});
    // The divisors are floored at 5 and 1 so small or zero sums cannot divide by 0.
    Stat("   Overall avg error ratio (fatigue proxy):%s;   Textual typing percentage (hand position proxy): %s",
         nullptr, 35,
         {Percentage(S("TC") / std::max(S("RW"), 5.0)), Percentage(S("RW") * 6 / std::max(S("KC"), 1.0))});
  }

 private:
  RecordReport& report_;
  const CReportAccumulator& acc_;
  const ReportContext& ctx_;
  int n_;
  bool single_;
};

}  // namespace

// Survey compares the fourth question with these to tell a customised contact question from the
// default.
std::array<std::string, 4> ReportContext::DefaultQuestions() {
  return {"I believe my discomfort is work-related", "My workstation setup is causing me discomfort",
          "Work-related stress is causing me discomfort", "Please contact me"};
}

std::vector<ReportContext::HrColumn> ReportContext::HrColumnsOf(const std::vector<std::string>& header) {
  std::vector<HrColumn> columns;
  // The first header cell maps to row column 0 and each later cell i to i + 1; e.g. three cells
  // give columns 0, 2 and 3.
  for (size_t i = 0; i < header.size(); ++i)
    columns.push_back({HeaderCellName(header[i]), i == 0 ? 0 : static_cast<int>(i) + 1});
  return columns;
}

ReportContext::CompareField ReportContext::CompareFieldOf(const std::vector<std::string>& header,
                                                          const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Names match case-insensitively and the header's spelling is returned; with no match the name
  // is kept with column -1, which Count skips.
  for (const HrColumn& c : HrColumnsOf(header))
    if (lower(c.name) == lower(name)) return {c.name, c.rowColumn};
  return {name, -1};
}

void ReportContext::ReadSettings(CAppConfig& config) {
  // Ampersands in defaults and stored values are stripped below; stripped, these defaults equal
  // DefaultQuestions, so unchanged settings read as the default questions.
  const char* defaults[4] = {"I believe my discomfort is work-rel&ated", "My w&orkstation setup is causing me discomfort",
                             "Work-related stress is causing me discomfort", "&Please contact me"};
  for (int i = 0; i < 4; ++i)
    questions[static_cast<size_t>(i)] = StripAmpersands(
        config.Store().MachineReadString("Reports", "Quest" + std::to_string(i + 1), defaults[i]));
  // Overall break compliance is used unless the setting reads 0.
  useOverallBreakCompliance = config.ReadNumber("UseOverallBreakCompliance", 1) != 0;
  dataFilesEnabled = config.DataFilesEnabled();
  minGroup = config.MinGroupSize();
}

std::string PeriodText(const std::string& databasePath, bool dataFilesEnabled) {
  // Only the file name after the last '/' is checked; e.g. "/db/Data From Q1.hsr" gives "Q1", and
  // any other name, or data files off, gives kUnknownText.
  const size_t slash = databasePath.find_last_of('/');
  const std::string name = slash == std::string::npos ? databasePath : databasePath.substr(slash + 1);
  const std::string head = "Data From ", tail = ".hsr";
  if (dataFilesEnabled && name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
      name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
    return name.substr(head.size(), name.size() - head.size() - tail.size());
  return kUnknownText;
}

std::string RecordReport::PlainText() const {
  std::string text;
  // One text line per report line, followed by the chart text.
  for (const ReportLine& line : lines) text += line.text + "\n";
  return text + ChartsText();
}

std::string RecordReport::ChartsText() const {
  if (pies.empty() && bars.empty()) return {};
  // Counts are whole numbers; averages (strains) keep one decimal.
  auto number = [](double v) {
    char buf[32];
    // e.g. 3.0 prints "3" and 2.46 prints "2.5"; magnitudes of 1e12 or more always use "%.1f".
    if (v == std::floor(v) && std::fabs(v) < 1e12)
      std::snprintf(buf, sizeof buf, "%.0f", v);
    else
      std::snprintf(buf, sizeof buf, "%.1f", v);
    return std::string(buf);
  };
  std::string text = "\nCharts\n";
  for (const PieChartData& pie : pies) {
    text += pie.title + ":";
    // A pie with total 0 and empty text prints only that text; otherwise it reads like "Title: A
    // 3, B 1 (of 4)".
    if (pie.total == 0 && !pie.emptyText.empty()) {
      text += " " + pie.emptyText + "\n";
      continue;
    }
    for (size_t i = 0; i < pie.categories.size(); ++i)
      text += (i ? ", " : " ") + pie.categories[i].label + " " + std::to_string(pie.categories[i].count);
    text += " (of " + std::to_string(pie.total) + ")\n";
  }
  for (const BarChartData& chart : bars) {
    text += chart.title + "\n";
    if (chart.groups.empty() && !chart.emptyText.empty()) text += "   " + chart.emptyText + "\n";
    for (const BarGroupData& group : chart.groups) {
      text += "   " + group.name + ":";
      for (size_t i = 0; i < group.values.size(); ++i)
        text += (i ? ", " : " ") + (i < chart.series.size() ? chart.series[i] + " " : std::string()) +
                number(group.values[i]);
      text += "\n";
    }
  }
  return text;
}

RecordReport BuildReport(std::span<const CHSRRecord* const> records, const ReportContext& context) {
  RecordReport report;
  report.recordCount = static_cast<int>(records.size());
  // With no records only two prompt lines are written.
  if (records.empty()) {
    report.lines.push_back({"Select 1 or more reports from", 0, LineStyle::Body});
    report.lines.push_back({"the left to generate a report.", 0, LineStyle::Body});
    return report;
  }
  std::vector<int> hrColumns;
  for (const auto& c : context.hrColumns) hrColumns.push_back(c.rowColumn);
  CReportAccumulator acc;
  acc.Reset(hrColumns);
  ChartCounters counters;
  // Charts need more than one record, so Count runs only then.
  const bool charts = records.size() > 1;
  for (const CHSRRecord* r : records) {
    acc.Add(*r);
    if (charts) Count(counters, *r, context);
  }
  Builder b(report, acc, context);
  // The call order sets the line order: title, survey, then statistics.
  b.Titles();
  b.Survey(*records.front());
  b.Statistics();
  if (charts) AddCharts(report, counters, context, acc.Count());
  return report;
}

}  // namespace flockview::reportview
