#pragma once
// The paged document of the report pages (the interface lives in the common library, where the
// record list's printing implements it too).
#include "common/pageddocument.h"

namespace flockview::reportview {
using common::CPagedDocument;
using common::PageBreaks;
}  // namespace flockview::reportview
