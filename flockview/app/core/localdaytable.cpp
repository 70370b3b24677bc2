#include "flockview/app/core/localdaytable.h"

#include <algorithm>
#include <ctime>

namespace flockview {

namespace {

bool ToLocal(int64_t t, std::tm* out) {
  std::time_t tt = static_cast<std::time_t>(t);
  return localtime_r(&tt, out) != nullptr;
}

int64_t MidnightOf(std::tm tm, int addDays) {
  tm.tm_mday += addDays;
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace

int64_t LocalMidnight(int64_t t) { return AddLocalDays(t, 0); }

int64_t AddLocalDays(int64_t t, int n) {
  std::tm tm{};
  if (!ToLocal(t, &tm)) return t;
  return MidnightOf(tm, n);
}

int64_t LocalDate(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return MidnightOf(tm, 0);
}

int LocalMinuteOfDay(int64_t t) {
  std::tm tm{};
  if (!ToLocal(t, &tm)) return -1;
  return tm.tm_hour * 60 + tm.tm_min;
}

CLocalDayTable::CLocalDayTable(int64_t first, int64_t last) {
  std::tm tm{};
  if (!ToLocal(first, &tm)) tm = std::tm{};
  const int64_t begin = MidnightOf(tm, 0);
  const int64_t lastMidnight = LocalMidnight(std::max(last, first));
  midnights_.push_back(begin);
  for (int i = 1; midnights_.back() <= lastMidnight; ++i) {
    int64_t next = MidnightOf(tm, i);
    if (next <= midnights_.back()) break;  // a clock that cannot move forward: stop
    midnights_.push_back(next);
  }
  if (midnights_.size() < 2) midnights_.push_back(midnights_.back() + 86400);
  regular_.resize(midnights_.size() - 1);
  for (size_t i = 0; i + 1 < midnights_.size(); ++i) {
    // A day of exactly 24 hours whose midnight shows 00:00 has no clock change inside it.
    regular_[i] = midnights_[i + 1] - midnights_[i] == 86400 && LocalMinuteOfDay(midnights_[i]) == 0;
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
  if (i < 0 || !regular_[i]) return LocalMinuteOfDay(t);
  return static_cast<int>((t - midnights_[i]) / 60);
}

}  // namespace flockview
