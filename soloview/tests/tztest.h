#pragma once
// Sets the local time zone for one test and restores the previous one afterwards.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/localdays.h"

namespace soloview_test {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
    common::LocalDays::Refresh();
  }
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    common::LocalDays::Refresh();
  }

 private:
  std::optional<std::string> old_;
};

/// Local midnight of a calendar date.
inline int64_t Day(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

/// A local time of a calendar date.
inline int64_t At(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace soloview_test
