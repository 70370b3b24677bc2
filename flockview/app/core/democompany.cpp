#include "flockview/app/core/democompany.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/hsrrecord.h"
#include "platform/safewrite.h"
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
  int openError = 0;
  FILE* out = common::OpenReplacement(library, &tempPath, &openError);
  if (!out) return "Could not create " + library + " (" + platform::ErrnoWords(openError) + ")";
  // The cause of a failed write is taken where it happens: later calls would lose it.
  int writeError = 0;
  auto check = [&] {
    if (!writeError && std::ferror(out)) writeError = errno ? errno : EIO;
  };
  std::fprintf(out, "%sLogin,Name,Email,EmployeeID,Key=Location,Key=Department,Key=Status,Key=Supervisor\n",
               "PKey=");
  std::string taken;
  int clashCounter = 1;
  std::string supervisor = kDemoFirstSupervisor;
  std::string error;
  if (progress) progress->Stage("Making the demo company", employees);
  for (int i = 0; i < employees && error.empty(); ++i) {
    if (progress) progress->Set(i);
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
    check();
    if (writeError) break;
    // The first employee shows everything the viewer can: both maps, report dates, some yellow.
    showcase_ = i == 0;
    error = WriteUserDataFile(folder + "/" + e.login + ".tid", e);
    // Most employees have a keyboard usage file, some a file of their health status reports.
    const bool keyboard = Rand() % 10 < 8 || showcase_, reports = Rand() % 10 < 3 || showcase_;
    if (error.empty() && keyboard) error = WriteKeyboardFile(folder + "/" + e.login + ".kuf");
    if (error.empty() && reports) error = WriteReportFile(folder + "/" + e.login + ".hsr", e);
  }
  check();
  if (!error.empty() || writeError) {
    common::AbandonReplacement(out, tempPath);
    return error.empty() ? "Could not write " + library + " (" + platform::ErrnoWords(writeError) + ")" : error;
  }
  if (progress) progress->Set(employees);
  if (const int e = common::CommitReplacement(out, tempPath, library); e != 0)
    return "Could not write " + library + " (" + platform::ErrnoWords(e) + ")";
  return {};
}

namespace {

// What makes one employee's days their own, drawn once per employee. Shares are of the day's
// computer time; rates per minute or second of keyboard or pointer use.
struct Traits {
  bool laptop = false;
  double usageShare = 0.55;    // computer time / time at work
  double kbdShare = 0.35, ptrShare = 0.45;
  double keysPerMinute = 70;   // keystrokes per minute of keyboard use
  double textShare = 0.7;      // keystrokes that are words (× 6 per word)
  double errorRate = 0.06;     // typing errors per word
  int intensity = 120;         // average key hold time, ms
  double kbdStrain = 1.5;      // keyboard strain per keyboard second
  double ptrStrain = 25;       // pointer strain per pointer second
  double pixelsPerSecond = 9;  // pointer travel per pointer second
  double secondsPerClick = 4.5;
  double rightShare = 0.08, middleShare = 0.02, doubleShare = 0.08;
  int startMinute = 8 * 60;    // usual arrival, minutes after midnight
  uint16_t between = 45, breakLen = 300, willpower = 3, reminderInterval = 10, microLen = 8;
  double breakCompliance = 0.7, microCompliance = 0.7;
  double timerOffDays = 0.05;  // share of days with the break timer off for part of the day
  double naturalBreaks = 1.0;  // scales the natural breaks
  int stretches = 3;           // most stretches viewed a day
  int autoClicks = 100;        // automatic clicks a day at most
  int dragDrops = 30;
  double switchesPerMinute = 2;
  double restriction = 0.3;    // share of days over the work restriction
  uint8_t keyboards = 1, pointers = 1, monitors = 1;
};

}  // namespace

