#include "flockview/app/core/localdaytable.h"

#include <algorithm>

namespace flockview {

CLocalDayTable::CLocalDayTable(int64_t first, int64_t last) {
  const int64_t begin = common::LocalMidnight(first);
  const int64_t lastMidnight = common::LocalMidnight(std::max(last, first));
  midnights_.push_back(begin);
  for (int i = 1; midnights_.back() <= lastMidnight; ++i) {
    const int64_t next = common::AddLocalDays(first, i);
    if (next <= midnights_.back()) break;  // a clock that cannot move forward: stop
    midnights_.push_back(next);
  }
  if (midnights_.size() < 2) midnights_.push_back(midnights_.back() + 86400);
  regular_.resize(midnights_.size() - 1);
  for (size_t i = 0; i + 1 < midnights_.size(); ++i) {
    // A day of exactly 24 hours whose midnight shows 00:00 has no clock change inside it.
    regular_[i] = midnights_[i + 1] - midnights_[i] == 86400 &&
                  common::LocalMinuteOfDay(midnights_[i]) == 0;
  }
}

int CLocalDayTable::DayIndex(int64_t t) const {
  if (t < midnights_.front() || t >= midnights_.back()) return -1;
  // Days are 23 to 25 hours long: start from the estimate and step to the right day.
  int i = static_cast<int>((t - midnights_.front()) / 86400);
  const int last = DayCount() - 1;
  if (i > last) i = last;
  while (i > 0 && t < midnights_[i]) --i;
  while (i < last && t >= midnights_[i + 1]) ++i;
  return i;
}

int CLocalDayTable::MinuteOfDay(int64_t t) const {
  const int i = DayIndex(t);
  if (i < 0 || !regular_[i]) return common::LocalMinuteOfDay(t);
  return static_cast<int>((t - midnights_[i]) / 60);
}

}  // namespace flockview
