/*
 * Keeps one byte flag per record index and a running count of the set flags, so Count needs no
 * scan. VisibleIndices then filters the found records through the visibility rules.
 */
#include "flockview/reports/core/foundset.h"

namespace flockview {

void CFoundSet::Reset(size_t count, bool all) {
  in_.assign(count, all ? 1 : 0);
  count_ = all ? count : 0;
}

void CFoundSet::Set(size_t index, bool in) {
  // Returns before touching count_ when the index is out of range or the flag is already in the
  // wanted state, so count_ always equals the number of set flags.
  if (index >= in_.size() || (in_[index] != 0) == in) return;
  in_[index] = in ? 1 : 0;
  if (in)
    ++count_;
  else
    --count_;
}

void CFoundSet::AddAll() { Reset(in_.size(), true); }

void CFoundSet::Clear() { Reset(in_.size(), false); }

bool IsVisible(const CHSRRecord& record, bool inFoundSet, const VisibilityRules& rules) {
  if (!inFoundSet) return false;
  return !(rules.hideResolved && record.reportStatus == kResolved);
}

std::vector<uint32_t> VisibleIndices(const HsrRecordList& records, const CFoundSet& found,
                                     const VisibilityRules& rules) {
  std::vector<uint32_t> rows;
  rows.reserve(found.Count());
  for (size_t i = 0; i < records.size(); ++i)
    if (IsVisible(*records[i], found.Contains(i), rules)) rows.push_back(static_cast<uint32_t>(i));
  return rows;
}

}  // namespace flockview
