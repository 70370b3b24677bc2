#pragma once
// The found set of the open database: which records a search has found, one flag per record index
// (the record list's load order). With the visibility rules (Hide Resolved) it gives the visible
// records that the list shows, Find refines and the report averages. Records themselves carry no
// view state.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "flockview/reports/core/hsrrecord.h"

namespace flockview {

/// What besides the found set decides whether a record is shown.
struct VisibilityRules {
  bool hideResolved = false;  ///< records with status "Resolved" are hidden
};

class CFoundSet {
 public:
  CFoundSet() = default;
  /// Covers `count` records, every one in (all) or out.
  void Reset(size_t count, bool all);
  /// Number of records covered.
  size_t Size() const { return in_.size(); }
  /// True when record `index` is in the set (false outside the covered range).
  bool Contains(size_t index) const { return index < in_.size() && in_[index] != 0; }
  /// Puts record `index` in or out (ignored outside the covered range).
  void Set(size_t index, bool in);
  /// Every covered record joins the set.
  void AddAll();
  /// Every record leaves the set.
  void Clear();
  /// Number of records in the set.
  size_t Count() const { return count_; }

 private:
  std::vector<uint8_t> in_;
  size_t count_ = 0;
};

/// True when the record is in the found set and the rules do not hide it.
bool IsVisible(const CHSRRecord& record, bool inFoundSet, const VisibilityRules& rules);
/// Indices of the visible records in list order.
std::vector<uint32_t> VisibleIndices(const HsrRecordList& records, const CFoundSet& found,
                                     const VisibilityRules& rules);

}  // namespace flockview
