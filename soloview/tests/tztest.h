#pragma once
// Time-zone helpers of the Soloview tests: the local time zone for a scope, local dates and times.
#include <cstdint>
#include <ctime>

#include "common/localcalendar.h"
#include "testsupport/tzscope.h"

namespace soloview_test {

using testsupport::ScopedTimeZone;

/// Local midnight of a calendar date.
inline int64_t Day(int year, int month, int day) { return common::LocalDate(year, month, day); }

/// A local time of a calendar date.
inline int64_t At(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace soloview_test
