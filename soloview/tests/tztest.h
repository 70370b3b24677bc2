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
  return testsupport::LocalTimeOf(year, month, day, hour, minute);
}

}  // namespace soloview_test
