/*
 * Compares two periods of per-user records. ComparePeriods pairs records by network login, puts
 * each user into a group by its later record, and summarises each group and everybody through
 * FiguresOf over the users present in both periods; it also lists users who moved to a riskier
 * band. ComparisonCsv writes that result, with CsvField and CsvNumber formatting the cells, and
 * writes "<K" cells for a group HideSmallGroups has blanked.
 */
#include "flockview/report_view/core/periodcomparison.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/reportaccumulator.h"

namespace flockview::reportview {

namespace {

// One user's record in each period; a pointer stays null when the login is absent from that
// period.
struct Pair {
  const CHSRRecord* before = nullptr;
  const CHSRRecord* after = nullptr;
};


}  // namespace

const char* const kEverybodyGroup = "Everybody";
const char* const kNoValueGroup = "<No Value>";

PeriodFigures FiguresOf(const std::vector<const CHSRRecord*>& records) {
  PeriodFigures f;
  // No records give all-zero figures before any mean is taken.
  if (records.empty()) return f;
  CReportAccumulator acc;
  acc.Reset();
  for (const CHSRRecord* r : records) {
    acc.Add(*r);
    // Bands are counted from each record's own risk, not from the mean, so the four counts always
    // add up to the number of records.
    ++f.bands[static_cast<size_t>(RiskBand(r->desktopRisk))];
  }
  const double n = acc.Count();
  // Each mean is the accumulator's sum for one field code divided by the accumulator's count.
  auto mean = [&](const char* code) { return acc.Sum(FieldCode(code)) / n; };
  f.users = acc.Count();
  f.risk = mean("OK");
  f.compliance = mean("CD");
  f.hoursPerDay = mean("TH");
  f.mouseStrain = mean("TM");
  f.keyboardStrain = mean("TK");
  return f;
}

std::string CsvNumber(double v, int decimals) {
  char text[64];
  // For example 0.4567 scaled by 100 with 1 decimal gives "45.7".
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string CsvField(const std::string& text) {
  std::string t = text;
  // A text starting with =, +, -, @, tab or CR gets an apostrophe in front, so "-5" becomes "'-5";
  // this happens before quoting, so the apostrophe ends up inside any quotes.
  if (!t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@' || t[0] == '\t' || t[0] == '\r')) {
    t.insert(t.begin(), '\'');
  }
  // Text without a comma, quote or line break is returned as it is; otherwise every inner quote is
  // doubled, so a,"b" becomes "a,""b""".
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (char c : t) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

int RiskBand(double risk) {
  // Thresholds are tested from the top, so a risk lands in the first band it reaches: 0.8 gives 0,
  // 0.6 gives 1, 0.3 gives 2, 0.29 gives 3.
  if (risk >= 0.79) return 0;
  if (risk >= 0.59) return 1;
  if (risk >= 0.3) return 2;
  return 3;
}

const char* RiskBandName(int band) {
  static const char* const names[] = {"High", "Above Avg", "Average", "Low"};
  // A band outside 0..3 gives an empty name rather than reading past the array.
  return band >= 0 && band < 4 ? names[band] : "";
}

PeriodComparison ComparePeriods(const std::vector<const CHSRRecord*>& before,
                                const std::vector<const CHSRRecord*>& after,
                                const std::function<std::string(const CHSRRecord&)>& groupOf) {
  // One record per login and period (the first, should a database hold a login twice).
  std::map<std::string, Pair> users;
  for (const CHSRRecord* r : before) {
    // operator[] creates the entry the first time a login is seen; null records are skipped and
    // never create an entry.
    if (r && !users[r->networkLogin].before) users[r->networkLogin].before = r;
  }
  for (const CHSRRecord* r : after) {
    if (r && !users[r->networkLogin].after) users[r->networkLogin].after = r;
  }
  struct Members {
    std::vector<const CHSRRecord*> before, after;
    int onlyBefore = 0, onlyAfter = 0;
  };
  std::map<std::string, Members> groups;
  Members all;
  PeriodComparison result;
  // The map yields logins in sorted order, so groups fill in by name and risen fills in by login.
  for (const auto& [login, pair] : users) {
    // Every entry holds at least one record, because an entry is only created where a record is
    // stored in it; the later period's record decides the group.
    const CHSRRecord& latest = pair.after ? *pair.after : *pair.before;
    std::string group = groupOf ? groupOf(latest) : std::string();
    if (group.empty()) group = kNoValueGroup;
    Members& m = groups[group];
    // Only users found in both periods feed the figures, which is why usersBoth below is simply
    // the size of the before list.
    if (pair.before && pair.after) {
      for (Members* into : {&m, &all}) {
        into->before.push_back(pair.before);
        into->after.push_back(pair.after);
      }
      int b = RiskBand(pair.before->desktopRisk), a = RiskBand(pair.after->desktopRisk);
      // Lower band numbers are riskier, so a < b is a rise: risk 0.5 (band 2) before and 0.8 (band
      // 0) after puts the user on the list.
      if (a < b) {
        result.risen.push_back({login, latest.name, group, b, a, pair.before->desktopRisk, pair.after->desktopRisk});
      }
    } else if (pair.before) {
      ++m.onlyBefore;
      ++all.onlyBefore;
    } else {
      ++m.onlyAfter;
      ++all.onlyAfter;
    }
  }
  auto summarise = [](const std::string& name, const Members& m) {
    ComparisonGroup g;
    g.name = name;
    g.usersBoth = static_cast<int>(m.before.size());
    g.onlyBefore = m.onlyBefore;
    g.onlyAfter = m.onlyAfter;
    g.before = FiguresOf(m.before);
    g.after = FiguresOf(m.after);
    return g;
  };
  for (const auto& [name, members] : groups) result.groups.push_back(summarise(name, members));
  result.everybody = summarise(kEverybodyGroup, all);
  // The sort is stable and compares groups only, so within a group the login order from the map is
  // kept.
  std::stable_sort(result.risen.begin(), result.risen.end(),
                   [](const BandRise& x, const BandRise& y) { return x.group < y.group; });
  return result;
}

// A scale of 100 turns fractions into percentages. The trend CSV uses the same table, so both
// files share column titles and order.
const FigureCsvColumn kFigureCsvColumns[5] = {
    {"Desktop risk %", &PeriodFigures::risk, 100, 1},
    {"Break compliance %", &PeriodFigures::compliance, 100, 1},
    {"Hours at computer per day", &PeriodFigures::hoursPerDay, 1, 2},
    {"Mouse strain", &PeriodFigures::mouseStrain, 1, 1},
    {"Keyboard strain", &PeriodFigures::keyboardStrain, 1, 1},
};

std::string ComparisonCsv(const PeriodComparison& c, const std::string& fieldName) {
  const auto& columns = kFigureCsvColumns;
  std::string out = CsvField(fieldName.empty() ? "Group" : fieldName) +
                    ",Users in both periods,Users before only,Users after only";
  for (const FigureCsvColumn& col : columns) {
    for (const char* when : {" before", " after", " change"}) out += "," + CsvField(std::string(col.name) + when);
  }
  for (int band = 0; band < 4; ++band) {
    for (const char* when : {" before %", " after %", " change %"}) {
      out += "," + CsvField(std::string(RiskBandName(band)) + " risk" + when);
    }
  }
  out += "\r\n";
  auto row = [&](const ComparisonGroup& g) {
    if (g.hiddenUnder > 0) {
      std::string line = CsvField(g.name);
      // A hidden group fills every data column with "<K": 3 user counts, 3 cells per figure (15)
      // and 3 per band (12), 30 in all, so the row lines up with the header.
      for (size_t i = 0; i < 3 + 3 * std::size(columns) + 3 * 4; ++i) line += "," + UnderCellText(g.hiddenUnder);
      out += line + "\r\n";
      return;
    }
    std::string line = CsvField(g.name) + "," + std::to_string(g.usersBoth) + "," + std::to_string(g.onlyBefore) +
                       "," + std::to_string(g.onlyAfter);
    for (const FigureCsvColumn& col : columns) {
      double b = g.before.*(col.member) * col.scale, a = g.after.*(col.member) * col.scale;
      // With no users in both periods FiguresOf returned zeros, so these cells are left empty
      // instead of reading 0.
      bool any = g.usersBoth > 0;
      line += "," + (any ? CsvNumber(b, col.decimals) : std::string());
      line += "," + (any ? CsvNumber(a, col.decimals) : std::string());
      line += "," + (any ? CsvNumber(a - b, col.decimals) : std::string());
    }
    for (size_t band = 0; band < 4; ++band) {
      // The fallback of 1 only keeps the division off zero, since those cells are empty anyway.
      // With 4 users, bands[0] of 1 before and 2 after writes 25.0, 50.0 and 25.0.
      double n = g.usersBoth > 0 ? g.usersBoth : 1;
      double b = g.before.bands[band] * 100.0 / n, a = g.after.bands[band] * 100.0 / n;
      bool any = g.usersBoth > 0;
      line += "," + (any ? CsvNumber(b, 1) : std::string());
      line += "," + (any ? CsvNumber(a, 1) : std::string());
      line += "," + (any ? CsvNumber(a - b, 1) : std::string());
    }
    out += line + "\r\n";
  };
  for (const ComparisonGroup& g : c.groups) row(g);
  row(c.everybody);
  // After HideSmallGroups only this note appears, because risen was cleared there.
  if (c.risenLeftOutUnder > 0) out += "\r\n" + CsvField(RisenLeftOutNote(c.risenLeftOutUnder)) + "\r\n";
  if (!c.risen.empty()) {
    out += "\r\nUsers whose risk band rose,Name," + CsvField(fieldName.empty() ? "Group" : fieldName) +
           ",Band before,Band after,Risk before %,Risk after %\r\n";
    for (const BandRise& r : c.risen) {
      out += CsvField(r.login) + "," + CsvField(r.name) + "," + CsvField(r.group) + "," + RiskBandName(r.bandBefore) + "," +
             RiskBandName(r.bandAfter) + "," + CsvNumber(r.riskBefore * 100, 1) + "," + CsvNumber(r.riskAfter * 100, 1) +
             "\r\n";
    }
  }
  return out;
}

}  // namespace flockview::reportview
