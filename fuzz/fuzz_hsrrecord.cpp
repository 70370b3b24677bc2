// Report database text: reading never crashes; every record read saves and reads back to the same
// fields, and saving it again gives the same bytes; a line read in place gives what its record
// texts give.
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
  // The input's first line read in place, record by record, gives the records of its record texts
  // (a field end followed by the line's first two bytes starts the next record).
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() >= 2) {
    size_t start = 0;
    auto next = [&](size_t end) {
      CHSRRecord leading;
      if (leading.DecodeLeading(line.substr(start)) != end - start) std::abort();
      if (!leading.SameFields(CHSRRecord(line.substr(start, end - start)))) std::abort();
      start = end;
    };
    for (size_t p = 0; p + 2 < line.size(); ++p)
      if (line[p] == '\xFF' && line[p + 1] == line[0] && line[p + 2] == line[1]) next(p + 1);
    next(line.size());
  }
  // The input as a whole file.
  HsrRecordList records;
  CHSRDatabase::LoadBytes(bytes, records, {});
  NumberRecords(records);
  return 0;
}
