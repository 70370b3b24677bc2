#pragma once
// Two periods of the same group side by side: did risk fall and break-taking rise after a change?
//
// Users are matched by network login. For every value of the compare field (an HR column such as
// Department) and for everybody, the figures are the means over the users present in both periods,
// computed as the averaged record report computes them (the sum of the field over the records divided
// by their number): desktop risk, overall break compliance, hours at the computer per day, mouse and
// keyboard strain, and the number of users in each risk band. Users present in one period only are
// counted apart. A user belongs to the group of the later period's record.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "flockview/reports/core/hsrrecord.h"

namespace flockview::reportview {

/// Risk bands of the report's population chart: 0 "High" (risk 0.79 and more), 1 "Above Avg"
/// (0.59 and more), 2 "Average" (0.3 and more), 3 "Low".
int RiskBand(double risk);
const char* RiskBandName(int band);

struct PeriodFigures {
  int users = 0;
  double risk = 0;            ///< mean desktop risk (fraction)
  double compliance = 0;      ///< mean overall break compliance (fraction)
  double hoursPerDay = 0;     ///< mean active hours at the computer per day
  double mouseStrain = 0;     ///< mean mouse strain
  double keyboardStrain = 0;  ///< mean keyboard strain
  std::array<int, 4> bands{};  ///< users per risk band
  int hiddenUnder = 0;         ///< K when fewer than K users stand behind the figures (none shown)
};

struct ComparisonGroup {
  std::string name;       ///< the compare field's value; "Everybody" for the whole group
  int usersBoth = 0;      ///< users present in both periods
  int onlyBefore = 0;     ///< users present in the earlier period only
  int onlyAfter = 0;      ///< users present in the later period only
  PeriodFigures before, after;
  int hiddenUnder = 0;    ///< K when the group has fewer than K users and shows no figures
};

/// A user whose risk band rose (to a riskier band) from the earlier to the later period.
struct BandRise {
  std::string login, name, group;
  int bandBefore = 0, bandAfter = 0;
  double riskBefore = 0, riskAfter = 0;
};

struct PeriodComparison {
  std::vector<ComparisonGroup> groups;  ///< by group name
  ComparisonGroup everybody;
  std::vector<BandRise> risen;          ///< by group, then login
  int risenLeftOutUnder = 0;            ///< K when the list is left out under a minimum group size
};

/// The group of the whole set, "Everybody", and the group of records without a value, "<No Value>".
extern const char* const kEverybodyGroup;
extern const char* const kNoValueGroup;

/// The figures of a set of records (one per user): means through the averaged report's accumulator
/// and the users per risk band; all zero for no records.
PeriodFigures FiguresOf(const std::vector<const CHSRRecord*>& records);

/// A CSV field as the comparison and the trend write it: quoted when it holds a separator, a quote
/// or a line break; a text a spreadsheet would take for a formula gets a leading apostrophe.
std::string CsvField(const std::string& text);
/// A number with that many decimals, as the CSV writes it.
std::string CsvNumber(double value, int decimals);

/// A figure as the comparison and the trend write it in CSV: its title, the figure, the factor it is
/// shown with (fractions as percentages) and its decimals.
struct FigureCsvColumn {
  const char* name;
  double PeriodFigures::*member;
  double scale;
  int decimals;
};
/// The figures' CSV columns, in order.
extern const FigureCsvColumn kFigureCsvColumns[5];

/// groupOf gives a record's compare-field value (empty: no compare field, or no value).
PeriodComparison ComparePeriods(const std::vector<const CHSRRecord*>& before,
                                const std::vector<const CHSRRecord*>& after,
                                const std::function<std::string(const CHSRRecord&)>& groupOf);

/// The comparison as CSV: a header line, then one row per group and one for everybody, with the
/// before, after and change columns of every figure (a hidden group's cells read "<K"); then the
/// users whose risk band rose, or one line saying the list is left out.
std::string ComparisonCsv(const PeriodComparison& comparison, const std::string& fieldName);

}  // namespace flockview::reportview
