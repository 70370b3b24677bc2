/*
 * Builds the window's local midnights, pairs each day with at most one record, and maps scroll
 * commands to a day offset bounded by the data's span.
 */
#include "soloview/core/reportwindow.h"

#include <algorithm>

#include "common/localcalendar.h"

namespace soloview {

ReportWindow ReportWindow::Compute(int64_t lastRecord, int64_t now, int length, int offset) {
  ReportWindow w;
  if (length < 1) return w;
  // 691200 seconds is 8 days. A last record newer than that ends the window today; an older one
  // ends it on the record's day.
  bool recent = lastRecord > now - 691200 || lastRecord > now;
  int64_t lastDay = common::LocalMidnight(recent ? now : lastRecord);
  // With length 7 and offset 3, the first day is 9 days before lastDay, so the window ends 3 days
  // before it.
  int64_t firstDay = common::AddLocalDays(lastDay, -(length - 1) - offset);
  w.days_.reserve(length);
  for (int j = 0; j < length; ++j) w.days_.push_back(common::AddLocalDays(firstDay, j));
  return w;
}

std::vector<int> ReportWindow::MatchRecords(const std::vector<int64_t>& recordDates) const {
  std::vector<int> match(days_.size(), -1);
  if (days_.empty()) return match;
  size_t r = 0;
  int64_t first = FirstDay();
  while (r < recordDates.size() && recordDates[r] < first && !common::SameLocalDay(recordDates[r], first))
    ++r;
  for (size_t j = 0; j < days_.size() && r < recordDates.size(); ++j) {
    // Pass over records of an earlier day (two records of one day: the first one shown wins).
    while (r < recordDates.size() && recordDates[r] < days_[j] && !common::SameLocalDay(recordDates[r], days_[j]))
      ++r;
    if (r < recordDates.size() && common::SameLocalDay(recordDates[r], days_[j])) match[j] = static_cast<int>(r++);
  }
  return match;
}

int TotalSpan(int64_t firstRecord, int64_t lastRecord) {
  return static_cast<int>((lastRecord - firstRecord) / 86400);
}

int ApplyScroll(ScrollOp op, int offset, int totalSpan, int length) {
  // For a 100-day span and length 31, the limit is 100 − 23 = 77. A week step is then 4 days and a
  // day step 1.
  int limit = std::max(0, totalSpan - (3 * length) / 4);
  int week = std::max(1, length / 7), day = std::max(1, length / 30);
  switch (op) {
    case ScrollOp::Oldest: return limit;
    case ScrollOp::Newest: return 0;
    case ScrollOp::WeekBack: return std::min(offset + week, limit);
    case ScrollOp::WeekForward: return std::max(0, offset - week);
    case ScrollOp::DayBack: return std::min(offset + day, limit);
    case ScrollOp::DayForward: return std::max(0, offset - day);
  }
  return offset;
}

}  // namespace soloview
