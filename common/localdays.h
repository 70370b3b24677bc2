#pragma once
// Fast local calendar days for bulk work on daily records: the UTC offset, local midnight and local
// year of an instant (seconds since 1970 UTC).
//
// The platform's local-time functions cost a system call or a time-zone search per call; loading a
// year of records needs hundreds of them. LocalDays remembers stretches of time over which the UTC
// offset was found constant (probed with localtime_r at most kProbeStep apart) and answers from them.
// Where a stretch cannot prove the answer (a daylight-saving change between midnight and the instant)
// it asks mktime, so results equal the platform's. The cache belongs to the calling thread and is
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
  /// Local midnight (00:00:00, daylight saving as the platform decides) of the local day holding t;
  /// year (when given) receives the local calendar year of t.
  static int64_t Midnight(int64_t t, int* year = nullptr);
  /// Local calendar year of t.
  static int Year(int64_t t);
  /// Midnight without the check of the time zone (call Refresh before the batch).
  static int64_t MidnightInBatch(int64_t t, int* year = nullptr);
  /// Checks the TZ environment variable and drops the cache when it changed (calls tzset then).
  static void Refresh();
  /// Forgets everything learnt (tests, benchmarks).
  static void ResetCache();
};

}  // namespace common
