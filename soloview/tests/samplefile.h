#pragma once
// Builds user data files for tests and benchmarks: a run of working days with varied, repeatable
// values, an optional companion report file and keyboard file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/dailyrecord.h"
#include "common/userdatafile.h"
#include "common/localcalendar.h"
#include "soloview/core/keyboardmap.h"

namespace soloview_test {

struct SampleSpec {
  int64_t lastDay = 0;    ///< local midnight of the newest record
  int days = 60;          ///< calendar days covered (weekends are skipped when skipWeekends)
  bool skipWeekends = true;
  bool portable = false;
  std::string profile = "Pat Example";
  std::string organization = "Example Works";
  std::string department = "Finance";
  std::string user = "pexample";
  std::string employeeId = "E-1001";
  std::string location = "Leeds";
};

/// A record of the day with values that vary from day to day (i = day number).
inline common::DailyRecord SampleRecord(int64_t day, int i) {
  common::DailyRecord r = common::DailyRecord::Fresh();
  uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
  auto vary = [&](int lo, int hi) {
    h = h * 1103515245u + 12345u;
    return lo + static_cast<int>((h >> 8) % static_cast<uint32_t>(hi - lo + 1));
  };
  r.Date = static_cast<uint32_t>(day);
  r.WorkSecs = vary(3 * 3600, 8 * 3600);
  r.KbdWorkSecs = r.WorkSecs * vary(30, 50) / 100;
  r.PtrWorkSecs = r.WorkSecs * vary(35, 60) / 100;
  r.RestSecs = vary(600, 4000);
  r.StartOfDay = static_cast<uint32_t>(day + vary(7 * 60, 9 * 60 + 30) * 60);
  r.EndOfDay = static_cast<uint32_t>(day + vary(16 * 60, 18 * 60 + 30) * 60);
  r.KbdStrain = vary(8000, 26000);
  r.PtrStrain = vary(150000, 380000);
  r.BreaksCompleted = static_cast<uint16_t>(vary(0, 6));
  r.BreaksSkipped = static_cast<uint16_t>(vary(0, 4));
  r.NumMicroBreaksTaken = vary(2, 20);
  r.NumMicroBreaksSkipped = vary(0, 10);
  r.BrkTimerOn = 1;
  r.MicroBrksOn = 1;
  r.AvgBrkLen = 300;
  r.AvgTimeBetwnBrks = 60;
  r.NatBreaks15sec = vary(40, 120);
  r.NatBreaks60sec = vary(10, 40);
  r.NatBreaks4min = vary(2, 12);
  r.NatBreaks16min = static_cast<uint16_t>(vary(0, 4));
  r.PreemptiveBreaks = vary(0, 3);
  r.BreakTime = vary(300, 1800);
  r.PostponementTime = vary(0, 1500);
  r.StretchesViewed = vary(0, 6);
  r.KeyClicks = vary(6000, 22000);
  r.WordCount = r.KeyClicks / vary(7, 10);
  r.KbdErrors = vary(20, 200);
  r.KeypressIntensity = vary(90, 140);
  r.TotMseDistance = vary(40000, 160000);
  r.MseLeftClicks = vary(800, 3000);
  r.MseRightClicks = vary(50, 300);
  r.MseMiddleClicks = vary(0, 40);
  r.PtrClicks = r.MseLeftClicks + r.MseRightClicks + r.MseMiddleClicks;
  r.NumZodoDerevs = vary(0, 15);
  r.ManDragDrops = vary(5, 60);
  r.HotkeyDragDrops = vary(0, 10);
  r.PtrKbdSwitches = vary(200, 900);
  r.WRExceeded = static_cast<uint8_t>(vary(0, 30));
  r.BuiltinKbdSecs = static_cast<uint32_t>(r.KbdWorkSecs / 3);
  r.BuiltinPtrSecs = static_cast<uint32_t>(r.PtrWorkSecs / 4);
  return r;
}

/// Writes the user data file; returns the reader's error text (empty on success).
inline std::string WriteSampleFile(const std::string& path, const SampleSpec& spec) {
  common::UserDataFile file;
  file.SetProfileName(spec.profile);
  file.SetOrganization(spec.organization);
  file.SetDepartment(spec.department);
  file.SetWindowsUserName(spec.user);
  file.SetEmployeeId(spec.employeeId);
  file.SetLocation(spec.location);
  file.MutableHeader().ChassisType = spec.portable ? 9 : 3;
  for (int d = spec.days - 1; d >= 0; --d) {
    int64_t day = common::AddLocalDays(spec.lastDay, -d);
    int wday = common::LocalTm(day).tm_wday;
    if (spec.skipWeekends && (wday == 0 || wday == 6) && d != 0) continue;
    file.AppendRecord(SampleRecord(day, spec.days - d));
  }
  return file.Save(path);
}

/// Writes a companion report file with one report line per date.
inline bool WriteReportFile(const std::string& path, const std::vector<int64_t>& dates) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  for (int64_t d : dates) std::fprintf(f, "NMPat\xFF" "DT%lld\xFF" "ST1\xFF\n", static_cast<long long>(d + 3600));
  return std::fclose(f) == 0;
}

/// Writes a keyboard file of the given size with a plausible key distribution.
inline bool WriteKeyboardFile(const std::string& path, size_t size = soloview::kKeyboardBlockSize) {
  std::string block(soloview::kKeyboardBlockSize, '\0');
  auto put = [&](size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) block[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  uint32_t total = 0;
  for (int k = 8; k < 223; ++k) {
    uint32_t count = (k >= 65 && k <= 90) ? 200 + (k * 37) % 900 : (k == 32 ? 4000 : (k * 13) % 90);
    put(4104 + 4 * k, count);
    put(3080 + 4 * k, count / 2);
    put(2056 + 4 * k, count / 2 * (60 + (k * 7) % 220));
    total += count;
  }
  put(4, total);
  block.resize(size);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(block.data(), 1, block.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace soloview_test
