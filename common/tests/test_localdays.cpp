#include "common/localdays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <random>

#include "common/tests/udftestutil.h"

using common::LocalDays;

namespace {

// The local calendar day (days since 1970-01-01) of t and its year, as the platform tells them.
int64_t PlatformDay(int64_t t, int* year = nullptr) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  if (year) *year = tm.tm_year + 1900;
  return LocalDays::DayNumber(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                              static_cast<unsigned>(tm.tm_mday));
}

// Midnight is the first instant of t's local day: it lies on that day and the second before it
// does not. Where the clock reads 00:00:00 only once, it is mktime's answer too.
void ExpectStartOfDay(int64_t t, const char* zone) {
  int year = 0, refYear = 0;
  const int64_t midnight = LocalDays::Midnight(t, &year);
  const int64_t day = PlatformDay(t, &refYear);
  ASSERT_EQ(year, refYear) << zone << " " << t;
  ASSERT_LE(midnight, t) << zone << " " << t;
  ASSERT_EQ(PlatformDay(midnight), day) << zone << " " << t;
  ASSERT_EQ(PlatformDay(midnight - 1), day - 1) << zone << " " << t;
  ASSERT_EQ(LocalDays::Year(t), refYear);
}

}  // namespace

TEST(LocalDays, AgreesWithThePlatformInManyZones) {
  // Zones with daylight saving at night, at midnight, by half an hour, south of the equator, and
  // with abolished or moved rules.
  const char* zones[] = {"UTC0",           "Europe/Berlin",     "America/New_York",
                         "America/Havana", "America/Sao_Paulo", "Australia/Lord_Howe",
                         "Asia/Tehran",    "Africa/Casablanca", "Pacific/Apia",
                         "America/Santiago", "Asia/Kathmandu",  "EST5EDT"};
  std::mt19937 random(12345);
  const int64_t start = 915148800;  // 1999-01-01 UTC
  const int64_t end = 1893456000;   // 2030-01-01 UTC
  for (const char* zone : zones) {
    testsupport::ScopedTimeZone scope(zone);
    LocalDays::ResetCache();
    // Days in order (the way files are read), at random times of day, and random instants.
    int checked = 0;
    for (int64_t day = start; day < end; day += 86400 + static_cast<int64_t>(random() % 3) * 86400) {
      ExpectStartOfDay(day + static_cast<int64_t>(random() % 86400), zone);
      ++checked;
    }
    for (int i = 0; i < 3000; ++i)
      ExpectStartOfDay(start + static_cast<int64_t>(random() % static_cast<uint64_t>(end - start)), zone);
    EXPECT_GT(checked, 5000);
  }
}

TEST(LocalDays, EveryHourAroundChanges) {
  for (const char* zone : {"Europe/Berlin", "America/Havana", "America/Sao_Paulo", "Australia/Lord_Howe"}) {
    testsupport::ScopedTimeZone scope(zone);
    LocalDays::ResetCache();
    for (int64_t t = 1514764800; t < 1514764800 + 3 * 365 * 86400LL; t += 1800) ExpectStartOfDay(t, zone);
  }
}

TEST(LocalDays, DaysThatStartTwiceOrLate) {
  struct Case {
    const char* zone;
    int64_t t;
    int64_t midnight;
  };
  const Case cases[] = {
      // 2018-11-04 in Havana: at 01:00 daylight time the clock went back to 00:00. The day began at
      // the first 00:00 (04:00 UTC), not the second (05:00 UTC).
      {"America/Havana", 1541333426, 1541304000},
      // 2018-11-04 in Sao Paulo: at 00:00 the clock jumped to 01:00, the day began then (03:00 UTC).
      {"America/Sao_Paulo", 1541340000, 1541300400},
      // 2021-03-28 in Berlin: the change at 02:00 does not move midnight (23:00 UTC the day before).
      {"Europe/Berlin", 1616936400, 1616886000},
  };
  for (const Case& c : cases) {
    testsupport::ScopedTimeZone scope(c.zone);
    LocalDays::ResetCache();
    EXPECT_EQ(LocalDays::Midnight(c.t), c.midnight) << c.zone;
    EXPECT_EQ(LocalDays::Midnight(c.t), c.midnight) << c.zone << " (remembered)";
  }
}

TEST(LocalDays, FollowsAChangeOfZone) {
  testsupport::ScopedTimeZone scope("UTC0");
  const int64_t noon = 1614859200;  // 2021-03-04 12:00 UTC
  EXPECT_EQ(LocalDays::Midnight(noon), 1614816000);
  // The zone changes between calls; the next batch refreshes.
  setenv("TZ", "Asia/Tokyo", 1);
  LocalDays::Refresh();
  EXPECT_EQ(LocalDays::UtcOffset(noon), 9 * 3600);
  EXPECT_EQ(LocalDays::Midnight(noon), 1614816000 - 9 * 3600);  // 21:00 in Tokyo
}
