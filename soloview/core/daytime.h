#pragma once
// Local calendar-day arithmetic on 32-bit seconds since 1970: midnights, day steps that stay on
// local midnight across daylight-saving changes, calendar-day comparison and strftime formatting.
#include <cstdint>
#include <ctime>
#include <string>

namespace soloview {

/// Local midnight (00:00:00) of the local calendar day holding t.
int64_t LocalMidnight(int64_t t);
/// Local midnight of the day that lies n calendar days after (n < 0: before) the day holding t.
int64_t AddDays(int64_t t, int n);
/// True when both instants fall on the same local calendar day.
bool SameLocalDay(int64_t a, int64_t b);
/// Local broken-down time of t.
std::tm LocalTm(int64_t t);
/// strftime of t in local time.
std::string FormatLocal(int64_t t, const char* format);
/// Minutes after local midnight (hour × 60 + minute) of t.
int MinutesOfDay(int64_t t);

}  // namespace soloview
