/*
 * Local-calendar helpers built on localtime_r, mktime and strftime: splitting a time into local
 * fields, stepping by whole days to local midnight, comparing days and formatting.
 */
#include "soloview/core/daytime.h"

namespace soloview {

// localtime_r fills the caller's tm instead of a shared static buffer.
std::tm LocalTm(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

int64_t LocalMidnight(int64_t t) { return AddDays(t, 0); }

// mktime normalises an out-of-range day, so Jan 31 plus 1 becomes Feb 1. tm_isdst = -1 lets it
// pick the daylight-saving state of the target midnight.
int64_t AddDays(int64_t t, int n) {
  std::tm tm = LocalTm(t);
  tm.tm_mday += n;
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

bool SameLocalDay(int64_t a, int64_t b) {
  std::tm x = LocalTm(a), y = LocalTm(b);
  return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

std::string FormatLocal(int64_t t, const char* format) {
  std::tm tm = LocalTm(t);
  char buf[128];
  // strftime returns 0 when the text does not fit in 128 bytes, which yields an empty string.
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

int MinutesOfDay(int64_t t) {
  std::tm tm = LocalTm(t);
  return tm.tm_hour * 60 + tm.tm_min;
}

}  // namespace soloview
