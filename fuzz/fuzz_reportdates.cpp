// The report file beside a user data file, as Soloview reads it for its report-date markers:
// reading never crashes and gives at most one date per record text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "soloview/core/reportdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto dates = soloview::ReportDatesOfText(text);
  if (dates.size() > size / 2 + 1) std::abort();
  return 0;
}
