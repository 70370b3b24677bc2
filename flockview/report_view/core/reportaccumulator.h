#pragma once
// The accumulators of the record report: one walk over the report set sums the numeric fields, finds
// the common value of the coded and identity fields and counts the yes answers and missing surveys.
//
// A numeric sum starts at the marker -999 (no value); the first record's value replaces it and later
// values are added. A common value is -998 when the records differ (texts read "<Various>").
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flockview/reports/core/hsrrecord.h"

namespace flockview::reportview {

constexpr double kNoValueMarker = -999;
constexpr double kVariousMarker = -998;

/// The common text of several records: the text itself, or "<Various>" once two differ.
class CommonText {
 public:
  void Add(std::string_view text);
  /// The common text; "<Various>" when they differ, "" before any was added.
  std::string Get() const;
  bool Differs() const { return differs_; }

 private:
  std::string value_;
  bool any_ = false;
  bool differs_ = false;
};

/// The common value of a coded field: the value, -998 when records differ, -999 before any.
class CommonCode {
 public:
  void Add(double v) {
    if (value_ == kNoValueMarker) value_ = v;
    else if (value_ != v) value_ = kVariousMarker;
  }
  double Get() const { return value_; }

 private:
  double value_ = kNoValueMarker;
};

class CReportAccumulator {
 public:
  /// The numeric fields that are summed, by field code (DA, DS, IM, ... TN).
  static const std::vector<int>& SummedCodes();

  /// Starts afresh; hrColumns: the user-row columns whose common value the identity line shows.
  void Reset(const std::vector<int>& hrColumns = {});
  /// Adds one record of the report set.
  void Add(const CHSRRecord& r);

  /// The sum of a summed field (-999 when no record was added); 0 for codes that are not summed.
  double Sum(int code) const;
  int Count() const { return count_; }

  int highestStatus = -1;          ///< MS: highest report status
  int32_t earliestEnd = 0, latestEnd = 0;  ///< DT: earliest and latest end of period
  CommonCode recordNumber, reason, currentDiscomfort, normalDiscomfort, frequency, treatment;
  CommonText login, version, lastUsage;  ///< RU, RV and the user row's last-usage text
  std::vector<CommonText> hrValues;  ///< one per hrColumns entry of Reset
  std::vector<int> chassisTypes;     ///< distinct chassis codes in order of first appearance
  int yesAntiInflammatories = 0, yesPainKillers = 0, yesWristBraces = 0, yesContact = 0;
  int missingSurveys = 0;          ///< records whose survey-included value MX is not 0

 private:
  std::vector<double> sums_;
  std::vector<int> hrColumns_;
  int count_ = 0;
};

}  // namespace flockview::reportview
