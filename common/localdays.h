#pragma once
// Fast local calendar days for bulk work on daily records: the UTC offset, local midnight and local
// year of an instant (seconds since 1970 UTC).
//
// The platform's local-time functions cost a system call or a time-zone search per call; loading a
// year of records needs hundreds of them. LocalDays remembers stretches of time over which the UTC
// offset was found constant (probed with localtime_r at most kProbeStep apart) and answers from them.
// Where a stretch cannot prove the answer (a daylight-saving change near midnight) it looks closer.
// A day starts at its first instant: on a day whose midnight comes twice that is the first one, on a
// day that skips midnight it is the change itself. The cache belongs to the calling thread and is
// dropped when the TZ environment variable changes: UtcOffset, Midnight and Year check it on every
// call; the ...InBatch forms skip that check for loops that called Refresh once before.
#include <cstdint>

namespace common {

class LocalDays {
 public:
  /// Probes of equal offset at most this far apart are taken to enclose no offset change.
  static constexpr int64_t kProbeStep = 7 * 86400;

  /// Seconds east of UTC in effect at t.
  static int32_t UtcOffset(int64_t t);
  /// Local midnight (the first instant of the local day) of the local day holding t;
  /// year (when given) receives the local calendar year of t.
  static int64_t Midnight(int64_t t, int* year = nullptr);
  /// Local calendar year of t.
  static int Year(int64_t t);
  /// Midnight without the check of the time zone (call Refresh before the batch); localDay (when
  /// given) receives the local calendar day of t as a DayNumber.
  static int64_t MidnightInBatch(int64_t t, int64_t* localDay = nullptr);
  /// A stretch [lo, hi] of instants over which the UTC offset is off. The default one is empty.
  struct Span {
    int64_t lo = 1;
    int64_t hi = 0;
    int32_t off = 0;
    bool Holds(int64_t t) const { return lo <= t && t <= hi; }
  };
  /// The known stretch holding t (without the check of the time zone), for loops that keep the
  /// current stretch at hand and compute days inline: when lo < the midnight computed from off,
  /// that midnight is exact; else ask MidnightInBatch.
  static Span SpanInBatch(int64_t t);
  /// a / b rounded towards minus infinity (b > 0).
  static constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
  }
  /// Days from 1970-01-01 to a calendar date (proleptic Gregorian).
  static constexpr int64_t DayNumber(int year, unsigned month, unsigned day) {
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  }
  /// Checks the TZ environment variable and drops the cache when it changed (calls tzset then).
  static void Refresh();
  /// Forgets everything learnt (tests, benchmarks).
  static void ResetCache();
};

}  // namespace common