double CDemoCompany::Uniform(double lo, double hi) {
  return lo + (hi - lo) * static_cast<double>(Rand()) / 32767.0;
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

  // Traits of this employee, drawn once. Most employees work within the green levels of every
  // graph; heavier users and those who skip breaks reach the yellow and, on their worst days, red.
  Traits t;
  t.laptop = Rand() % 3 == 0;
  // The load: how hard this employee works the computer. A high load means long hours, heavy
  // strain, fewer breaks taken and so a higher risk: about one employee in eight carries one.
  const bool atRisk = Rand() % 100 < 12 && !showcase_;
  double load = atRisk ? Uniform(0.75, 1.0) : std::pow(Uniform(0, 1), 1.5) * 0.55;
  if (showcase_) load = 0.5;  // a middling load: mostly green, some yellow
  t.usageShare = 0.40 + 0.22 * load + Uniform(0, 0.12);
  t.kbdShare = Uniform(0.28, 0.45) + 0.15 * load;
  t.ptrShare = Uniform(0.35, 0.55) + 0.1 * load;
  t.keysPerMinute = Uniform(45, 110);
  t.textShare = Uniform(0.45, 0.9);
  t.errorRate = Uniform(0.03, 0.14);
  t.intensity = 70 + Rand() % 121;
  t.kbdStrain = Uniform(0.8, 2.0) + 1.6 * load;
  t.ptrStrain = Uniform(12, 30) + 20 * load;
  t.pixelsPerSecond = Uniform(5, 13);
  t.secondsPerClick = Uniform(2.5, 7);
  t.rightShare = Uniform(0.05, 0.12);
  t.middleShare = Uniform(0.0, 0.03);
  t.doubleShare = Uniform(0.04, 0.12);
  t.startMinute = 7 * 60 + Rand() % 150;
  t.between = static_cast<uint16_t>(30 + Rand() % 31);
  t.breakLen = static_cast<uint16_t>(120 + Rand() % 481);
  t.willpower = static_cast<uint16_t>(1 + Rand() % 5);
  t.reminderInterval = static_cast<uint16_t>(5 + Rand() % 11);
  t.microLen = static_cast<uint16_t>(5 + Rand() % 11);
  // Compliance leans high: the larger of two draws.
  t.breakCompliance = std::max(Uniform(0.55, 1.0), Uniform(0.55, 1.0)) * (atRisk ? 0.35 : 1 - 0.4 * load);
  t.microCompliance = std::max(Uniform(0.55, 1.0), Uniform(0.55, 1.0)) * (atRisk ? 0.35 : 1 - 0.4 * load);
  t.timerOffDays = Uniform(0.0, 0.15);
  t.naturalBreaks = Uniform(0.6, 1.4) * (atRisk ? 0.3 : 1 - 0.5 * load);
  t.stretches = 1 + Rand() % 6;
  t.autoClicks = 5 + Rand() % 300;
  t.dragDrops = 5 + Rand() % 60;
  t.switchesPerMinute = Uniform(1.2, 3.0);
  t.restriction = Uniform(0.1, 0.6);
  t.keyboards = static_cast<uint8_t>(1 + Rand() % 2);
  t.pointers = static_cast<uint8_t>(1 + Rand() % 2);
  t.monitors = static_cast<uint8_t>(1 + Rand() % 3);
  header.ChassisType = t.laptop ? 10 : 3;
  const bool reminders = Rand() % 2 == 0;
  const bool remap = Rand() % 10 == 0;
  const uint16_t restrictLen = static_cast<uint16_t>(60 + Rand() % 61);  // tenths of hours
  const int kbdStrainLevel = 150 + Rand() % 451;   // average keyboard strain 150..600
  const int ptrStrainLevel = 600 + Rand() % 2401;  // average pointer strain 600..3000
  const uint32_t version = common::UserDataFile::PackVersion(5, 0, 17);
  traits_ = {t.intensity, t.textShare};

  const int64_t clockNow = now ? now : static_cast<int64_t>(std::time(nullptr));
  int32_t kbdSamples = 0, mseSamples = 0, kbdStrainTotal = 0, mseStrainTotal = 0;
  uint64_t keystrokes = 0;
  auto vary = [this](double spread) { return Uniform(1.0 - spread, 1.0 + spread); };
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
    r.NumKbds = t.keyboards;
    r.NumPtrs = t.pointers;
    r.NumMonitors = t.monitors;
    r.ChassisType = header.ChassisType;
    r.TotKbdSamples = kbdSamples;
    r.TotMseSamples = mseSamples;
    r.TotKbdStrain = kbdStrainTotal;
    r.TotMseStrain = mseStrainTotal;
    if (tm.tm_wday == 0 || tm.tm_wday == 6) {
      file.AppendRecord(r);
      continue;
    }
    // The time at work: 6 to 11 hours, on one day in ten 8 to 13; part of it at the computer.
    const int span = (Rand() % 10 == 5 ? 28800 : 21600) + Rand() % 18000;
    const int work = static_cast<int>(span * t.usageShare * vary(0.15));
    r.WorkSecs = work;
    r.KbdWorkSecs = static_cast<int32_t>(work * t.kbdShare * vary(0.12));
    r.PtrWorkSecs = static_cast<int32_t>(work * t.ptrShare * vary(0.12));
    r.RestSecs = static_cast<int32_t>((span - work) * Uniform(0.3, 0.7));
    r.KeyClicks = static_cast<int32_t>(r.KbdWorkSecs / 60.0 * t.keysPerMinute * vary(0.15));
    r.WordCount = static_cast<int32_t>(r.KeyClicks * std::min(1.0, t.textShare * vary(0.12)) / 6);
    r.KbdErrors = static_cast<int32_t>(r.WordCount * t.errorRate * vary(0.4));
    keystrokes += static_cast<uint32_t>(r.KeyClicks);
    r.PtrClicks = static_cast<int32_t>(r.PtrWorkSecs / (t.secondsPerClick * vary(0.2)));
    r.MseRightClicks = static_cast<int32_t>(r.PtrClicks * t.rightShare * vary(0.2));
    r.MseMiddleClicks = static_cast<int32_t>(r.PtrClicks * t.middleShare * vary(0.3));
    r.MseDblClicks = static_cast<int32_t>(r.PtrClicks * t.doubleShare * vary(0.2));
    r.MseLeftClicks = r.PtrClicks - r.MseRightClicks - r.MseMiddleClicks - r.MseDblClicks;
    r.TotMseDistance = static_cast<int32_t>(r.PtrWorkSecs * t.pixelsPerSecond * vary(0.25));
    r.PtrScroll = r.PtrWorkSecs / (8 + Rand() % 8);
    r.PtrKbdSwitches = static_cast<int32_t>(work / 60.0 * t.switchesPerMinute * vary(0.2));
    r.KeypressIntensity = static_cast<int32_t>(t.intensity * vary(0.1));
    r.KbdStrain = static_cast<int32_t>(r.KbdWorkSecs * t.kbdStrain * vary(0.2));
    r.PtrStrain = static_cast<int32_t>(r.PtrWorkSecs * t.ptrStrain * vary(0.2));
    r.BrkTimerOn = 1;
    r.AvgTimeBetwnBrks = t.between;
    r.AvgBrkLen = t.breakLen;
    r.WillpowerLevel = t.willpower;
    r.NDGOn = reminders;
    r.NDGInterval = t.reminderInterval;
    r.MicroBrksOn = 1;
    r.MicroBrksLen = t.microLen;
    r.ZodoDerevOn = 1;
    r.KbdRemapOn = remap;
    r.StretchOn = 1;
    r.WorkRestrictLen = restrictLen;
    r.MinsActive = static_cast<uint16_t>(work / 60);
    // Now and then the break timer is off for part of the day.
    const double timerOn = Uniform(0, 1) < t.timerOffDays ? Uniform(0.3, 0.9) : 1.0;
    r.MinsActiveWithBT = static_cast<uint16_t>(r.MinsActive * timerOn);
    r.MinsActiveWithNDG = reminders ? r.MinsActive : 0;
    r.MinsActiveWithMB = r.MinsActive;
    // Timed breaks: those due while the timer was on, taken as the employee tends to that day.
    const int due = std::max(1, static_cast<int>(work * timerOn / 60 / t.between));
    const double takenShare = std::clamp(t.breakCompliance * vary(0.2), 0.0, 1.0);
    r.BreaksCompleted = static_cast<uint16_t>(std::lround(due * takenShare));
    r.BreaksSkipped = static_cast<uint16_t>(due - r.BreaksCompleted);
    r.BreakTime = static_cast<int32_t>(r.BreaksCompleted * t.breakLen * vary(0.15));
    r.PostponementTime = static_cast<int32_t>(r.BreaksSkipped * Uniform(40, 200) + Rand() % 240);
    r.SecsDelayBreak = static_cast<uint32_t>(Rand() % 600);
    // Micro-breaks: one due every few minutes of work.
    const int microDue = std::max(1, static_cast<int>(work / 60 / (t.reminderInterval * 3)));
    const double microShare = std::clamp(t.microCompliance * vary(0.2), 0.0, 1.0);
    r.NumMicroBreaksTaken = static_cast<int32_t>(std::lround(microDue * microShare));
    r.NumMicroBreaksSkipped = microDue - r.NumMicroBreaksTaken;
    // Natural breaks, counted cumulatively: every longer break also counts as a shorter one.
    r.NatBreaks16min = static_cast<uint16_t>(Rand() % 3);
    r.NatBreaks4min = r.NatBreaks16min + r.BreaksCompleted +
                      static_cast<int32_t>((1 + Rand() % 6) * t.naturalBreaks);
    r.NatBreaks60sec = r.NatBreaks4min + static_cast<int32_t>((5 + Rand() % 15) * t.naturalBreaks);
    r.NatBreaks15sec = r.NatBreaks60sec + static_cast<int32_t>((20 + Rand() % 40) * t.naturalBreaks);
    r.PreemptiveBreaks = Rand() % 3;
    r.StretchesViewed = Rand() % (t.stretches + 1);
    r.NumZodoDerevs = static_cast<int32_t>(t.autoClicks * Uniform(0.2, 1.0));
    r.ManDragDrops = static_cast<int32_t>(t.dragDrops * Uniform(0.3, 1.0));
    r.HotkeyDragDrops = Rand() % (1 + t.dragDrops / 4);
    r.HotkeysUsed = Rand() % 20;
    // Over the work restriction on some days: mostly a little, seldom far (the value less 5 is the
    // percentage by which the limit was passed).
    if (Uniform(0, 1) < t.restriction) {
      const int roll = Rand() % 100;
      const int percent = roll < 80 ? 1 + Rand() % 9 : roll < 97 ? 10 + Rand() % 35 : 50 + Rand() % 30;
      r.WRExceeded = static_cast<uint8_t>(5 + percent);
    } else {
      r.WRExceeded = static_cast<uint8_t>(Rand() % 5);
    }
    r.PoliteTime = static_cast<uint16_t>(Rand() % 600);
    r.KbdShortcuts = static_cast<uint32_t>(Rand() % 200);
    if (t.laptop) {
      r.BuiltinKbdSecs = static_cast<uint32_t>(r.KbdWorkSecs / (2 + Rand() % 4));
      r.BuiltinPtrSecs = static_cast<uint32_t>(r.PtrWorkSecs / (2 + Rand() % 4));
      r.BuiltinWorkSecs = r.BuiltinKbdSecs + r.BuiltinPtrSecs;
    }
    r.DistNumAM = Rand() % 100;
    r.DistDenAM = 100;
    r.DistNumPM = Rand() % 100;
    r.DistDenPM = 100;
    r.MaxWork1 = 1800 + Rand() % 3600;
    r.MaxWork2 = r.MaxWork1 * 3 / 4;
    r.MaxWork3 = r.MaxWork2 * 3 / 4;
    r.MaxWork4 = r.MaxWork3 * 3 / 4;
    r.MaxWork5 = r.MaxWork4 * 3 / 4;
    const int64_t start = midnight + (t.startMinute - 30 + Rand() % 61) * 60;
    r.StartOfDay = static_cast<uint32_t>(start);
    r.EndOfDay = static_cast<uint32_t>(start + span);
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
  traits_.keystrokes = keystrokes;
  return file.Save(path);
}

