/*
 * Converts between UTC seconds and local calendar fields with localtime_r and mktime. Every mktime
 * call holds ZoneMutex, the lock that LocalDays also takes around tzset.
 */
#include "common/localcalendar.h"

#include "common/zonelock.h"

namespace common {

namespace {

bool ToLocal(int64_t t, std::tm* out) {
  const std::time_t tt = static_cast<std::time_t>(t);
  return localtime_r(&tt, out) != nullptr;
}

// Midnight of the day addDays after the date in tm.
int64_t MidnightOf(std::tm tm, int addDays) {
  // mktime normalizes the day overflow, and with tm_isdst set to -1 it picks the offset in force
  // at that midnight. A step across a daylight-saving change therefore still lands on 00:00.
  tm.tm_mday += addDays;
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  std::lock_guard<std::mutex> lock(ZoneMutex());
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace

std::tm LocalTm(int64_t t) {
  std::tm tm{};
  if (!ToLocal(t, &tm)) tm = std::tm{};
  return tm;
}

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

bool SameLocalDay(int64_t a, int64_t b) {
  const std::tm x = LocalTm(a), y = LocalTm(b);
  return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

int LocalMinuteOfDay(int64_t t) {
  std::tm tm{};
  if (!ToLocal(t, &tm)) return -1;
  // For example, 14:30 gives 870.
  return tm.tm_hour * 60 + tm.tm_min;
}

std::string FormatLocal(int64_t t, const char* format) {
  std::tm tm{};
  if (!ToLocal(t, &tm)) return {};
  char buf[128];
  // strftime returns 0 when the result does not fit in the buffer, which yields an empty string.
  const size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace common
