#pragma once
// Fills a record the way the group build fills a period record: every numeric summary field that is
// still 0 gets a value of its own (varied by the record's index), and the identity texts are set.
#include <string>

#include "flockview/reports/core/hsrrecord.h"

namespace benchtools {

inline void FillPeriodFields(flockview::CHSRRecord& r, int i) {
  if (std::string(r.EmailAddress()).empty()) r.SetEmailAddress(std::string(r.NetworkLogin()) + "@example.org");
  if (r.Department().empty()) r.SetDepartment(i % 3 ? "Sales & Support" : "Engineering");
  if (r.Location().empty()) r.SetLocation(i % 2 ? "Boston" : "Denver");
  if (r.Version().empty()) r.SetVersion("v5.0.17");
  if (r.Organization().empty()) r.SetOrganization("Example Corp");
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