namespace {

// How often keys are struck in ordinary office typing, per thousand keystrokes, and how much
// longer than the employee's average each is held (in per cent). Letters follow English text.
struct KeyShare {
  int code;
  int perThousand;
  int hold;
};
constexpr KeyShare kKeyShares[] = {
    {32, 150, 110}, {69, 75, 100},  {84, 55, 100}, {65, 50, 100}, {79, 48, 100}, {73, 44, 100},
    {78, 43, 100},  {83, 40, 100},  {72, 38, 100}, {82, 37, 100}, {68, 27, 100}, {76, 25, 100},
    {67, 18, 100},  {85, 17, 100},  {77, 15, 100}, {87, 15, 100}, {70, 14, 100}, {71, 12, 100},
    {89, 12, 100},  {80, 11, 100},  {66, 9, 100},  {86, 6, 100},  {75, 5, 100},  {74, 1, 100},
    {88, 1, 100},   {81, 1, 100},   {90, 1, 100},  {8, 45, 90},   {13, 18, 130}, {16, 30, 260},
    {17, 9, 220},   {18, 3, 200},   {9, 6, 110},   {190, 12, 100}, {188, 10, 100}, {222, 3, 100},
    {186, 1, 100},  {189, 2, 100},  {191, 1, 100}, {187, 1, 100}, {219, 1, 100}, {221, 1, 100},
    {48, 4, 100},   {49, 5, 100},   {50, 4, 100},  {51, 3, 100},  {52, 3, 100},  {53, 3, 100},
    {54, 2, 100},   {55, 2, 100},   {56, 2, 100},  {57, 2, 100},  {37, 5, 140},  {38, 3, 140},
    {39, 5, 140},   {40, 4, 140},   {46, 4, 100},  {36, 1, 100},  {35, 1, 100},  {33, 1, 120},
    {34, 1, 120},   {27, 1, 90},    {20, 1, 100},  {91, 1, 180},  {112, 1, 100}, {116, 1, 100},
    {96, 2, 90},    {97, 2, 90},    {98, 2, 90},   {99, 1, 90},   {100, 1, 90},  {101, 1, 90},
    {107, 1, 90},   {110, 1, 90},
};

void PutU32(std::string& block, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string CDemoCompany::WriteKeyboardFile(const std::string& path) {
  // The block: total keystrokes at 4; per key code the hold time sums (ms) at 2056, the timed
  // keystrokes at 3080 and the keystrokes at 4104; every other byte 0.
  std::string block(kDemoKeyboardBlockSize, '\0');
  const double total = static_cast<double>(std::max<uint64_t>(1000, traits_.keystrokes));
  uint64_t counted = 0;
  for (const KeyShare& k : kKeyShares) {
    double share = k.perThousand / 1000.0 * Uniform(0.7, 1.3);
    if (k.code >= 65 && k.code <= 90) share *= 0.6 + 0.4 * traits_.textShare / 0.9;
    const uint32_t count = static_cast<uint32_t>(total * share);
    const uint32_t timed = count - count / 20;
    const double hold = traits_.intensity * k.hold / 100.0 * Uniform(0.85, 1.15);
    PutU32(block, 2056 + 4 * k.code, static_cast<uint32_t>(std::min(4.0e9, timed * hold)));
    PutU32(block, 3080 + 4 * k.code, timed);
    PutU32(block, 4104 + 4 * k.code, count);
    counted += count;
  }
  PutU32(block, 4, static_cast<uint32_t>(std::min<uint64_t>(counted, 0xFFFFFFFFu)));
  std::string tempPath;
  int openError = 0;
  FILE* out = common::OpenReplacement(path, &tempPath, &openError);
  if (!out) return "Could not create " + path + " (" + platform::ErrnoWords(openError) + ")";
  if (std::fwrite(block.data(), 1, block.size(), out) != block.size() || std::ferror(out)) {
    const int e = errno ? errno : EIO;
    common::AbandonReplacement(out, tempPath);
    return "Could not write " + path + " (" + platform::ErrnoWords(e) + ")";
  }
  if (const int e = common::CommitReplacement(out, tempPath, path); e != 0)
    return "Could not write " + path + " (" + platform::ErrnoWords(e) + ")";
  return {};
}

std::string CDemoCompany::WriteReportFile(const std::string& path, const DemoEmployee& e) {
  // One to four health status reports over the year, the newest within the last four weeks.
  const int64_t clockNow = now ? now : static_cast<int64_t>(std::time(nullptr));
  const int reports = 1 + Rand() % 4;
  HsrRecordList records;
  int64_t when = clockNow - (2 + Rand() % 26) * int64_t{86400};
  for (int i = 0; i < reports; ++i) {
    auto record = std::make_unique<CHSRRecord>();
    record->recordNumber = i + 1;
    record->endOfPeriod = static_cast<int32_t>(common::LocalMidnight(when) + (9 * 60 + Rand() % 480) * 60);
    record->SetNetworkLogin(e.login);
    record->SetEmailAddress(e.email);
    record->SetName(e.fullName);
    record->SetEmployeeId(e.employeeId);
    record->SetDepartment(e.department);
    record->SetLocation(e.location);
    record->SetOrganization("Demo Inc.");
    record->SetVersion("v5.0.17");
    record->surveyIncluded = 1;
    CSurveyAnswers& survey = record->EditSurvey();
    survey.reason = static_cast<uint8_t>(Rand() % 11);
    survey.currentDiscomfort = static_cast<uint8_t>(Rand() % 4);
    survey.normalDiscomfort = static_cast<uint8_t>(Rand() % 3);
    survey.discomfortFrequency = static_cast<uint8_t>(Rand() % 5);
    survey.treatmentStatus = static_cast<uint8_t>(Rand() % 3);
    survey.painKillers = Rand() % 4 == 0;
    survey.wristBraces = Rand() % 6 == 0;
    for (int area = 0; area < 2; ++area) survey.bodyAreas[Rand() % kBodyAreaCount] = true;
    records.push_back(std::move(record));
    when -= (30 + Rand() % 90) * int64_t{86400};
  }
  // Oldest first, as reports are filed.
  std::reverse(records.begin(), records.end());
  return CHSRDatabase::WriteFile(path, records);
}

}  // namespace flockview
