#include "common/localdays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <random>

#include "common/tests/udftestutil.h"

using common::LocalDays;

namespace {

// What the platform says: midnight by mktime of the day's broken-down time.
int64_t ReferenceMidnight(int64_t t, int* year) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  *year = tm.tm_year + 1900;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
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
    udftest::UseTimeZone(zone);
    LocalDays::ResetCache();
    // Days in order (the way files are read), at random times of day, and random instants.
    int checked = 0;
    for (int64_t day = start; day < end; day += 86400 + static_cast<int64_t>(random() % 3) * 86400) {
      const int64_t t = day + static_cast<int64_t>(random() % 86400);
      int year = 0, refYear = 0;
      ASSERT_EQ(LocalDays::Midnight(t, &year), ReferenceMidnight(t, &refYear)) << zone << " " << t;
      ASSERT_EQ(year, refYear) << zone << " " << t;
      ++checked;
    }
    for (int i = 0; i < 3000; ++i) {
      const int64_t t = start + static_cast<int64_t>(random() % static_cast<uint64_t>(end - start));
      int year = 0, refYear = 0;
      ASSERT_EQ(LocalDays::Midnight(t, &year), ReferenceMidnight(t, &refYear)) << zone << " " << t;
      ASSERT_EQ(year, refYear) << zone << " " << t;
      ASSERT_EQ(LocalDays::Year(t), refYear);
    }
    EXPECT_GT(checked, 5000);
  }
}

TEST(LocalDays, EveryHourAroundChanges) {
  for (const char* zone : {"Europe/Berlin", "America/Havana", "America/Sao_Paulo", "Australia/Lord_Howe"}) {
    udftest::UseTimeZone(zone);
    LocalDays::ResetCache();
    for (int64_t t = 1546300800; t < 1546300800 + 3 * 365 * 86400LL; t += 1800) {
      int year = 0, refYear = 0;
      ASSERT_EQ(LocalDays::Midnight(t, &year), ReferenceMidnight(t, &refYear)) << zone << " " << t;
    }
  }
}

TEST(LocalDays, FollowsAChangeOfZone) {
  udftest::UseTimeZone("UTC0");
  const int64_t noon = 1614859200;  // 2021-03-04 12:00 UTC
  EXPECT_EQ(LocalDays::Midnight(noon), 1614816000);
  // The zone changes between calls; the next batch refreshes.
  setenv("TZ", "Asia/Tokyo", 1);
  LocalDays::Refresh();
  EXPECT_EQ(LocalDays::UtcOffset(noon), 9 * 3600);
  EXPECT_EQ(LocalDays::Midnight(noon), 1614816000 - 9 * 3600);  // 21:00 in Tokyo
}
