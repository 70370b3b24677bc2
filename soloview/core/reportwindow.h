#pragma once
// The date window the graphs cover: ReportLength local days ending today (or at the last record when
// that is more than 8 days old), moved back by the scroll offset; and the scroll operations.
#include <cstdint>
#include <vector>

namespace soloview {

class ReportWindow {
 public:
  /// The window of `length` days for data whose last record is dated lastRecord, seen at `now`,
  /// moved back by `offset` days. Empty (no days) when length < 1.
  static ReportWindow Compute(int64_t lastRecord, int64_t now, int length, int offset);

  /// The local midnights of the window's days, oldest first.
  const std::vector<int64_t>& Days() const { return days_; }
  int Length() const { return static_cast<int>(days_.size()); }
  int64_t FirstDay() const { return days_.empty() ? 0 : days_.front(); }
  int64_t LastDay() const { return days_.empty() ? 0 : days_.back(); }

  /// For each day of the window the index of its record among `recordDates` (dates in increasing
  /// order), or -1. Records are matched in order from the first one dated on or after the first day;
  /// a record of an earlier calendar day than the day being matched is passed over.
  std::vector<int> MatchRecords(const std::vector<int64_t>& recordDates) const;

 private:
  std::vector<int64_t> days_;
};

/// Whole days between the first and the last record date.
int TotalSpan(int64_t firstRecord, int64_t lastRecord);

enum class ScrollOp { Oldest, Newest, WeekBack, WeekForward, DayBack, DayForward };

/// The scroll offset after the operation, for the total span and ReportLength L: the limit is
/// span − 3L/4 (at least 0); weeks move by max(1, L/7) days, days by max(1, L/30).
int ApplyScroll(ScrollOp op, int offset, int totalSpan, int length);

}  // namespace soloview
