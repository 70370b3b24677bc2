#include <gtest/gtest.h>

#include "soloview/core/series.h"
#include "soloview/core/trendcurve.h"

using namespace soloview;
using common::Point;

TEST(TrendCurve, WindowFollowsDaysAndSmoothing) {
  EXPECT_EQ(TrendWindow(31, 8), 3);
  EXPECT_EQ(TrendWindow(365, 8), 45);
  EXPECT_EQ(TrendWindow(31, 16), 3);  // floor of 3
  EXPECT_EQ(TrendWindow(365, 1), 365);
}

TEST(TrendCurve, StartsAtTheMeanAheadThenRunsTheAverage) {
  const double X = kNoValue;
  std::vector<double> v = {0, 3, 6, X, 9, 0};
  std::vector<bool> rec(v.size(), true);
  auto segs = TrendSegments(v, rec, 3);
  // Day 0 is 0 before any average: skipped. Day 1 starts with the mean of 3 and 6 (the no-value day
  // is ignored). The gap ends the segment but the average carries on.
  ASSERT_EQ(segs.size(), 2u);
  ASSERT_EQ(segs[0].size(), 2u);
  EXPECT_EQ(segs[0][0].day, 1);
  EXPECT_DOUBLE_EQ(segs[0][0].value, 4.5);
  EXPECT_DOUBLE_EQ(segs[0][1].value, (4.5 * 2 + 6) / 3);
  ASSERT_EQ(segs[1].size(), 2u);
  EXPECT_EQ(segs[1][0].day, 4);
  double a = (4.5 * 2 + 6) / 3;
  a = (a * 2 + 9) / 3;
  EXPECT_DOUBLE_EQ(segs[1][0].value, a);
  EXPECT_DOUBLE_EQ(segs[1][1].value, (a * 2 + 0) / 3);  // a zero after the start counts
}

TEST(TrendCurve, NoValuesGiveNoSegments) {
  EXPECT_TRUE(TrendSegments(std::vector<double>(10, kNoValue), std::vector<bool>(10, false), 3).empty());
  EXPECT_TRUE(TrendSegments({0, 0, 0}, {true, true, true}, 3).empty());
}

TEST(BezierChain, ControlPointsFollowNeighbours) {
  std::vector<Point> p = {{0, 0}, {60, 60}, {120, 0}};
  std::vector<Point> chain = BezierChain(p);
  ASSERT_EQ(chain.size(), 7u);
  EXPECT_EQ(chain[0], (Point{0, 0}));
  EXPECT_EQ(chain[1], (Point{0, 0}));     // no point before the first: no change
  EXPECT_EQ(chain[2], (Point{50, 70}));   // P1 + (P1 - P2) / 6
  EXPECT_EQ(chain[3], (Point{60, 60}));
  EXPECT_EQ(chain[4], (Point{70, 70}));   // P1 + (P1 - P0) / 6
  EXPECT_EQ(chain[5], (Point{120, 0}));   // no point after the last
  EXPECT_EQ(chain[6], (Point{120, 0}));
  // Integer division truncates per coordinate, toward zero.
  EXPECT_EQ(BezierChain({{0, 0}, {7, -7}, {0, 0}})[2], (Point{8, -8}));
  EXPECT_TRUE(BezierChain({{5, 5}}).empty());
}
