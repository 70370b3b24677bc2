#pragma once
// Fills a record the way the group build fills a period record: every numeric summary field that is
// still 0 gets a value of its own (varied by the record's index), and the identity texts are set.
#include <string>

#include "flockview/reports/core/hsrrecord.h"

namespace benchtools {

inline void FillPeriodFields(flockview::CHSRRecord& r, int i) {
  if (r.emailAddress.empty()) r.emailAddress = r.networkLogin + "@example.org";
  if (r.department.empty()) r.department = i % 3 ? "Sales & Support" : "Engineering";
  if (r.location.empty()) r.location = i % 2 ? "Boston" : "Denver";
  if (r.version.empty()) r.version = "v5.0.17";
  if (r.organization.empty()) r.organization = "Example Corp";
  int n = 0;
  for (const flockview::HsrFieldInfo& f : flockview::HsrFields()) {
    ++n;
    if (f.kind == flockview::FieldKind::Int && !r.NumberField(f.code).value_or(1))
      r.SetNumberField(f.code, (i * 7 + n * 13) % 5000 + 1);
    else if (f.kind == flockview::FieldKind::Real && !r.NumberField(f.code).value_or(1))
      r.SetNumberField(f.code, ((i + n) % 1000) / 100.0 + 0.25);
  }
}

}  // namespace benchtools
