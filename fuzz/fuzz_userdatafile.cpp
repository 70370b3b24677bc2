// Feeds arbitrary bytes to the user data file reader, both through a file path (read straight from
// the descriptor) and through a stream, and checks what it keeps: records in strictly increasing
// local midnights from 1999 on, at most the bound, every one with the current magic; CSV lines and
// metrics of every record; and the version text round trip.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "common/dailycsv.h"
#include "common/dailyrecord.h"
#include "common/localdays.h"
#include "common/userdatafile.h"

namespace {

using common::DailyRecord;
using common::UserDataFile;

const std::set<std::string> kLoadErrors = {"",
                                           UserDataFile::kErrBadHeader,
                                           UserDataFile::kErrOldestFormat,
                                           UserDataFile::kErrCorrupt};

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void CheckLoaded(const UserDataFile& file, const std::string& error) {
  Check(kLoadErrors.count(error) == 1, "unexpected error text");
  Check(file.Count() <= UserDataFile::kMaxRecords, "too many records");
  int64_t previous = -1;
  for (const DailyRecord& r : file.Records()) {
    Check(r.RecMagic == DailyRecord::kRecordMagic, "record magic");
    Check(static_cast<int64_t>(r.Date) > previous, "dates not increasing");
    previous = r.Date;
    int year = 0;
    Check(common::LocalDays::Midnight(r.Date, &year) == r.Date, "date not a local midnight");
    Check(year >= 1999, "record before 1999");
    for (double v : {r.Risk(), r.OverallBreakCompliance(), r.MicroBreakCompliance(),
                     r.BasicBreakCompliance(), r.ReminderEnabledFraction()})
      Check(std::isfinite(v), "metric not finite");
    const int32_t kbd = DailyRecord::AverageKbdStrain(r, file.PreviousDayRecord());
    Check(kbd >= 40 && kbd <= 900, "keyboard strain bound");
    const std::string daily = common::DailyCsv::Line(r, common::DailyCsv::kDailyMode);
    const std::string app = common::DailyCsv::Line(r, common::DailyCsv::kApplicationMode);
    Check(!daily.empty() && !app.empty(), "empty CSV line");
  }
  if (file.Count() >= 2) {
    DailyRecord sum = file.Record(0);
    sum.Add(file.Record(1));
    Check(sum.Date == file.Record(1).Date, "added day keeps its date");
  }
}

int MemoryFile() {
  static const int fd = memfd_create("udf", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool zone = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
  }();
  (void)zone;

  // Through a path: the loader opens and reads the descriptor itself.
  const int fd = MemoryFile();
  if (fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    UserDataFile file;
    CheckLoaded(file, file.Load(path));
    // A window and a single day, taken from the data so that they meet records.
    if (file.Count() > 0) {
      const uint32_t first = file.Record(0).Date;
      const uint32_t last = file.Record(file.Count() - 1).Date;
      UserDataFile window;
      CheckLoaded(window, window.Load(path, false, first, last));
      for (const DailyRecord& r : window.Records()) Check(r.Date >= first && r.Date <= last, "outside the window");
      UserDataFile day;
      CheckLoaded(day, day.LoadDay(path, last));
      Check(day.Count() <= 1, "single day holds more than one record");
    }
  }

  // Through a stream of unknown size (read in small pieces).
  if (size > 0) {
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream) {
      UserDataFile file;
      CheckLoaded(file, file.LoadFromStream(stream));
      std::fclose(stream);
    }
  }

  // Version texts: formatting then parsing gives the number back unless the letter is a digit.
  if (size >= 4) {
    uint32_t packed;
    std::memcpy(&packed, data, 4);
    const uint8_t letter = packed & 0xFF;
    if (letter < '0' || letter > '9')
      Check(UserDataFile::ParseVersion(UserDataFile::FormatVersion(packed)) == packed, "version round trip");
    UserDataFile::ParseVersion(std::string(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
