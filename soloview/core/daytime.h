#pragma once
// Soloview's names for the local calendar functions of common/localcalendar.h, kept for code that
// still spells them the old way (the window tests). New code uses the common names.
#include "common/localcalendar.h"

namespace soloview {

using common::FormatLocal;
using common::LocalMidnight;
using common::LocalTm;
using common::SameLocalDay;
/// Local midnight of the day n calendar days after (n < 0: before) the day holding t.
inline int64_t AddDays(int64_t t, int n) { return common::AddLocalDays(t, n); }

}  // namespace soloview
