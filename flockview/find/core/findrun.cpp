/*
 * Runs a find in two steps. BeginFind describes the criteria and, only when the find is valid,
 * records it and prepares the compiled tests. EvaluateFind then tests the records against the
 * current found set in New, AND or OR mode. Large record lists are split into ranges that run on
 * separate threads, and their results are joined back in ascending index order.
 */
#include "flockview/find/core/findrun.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <thread>

#include "flockview/find/core/findpresets.h"

namespace flockview::find {

const char* const kRefineOrText =
    "&Add the results of this search to the currently found records (\"OR\" search)";
const char* const kRefineAndText =
    "&Refine search results by only searching the currently found records (\"AND\" search)";

// The text grows without parentheses: "A", then AND "B", then OR "C" gives "A AND B OR C".
void FindSession::Add(FindMode mode, const std::string& d) {
  switch (mode) {
    case FindMode::New: cumulative = d; break;
    case FindMode::And: cumulative += " AND " + d; break;
    case FindMode::Or: cumulative += " OR " + d; break;
  }
}

FindStart BeginFind(CFindCriteria& criteria, FindSession& session, const FindRunOptions& options) {
  // An options.now of 0 takes the system clock.
  const int64_t now = options.now ? options.now : static_cast<int64_t>(std::time(nullptr));
  FindStart s;
  s.description = criteria.Describe(now);
  // An invalid find returns before anything changes: no recent searches written, the session left
  // as it was, the pages not prepared.
  if (!s.description.Valid()) return s;
  if (!options.presetsFolder.empty())
    s.recentError = UpdateRecentSearches(criteria, options.presetsFolder, s.description.text);
  s.window = criteria.Time().Window(now);
  session.Add(options.mode, s.description.text);
  session.lastDates = criteria.Time().Dates();
  criteria.Time().SetDataFilesEnabled(options.dataFilesEnabled);
  criteria.Prepare(FindContext{now, options.dataFilesEnabled});
  return s;
}

namespace {
// Each record is fetched eight positions ahead and the parts it points to four positions ahead, so
// the record is usually in cache by the time Prefetch reads its pointers.
constexpr size_t kAhead = 8;
bool Visible(const CHSRRecord& r, bool inSet, bool hideResolved) {
  return inSet && !(hideResolved && r.reportStatus == kResolved);
}
}  // namespace

std::vector<uint32_t> EvaluateFind(const CFindCriteria& criteria, const HsrRecordList& records,
                                   std::span<const uint32_t> currentFound, FindMode mode,
                                   bool hideResolved) {
  std::vector<uint8_t> in(records.size(), 0);
  for (uint32_t i : currentFound)
    if (i < in.size()) in[i] = 1;
  // Tests only read the records and the prepared criteria, so large lists are split into
  // contiguous ranges tested side by side; the ranges' results are joined in list order.
  auto range = [&](size_t from, size_t to, std::vector<uint32_t>& found) {
    for (size_t i = from; i < to; ++i) {
      // Records lie scattered in memory: fetch a few ahead so the tests do not wait for each one.
      if (i + kAhead < to) criteria.PrefetchFields(*records[i + kAhead]);
      if (i + kAhead / 2 < to) criteria.Prefetch(*records[i + kAhead / 2]);
      const CHSRRecord& r = *records[i];
      // Untested records keep their membership. In AND, a member hidden as Resolved stays found
      // without a test. In OR, visible members stay, and each other record is found only if it
      // passes, so a hidden Resolved member that fails drops out.
      bool result = in[i] != 0;
      switch (mode) {
        case FindMode::New:
          result = criteria.Test(r);
          break;
        case FindMode::And:
          if (Visible(r, in[i], hideResolved)) result = criteria.Test(r);
          break;
        case FindMode::Or:
          if (!Visible(r, in[i], hideResolved)) result = criteria.Test(r);
          break;
      }
      if (result) found.push_back(static_cast<uint32_t>(i));
    }
  };
  const size_t n = records.size();
  // hardware_concurrency may return 0, hence the floor of 1; the count is capped at 8. For n =
  // 30000 with 4 parts, the ranges are [0,7500), [7500,15000), [15000,22500) and [22500,30000).
  size_t parts = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
  if (n < 20000) parts = 1;
  std::vector<std::vector<uint32_t>> found(parts);
  std::vector<std::thread> threads;
  for (size_t p = 1; p < parts; ++p) {
    found[p].reserve(n / parts + 1);
    threads.emplace_back(range, n * p / parts, n * (p + 1) / parts, std::ref(found[p]));
  }
  found[0].reserve(n / parts + 1);
  // The calling thread takes the first range, since n/parts equals n*1/parts.
  range(0, n / parts, found[0]);
  for (std::thread& t : threads) t.join();
  // Joining in part order keeps the indices ascending.
  for (size_t p = 1; p < parts; ++p) found[0].insert(found[0].end(), found[p].begin(), found[p].end());
  return std::move(found[0]);
}

FindResult RunFind(CFindCriteria& criteria, FindSession& session, const FindRunOptions& options,
                   const HsrRecordList& records, std::span<const uint32_t> currentFound) {
  FindResult r;
  r.start = BeginFind(criteria, session, options);
  if (!r.start.description.Valid()) {
    // An invalid find returns the current found set unchanged.
    r.found.assign(currentFound.begin(), currentFound.end());
    return r;
  }
  r.found = EvaluateFind(criteria, records, currentFound, options.mode, options.hideResolved);
  return r;
}

std::vector<uint32_t> AllRecords(const HsrRecordList& records) {
  std::vector<uint32_t> all(records.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint32_t>(i);
  return all;
}

}  // namespace flockview::find
