#include "common/localdays.h"
#include "common/zonelock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace common {

namespace {

constexpr int64_t kDay = 86400;
constexpr size_t kMaxSegments = 64;

// A stretch [lo, hi] of instants over which the UTC offset is known to be off.
struct Segment {
  int64_t lo;
  int64_t hi;
  int32_t off;
};

// A day whose midnight the platform decided (an offset change near it), remembered.
struct DecidedDay {
  int64_t day;
  int64_t midnight;
};

struct Cache {
  std::vector<Segment> segments;
  std::vector<DecidedDay> decided;
  size_t last = 0;
  bool tzKnown = false;
  bool tzSet = false;
  std::string tz;
};

Cache& TheCache() {
  thread_local Cache cache;
  return cache;
}

int32_t Probe(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

constexpr int64_t FloorDiv(int64_t a, int64_t b) { return LocalDays::FloorDiv(a, b); }
// Steps looked ahead after a probe (days are usually visited in increasing order).
constexpr int kLookaheadSteps = 8;

// Proleptic Gregorian year of a day count since 1970-01-01.
int YearFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int32_t OffsetInBatch(int64_t t);

}  // namespace

std::mutex& ZoneMutex() {
  static std::mutex mutex;
  return mutex;
}

void LocalDays::Refresh() {
  Cache& c = TheCache();
  const char* tz = std::getenv("TZ");
  const bool set = tz != nullptr;
  if (c.tzKnown && set == c.tzSet && (!set || c.tz == tz)) return;
  {
    std::lock_guard<std::mutex> lock(ZoneMutex());
    ::tzset();
  }
  c.segments.clear();
  c.decided.clear();
  c.last = 0;
  c.tzKnown = true;
  c.tzSet = set;
  c.tz = set ? tz : "";
}

void LocalDays::ResetCache() {
  Cache& c = TheCache();
  c.segments.clear();
  c.decided.clear();
  c.last = 0;
  c.tzKnown = false;
}

int32_t LocalDays::UtcOffset(int64_t t) {
  Refresh();
  return OffsetInBatch(t);
}

int64_t LocalDays::Midnight(int64_t t, int* year) {
  Refresh();
  int64_t day = 0;
  const int64_t midnight = MidnightInBatch(t, &day);
  if (year) *year = YearFromDays(day);
  return midnight;
}

int LocalDays::Year(int64_t t) {
  Refresh();
  return YearFromDays(FloorDiv(t + OffsetInBatch(t), kDay));
}

namespace {

int32_t OffsetInBatch(int64_t t) {
  Cache& c = TheCache();
  if (!c.tzKnown) LocalDays::Refresh();
  auto& segs = c.segments;
  if (c.last < segs.size() && segs[c.last].lo <= t && t <= segs[c.last].hi) return segs[c.last].off;
  for (size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].lo <= t && t <= segs[i].hi) {
      c.last = i;
      return segs[i].off;
    }
  }

  const int32_t off = Probe(t);
  size_t index = segs.size();
  for (size_t i = 0; i < segs.size(); ++i) {
    Segment& s = segs[i];
    if (s.off != off) continue;
    if (t > s.hi && t - s.hi <= LocalDays::kProbeStep) {
      s.hi = t;
      index = i;
      break;
    }
    if (t < s.lo && s.lo - t <= LocalDays::kProbeStep) {
      s.lo = t;
      index = i;
      break;
    }
  }
  if (index == segs.size()) {
    if (segs.size() >= kMaxSegments) segs.erase(segs.begin());
    segs.push_back({t, t, off});
    index = segs.size() - 1;
  }
  for (int step = 0; step < kLookaheadSteps; ++step) {
    const int64_t ahead = segs[index].hi + LocalDays::kProbeStep;
    if (Probe(ahead) != off) break;
    segs[index].hi = ahead;
  }
  c.last = index;
  return off;
}

}  // namespace

LocalDays::Span LocalDays::SpanInBatch(int64_t t) {
  OffsetInBatch(t);
  const Segment& s = TheCache().segments[TheCache().last];
  return {s.lo, s.hi, s.off};
}

int64_t LocalDays::MidnightInBatch(int64_t t, int64_t* localDay) {
  const int32_t off = OffsetInBatch(t);
  const int64_t day = FloorDiv(t + off, kDay);
  if (localDay) *localDay = day;
  const int64_t midnight = day * kDay - off;
  // The same offset from just before midnight up to t: the wall clock read 00:00:00 at midnight,
  // and no earlier instant of that day did.
  Cache& c = TheCache();
  if (c.segments[c.last].lo < midnight) return midnight;
  if (OffsetInBatch(midnight) == off && OffsetInBatch(midnight - 1) == off) return midnight;
  // An offset change near midnight: the day starts at the first instant whose local date is the
  // day (on a day whose midnight comes twice, the first; on one that skips it, the change itself).
  for (const DecidedDay& d : c.decided)
    if (d.day == day) return d.midnight;
  auto dayOf = [](int64_t x) { return FloorDiv(x + Probe(x), kDay); };
  const int64_t late = midnight;                           // by the offset at t
  const int64_t early = day * kDay - Probe(midnight - 1);  // by the offset before that
  int64_t start = INT64_MAX;
  for (int64_t candidate : {early, late})
    if (candidate < start && dayOf(candidate) == day && dayOf(candidate - 1) < day) start = candidate;
  time_t result = static_cast<time_t>(start);
  if (start == INT64_MAX) {
    // More than one change around this midnight: what the platform makes of 00:00:00.
    const time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return midnight;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    std::lock_guard<std::mutex> lock(ZoneMutex());
    result = std::mktime(&tm);
  }
  const int64_t decided = result == static_cast<time_t>(-1) ? midnight : static_cast<int64_t>(result);
  if (c.decided.size() >= kMaxSegments) c.decided.erase(c.decided.begin());
  c.decided.push_back({day, decided});
  return decided;
}


}  // namespace common
