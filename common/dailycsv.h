#pragma once
// The line-per-day CSV export of daily records: a header line and one data line per record, in the
// daily mode (work and device seconds after the date) or the application mode (time, application and
// class columns after the date). Times are shown in local time.
#include <cstdio>
#include <span>
#include <string>

#include "common/dailyrecord.h"

namespace common {

class DailyCsv {
 public:
  static constexpr int kApplicationMode = 1;  ///< any other mode is the daily mode
  static constexpr int kDailyMode = 0;

  /// The header line, without a line break.
  static std::string Header(int mode);
  /// The data line of one record, without a line break.
  static std::string Line(const DailyRecord& record, int mode);

  /// Writes the header line followed by "\n" to file (when given) and stores the line without the
  /// break in out (when given).
  static void WriteHeader(int mode, FILE* file, std::string* out = nullptr);
  /// The same for the data line of a record.
  static void WriteLine(const DailyRecord& record, int mode, FILE* file, std::string* out = nullptr);
  /// Writes the header and a line per record to path through the replacing writer (see
  /// common/fileutils: a link's file is replaced, a device or FIFO written into). 0 or errno; the old
  /// file stays when it fails.
  static int WriteFile(const std::string& path, std::span<const DailyRecord> records, int mode);
};

}  // namespace common
