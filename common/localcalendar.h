#pragma once
// Local calendar days one at a time through the platform's conversion: midnights, day steps that stay
// on local midnight across daylight-saving changes, calendar dates, clock minutes and formatting.
// Times are seconds since 1970 UTC; "local" is the process's time zone (TZ), daylight saving
// included. A local midnight here is what the platform makes of 00:00:00 on that date. For bulk work
// on daily records see LocalDays (common/localdays.h).
#include <cstdint>
#include <ctime>
#include <string>

namespace common {

/// Local broken-down time of t (all zero when t cannot be converted).
std::tm LocalTm(int64_t t);
/// Local midnight (00:00:00) of the local calendar day holding t.
int64_t LocalMidnight(int64_t t);
/// Local midnight of the day n calendar days after (n < 0: before) the day holding t; t itself when
/// t cannot be converted.
int64_t AddLocalDays(int64_t t, int n);
/// Local midnight of the given calendar date (month 1..12; out-of-range days and months roll over).
int64_t LocalDate(int year, int month, int day);
/// True when both instants fall on the same local calendar day.
bool SameLocalDay(int64_t a, int64_t b);
/// Local hour × 60 + minute of t; -1 when t cannot be converted.
int LocalMinuteOfDay(int64_t t);
/// strftime of t in local time (at most 127 bytes); empty when t cannot be converted.
std::string FormatLocal(int64_t t, const char* format);

}  // namespace common
