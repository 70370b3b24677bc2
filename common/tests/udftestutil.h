#pragma once
// Builders for user data file fixtures: records, headers and whole files as bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/dailyrecord.h"
#include "common/userdatafile.h"
#include "testsupport/tzscope.h"

namespace udftest {

/// Local time of a calendar date and clock time.
inline uint32_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return static_cast<uint32_t>(testsupport::LocalTimeOf(year, month, day, hour, minute, second));
}

/// A valid record of a day, its WorkSecs marking it.
inline common::DailyRecord MakeRecord(uint32_t date, int32_t workSecs = 3600) {
  common::DailyRecord r = common::DailyRecord::Fresh();
  r.Date = date;
  r.StartOfDay = date + 8 * 3600;
  r.EndOfDay = date + 17 * 3600;
  r.WorkSecs = workSecs;
  return r;
}

inline void Put32(std::string& bytes, uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }

inline std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

/// A current-format file: magic, header length, header, records.
inline std::string FileBytes(const common::UserDataHeader& header,
                             const std::vector<common::DailyRecord>& records) {
  std::string bytes;
  Put32(bytes, common::UserDataFile::kFileMagic);
  Put32(bytes, common::UserDataFile::kHeaderLength);
  bytes += Bytes(&header, sizeof header);
  for (const auto& r : records) bytes += Bytes(&r, sizeof r);
  return bytes;
}

inline std::string FileBytes(const std::vector<common::DailyRecord>& records) {
  return FileBytes(common::UserDataHeader{}, records);
}

}  // namespace udftest
