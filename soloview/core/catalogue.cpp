/*
 * Builds the viewer's chart catalogue from a table of graph definitions: code, help key, titles,
 * units and series, each with a function computing its daily value. The table exists in four
 * variants, by portable and showRisk, built once on first use. BuildCatalogue copies only the
 * descriptive parts into CGraph objects with empty values. BuildSeries must run afterwards: it
 * finds each graph's definition again by code and title, fills one value per report-window day
 * from the matching record, then sets each graph's y range and thresholds by its code. SeriesValue
 * evaluates one series for one day through the same table.
 */
#include "soloview/core/catalogue.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "common/localcalendar.h"

namespace soloview {

namespace {

using ValueFn = std::function<double(const DayFields&)>;

// value turns one day's fields into the plotted number; its SeriesKind tells how that number is
// read.
struct SeriesDef {
  const char* label;
  SeriesPen pen;
  SeriesKind kind;
  ValueFn value;
};

struct GraphDef {
  const char* code;
  const char* helpKey;
  const char* title;
  const char* yLabel;
  const char* yUnit;
  std::vector<SeriesDef> series;
};

// Values from 0xFFF00001 upward count as 0. Anything else is seconds turned into hours, e.g. 5400
// gives 1.5.
double Builtin(uint32_t secs) { return secs >= 0xFFF00001u ? 0.0 : secs / 3600.0; }

using P = SeriesPen;
using K = SeriesKind;

SeriesDef KeyboardUse() {
  return {"Keyboard use", P::Blue, K::Hours, [](const DayFields& d) { return d.kbdWorkSecs / 3600.0; }};
}
SeriesDef MouseUse() {
  return {"Mouse use", P::Green, K::Hours, [](const DayFields& d) { return d.ptrWorkSecs / 3600.0; }};
}

// Order matters: BuildCatalogue keeps this order and stops at kMaxGraphs.
std::vector<GraphDef> Definitions(bool portable, bool showRisk) {
  std::vector<GraphDef> defs;
  auto num = [](const char* label, P pen, ValueFn fn) { return SeriesDef{label, pen, K::Number, fn}; };
  // Both variants use code "CRE" and plot risk * 100; only the help key, the titles and the series
  // label differ.
  if (showRisk)
    defs.push_back({"CRE", "risk", "Combined Risk Estimate", "Risk Score", "points",
                    {num("Risk Exposure", P::Blue, [](const DayFields& d) { return d.risk * 100; })}});
  else
    defs.push_back({"CRE", "exposure", "Combined Computer Exposure Score", "Exposure Score", "points",
                    {num("Computer Exposure", P::Blue, [](const DayFields& d) { return d.risk * 100; })}});
  defs.push_back({"TSUC", "hoursperday", "Time Spent Using Computer", "Usage Time", "hours",
                  {{"Time Using Computer", P::Blue, K::Hours,
                    [](const DayFields& d) { return d.workSecs / 3600.0; }}}});
  // In portable files HUKM becomes two graphs sharing one code and differing in title, which is
  // why FindDef also compares titles.
  if (!portable) {
    defs.push_back({"HUKM", "uihours", "Hours using Keyboard & Mouse", "Usage Time", "hours",
                    {KeyboardUse(), MouseUse()}});
  } else {
    defs.push_back({"HUKM", "uihours", "Hours using Keyboard", "Usage Time", "hours",
                    {KeyboardUse(),
                     {"Built-in Keyboard", P::BlueDashed, K::Hours,
                      [](const DayFields& d) { return Builtin(d.builtinKbdSecs); }}}});
    defs.push_back({"HUKM", "uihours", "Hours using Mouse", "Usage Time", "hours",
                    {MouseUse(),
                     {"Built-in Mouse", P::GreenDashed, K::Hours,
                      [](const DayFields& d) { return Builtin(d.builtinPtrSecs); }}}});
  }
  // Start and end are plotted as minutes after local midnight, so SetRange's 480 and 720 are
  // minutes.
  defs.push_back({"SETAC", "timeofday", "Start & End Time at Computer", "Time of Day", "",
                  {{"Starting Time", P::Green, K::TimeOfDay,
                    [](const DayFields& d) { return static_cast<double>(common::LocalMinuteOfDay(d.startOfDay)); }},
                   {"Ending Time", P::Red, K::TimeOfDay,
                    [](const DayFields& d) { return static_cast<double>(common::LocalMinuteOfDay(d.endOfDay)); }}}});
  // The division happens before the conversion to double, so an integer field is truncated, e.g.
  // 1234 / 10 gives 123.
  defs.push_back({"SUK", "kbdstrain", "Strain from Using Keyboard", "Strain", "points",
                  {num("Keyboard Strain", P::Blue,
                       [](const DayFields& d) { return static_cast<double>(d.kbdStrain / 10); })}});
  defs.push_back({"SUM", "msestrain", "Strain from Using Mouse", "Strain", "points",
                  {num("Mouse Strain", P::Blue,
                       [](const DayFields& d) { return static_cast<double>(d.ptrStrain / 100); })}});
  defs.push_back({"BBTS", "breaks", "RarurEdive Breaks Taken & Skipped", "Breaks", "per day",
                  {num("Skipped", P::Red, [](const DayFields& d) { return double(d.breaksSkipped); }),
                   num("Completed", P::Green,
                       [](const DayFields& d) { return double(d.breaksCompleted); })}});
  defs.push_back({"BC", "breakcompliance", "Break Compliance", "Compliance", "%",
                  {num("Break Compliance Considering Natural Preemptive Breaks", P::Green,
                       [](const DayFields& d) { return d.overallComp * 100; }),
                   num("Basic Break Compliance", P::Blue,
                       [](const DayFields& d) { return d.basicComp * 100; })}});
  defs.push_back({"MBTS", "microbreaks", "Microbreaks Taken & Skipped", "Microbreaks", "per day",
                  {num("Skipped", P::Red, [](const DayFields& d) { return double(d.microSkipped); }),
                   num("Completed", P::Green, [](const DayFields& d) { return double(d.microTaken); })}});
  defs.push_back({"MBC", "microbreakcompliance", "Microbreak Compliance", "Compliance", "%",
                  {num("MicroBreak Compliance", P::Blue,
                       [](const DayFields& d) { return d.microComp * 100; })}});
  defs.push_back({"NBT", "natrest", "Natural Breaks Taken", "Breaks", "per day",
                  {num("Preemptive", P::Blue, [](const DayFields& d) { return double(d.preemptive); }),
                   num("16-min", P::Red, [](const DayFields& d) { return double(d.nat16min); }),
                   num("4-min", P::Olive, [](const DayFields& d) { return double(d.nat4min); }),
                   num("1-min", P::Green, [](const DayFields& d) { return double(d.nat60sec); }),
                   num("15-sec", P::Blue, [](const DayFields& d) { return double(d.nat15sec); })}});
  defs.push_back({"BTT", "breaktime", "Time in RarurEdive Breaks", "Time", "minutes",
                  {num("Time Spent In Breaks", P::Blue,
                       [](const DayFields& d) { return static_cast<double>(d.breakTime / 60); })}});
  defs.push_back({"MBP", "postponements", "Minutes Breaks Postponed", "Time", "minutes",
                  {num("Minutes Postponed", P::Blue,
                       [](const DayFields& d) { return static_cast<double>(d.postponementTime / 60); })}});
  defs.push_back({"SV", "stretches", "Stretches Viewed", "Stretches", "per day",
                  {num("Stretches Viewed", P::Blue,
                       [](const DayFields& d) { return double(d.stretchesViewed); })}});
  defs.push_back({"KP", "keypresses", "Keypresses", "Keypresses", "keys",
                  {num("Keypresses", P::Blue, [](const DayFields& d) { return double(d.keyClicks); })}});
  defs.push_back({"KFE", "keyforce", "Keypress Force Estimate", "Force", "msecs",
                  {num("Keypress Force", P::Blue,
                       [](const DayFields& d) { return double(d.keypressIntensity); })}});
  // SetRange's MM thresholds use the same 2835 divisor, so they share this series' unit.
  defs.push_back({"MM", "mousetravel", "Mouse Movement", "Distance", "meters",
                  {num("Distance", P::Blue, [](const DayFields& d) { return d.mouseDistance / 2835.0; })}});
  defs.push_back({"MC", "clicks", "Mouse Clicks", "Mouse Clicks", "clicks",
                  {num("Right Clicks", P::Red, [](const DayFields& d) { return double(d.rightClicks); }),
                   num("Middle Clicks", P::Olive, [](const DayFields& d) { return double(d.middleClicks); }),
                   num("Left Clicks", P::Green, [](const DayFields& d) { return double(d.leftClicks); }),
                   num("All Clicks", P::Blue, [](const DayFields& d) { return double(d.ptrClicks); })}});
  defs.push_back({"AC", "zododerev", "ZodoDerevs", "ZodoDerevs", "clicks",
                  {num("ZodoDerevs", P::Blue, [](const DayFields& d) { return double(d.zodoDerevs); })}});
  defs.push_back({"MKDD", "dragdrop", "Manual & VorEridari Drag & Drops", "Drag & Drops", "times",
                  {num("Manual", P::Blue, [](const DayFields& d) { return double(d.manDragDrops); }),
                   num("via VorEridari", P::Green,
                       [](const DayFields& d) { return double(d.hotkeyDragDrops); })}});
  defs.push_back({"SBKM", "switches", "Switches between Keyboard & Mouse", "Keyboard/Mouse Switches",
                  "switches",
                  {num("Switches", P::Blue, [](const DayFields& d) { return double(d.switches); })}});
  defs.push_back({"WRE", "workrestriction", "Work Restriction Exceeded (Non-compliance)",
                  "Percentage Limit Was Exceeded", "%",
                  {num("Work Restriction Level", P::Blue, [](const DayFields& d) {
                     // Levels up to 4 plot as 0; above that 5 is subtracted, e.g. 5 gives 0 and 12
                     // gives 7.
                     return d.wrExceeded > 4 ? double(d.wrExceeded - 5) : 0.0;
                   })}});
  defs.push_back({"ER", "errorrate", "Error Ratio (fatigue proxy)", "Ratio of Errors to Words Typed", "%",
                  {num("Fatigue Proxy", P::Blue, [](const DayFields& d) {
                     // The word count is floored at 5, which also avoids dividing by zero. For
                     // example, 3 errors over 2 words gives 3 * 100 / 5 = 60.
                     return d.kbdErrors * 100.0 / static_cast<double>(std::max<int64_t>(d.wordCount, 5));
                   })}});
  defs.push_back({"TTA", "textratio", "Textual Typing Activity (hand posture proxy)",
                  "Percentage of Textual Typing", "%",
                  {num("Typing Activity Proxy", P::Blue, [](const DayFields& d) {
                     // Each word is counted as 6 keys, and zero key clicks is replaced by 1. For
                     // example, 100 words over 1200 clicks gives 600 * 100 / 1200 = 50.
                     return (d.wordCount * 6) * 100.0 /
                            static_cast<double>(d.keyClicks == 0 ? 1 : d.keyClicks);
                   })}});
  return defs;
}

// Looked up once per build; the definitions hold only the value functions.
struct Catalogue {
  // Filled once by the constructor; the first index is portable, the second showRisk.
  std::vector<GraphDef> defs[2][2];  // [portable][showRisk]
  Catalogue() {
    for (int p = 0; p < 2; ++p)
      for (int r = 0; r < 2; ++r) defs[p][r] = Definitions(p != 0, r != 0);
  }
};

// A function-local static is built on the first call and never rebuilt, so pointers into it stay
// valid.
const Catalogue& TheCatalogue() {
  static const Catalogue c;
  return c;
}

// Both showRisk variants of the chosen portable set are searched, and the first definition
// matching the code wins. An empty title matches any title.
const GraphDef* FindDef(const std::string& code, const std::string& title, bool portable) {
  for (int r = 0; r < 2; ++r)
    for (const GraphDef& d : TheCatalogue().defs[portable ? 1 : 0][r])
      if (code == d.code && (title.empty() || title == d.title)) return &d;
  return nullptr;
}

// Starting at +infinity and -infinity keeps Empty true until a real value arrives. kNoValue
// entries never count.
struct MinMax {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  void Add(const std::vector<double>& values) {
    for (double v : values)
      if (!IsNoValue(v)) {
        min = std::min(min, v);
        max = std::max(max, v);
      }
  }
  bool Empty() const { return min > max; }
};

MinMax ChainRange(const CGraph& g) {
  MinMax m;
  for (const CSeries& s : g.series) m.Add(s.values);
  return m;
}

// Returns the largest value of the series with this label, never below floor, and floor itself
// when that series has no values.
double SeriesMax(const CGraph& g, const std::string& label, double floor) {
  MinMax m;
  for (const CSeries& s : g.series)
    if (s.label == label) m.Add(s.values);
  return m.Empty() ? floor : std::max(floor, m.max);
}

// Ranges start at 0 and grow with the data beyond a fixed floor. For example, TSUC with a maximum
// of 9.5 hours spans 0 to 9.5, while a maximum of 3 still spans 0 to 8. high and moderate stay 0
// where no thresholds are given.
void SetRange(CGraph& g, double hukmMax) {
  MinMax m = ChainRange(g);
  double mx = m.Empty() ? 0 : m.max;
  double mn = m.Empty() ? 0 : m.min;
  auto set = [&](double lo, double hi, double high = 0, double moderate = 0) {
    g.rangeMin = lo;
    g.rangeMax = hi;
    g.high = high;
    g.moderate = moderate;
  };
  const std::string& c = g.code;
  if (c == "CRE") set(0, std::max(100.0, mx), 80, 60);
  else if (c == "TSUC") set(0, std::max(8.0, mx), 6.7, 5.4);
  else if (c == "HUKM") set(0, std::max(4.0, hukmMax), 4.9, 3.7);
  else if (c == "SETAC")
    set(m.Empty() ? 480.0 : std::min(480.0, mn), SeriesMax(g, "Ending Time", 720.0));
  else if (c == "SUK") set(0, std::max(200.0, mx), 3000, 2000);
  else if (c == "SUM") set(0, std::max(200.0, mx), 4500, 3250);
  else if (c == "BBTS" || c == "MBTS") set(0, std::max(4.0, mx));
  else if (c == "BC" || c == "MBC") set(0, 100, 25, 50);
  else if (c == "NBT") set(0, SeriesMax(g, "15-sec", 25.0));
  else if (c == "BTT") set(0, std::max(25.0, mx));
  else if (c == "MBP") set(0, std::max(20.0, mx), 30, 15);
  else if (c == "SV") set(0, std::max(8.0, mx));
  else if (c == "KP") set(0, std::max(128.0, mx), 18000, 12300);
  else if (c == "KFE") set(mn - 10, mx + 10);
  else if (c == "MM") set(0, std::max(20.0, mx), 142000.0 / 2835.0, 100000.0 / 2835.0);
  else if (c == "MC") set(0, SeriesMax(g, "All Clicks", 50.0), 4400, 3100);
  else if (c == "AC" || c == "MKDD") set(0, std::max(10.0, mx));
  else if (c == "SBKM") set(0, std::max(128.0, mx));
  else if (c == "WRE") set(0, std::max(10.0, mx), 50, 10);
  else if (c == "ER") set(0, std::max(100.0, mx));
  else if (c == "TTA") set(0, std::max(1.0, mx));
  else set(0, std::max(1.0, mx));
}

}  // namespace

// Values stay empty here. helpFolder is joined directly to the key, so it must already end in any
// separator it needs.
std::vector<CGraph> BuildCatalogue(bool portable, bool showRisk, const std::string& helpFolder) {
  std::vector<CGraph> graphs;
  for (const GraphDef& d : TheCatalogue().defs[portable ? 1 : 0][showRisk ? 1 : 0]) {
    if (static_cast<int>(graphs.size()) >= kMaxGraphs) break;
    CGraph g;
    g.code = d.code;
    g.helpKey = d.helpKey;
    g.title = d.title;
    g.yLabel = d.yLabel;
    g.yUnit = d.yUnit;
    g.helpPath = helpFolder + d.helpKey + ".htm";
    for (const SeriesDef& s : d.series) {
      CSeries series;
      series.label = s.label;
      series.pen = s.pen;
      series.kind = s.kind;
      g.series.push_back(std::move(series));
    }
    graphs.push_back(std::move(g));
  }
  return graphs;
}

std::vector<CKbd> BuildKeyboardMaps() {
  CKbd freq{"Keystroke frequency by key", "(shown as a percentage of all keys typed)", "KBDFreq", true, {}};
  CKbd force{"Keystrike pressure by key", "(shown as a function of time key is held)", "KBDForce", true, {}};
  return {freq, force};
}

double SeriesValue(const std::string& code, const std::string& label, const DayFields& day,
                   bool portable) {
  // A day without work time, or a code or label not in the table, yields kNoValue. Unlike
  // BuildSeries, negative results are returned as they are.
  if (day.workSecs <= 0) return kNoValue;
  for (int r = 0; r < 2; ++r)
    for (const GraphDef& d : TheCatalogue().defs[portable ? 1 : 0][r])
      if (code == d.code)
        for (const SeriesDef& s : d.series)
          if (label == s.label) return s.value(day);
  return kNoValue;
}

std::vector<bool> BuildSeries(std::vector<CGraph>& graphs, const std::vector<DayFields>& records,
                              const ReportWindow& window, bool portable) {
  const int n = window.Length();
  // Every graph is reset first, even with no records. rangeMax -1 below rangeMin 0 marks a range
  // not set yet.
  std::vector<bool> hasRecord(std::max(0, n), false);
  for (CGraph& g : graphs) {
    g.rangeMin = 0;
    g.rangeMax = -1;
    for (CSeries& s : g.series) s.values.assign(std::max(0, n), kNoValue);
  }
  // With an empty window or no records, each value stays kNoValue, the ranges stay unset and no
  // day has a record.
  if (n < 1 || records.empty()) return hasRecord;

  std::vector<int64_t> dates;
  dates.reserve(records.size());
  for (const DayFields& r : records) dates.push_back(r.date);
  // match[j] is the record index for window day j, or negative when that day has none.
  std::vector<int> match = window.MatchRecords(dates);

  for (CGraph& g : graphs) {
    const GraphDef* def = FindDef(g.code, g.title, portable);
    if (!def) continue;
    for (CSeries& s : g.series) {
      const SeriesDef* sd = nullptr;
      // No break here: if a definition repeated a label, the last one would be used.
      for (const SeriesDef& x : def->series)
        if (s.label == x.label) sd = &x;
      if (!sd) continue;
      for (int j = 0; j < n; ++j) {
        if (match[j] < 0) continue;
        const DayFields& day = records[match[j]];
        // A record without work time leaves the value at kNoValue but still counts in hasRecord.
        if (day.workSecs <= 0) continue;
        double v = sd->value(day);
        // Negative results are clamped to 0.
        s.values[j] = v < 0 ? 0.0 : v;
      }
    }
  }
  for (int j = 0; j < n; ++j) hasRecord[j] = match[j] >= 0;

  // This must be computed after all values are filled and before any range is set.
  double hukmMax = 0;
  for (const CGraph& g : graphs)
    if (g.code == "HUKM") {
      MinMax m = ChainRange(g);
      if (!m.Empty()) hukmMax = std::max(hukmMax, m.max);
    }
  for (CGraph& g : graphs) SetRange(g, hukmMax);
  return hasRecord;
}

}  // namespace soloview
