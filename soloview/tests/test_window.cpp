#include <gtest/gtest.h>

#include "common/localcalendar.h"
#include "soloview/core/reportwindow.h"
#include "soloview/tests/tztest.h"

using namespace soloview;
using soloview_test::At;
using soloview_test::Day;

TEST(ReportWindow, EndsTodayWhileDataIsRecentElseAtLastRecord) {
  soloview_test::ScopedTimeZone tz("Europe/Berlin");
  const int64_t now = At(2024, 6, 20, 15, 0);
  struct Case {
    int64_t last;
    int64_t wantLastDay;
  } cases[] = {
      {Day(2024, 6, 13), Day(2024, 6, 20)},  // 7 days old: today
      {Day(2024, 6, 11), Day(2024, 6, 11)},  // 9 days old: its own day
      {Day(2024, 6, 25), Day(2024, 6, 20)},  // in the future: today
  };
  for (const Case& c : cases) {
    ReportWindow w = ReportWindow::Compute(c.last, now, 31, 0);
    ASSERT_EQ(w.Length(), 31);
    EXPECT_EQ(w.LastDay(), c.wantLastDay);
    EXPECT_EQ(w.FirstDay(), common::AddLocalDays(c.wantLastDay, -30));
  }
  ReportWindow back = ReportWindow::Compute(Day(2024, 6, 11), now, 7, 3);
  EXPECT_EQ(back.LastDay(), Day(2024, 6, 8));
  EXPECT_EQ(back.FirstDay(), Day(2024, 6, 2));
  EXPECT_EQ(ReportWindow::Compute(Day(2024, 6, 11), now, 0, 0).Length(), 0);
}

TEST(ReportWindow, DaysStayOnLocalMidnightAcrossDaylightSaving) {
  soloview_test::ScopedTimeZone tz("Europe/Berlin");
  // The window spans the change to summer time on 31 March 2024 (a 23-hour day).
  ReportWindow w = ReportWindow::Compute(Day(2024, 4, 5), At(2024, 6, 1, 12, 0), 14, 0);
  for (int64_t d : w.Days()) EXPECT_EQ(common::LocalMinuteOfDay(d), 0);
  EXPECT_EQ(w.Days()[9] - w.Days()[8], 23 * 3600);  // 31 March is 23 hours long
  EXPECT_TRUE(common::SameLocalDay(w.Days()[8], Day(2024, 3, 31)));
}

TEST(ReportWindow, MatchesRecordsToTheirDaysOnly) {
  soloview_test::ScopedTimeZone tz("UTC");
  ReportWindow w = ReportWindow::Compute(Day(2024, 1, 10), At(2024, 6, 1, 0, 0), 7, 0);  // 4..10 Jan
  std::vector<int64_t> dates = {Day(2024, 1, 1), Day(2024, 1, 5), Day(2024, 1, 8), Day(2024, 1, 10)};
  EXPECT_EQ(w.MatchRecords(dates), (std::vector<int>{-1, 1, -1, -1, 2, -1, 3}));
  // Records after the window and none at all leave every day empty.
  EXPECT_EQ(w.MatchRecords({Day(2024, 2, 1)}), std::vector<int>(7, -1));
  EXPECT_EQ(w.MatchRecords({}), std::vector<int>(7, -1));
}

TEST(Scrolling, MovesWithinTheLimit) {
  // 100 days of data, ReportLength 31: the limit is 100 - 23 = 77.
  EXPECT_EQ(ApplyScroll(ScrollOp::Oldest, 0, 100, 31), 77);
  EXPECT_EQ(ApplyScroll(ScrollOp::WeekBack, 0, 100, 31), 4);
  EXPECT_EQ(ApplyScroll(ScrollOp::DayBack, 0, 100, 31), 1);
  EXPECT_EQ(ApplyScroll(ScrollOp::WeekBack, 75, 100, 31), 77);
  EXPECT_EQ(ApplyScroll(ScrollOp::WeekForward, 2, 100, 31), 0);
  EXPECT_EQ(ApplyScroll(ScrollOp::Newest, 50, 100, 31), 0);
  EXPECT_EQ(ApplyScroll(ScrollOp::DayForward, 10, 100, 365), 0);  // 365 / 30 = 12 days
  // ReportLength 7: a day step is still one day; little data: nowhere to go.
  EXPECT_EQ(ApplyScroll(ScrollOp::DayBack, 0, 100, 7), 1);
  EXPECT_EQ(ApplyScroll(ScrollOp::Oldest, 0, 10, 31), 0);
  EXPECT_EQ(ApplyScroll(ScrollOp::WeekBack, 0, 10, 31), 0);
  EXPECT_EQ(TotalSpan(Day(2024, 1, 1), Day(2024, 4, 10)), 100);
}
