#include "flockview/app/core/democompany.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/localcalendar.h"
#include "common/userdatafile.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/demonames.h"
#include "platform/userinteraction.h"

namespace flockview {

const char* const kDemoMailDomain = "demo-inc.example";
const char* const kDemoFirstSupervisor = "Pat Morgan";

namespace {

// The local time on the day `daysBack` days before t, at t's clock time.
int64_t SameTimeDaysBefore(int64_t t, int daysBack) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  tm.tm_mday -= daysBack;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace

CDemoCompany::CDemoCompany(CAppConfig& config, platform::UserInteraction& ui)
    : config_(config), ui_(ui) {}

int CDemoCompany::Rand() { return static_cast<int>(random_() & 0x7FFF); }

std::string CDemoCompany::LibraryPath() { return config_.WorkFolder() + "/demouserlib.txt"; }

std::string CDemoCompany::Capitalised(const std::string& upper) {
  std::string out = common::AsciiLower(upper);
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string CDemoCompany::MakeLogin(const std::string& first, const std::string& last,
                                    std::string& taken, int& clashCounter) {
  std::string login = common::AsciiLower(first.substr(0, 1) + last);
  // A login is taken when it occurs as a whole word of the list.
  const std::string padded = " " + taken;
  if (padded.find(" " + login + " ") != std::string::npos) {
    return login + std::to_string(clashCounter++);
  }
  taken += login + " ";
  return login;
}

std::string CDemoCompany::Prepare() {
  const std::string library = LibraryPath();
  struct stat st {};
  const int64_t clockNow = now ? now : static_cast<int64_t>(std::time(nullptr));
  if (::stat(library.c_str(), &st) == 0 && common::SameLocalDay(st.st_mtime, clockNow)) {
    std::ifstream in(library);
    if (!in) {
      ui_.Message("The current HR data file '" + library +
                      "' failed to open. The file might be locked in another application.",
                  "HR Data File Problem", platform::Buttons::Ok, platform::Icon::Warning);
    } else {
      int lines = 0;
      std::string line;
      while (std::getline(in, line)) ++lines;
      char text[400];
      std::snprintf(text, sizeof text,
                    "A demo database with data for %d users from today is already present.\n\nDo you "
                    "want to use this existing data?\n\nClick YES to use existing data, or NO to "
                    "recreate a new database",
                    std::max(0, lines - 1));
      const int users = std::max(0, lines - 1);
      const bool keep = useExisting ? useExisting(users)
                                    : ui_.Message(text, "Use Existing Data?", platform::Buttons::YesNo,
                                                  platform::Icon::Question) == platform::Answer::Yes;
      if (keep) return library;
    }
  }
  if (clearWorkFolder) clearWorkFolder();
  int employees = chooseSize ? chooseSize() : kDemoSizes[0];
  if (employees < 10) employees = kDemoSizes[0];
  std::string error = Generate(employees);
  if (!error.empty()) {
    ui_.Message(error, "Demo Mode", platform::Buttons::Ok, platform::Icon::Error);
  }
  return library;
}

std::string CDemoCompany::Generate(int employees) {
  const std::string folder = config_.WorkFolder();
  const std::string library = LibraryPath();
  random_.seed(seed ? seed() : static_cast<uint32_t>(std::time(nullptr)));
  std::string tempPath;
  FILE* out = common::OpenReplacement(library, &tempPath);
  if (!out) return "Could not create " + library;
  std::fprintf(out, "%sLogin,Name,Email,EmployeeID,Key=Location,Key=Department,Key=Status,Key=Supervisor\n",
               "PKey=");
  std::string taken;
  int clashCounter = 1;
  std::string supervisor = kDemoFirstSupervisor;
  std::string error;
  for (int i = 0; i < employees && error.empty(); ++i) {
    const std::string first = Capitalised(kDemoFirstNames[Rand() % kDemoFirstNameCount]);
    const std::string last = Capitalised(kDemoLastNames[Rand() % kDemoLastNameCount]);
    DemoEmployee e;
    e.fullName = first + " " + last;
    e.login = MakeLogin(first, last, taken, clashCounter);
    char id[32];
    std::snprintf(id, sizeof id, "%c%c%05d", first[0], last[0], Rand());
    e.employeeId = id;
    e.location = kDemoLocations[static_cast<int>(std::sqrt(static_cast<double>(Rand()))) / 20 %
                                kDemoLocationCount];
    e.department = kDemoDepartments[static_cast<int>(std::sqrt(static_cast<double>(Rand()))) / 20 %
                                    kDemoDepartmentCount];
    e.status = "Full time";
    if (Rand() % 8 == 1) {
      e.status = "Part time";
    } else if (Rand() % 20 == 1) {
      e.status = "Consultant";
    }
    if (Rand() % 10 == 5) supervisor = e.fullName;
    e.supervisor = supervisor;
    e.email = e.login + "@" + kDemoMailDomain;
    std::fprintf(out, "%s,%s,%s,%s,%s,%s,%s,%s\n", e.login.c_str(), e.fullName.c_str(), e.email.c_str(),
                 e.employeeId.c_str(), e.location.c_str(), e.department.c_str(), e.status.c_str(),
                 e.supervisor.c_str());
    error = WriteUserDataFile(folder + "/" + e.login + ".tid", e);
  }
  if (!error.empty() || std::ferror(out)) {
    common::AbandonReplacement(out, tempPath);
    return error.empty() ? "Could not write " + library : error;
  }
  if (common::CommitReplacement(out, tempPath, library) != 0) return "Could not write " + library;
  return {};
}

std::string CDemoCompany::WriteUserDataFile(const std::string& path, const DemoEmployee& e) {
  common::UserDataFile file;
  file.SetProfileName(e.fullName);
  file.SetEmployeeId(e.employeeId);
  file.SetDepartment(e.department);
  file.SetWindowsUserName(e.login);
  file.SetLocation(e.location);
  file.SetOrganization("Demo Inc.");
  file.SetVersionText("5.0.17.0");
  common::UserDataHeader& header = file.MutableHeader();
  header.Carried160 = 30;

  // Traits of this employee, drawn once.
  const bool laptop = Rand() % 3 == 0;
  header.ChassisType = laptop ? 10 : 3;
  const bool breakTimer = Rand() % 10 < 7;
  const uint16_t between = static_cast<uint16_t>(30 + Rand() % 31);      // minutes
  const uint16_t breakLen = static_cast<uint16_t>(120 + Rand() % 481);   // seconds
  const uint16_t willpower = static_cast<uint16_t>(1 + Rand() % 5);
  const bool reminders = Rand() % 2 == 0;
  const uint16_t reminderInterval = static_cast<uint16_t>(5 + Rand() % 11);
  const bool microBreaks = Rand() % 2 == 0;
  const uint16_t microLen = static_cast<uint16_t>(5 + Rand() % 11);
  const bool autoClick = Rand() % 10 == 0;
  const bool remap = Rand() % 10 == 0;
  const bool stretches = Rand() % 5 < 2;
  const uint16_t restrictLen = static_cast<uint16_t>(60 + Rand() % 61);  // tenths of hours
  const double compliance = 0.3 + (Rand() % 71) / 100.0;                 // share of breaks taken
  const double kbdShare = 0.30 + (Rand() % 21) / 100.0;
  const double ptrShare = 0.35 + (Rand() % 21) / 100.0;
  const double kbdStrainFactor = 0.5 + (Rand() % 151) / 100.0;
  const double ptrStrainFactor = 5 + Rand() % 26;
  const int wordsPerMinute = 20 + Rand() % 31;
  const int kbdStrainLevel = 150 + Rand() % 451;   // average keyboard strain 150..600
  const int ptrStrainLevel = 600 + Rand() % 2401;  // average pointer strain 600..3000
  const uint8_t keyboards = static_cast<uint8_t>(1 + Rand() % 2);
  const uint8_t pointers = static_cast<uint8_t>(1 + Rand() % 2);
  const uint8_t monitors = static_cast<uint8_t>(1 + Rand() % 3);
  const uint32_t version = common::UserDataFile::PackVersion(5, 0, 17);

  const int64_t clockNow = now ? now : static_cast<int64_t>(std::time(nullptr));
  int32_t kbdSamples = 0, mseSamples = 0, kbdStrainTotal = 0, mseStrainTotal = 0;
  for (int back = 364; back >= 0; --back) {
    const int64_t when = SameTimeDaysBefore(clockNow, back);
    const int64_t midnight = common::LocalMidnight(when);
    std::time_t tt = static_cast<std::time_t>(when);
    std::tm tm{};
    localtime_r(&tt, &tm);
    common::DailyRecord r = common::DailyRecord::Fresh();
    r.Date = static_cast<uint32_t>(when);
    r.StartOfDay = r.EndOfDay = static_cast<uint32_t>(midnight);
    r.VersEnc = version;
    r.NumKbds = keyboards;
    r.NumPtrs = pointers;
    r.NumMonitors = monitors;
    r.ChassisType = header.ChassisType;
    r.TotKbdSamples = kbdSamples;
    r.TotMseSamples = mseSamples;
    r.TotKbdStrain = kbdStrainTotal;
    r.TotMseStrain = mseStrainTotal;
    if (tm.tm_wday == 0 || tm.tm_wday == 6) {
      file.AppendRecord(r);
      continue;
    }
    const int work = (Rand() % 10 == 5 ? 28800 : 21600) + Rand() % 18000;
    r.WorkSecs = work;
    r.KbdWorkSecs = static_cast<int32_t>(work * kbdShare);
    r.PtrWorkSecs = static_cast<int32_t>(work * ptrShare);
    r.RestSecs = 1800 + Rand() % 3600;
    r.WordCount = r.KbdWorkSecs / 60 * wordsPerMinute / 2;
    r.KeyClicks = r.WordCount * 6;
    r.KbdErrors = r.KeyClicks * (2 + Rand() % 5) / 100;
    r.PtrClicks = r.PtrWorkSecs / (4 + Rand() % 5);
    r.MseLeftClicks = r.PtrClicks * 8 / 10;
    r.MseRightClicks = r.PtrClicks / 10;
    r.MseDblClicks = r.PtrClicks * 8 / 100;
    r.MseMiddleClicks = r.PtrClicks - r.MseLeftClicks - r.MseRightClicks - r.MseDblClicks;
    r.TotMseDistance = r.PtrWorkSecs * (200 + Rand() % 200);
    r.PtrScroll = r.PtrWorkSecs / (8 + Rand() % 8);
    r.PtrKbdSwitches = work / (20 + Rand() % 20);
    r.KeypressIntensity = 100 + Rand() % 400;
    r.KbdStrain = static_cast<int32_t>(r.KbdWorkSecs * kbdStrainFactor);
    r.PtrStrain = static_cast<int32_t>(r.PtrWorkSecs * ptrStrainFactor);
    r.BrkTimerOn = breakTimer;
    r.AvgTimeBetwnBrks = between;
    r.AvgBrkLen = breakLen;
    r.WillpowerLevel = willpower;
    r.NDGOn = reminders;
    r.NDGInterval = reminderInterval;
    r.MicroBrksOn = microBreaks;
    r.MicroBrksLen = microLen;
    r.ZodoDerevOn = autoClick;
    r.KbdRemapOn = remap;
    r.StretchOn = stretches;
    r.WorkRestrictLen = restrictLen;
    if (breakTimer) {
      const int expected = work / 60 / between;
      const int taken = static_cast<int>(expected * compliance * (0.8 + (Rand() % 41) / 100.0));
      r.BreaksCompleted = static_cast<uint16_t>(std::min(taken, expected));
      r.BreaksSkipped = static_cast<uint16_t>(expected - r.BreaksCompleted);
      r.BreakTime = r.BreaksCompleted * breakLen;
      r.PostponementTime = r.BreaksSkipped * (30 + Rand() % 120);
      r.SecsDelayBreak = static_cast<uint32_t>(Rand() % 600);
    }
    r.NatBreaks16min = static_cast<uint16_t>(Rand() % 3);
    r.NatBreaks4min = r.NatBreaks16min + r.BreaksCompleted + 1 + Rand() % 6;
    r.NatBreaks60sec = r.NatBreaks4min + 5 + Rand() % 15;
    r.NatBreaks15sec = r.NatBreaks60sec + 20 + Rand() % 40;
    r.PreemptiveBreaks = Rand() % 3;
    if (microBreaks) {
      r.NumMicroBreaksTaken = 10 + Rand() % 30;
      r.NumMicroBreaksSkipped = Rand() % 10;
    }
    if (stretches) r.StretchesViewed = Rand() % 6;
    if (autoClick) r.NumZodoDerevs = Rand() % 500;
    r.ManDragDrops = Rand() % 50;
    if (autoClick) r.HotkeyDragDrops = Rand() % 20;
    r.HotkeysUsed = Rand() % 20;
    r.WRExceeded = static_cast<uint8_t>(Rand() % 8);
    r.PoliteTime = static_cast<uint16_t>(Rand() % 600);
    r.KbdShortcuts = static_cast<uint32_t>(Rand() % 200);
    if (laptop) {
      r.BuiltinKbdSecs = static_cast<uint32_t>(r.KbdWorkSecs / (2 + Rand() % 4));
      r.BuiltinPtrSecs = static_cast<uint32_t>(r.PtrWorkSecs / (2 + Rand() % 4));
      r.BuiltinWorkSecs = r.BuiltinKbdSecs + r.BuiltinPtrSecs;
    }
    r.MinsActive = static_cast<uint16_t>(work / 60);
    r.MinsActiveWithBT = breakTimer ? r.MinsActive : 0;
    r.MinsActiveWithNDG = reminders ? r.MinsActive : 0;
    r.MinsActiveWithMB = microBreaks ? r.MinsActive : 0;
    r.DistNumAM = Rand() % 100;
    r.DistDenAM = 100;
    r.DistNumPM = Rand() % 100;
    r.DistDenPM = 100;
    r.MaxWork1 = 1800 + Rand() % 3600;
    r.MaxWork2 = r.MaxWork1 * 3 / 4;
    r.MaxWork3 = r.MaxWork2 * 3 / 4;
    r.MaxWork4 = r.MaxWork3 * 3 / 4;
    r.MaxWork5 = r.MaxWork4 * 3 / 4;
    const int64_t start = midnight + 7 * 3600 + Rand() % 7200;
    r.StartOfDay = static_cast<uint32_t>(start);
    r.EndOfDay = static_cast<uint32_t>(start + work + r.RestSecs);
    // Running totals grow by the day's samples at the employee's strain levels.
    const int kbd = 600 + Rand() % 400, mse = 500 + Rand() % 300;
    kbdSamples += kbd;
    mseSamples += mse;
    kbdStrainTotal += kbd * kbdStrainLevel / 600;
    mseStrainTotal += mse * ptrStrainLevel / 600;
    r.TotKbdSamples = kbdSamples;
    r.TotMseSamples = mseSamples;
    r.TotKbdStrain = kbdStrainTotal;
    r.TotMseStrain = mseStrainTotal;
    file.AppendRecord(r);
  }
  return file.Save(path);
}

}  // namespace flockview
