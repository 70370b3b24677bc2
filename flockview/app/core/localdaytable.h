#pragma once
// The local days of a period as a table: the local midnights of a range of days are computed once
// (common/localcalendar.h), after which a time is placed on its day by index, and its local clock
// minute is read, by arithmetic. Times are seconds since 1970 UTC; "local" is the process's time zone
// (TZ), daylight saving included. Days on which the clock changes fall back to the platform's
// conversion.
#include <cstdint>
#include <vector>

#include "common/localcalendar.h"

namespace flockview {

class CLocalDayTable {
 public:
  /// Covers the local days from the day of first to the day of last, both included.
  CLocalDayTable(int64_t first, int64_t last);

  int DayCount() const { return static_cast<int>(midnights_.size()) - 1; }
  /// Local midnight of day i (0 = the first day; DayCount() gives the midnight after the last day).
  int64_t Midnight(int i) const { return midnights_[i]; }
  /// Start of the covered range and the midnight after its last day.
  int64_t Begin() const { return midnights_.front(); }
  int64_t End() const { return midnights_.back(); }

  /// Index of the day holding t, or -1 outside the range.
  int DayIndex(int64_t t) const;
  /// Local hour × 60 + minute of t (-1 when it cannot be converted); exact on every day, fast inside
  /// the range.
  int MinuteOfDay(int64_t t) const;

 private:
  std::vector<int64_t> midnights_;   // DayCount() + 1 entries
  std::vector<bool> regular_;        // true when the local clock runs straight through day i
};

}  // namespace flockview
