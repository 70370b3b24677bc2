/*
 * Tests the time-unit classes: formatting a second count with DurationText, the same text from
 * every unit class, conversions between deciseconds, seconds, minutes and hours, truncation toward
 * zero, 32-bit wrapping of products, and conversion through a CTimeUnit reference.
 */
#include "common/timeunit.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

using namespace common;

TEST(TimeUnit, DurationText) {
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "0s"},          {45, "45s"},        {59, "59s"},          {60, "1m 0s"},
      {425, "7m 5s"},     {599, "9m 59s"},    {600, "10m"},         {2530, "42m"},
      {3599, "59m"},      {3600, "1h"},       {3660, "1h 1m"},      {7200, "2h"},
      {7500, "2h 5m"},    {86399, "23h 59m"}, {86400, "1day"},      {172799, "1day"},
      {172800, "2days"},  {259200, "3days"},  {-90, "-1m 30s"},     {-45, "-45s"},
      {INT_MIN, "-24855days"},
  };
  // Below 600 s the text shows minutes and seconds. From 600 s it shows minutes only, and from
  // 3600 s hours plus any nonzero minutes. From 86400 s it shows whole days, with "day" for one
  // and the rest dropped. Negatives get a leading minus: -90 gives "-1m 30s". INT_MIN / 86400 ≈
  // -24855.1, which gives -24855 days.
  for (const Case& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

TEST(TimeUnit, EveryUnitGivesTheSameDurationText) {
  EXPECT_EQ(CMinutes(90).DurationText(), "1h 30m");
  EXPECT_EQ(CSeconds(5400).DurationText(), "1h 30m");
  EXPECT_EQ(CDeciSeconds(54000).DurationText(), "1h 30m");
  // 49 h is 176400 s, two whole days, so the extra hour is not shown.
  EXPECT_EQ(CHours(49).DurationText(), "2days");
  EXPECT_EQ(CDeciSeconds(4259).DurationText(), "7m 5s");  // 425.9 s: tenths dropped
}

TEST(TimeUnit, Conversions) {
  // From each unit, 7 units converted to every unit.
  EXPECT_EQ(CDeciSeconds(72000).ToSeconds().Amount(), 7200);
  // 72000 tenths is 7200 s, which is 120 min, which is 2 h.
  EXPECT_EQ(CDeciSeconds(72000).ToMinutes().Amount(), 120);
  EXPECT_EQ(CDeciSeconds(72000).ToHours().Amount(), 2);
  EXPECT_EQ(CDeciSeconds(72000).ToDeciSeconds().Amount(), 72000);
  EXPECT_EQ(CSeconds(7).ToDeciSeconds().Amount(), 70);
  // 7260 s is exactly 121 min. As hours it is 2.016…, which truncates to 2.
  EXPECT_EQ(CSeconds(7260).ToMinutes().Amount(), 121);
  EXPECT_EQ(CSeconds(7260).ToHours().Amount(), 2);
  EXPECT_EQ(CMinutes(7).ToDeciSeconds().Amount(), 4200);
  EXPECT_EQ(CMinutes(7).ToSeconds().Amount(), 420);
  // 179 min is 2.98 h and gives 2, so conversions truncate rather than round.
  EXPECT_EQ(CMinutes(179).ToHours().Amount(), 2);
  EXPECT_EQ(CHours(7).ToDeciSeconds().Amount(), 252000);
  EXPECT_EQ(CHours(7).ToSeconds().Amount(), 25200);
  EXPECT_EQ(CHours(7).ToMinutes().Amount(), 420);
  EXPECT_EQ(CHours(7).ToHours().Amount(), 7);
}

TEST(TimeUnit, DivisionsTruncateTowardZero) {
  EXPECT_EQ(CSeconds(59).ToMinutes().Amount(), 0);
  EXPECT_EQ(CSeconds(-59).ToMinutes().Amount(), 0);
  // -61 / 60 = -1.016… gives -1, and -59 gives 0, so results truncate toward zero, not toward
  // minus infinity.
  EXPECT_EQ(CSeconds(-61).ToMinutes().Amount(), -1);
  // -35999 tenths is -0.9999… h, which gives 0.
  EXPECT_EQ(CDeciSeconds(-35999).ToHours().Amount(), 0);
}

TEST(TimeUnit, ProductsWrapAt32Bits) {
  // 600000 hours in tenths of a second do not fit 32 bits; the low 32 bits are kept.
  EXPECT_EQ(CHours(600000).ToDeciSeconds().Amount(),
            static_cast<int32_t>(static_cast<uint32_t>(600000LL * 36000)));
}

TEST(TimeUnit, ConversionsThroughTheBase) {
  CMinutes minutes(2);
  const CTimeUnit& unit = minutes;
  // Called through a const CTimeUnit reference, the conversion still starts from minutes: 2 min
  // gives 120 s.
  EXPECT_EQ(unit.ToSeconds().Amount(), 120);
  EXPECT_EQ(unit.Amount(), 2);
}

}  // namespace
