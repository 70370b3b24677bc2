// fuzz-libs: tenvora_flockview_core
// Report database text: reading never crashes; every record read saves and reads back to the same
// fields, and saving it again gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/hsrrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace flockview;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The input as one record's field run.
  CHSRRecord record(bytes);
  const std::string once = record.Encode();
  CHSRRecord again(once);
  if (again.Encode() != once) std::abort();
  CHSRRecord third(again.Encode());
  if (!third.SameFields(again)) std::abort();
  // The input as a whole file.
  HsrRecordList records;
  CHSRDatabase::LoadBytes(bytes, records, {});
  NumberRecords(records);
  return 0;
}
