/*
 * Tests of the axis arithmetic: how ComputeYAxis rounds a value range out to whole steps and
 * chooses its interval count, how ComputeXTicks spaces date labels across a plot width, and how
 * ValueText writes a value by its kind and the axis range. The Y axis cases pin the step table and
 * its rule beyond the table, and one test sweeps many ranges to check that every tick lands on a
 * known step. Date labels depend on the local zone, so that test fixes New York time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/localcalendar.h"
#include "soloview/core/series.h"
#include "soloview/core/ticks.h"
#include "soloview/tests/tztest.h"

using namespace soloview;
using soloview_test::Day;

TEST(YAxis, RoundsRangeToStepAndCountsIntervals) {
  struct Case {
    double min, max;
    int nMax;
    double wantMax;
    int wantIntervals;
  } cases[] = {
      {0, 9.3, 10, 10, 10},       // step 1, max rounded up to a whole step, one interval per step
      {0, 8, 10, 8, 8},           // exact multiple stays
      {0, 100, 10, 100, 10},      // step 10
      {0, 2.2, 10, 2.5, 5},       // step 0.5
      {0, 18000, 10, 18000, 9},   // step 2000
      {0, 900000, 10, 900000, 10}, // beyond the table: step = max(50000, quotient)
      {0, 130000, 10, 150000, 6},  // step 25000
      {0, 300000, 10, 300000, 6},  // beyond the table: step 50000
      {-10, 30, 4, 30, 4},        // negative minimum (force graph), step 10
      {0, 45, 4, 60, 3},          // step 20 (the quotient 11.25 needs more than 10)
      {0, 37, 9, 40, 8},          // step 5
  };
  for (const Case& c : cases) {
    // The last argument selects time-of-day scaling; false gives the plain numeric steps listed in
    // the cases.
    YAxisScale s = ComputeYAxis(c.min, c.max, c.nMax, false);
    EXPECT_DOUBLE_EQ(s.min, c.min) << c.max;
    EXPECT_NEAR(s.max, c.wantMax, 1e-9) << c.max;
    EXPECT_EQ(s.intervals, c.wantIntervals) << c.max;
  }
}

TEST(YAxis, LabelsOfNonWholeStepsUseOneDecimal) {
  YAxisScale s = ComputeYAxis(0, 9.3, 10, false);
  double width = s.max - s.min;
  std::vector<std::string> labels;
  for (int k = 0; k <= 3; ++k)
    labels.push_back(ValueText(s.max - k * width / s.intervals, SeriesKind::Number, width, false));
  EXPECT_EQ(labels, (std::vector<std::string>{"10.0", "9.0", "8.0", "7.0"}));
}

TEST(YAxis, EveryTickIsAWholeStep) {
  // A percentage graph of any height: the labels, as the graph writes them, are round steps.
  YAxisScale typing = ComputeYAxis(0, 45, 4, false);
  std::vector<std::string> labels;
  for (int k = 0; k <= typing.intervals; ++k)
    labels.push_back(ValueText(typing.min + k * (typing.max - typing.min) / typing.intervals, SeriesKind::Number,
                               typing.max - typing.min, false));
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "20", "40", "60"}));

  const double steps[] = {0.5, 1, 2.5, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 25000};
  // Four minima, spans growing from 0.3 by a factor of 1.37 plus 1.1 until they reach 20000, and
  // six interval limits: every combination must give a step from the list.
  for (double min : {0.0, -7.0, 3.0, 120.0})
    for (double span = 0.3; span < 20000; span = span * 1.37 + 1.1)
      for (int nMax : {1, 3, 4, 7, 10, 16}) {
        const double top = min + span;
        const YAxisScale s = ComputeYAxis(min, top, nMax, false);
        const double step = (s.max - s.min) / s.intervals;
        bool known = false;
        for (double c : steps) known = known || std::abs(step - c) < 1e-9;
        ASSERT_TRUE(known) << min << ".." << top << " n " << nMax << ": step " << step;
        // std::remainder gives the distance to the nearest multiple of the step, so a result near
        // zero means the axis starts on a whole step.
        EXPECT_NEAR(std::remainder(s.min, step), 0, 1e-9) << min << ".." << top;
        EXPECT_LE(s.min, min);
        EXPECT_GE(s.max, top);
        EXPECT_GE(s.intervals, 1);
        if (step < 25000) {
          EXPECT_LE(s.intervals, nMax) << min << ".." << top;
        }
      }
}

TEST(YAxis, TimeOfDayUsesWholeHoursAndHalvesIntervals) {
  YAxisScale wide = ComputeYAxis(460, 1030, 11, true);
  // Times of day are minutes: 460 (07:40) rounds down to 420 (07:00) and 1030 (17:10) up to 1080
  // (18:00), eleven whole hours.
  EXPECT_DOUBLE_EQ(wide.min, 420);
  EXPECT_DOUBLE_EQ(wide.max, 1080);
  EXPECT_EQ(wide.intervals, 11);
  EXPECT_EQ(ComputeYAxis(460, 1030, 10, true).intervals, 5);
  // With thirty intervals allowed, the eleven hours get 22 intervals, a tick every half hour.
  EXPECT_EQ(ComputeYAxis(460, 1030, 30, true).intervals, 22);
  // 1439, the last minute of the day, rounds up to 1440, the midnight that ends it.
  EXPECT_DOUBLE_EQ(ComputeYAxis(0, 1439, 10, true).max, 1440);
}

TEST(YAxis, DegenerateRangesStillHaveAnInterval) {
  EXPECT_GE(ComputeYAxis(5, 5, 10, false).intervals, 1);
  YAxisScale t = ComputeYAxis(480, 480, 10, true);
  EXPECT_GT(t.max, t.min);
  EXPECT_GE(t.intervals, 1);
  EXPECT_EQ(MaxYIntervals(496, 40), 9);
  // However small the height is against the spacing, at least one interval is allowed.
  EXPECT_EQ(MaxYIntervals(10, 40), 1);
}

TEST(XTicks, CountFollowsWidthAndYearIsShownOnChange) {
  soloview_test::ScopedTimeZone tz("America/New_York");
  std::vector<int64_t> days;
  for (int d = 0; d < 31; ++d) days.push_back(common::AddLocalDays(Day(2023, 12, 20), d));
  // m = min(30, 1600 / (4/3 * 150)) = 8 intervals; day index k * 30 / 8.
  auto ticks = ComputeXTicks(days, 200, 1800, 150);
  ASSERT_EQ(ticks.size(), 9u);
  // The first tick sits at the left edge and carries the year; later ticks in the same year show
  // only month and day.
  EXPECT_EQ(ticks[0].label, "12/20/23");
  EXPECT_EQ(ticks[0].x, 200);
  EXPECT_EQ(ticks[8].x, 1800);
  EXPECT_EQ(ticks[1].dayIndex, 3);
  EXPECT_EQ(ticks[1].label, "12/23");
  EXPECT_EQ(ticks[3].label, "12/31");
  EXPECT_EQ(ticks[4].dayIndex, 15);
  EXPECT_EQ(ticks[4].label, "01/04/24");  // first label of the new year carries it
  EXPECT_EQ(ticks[5].label, "01/07");
  EXPECT_EQ(ticks[4].x, 200 + 1600 * 15 / 30);
  // Narrow plots never have fewer than one interval; wide ones at most one per day.
  EXPECT_EQ(XIntervals(30, 10, 200), 1);
  EXPECT_EQ(XIntervals(6, 100000, 200), 6);
}

TEST(ValueText, FormatsByKindAndRange) {
  EXPECT_EQ(ValueText(kNoValue, SeriesKind::Number, 100, false), "<No Data>");
  // Times of day are minutes after midnight on a twelve-hour clock with an a or p suffix: 0 is
  // 12:00a and 725 is 12:05p.
  EXPECT_EQ(ValueText(510, SeriesKind::TimeOfDay, 600, false), "08:30a");
  EXPECT_EQ(ValueText(0, SeriesKind::TimeOfDay, 600, false), "12:00a");
  EXPECT_EQ(ValueText(12 * 60 + 5, SeriesKind::TimeOfDay, 600, false), "12:05p");
  EXPECT_EQ(ValueText(2000, SeriesKind::TimeOfDay, 600, false), "11:59p");  // clamped
  // With the last argument true, hours are written as hours and minutes; false gives the decimal
  // 2.5.
  EXPECT_EQ(ValueText(2.0 + 5.0 / 60, SeriesKind::Hours, 8, true), "2h 5m");
  EXPECT_EQ(ValueText(2.5, SeriesKind::Hours, 8, false), "2.5");
  // The axis range picks the decimals of a number: a range of 50 gives none, 49 gives one and 4
  // gives two.
  EXPECT_EQ(ValueText(45.6, SeriesKind::Number, 50, false), "46");
  EXPECT_EQ(ValueText(45.64, SeriesKind::Number, 49, false), "45.6");
  EXPECT_EQ(ValueText(1.234, SeriesKind::Number, 4, false), "1.23");
}
