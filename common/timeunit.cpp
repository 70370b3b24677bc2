/*
 * Wraps a 32-bit amount in one of four units. Each conversion multiplies with Times or divides
 * with Over. The DurationText members go through seconds into the shared int64 formatter.
 */
#include "common/timeunit.h"

namespace common {

namespace {
// Multiplying conversions keep the low 32 bits of the product, as 32-bit arithmetic does.
int32_t Times(int32_t amount, int32_t factor) {
  // The product is formed in 64 bits and then its low 32 bits are kept:
  // CHours(60000).ToDeciSeconds() gives 2,160,000,000 minus 2^32, which is -2,134,967,296.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(amount) * factor));
}
// Dividing conversions truncate toward zero (C++ integer division).
int32_t Over(int32_t amount, int32_t divisor) { return amount / divisor; }
}  // namespace

std::string DurationText(int64_t s) {
  if (s < 0) return "-" + DurationText(-s);
  if (s < 60) return std::to_string(s) + "s";
  // Under ten minutes, seconds are shown (425 gives "7m 5s"); from 600 to 3599, only whole minutes
  // are shown (2520 gives "42m").
  if (s < 600) return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
  if (s < 3600) return std::to_string(s / 60) + "m";
  if (s >= 86400) {
    // Days are whole days with the hours dropped: 259200 gives "3days", and 86400 gives "1day".
    int64_t days = (s / 3600) / 24;
    return std::to_string(days) + "day" + (days >= 2 ? "s" : "");
  }
  int64_t minutes = (s % 3600) / 60;
  // 7500 gives 7500 % 3600 = 300, so 5 minutes and "2h 5m"; 7200 has no minutes and gives "2h".
  if (minutes != 0) return std::to_string(s / 3600) + "h " + std::to_string(minutes) + "m";
  return std::to_string(s / 3600) + "h";
}

CDeciSeconds CDeciSeconds::ToDeciSeconds() const { return *this; }
// Truncates toward zero: 95 deciseconds give 9 seconds, and -95 give -9.
CSeconds CDeciSeconds::ToSeconds() const { return CSeconds(Over(amount_, 10)); }
CMinutes CDeciSeconds::ToMinutes() const { return CMinutes(Over(amount_, 600)); }
CHours CDeciSeconds::ToHours() const { return CHours(Over(amount_, 36000)); }
// The text rests on the seconds value, so tenths are dropped first: 95 deciseconds show as "9s".
std::string CDeciSeconds::DurationText() const { return ToSeconds().DurationText(); }

CDeciSeconds CSeconds::ToDeciSeconds() const { return CDeciSeconds(Times(amount_, 10)); }
CSeconds CSeconds::ToSeconds() const { return *this; }
CMinutes CSeconds::ToMinutes() const { return CMinutes(Over(amount_, 60)); }
CHours CSeconds::ToHours() const { return CHours(Over(amount_, 3600)); }
std::string CSeconds::DurationText() const { return common::DurationText(amount_); }

CDeciSeconds CMinutes::ToDeciSeconds() const { return CDeciSeconds(Times(amount_, 600)); }
CSeconds CMinutes::ToSeconds() const { return CSeconds(Times(amount_, 60)); }
CMinutes CMinutes::ToMinutes() const { return *this; }
CHours CMinutes::ToHours() const { return CHours(Over(amount_, 60)); }
std::string CMinutes::DurationText() const { return ToSeconds().DurationText(); }

CDeciSeconds CHours::ToDeciSeconds() const { return CDeciSeconds(Times(amount_, 36000)); }
CSeconds CHours::ToSeconds() const { return CSeconds(Times(amount_, 3600)); }
CMinutes CHours::ToMinutes() const { return CMinutes(Times(amount_, 60)); }
CHours CHours::ToHours() const { return *this; }
std::string CHours::DurationText() const { return ToSeconds().DurationText(); }

}  // namespace common
