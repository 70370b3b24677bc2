/*
 * Checks the local calendar helpers under a scoped time zone. LocalDate gives the first second of
 * a local date, and AddLocalDays and LocalMidnight step by calendar days rather than by 86400
 * seconds, so days of 23 and 25 hours still land on midnight. The remaining helpers report the
 * local minute of day, formatted text and the broken-down time with its daylight-saving flag.
 */
#include "common/localcalendar.h"

#include <gtest/gtest.h>

#include "testsupport/tzscope.h"

using namespace common;

namespace {

constexpr int64_t kHour = 3600;

TEST(LocalCalendar, DayStepsStayOnMidnightAcrossClockChanges) {
  testsupport::ScopedTimeZone zone("America/New_York");
  // 10 March 2024 has 23 hours there, 3 November 2024 has 25.
  const int64_t march10 = LocalDate(2024, 3, 10), march11 = LocalDate(2024, 3, 11);
  EXPECT_EQ(march10, 1710046800);  // 05:00 UTC
  EXPECT_EQ(march11 - march10, 23 * kHour);
  // Noon of the day before plus one day gives the next midnight, not noon: the result is snapped
  // to the start of the day.
  EXPECT_EQ(AddLocalDays(LocalDate(2024, 3, 9) + 12 * kHour, 1), march10);
  EXPECT_EQ(AddLocalDays(march11, -1), march10);
  EXPECT_EQ(AddLocalDays(march10, 365), LocalDate(2025, 3, 10));
  const int64_t nov3 = LocalDate(2024, 11, 3);
  EXPECT_EQ(LocalDate(2024, 11, 4) - nov3, 25 * kHour);
  // 24.5 hours into the 25-hour day is still that day.
  EXPECT_EQ(LocalMidnight(nov3 + 24 * kHour + 1800), nov3);  // 23:30 on the long day
  EXPECT_EQ(LocalMidnight(nov3 + 25 * kHour), LocalDate(2024, 11, 4));
  EXPECT_EQ(LocalDate(2024, 2, 30), LocalDate(2024, 3, 1));  // days beyond the month roll over
}

TEST(LocalCalendar, SameDayClockMinuteAndText) {
  testsupport::ScopedTimeZone zone("America/New_York");
  const int64_t march10 = LocalDate(2024, 3, 10);
  EXPECT_TRUE(SameLocalDay(march10, LocalDate(2024, 3, 11) - 1));
  EXPECT_FALSE(SameLocalDay(march10, march10 - 1));
  // Five elapsed hours read as 06:00 because one clock hour was skipped, so the minute of day is 6
  // × 60 = 360.
  EXPECT_EQ(LocalMinuteOfDay(march10 + 5 * kHour), 6 * 60);  // the clock skipped 02:00..03:00
  // 90 seconds after midnight is minute 1; the leftover seconds are dropped.
  EXPECT_EQ(LocalMinuteOfDay(march10 + 90), 1);
  EXPECT_EQ(FormatLocal(march10 + 5 * kHour, "%Y-%m-%d %H:%M (%a)"), "2024-03-10 06:00 (Sun)");
  EXPECT_EQ(LocalTm(march10).tm_wday, 0);
  EXPECT_EQ(LocalTm(march10).tm_isdst, 0);
  EXPECT_EQ(LocalTm(march10 + 5 * kHour).tm_isdst, 1);
}

TEST(LocalCalendar, FollowsTheZone) {
  testsupport::ScopedTimeZone zone("UTC0");
  EXPECT_EQ(LocalDate(2021, 3, 4), 1614816000);
  {
    testsupport::ScopedTimeZone tokyo("Asia/Tokyo");
    // The inner zone applies only inside this block; the check after it shows the outer zone in
    // force again.
    EXPECT_EQ(LocalMidnight(1614859200), 1614816000 - 9 * kHour);
  }
  EXPECT_EQ(LocalMidnight(1614859200), 1614816000);
}

}  // namespace
