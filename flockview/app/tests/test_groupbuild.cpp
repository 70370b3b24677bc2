#include "flockview/app/core/groupbuild.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "common/tests/udftestutil.h"
#include "common/userdatafile.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/reports/core/csvexport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/recordwriter.h"
#include "platform/jobrunner.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"
#include "platform/progress.h"

namespace {
// Work that reports its progress to nobody.
platform::Progress& NoProgress() {
  static platform::Progress silent;
  return silent;
}
}  // namespace


namespace flockview {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

// ---- Fixture helpers ----

// A daily record at 10:00 on a day of March 2024.
common::DailyRecord Day(int day) {
  common::DailyRecord r = common::DailyRecord::Fresh();
  const int64_t midnight = common::LocalDate(2024, 3, day);
  r.Date = static_cast<uint32_t>(midnight + 10 * 3600);
  r.StartOfDay = static_cast<uint32_t>(midnight + 9 * 3600);
  r.EndOfDay = static_cast<uint32_t>(midnight + 17 * 3600);
  return r;
}

// A submitted report of login dated at noon of that day of March 2024, as its line of the filing
// file (more of its survey may be set on the record before it is written).
CHSRRecord SubmittedReport(const std::string& login, int day, int reason, int discomfort,
                           const std::string& comments) {
  CHSRRecord r;
  r.SetNetworkLogin(login);
  r.endOfPeriod = static_cast<int32_t>(common::LocalDate(2024, 3, day) + 12 * 3600);
  r.EditSurvey().reason = static_cast<uint8_t>(reason);
  r.EditSurvey().currentDiscomfort = static_cast<uint8_t>(discomfort);
  r.SetComments(comments);
  return r;
}

std::string Line(const CHSRRecord& r) { return r.Encode() + "\n"; }

struct DataFile {
  std::string name, employeeId, department, location;
  std::vector<common::DailyRecord> days;
};

void WriteDataFile(const std::string& path, const DataFile& d) {
  common::UserDataFile file;
  file.SetProfileName(d.name);
  file.SetEmployeeId(d.employeeId);
  file.SetDepartment(d.department);
  file.SetLocation(d.location);
  file.SetVersionText("v5.0.17");
  for (const common::DailyRecord& r : d.days) file.AppendRecord(r);
  ASSERT_EQ(file.Save(path), "");
}

// The fields of one encoded period line, by code.
std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::stringstream in(line);
  std::string piece;
  while (std::getline(in, piece, kFieldEnd)) {
    if (piece.size() >= 2) fields[piece.substr(0, 2)] = piece.substr(2);
  }
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

class GroupBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = &platform::Registry::Default();
    reg_->DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    reg_->DeleteKey(Hive::LocalMachine, "Software\\Tenvora\\Settings");
    root_ = testsupport::MakeTempDir("build");
    for (const char* sub : {"lms", "data", "work", "hr", "filing", "master"})
      fs::create_directories(root_ + "/" + sub);
    reg_->SetString(Hive::LocalMachine, kTenvoraMachineKey, "LMSFolder", root_ + "/lms");
    ASSERT_TRUE(testsupport::WriteFile(root_ + "/lms/MiscSettings.ini", "Tenvora\\OrganizationName|Acme\n"));
    SetFlockview("WorkFolder", root_ + "/work");
    SetFlockview("DataFolderOverride", root_ + "/data");
    SetFlockview("HRDataFile", root_ + "/hr/people.csv");
    SetFlockview("MasterDatabasePath", root_ + "/master");
    SetFlockview("ReportFilingLocation", "*N:" + root_ + "/filing");
    reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReportsEnabled", 1);
    config_ = std::make_unique<CAppConfig>(store_);
    config_->LoadSharedSettings(ui_);
  }
  void SetFlockview(const std::string& name, const std::string& value) {
    reg_->SetString(Hive::CurrentUser, kFlockviewKey, name, value);
  }
  std::string Data(const std::string& name) { return root_ + "/data/" + name; }

  // HR file, rights, data files and submitted reports of a small company.
  void MakeCompany() {
    testsupport::WriteFile(root_ + "/hr/people.csv",
                           "PKey=Login,Name,Email,EmployeeID,Key=Location,Key=Department\n"
                           "ann,Ann Smith,ann@acme.example,E1,<Unknown>,Sales\n"
                           "bob,Bob Jones,bob@acme.example,E2,Boston,Hidden\n"
                           "eve,Eve Lee,eve@acme.example,E3,Boston,Sales\n");
    testsupport::WriteFile(root_ + "/hr/UMAccess.txt",
                           "someone,-\n" + platform::UserName() + ",+,-Department=Hidden\n");

    // ann: three days with data in the period; days outside it and an earlier copy of 5 March that
    // a later record replaces must not count.
    DataFile ann{"Header Ann", "H1", "HDept", "HLoc", {}};
    const int work[3] = {7200, 10800, 3600}, words[3] = {100, 200, 301}, kbd[3] = {30, 60, 90};
    const int ptr[3] = {100, 200, 301}, intensity[3] = {10, 20, 30}, done[3] = {2, 2, 1};
    const int skipped[3] = {1, 0, 0}, breakTime[3] = {60, 60, 30}, postpone[3] = {30, 0, 0};
    const int timer[3] = {1, 1, 0}, nat16[3] = {1, 0, 0}, wr[3] = {7, 2, 9}, mins[3] = {120, 180, 60};
    const int kbds[3] = {1, 1, 2}, start[3] = {9, 8, 10}, end[3] = {17, 18, 16};
    ann.days.push_back(Day(3));
    ann.days.back().WorkSecs = 99999;  // before the period
    for (int i = 0; i < 3; ++i) {
      common::DailyRecord r = Day(4 + i);
      const int64_t midnight = common::LocalDate(2024, 3, 4 + i);
      r.WorkSecs = work[i];
      r.KbdWorkSecs = 3600;
      r.PtrWorkSecs = 1800;
      r.RestSecs = 900;
      r.WordCount = words[i];
      r.KbdStrain = kbd[i];
      r.PtrStrain = ptr[i];
      r.KeypressIntensity = intensity[i];
      r.BreaksCompleted = static_cast<uint16_t>(done[i]);
      r.BreaksSkipped = static_cast<uint16_t>(skipped[i]);
      r.BreakTime = breakTime[i];
      r.PostponementTime = postpone[i];
      r.BrkTimerOn = static_cast<uint16_t>(timer[i]);
      r.AvgTimeBetwnBrks = 30;
      r.AvgBrkLen = 300;
      r.WorkRestrictLen = 80;
      r.NatBreaks4min = 3;
      r.NatBreaks16min = static_cast<uint16_t>(nat16[i]);
      r.WRExceeded = static_cast<uint8_t>(wr[i]);
      r.MinsActive = static_cast<uint16_t>(mins[i]);
      r.NumKbds = static_cast<uint8_t>(kbds[i]);
      r.ChassisType = 3;
      r.TotKbdSamples = 100;
      r.TotKbdStrain = 50;
      r.TouchHold = 5;
      r.TouchCnt = 6;
      r.TouchThird = 7;
      r.StartOfDay = static_cast<uint32_t>(midnight + start[i] * 3600);
      r.EndOfDay = static_cast<uint32_t>(midnight + end[i] * 3600);
      if (i == 1) {  // an earlier copy of the same day, replaced by the record that follows
        common::DailyRecord early = r;
        early.WorkSecs = 50000;
        ann.days.push_back(early);
      }
      ann.days.push_back(r);
      annDays_.push_back(r);
    }
    ann.days.push_back(Day(11));
    ann.days.back().WorkSecs = 99999;  // after the period
    WriteDataFile(Data("ann.tid"), ann);
    WriteDataFile(Data("ann-2019.tid"), ann);          // yearly archive
    WriteDataFile(Data("bob.tid.merged.tid"), ann);    // merged copy
    WriteDataFile(Data("bob.tid"), ann);               // hidden by the rights

    DataFile dan{"Dan Header", "D9", "Ops", "Leeds", {Day(5)}};  // no HR row
    dan.days[0].WorkSecs = 3600;
    WriteDataFile(Data("dan.tid"), dan);
    DataFile eve{"Eve", "", "", "", {Day(5)}};  // 2 minutes of work: too little activity
    eve.days[0].WorkSecs = 120;
    WriteDataFile(Data("eve.tid"), eve);
    testsupport::WriteFile(Data("broken.tid"), "xyz");  // damaged: no day with data
    WriteDataFile(Data("old.tid"), dan);                 // not written for 200 days
    struct utimbuf old {};
    old.actime = old.modtime = std::time(nullptr) - 200 * 86400;
    utime(Data("old.tid").c_str(), &old);

    // Submitted reports: two of ANN's (the first gives its survey), one of a user without data.
    auto report = [](const std::string& login, int reason, int discomfort, const std::string& text) {
      CHSRRecord r = SubmittedReport(login, 8, reason, discomfort, text);
      r.EditSurvey().painKillers = true;
      r.EditSurvey().bodyAreas[0] = true;
      return Line(r);
    };
    testsupport::WriteFile(root_ + "/filing/SubmittedHSRs.hsr",
                           report("ANN", 2, 3, "Sore wrist") + report("ann", 4, 1, "Second") +
                               report("zed", 1, 2, "No data"));
  }

  platform::Registry* reg_ = nullptr;
  std::string root_;
  common::SettingsStore store_;
  platform::ScriptedUserInteraction ui_;
  std::unique_ptr<CAppConfig> config_;
  std::vector<common::DailyRecord> annDays_;
};

TEST_F(GroupBuildTest, BuildsThePeriodFileFieldByFieldAndExportsIt) {
  MakeCompany();
  CGroupBuild build(*config_, ui_);
  const std::string path = build.Build(common::LocalDate(2024, 3, 4) + 5000, common::LocalDate(2024, 3, 10), false, NoProgress());
  ASSERT_EQ(path, root_ + "/work/Data From 03-04-2024 to 03-10-2024.hsr");
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0].text;
  const std::vector<std::string> lines = Lines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), 3u);  // ann, dan, and zed's report

  std::map<std::string, std::string> ann = Fields(lines[0]);
  double risk = 0, overall = 0, micro = 0, overallMin = 0;
  for (const common::DailyRecord& d : annDays_) {
    risk += d.Risk();
    overall += d.OverallBreakCompliance();
    micro += d.MicroBreakCompliance();
    common::BreakComplianceInputs in = d.OverallBreakInputs();
    in.enabled = 1;
    in.completed = 0;
    in.skipped = d.BreaksCompleted + d.BreaksSkipped;
    in.preemptive = 0;
    in.natural4min = static_cast<double>(d.NatBreaks4min) - d.BreaksCompleted;
    overallMin += std::min(common::OverallBreakComplianceOf(in), d.OverallBreakCompliance());
  }
  char endTime[16];
  std::snprintf(endTime, sizeof endTime, "%d", static_cast<int32_t>(common::LocalDate(2024, 3, 10)));
  const std::map<std::string, std::string> expected = {
      {"DV", "03-10-2024"}, {"DT", endTime}, {"RU", "ann"}, {"EA", "ann@acme.example"},
      {"RV", "v5.0.17"}, {"NM", "Ann%20Smith"}, {"ID", "E1"}, {"DE", "Sales"},
      {"LO", "HLoc"},  // "<Unknown>" in the HR data keeps the header's location
      {"OR", "Acme"}, {"DA", "3"}, {"DS", "7"},
      {"IM", "1875"}, {"IK", "300"},  // pointer and keyboard calibration of the last running totals
      {"OK", FormatPeriodReal(risk / 3)}, {"TM", "200"}, {"TK", "60"}, {"HM", "0.5000"},
      {"HK", "1.0000"}, {"TH", "2.0000"}, {"RT", "0.25"}, {"RW", "200"}, {"KI", "20"},
      {"BK", "1.67"}, {"BS", "0.33"}, {"BT", "50"}, {"PT", "10"}, {"BE", "67"}, {"BI", "30"},
      {"BD", "300"}, {"WD", "8.00"}, {"NC", "3.00"}, {"ND", "0.33"}, {"WE", "2"},
      {"CD", FormatPeriodReal(overall / 3)}, {"CE", FormatPeriodReal(overallMin / 3)},
      {"YN", "2"}, {"ZZ", "3"}, {"TI", "5"}, {"TT", "6"}, {"TN", "7"}, {"TA", "120"},
      {"SD", "540"}, {"ED", "1020"},
      // merged survey of the first submitted report
      {"MX", "0"}, {"RE", "2"}, {"CP", "3"}, {"PK", "1"}, {"BR", "1"}, {"CO", "Sore%20wrist"},
  };
  for (const auto& [code, value] : expected) EXPECT_EQ(ann[code], value) << code;
  if (micro != 0) {
    EXPECT_EQ(ann["CI"], FormatPeriodReal(micro / 3));
  } else {
    EXPECT_EQ(ann.count("CI"), 0u);
  }
  for (const char* absent : {"FE", "MT", "KC", "NA", "YO"}) EXPECT_EQ(ann.count(absent), 0u) << absent;

  std::map<std::string, std::string> dan = Fields(lines[1]);
  EXPECT_EQ(dan["RU"], "dan");
  EXPECT_EQ(dan["NM"], "Dan%20Header");
  EXPECT_EQ(dan["LO"], "Leeds");
  EXPECT_EQ(dan.count("EA"), 0u);
  EXPECT_EQ(dan["RE"], "9");
  EXPECT_EQ(dan["MX"], "1");

  CHSRRecord zed(lines[2]);
  EXPECT_EQ(zed.NetworkLogin(), "zed");
  EXPECT_EQ(zed.Comments(), "No data");

  EXPECT_EQ(build.UsersWritten(), 2);
  EXPECT_EQ(build.UsersOmitted(), 2);        // eve and the broken file
  EXPECT_EQ(build.InactiveUsersSkipped(), 1);  // old.tid
  EXPECT_EQ(reg_->Query(Hive::CurrentUser, kGeneralSetupKey, "LastTIDFileCount")->number, 7u);
  EXPECT_TRUE(build.Reports().empty());
  EXPECT_FALSE(fs::exists(root_ + "/filing/SubmittedHSRs.hsr"));  // taken into the master

  // Its CSV export: titles and values line up, HR columns first.
  HsrRecordList records;
  HsrLoadOptions options;
  options.users = &build.Users();
  ASSERT_EQ(CHSRDatabase::Load(path, records, options, ui_).error, "");
  NumberRecords(records);
  const std::string csv = root_ + "/out.csv";
  ASSERT_EQ(CCsvExport::WriteFile(csv, records, build.Users().Header()), "");
  const std::vector<std::string> csvLines = Lines(testsupport::ReadFile(csv));
  ASSERT_EQ(csvLines.size(), 4u);
  const std::vector<std::string> titles = SplitCsv(csvLines[0]);
  const std::vector<std::string> values = SplitCsv(csvLines[1]);
  ASSERT_EQ(titles.size(), values.size());
  std::map<std::string, std::string> row;
  for (size_t i = 0; i < titles.size(); ++i) row[titles[i]] = values[i];
  EXPECT_EQ(titles[0], "Record ID");
  EXPECT_EQ(titles[1], "HR-Login");
  EXPECT_EQ(titles[2], "LastUsage");
  EXPECT_EQ(titles[3], "HR-Name");
  EXPECT_EQ(row["HR-Login"], "ann");
  EXPECT_EQ(row["HR-Department"], "Sales");
  EXPECT_EQ(row["Network Login"], "\"ann\"");
  EXPECT_EQ(row["Name"], "\"Ann Smith\"");
  EXPECT_EQ(row["EndOfPeriod"], "\"2024-03-10\"");
  EXPECT_EQ(row["Days In Average"], "3");
  EXPECT_EQ(row["BTEnabled"], "67");
  EXPECT_EQ(row["TouchCnt"], "6");
  EXPECT_EQ(row["TouchThird"], "7");
  EXPECT_EQ(row["Kbd Calib"], "300");
  EXPECT_EQ(row["Active Time (h)"], "2.00");
  EXPECT_EQ(row["Current Discomfort"], "3");
  EXPECT_EQ(row["HSRQuest2"], "1");
  EXPECT_EQ(row["Lower Back Right"], "1");
  EXPECT_EQ(row["Comments"], "\"Sore wrist\"");
  EXPECT_EQ(row["StartOfDayMins"], "540");
  EXPECT_EQ(row["EndOfDayMins"], "1020");
}

TEST_F(GroupBuildTest, ReusesThePeriodFileUntilForcedOrTheRightsChange) {
  MakeCompany();
  CGroupBuild build(*config_, ui_);
  const int64_t from = common::LocalDate(2024, 3, 4), to = common::LocalDate(2024, 3, 10);
  const std::string path = build.Build(from, to, false, NoProgress());
  ASSERT_FALSE(path.empty());
  EXPECT_GT(build.FilesRead(), 0);
  const std::string first = testsupport::ReadFile(path);

  EXPECT_EQ(build.Build(from, to, false, NoProgress()), path);
  EXPECT_EQ(build.FilesRead(), 0);  // reused without reading a data file

  // Rights changed after the period file was written: rebuilt.
  struct utimbuf later {};
  later.actime = later.modtime = std::time(nullptr) + 100;
  utime((root_ + "/hr/UMAccess.txt").c_str(), &later);
  EXPECT_EQ(build.Build(from, to, false, NoProgress()), path);
  EXPECT_GT(build.FilesRead(), 0);

  EXPECT_EQ(build.Build(from, to, true, NoProgress()), path);
  EXPECT_GT(build.FilesRead(), 0);
  // The reports now come from the master database: the rebuilt file is the same.
  EXPECT_EQ(testsupport::ReadFile(path), first);
}

// Two periods built in one pass: the files are those two separate builds write, byte for byte (HR
// identity, the submitted reports of each period merged into it, users omitted for too little
// activity in one period and kept in the other, a data file whose clock went back across the
// periods); a period whose file can be reused is taken as it is and only the other one is built.
TEST_F(GroupBuildTest, TwoPeriodsInOnePassWriteWhatTwoSeparateBuildsWrite) {
  MakeCompany();
  // The later period's reports: ann's (merged into her record) and dan's (no record then: kept as is).
  auto report = [](const std::string& login, int day, const std::string& text) {
    return Line(SubmittedReport(login, day, 3, 2, text));
  };
  std::ofstream(root_ + "/filing/SubmittedHSRs.hsr", std::ios::app)
      << report("ann", 12, "Later") + report("dan", 13, "Dan later");
  // cal: 12 March, then back to 6 March, then 14 March.
  DataFile cal{"Cal", "C1", "Ops", "Leeds", {Day(12), Day(6), Day(14)}};
  for (common::DailyRecord& r : cal.days) r.WorkSecs = 3600;
  WriteDataFile(Data("cal.tid"), cal);

  const std::vector<BuildPeriod> periods = {{common::LocalDate(2024, 3, 4), common::LocalDate(2024, 3, 10)},
                                            {common::LocalDate(2024, 3, 11), common::LocalDate(2024, 3, 17)}};
  std::string want[2];
  {
    CGroupBuild separate(*config_, ui_);
    for (int p = 0; p < 2; ++p) {
      const std::string path = separate.Build(periods[p].from, periods[p].to, true, NoProgress());
      ASSERT_EQ(path, separate.PeriodFilePath(periods[p]));
      want[p] = testsupport::ReadFile(path);
      fs::remove(path);
    }
  }
  ASSERT_TRUE(ui_.messages.empty()) << ui_.messages[0].text;
  // What the files hold: ann with her reports of each period, dan only in the earlier one.
  const std::vector<std::string> earlier = Lines(want[0]), later = Lines(want[1]);
  ASSERT_EQ(earlier.size(), 4u);  // ann, cal, dan, and zed's report
  ASSERT_EQ(later.size(), 3u);    // ann, cal, and dan's report
  EXPECT_EQ(Fields(earlier[0])["CO"], "Sore%20wrist");
  EXPECT_EQ(Fields(later[0])["RU"], "ann");
  EXPECT_EQ(Fields(later[0])["CO"], "Later");
  EXPECT_EQ(Fields(later[1])["RU"], "cal");
  EXPECT_EQ(Fields(later[1])["DA"], "2");  // 12 and 14 March: the day back in time is not the later period's
  EXPECT_EQ(Fields(earlier[1])["DA"], "1");
  EXPECT_EQ(Fields(later[2])["CO"], "Dan%20later");

  CGroupBuild build(*config_, ui_);
  build.threads = 3;
  platform::RecordingProgressSink sink;
  platform::CancelToken cancel;
  {
    platform::Progress progress(&sink, cancel, platform::Progress::Options{std::chrono::milliseconds(0)});
    const std::vector<BuildOutcome> out = build.RunPeriods(periods, true, progress);
    ASSERT_EQ(out.size(), 2u);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(out[p].path, build.PeriodFilePath(periods[p])) << p;
      EXPECT_FALSE(out[p].reused) << p;
      EXPECT_FALSE(out[p].cancelled) << p;
      EXPECT_TRUE(out[p].notices.empty()) << p;
      EXPECT_EQ(out[p].filesCounted, 8) << p;
      EXPECT_EQ(testsupport::ReadFile(out[p].path), want[p]) << p;
    }
    EXPECT_EQ(out[0].usersWritten, 3);  // ann, cal, dan
    EXPECT_EQ(out[0].usersOmitted, 2);  // eve, the broken file
    EXPECT_EQ(out[1].usersWritten, 2);  // ann, cal
    EXPECT_EQ(out[1].usersOmitted, 3);  // dan, eve, the broken file
  }
  EXPECT_EQ(build.FilesRead(), 5);  // each qualifying file once: ann, broken, cal, dan, eve
  int stages = 0;
  for (const platform::ProgressReport& r : sink.Reports()) {
    if (r.title != "Processing User Data Files") continue;
    EXPECT_EQ(r.total, 5);
    ++stages;
  }
  EXPECT_GT(stages, 0);

  // The earlier file is reusable: only the later one is built (from every file, once).
  const std::string kept = build.PeriodFilePath(periods[0]);
  struct utimbuf stamp {}, rights {};
  stamp.actime = stamp.modtime = std::time(nullptr) - 3600;  // to see that it is not rewritten
  rights.actime = rights.modtime = stamp.modtime - 3600;      // the rights are older still
  utime(kept.c_str(), &stamp);
  utime((root_ + "/hr/UMAccess.txt").c_str(), &rights);
  fs::remove(build.PeriodFilePath(periods[1]));
  platform::Progress quiet;
  const std::vector<BuildOutcome> again = build.RunPeriods(periods, false, quiet);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(again[0].reused);
  EXPECT_EQ(again[0].path, kept);
  EXPECT_EQ(again[0].filesCounted, -1);
  EXPECT_FALSE(again[1].reused);
  EXPECT_EQ(again[1].filesCounted, 8);
  EXPECT_EQ(build.FilesRead(), 5);
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, stamp.modtime);  // not rewritten
  EXPECT_EQ(testsupport::ReadFile(again[1].path), want[1]);
  // Both reusable: nothing is read. A period asked twice is one file.
  const std::vector<BuildOutcome> cached = build.RunPeriods({periods[1], periods[0], periods[1]}, false, quiet);
  ASSERT_EQ(cached.size(), 3u);
  EXPECT_EQ(build.FilesRead(), 0);
  EXPECT_EQ(cached[0].path, again[1].path);
  EXPECT_EQ(cached[1].path, kept);
  EXPECT_EQ(cached[2].path, again[1].path);
  EXPECT_TRUE(cached[2].reused);
  // Both forced with one period asked twice: the file is written once and is the same.
  const std::vector<BuildOutcome> twice = build.RunPeriods({periods[1], periods[1]}, true, quiet);
  EXPECT_EQ(twice[0].path, twice[1].path);
  EXPECT_FALSE(twice[1].reused);
  EXPECT_EQ(testsupport::ReadFile(twice[1].path), want[1]);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(GroupBuildTest, TheRecordSinkGetsEveryLineOfTheFilesWrittenInFileOrder) {
  MakeCompany();
  // A report of a user with no record in the period (dan's, kept as it is at the end of the file)
  // and one merged into a record (ann's).
  auto report = [](const std::string& login, int day, const std::string& text) {
    return Line(SubmittedReport(login, day, 3, 0, text));
  };
  std::ofstream(root_ + "/filing/SubmittedHSRs.hsr", std::ios::app)
      << report("ann", 12, "Later") + report("dan", 13, "Dan later");
  const std::vector<BuildPeriod> periods = {{common::LocalDate(2024, 3, 4), common::LocalDate(2024, 3, 10)},
                                            {common::LocalDate(2024, 3, 11), common::LocalDate(2024, 3, 17)}};
  CGroupBuild build(*config_, ui_);
  build.threads = 3;
  // Lines per period; a period's lines must come one at a time.
  std::vector<std::string> got(periods.size());
  std::vector<std::atomic<int>> inside(periods.size());
  std::atomic<bool> overlapped{false}, badIndex{false};
  const CGroupBuild::RecordSink sink = [&](size_t period, std::string_view line) {
    if (period >= got.size()) {
      badIndex = true;
      return;
    }
    if (inside[period]++ != 0) overlapped = true;
    got[period].append(line).append("\n");
    --inside[period];
  };
  const std::vector<BuildOutcome> out = build.RunPeriods(periods, true, NoProgress(), sink);
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(badIndex);
  ASSERT_EQ(out.size(), 2u);
  for (size_t p = 0; p < periods.size(); ++p) {
    ASSERT_FALSE(out[p].path.empty()) << p;
    EXPECT_EQ(got[p], testsupport::ReadFile(out[p].path)) << p;
  }
  EXPECT_NE(got[1].find("Dan%20later"), std::string::npos);  // the report left as it was
  EXPECT_NE(got[1].find("COLater"), std::string::npos);         // the report merged into ann's record

  // The earlier file reused: its period gives nothing, the later one all of its file.
  for (std::string& g : got) g.clear();
  fs::remove(out[1].path);
  const std::vector<BuildOutcome> again = build.RunPeriods(periods, false, NoProgress(), sink);
  ASSERT_TRUE(again[0].reused);
  EXPECT_EQ(got[0], "");
  EXPECT_EQ(got[1], testsupport::ReadFile(again[1].path));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(GroupBuildTest, MissingHRFileFailsTheLoadAndWritesNothing) {
  MakeCompany();
  fs::remove(root_ + "/hr/people.csv");
  CGroupBuild build(*config_, ui_);
  EXPECT_EQ(build.Build(common::LocalDate(2024, 3, 4), common::LocalDate(2024, 3, 10), false, NoProgress()), kLoadFailed);
  EXPECT_FALSE(ui_.messages.empty());
  EXPECT_TRUE(fs::is_empty(root_ + "/work"));
}

TEST_F(GroupBuildTest, UnwritableWorkFolderIsReportedWithoutAPeriodFile) {
  if (::geteuid() == 0) {
    // root writes everywhere: stand a file where the work folder should be instead.
    SetFlockview("WorkFolder", root_ + "/work/blocked/inner");
    testsupport::WriteFile(root_ + "/work/blocked", "not a folder");
  } else {
    chmod((root_ + "/work").c_str(), 0500);
  }
  MakeCompany();
  CGroupBuild build(*config_, ui_);
  EXPECT_EQ(build.Build(common::LocalDate(2024, 3, 4), common::LocalDate(2024, 3, 10), false, NoProgress()), "");
  ASSERT_FALSE(ui_.messages.empty());
  const std::string& text = ui_.messages.back().text;
  EXPECT_EQ(text.rfind("Unable to create database file! Contact Tenvora support for assistance.\n\n" + root_ + "/work", 0), 0u)
      << text;
  EXPECT_TRUE(text.find(": a part of the path is not a folder") != std::string::npos ||
              text.find(": permission denied") != std::string::npos)
      << text;
  EXPECT_EQ(ui_.messages.back().caption, "Error");
  chmod((root_ + "/work").c_str(), 0700);
}

TEST_F(GroupBuildTest, UnreadableDataFolderIsToldOnceWithFolderAndReason) {
  testsupport::WriteFile(root_ + "/hr/people.csv", "PKey=Login,Name\nann,Ann\n");
  testsupport::WriteFile(root_ + "/hr/UMAccess.txt", platform::UserName() + ",+\n");
  SetFlockview("DataFolderOverride", root_ + "/gone");
  CGroupBuild build(*config_, ui_);
  const int64_t from = common::LocalDate(2024, 3, 1), to = common::LocalDate(2024, 3, 30);
  (void)build.Build(from, to, true, NoProgress());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Data Folder");
  EXPECT_NE(ui_.messages[0].text.find("'" + root_ + "/gone' could not be read (No such file or directory)"),
            std::string::npos) << ui_.messages[0].text;
  EXPECT_NE(ui_.messages[0].text.find("Setup > Settings"), std::string::npos);
  // The next build of the same folder says nothing more; another problem is told again.
  (void)build.Build(from, to, true, NoProgress());
  EXPECT_EQ(ui_.messages.size(), 1u);
  SetFlockview("DataFolderOverride", "");
  (void)build.Build(from, to, true, NoProgress());
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[1].text.rfind("No folder of user data files is set", 0), 0u) << ui_.messages[1].text;
}

TEST_F(GroupBuildTest, RelativeInactivityKeepsThreeActiveDaysOfThirty) {
  testsupport::WriteFile(root_ + "/hr/people.csv", "PKey=Login,Name\nann,Ann\n");
  testsupport::WriteFile(root_ + "/hr/UMAccess.txt", platform::UserName() + ",+\n");
  DataFile ann{"Ann", "", "", "", {}};
  for (int d : {4, 12, 20}) {
    ann.days.push_back(Day(d));
    ann.days.back().WorkSecs = 300;  // exactly 5 minutes a day
  }
  WriteDataFile(Data("ann.tid"), ann);
  CGroupBuild build(*config_, ui_);
  const std::string path = build.Build(common::LocalDate(2024, 3, 1), common::LocalDate(2024, 3, 30), false, NoProgress());
  const std::vector<std::string> lines = Lines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Fields(lines[0])["DA"], "3");
  EXPECT_EQ(Fields(lines[0])["DS"], "30");
}

TEST_F(GroupBuildTest, DefaultPeriodEndsYesterday) {
  const int64_t now = common::LocalDate(2024, 3, 31) + 15 * 3600;
  BuildPeriod p = CGroupBuild::DefaultPeriod(now, 30);
  EXPECT_EQ(p.to, common::LocalDate(2024, 3, 30));
  EXPECT_EQ(p.from, common::LocalDate(2024, 3, 1));
  EXPECT_EQ(p.Days(), 30);
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "DefaultAgingPeriod", 7);
  config_->SetDemo(true);
  CGroupBuild build(*config_, ui_);
  EXPECT_EQ(build.PeriodFilePath(CGroupBuild::DefaultPeriod(now, 7)),
            root_ + "/work/Data From 03-24-2024 to 03-30-2024-DEMO.hsr");
}

TEST_F(GroupBuildTest, CleanCacheAndClearWorkFolderTouchOnlyTheProgramsFiles) {
  const std::string work = root_ + "/work/";
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string period = "Data From 01-01-2024 to 01-30-2024.hsr";
  const std::string killed = period + ".~tmp" + std::to_string(dead) + "-0";           // its build was killed
  const std::string killed2 = "Data From 02-01-2024 to 02-28-2024.hsr.~tmp" + std::to_string(dead) + "-4";
  const std::string running = period + ".~tmp" + std::to_string(getpid()) + "-0";     // being written now
  const std::string otherFile = "mine.hsr.~tmp" + std::to_string(dead) + "-0";         // not ours to clean
  for (const std::string& name : {period, killed, killed2, running, otherFile, std::string("mine.hsr"),
                                  std::string("notes.txt"), std::string("demouserlib.txt"),
                                  std::string("asmith.tid"), std::string("keep.tid"), std::string("HSRDL.tmp")})
    testsupport::WriteFile(work + name, "x");
  testsupport::WriteFile(work + "demouserlib.txt", "PKey=Login,Name\nasmith,Ann Smith\n");
  CGroupBuild build(*config_, ui_);
  build.CleanCache(false);  // young files stay, the killed build's temporary goes
  EXPECT_TRUE(fs::exists(work + period));
  EXPECT_FALSE(fs::exists(work + killed));
  EXPECT_TRUE(fs::exists(work + running));
  build.clock = std::time(nullptr) + 15 * 86400;
  build.CleanCache(false);  // older than 14 days
  EXPECT_FALSE(fs::exists(work + period));
  EXPECT_TRUE(fs::exists(work + "mine.hsr"));

  testsupport::WriteFile(work + killed, "x");
  build.ClearWorkFolder();
  for (const std::string& gone : {killed, killed2, std::string("demouserlib.txt"), std::string("asmith.tid"),
                                  std::string("HSRDL.tmp")})
    EXPECT_FALSE(fs::exists(work + gone)) << gone;
  for (const std::string& kept : {running, otherFile, std::string("mine.hsr"), std::string("notes.txt"),
                                  std::string("keep.tid")})
    EXPECT_TRUE(fs::exists(work + kept)) << kept;
}

}  // namespace
// The window's side of a job in a test: workers post, this thread runs the posted functions. A worker
// waits until its function has run, so what the worker does after a report follows what the window
// did with it.
class HandOffUiQueue {
 public:
  platform::JobRunner::PostFn Poster() {
    return [this](platform::JobRunner::Task task) {
      std::unique_lock lock(mutex_);
      const uint64_t ticket = ++posted_;
      tasks_.push_back(std::move(task));
      cv_.notify_all();
      cv_.wait(lock, [&] { return ran_ >= ticket || closed_; });
    };
  }
  template <class Pred>
  bool RunUntil(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!pred()) {
      platform::JobRunner::Task task;
      {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      std::lock_guard lock(mutex_);
      ++ran_;
      cv_.notify_all();
    }
    return true;
  }
  ~HandOffUiQueue() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<platform::JobRunner::Task> tasks_;
  uint64_t posted_ = 0, ran_ = 0;
  bool closed_ = false;
};

// 3000 users built on a worker through the job runner: the window side sees the progress in order
// and one outcome; a cancel stops the build at the end of the chunk of files in hand.
TEST_F(GroupBuildTest, ThreeThousandUsersThroughTheJobRunner) {
  constexpr int kUsers = 3000, kChunkOfFiles = 64;
  reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReportsEnabled", 0);
  std::string hr = "PKey=Login,Name\n";
  for (int i = 0; i < kUsers; ++i) hr += "u" + std::to_string(i) + ",User " + std::to_string(i) + "\n";
  testsupport::WriteFile(root_ + "/hr/people.csv", hr);
  testsupport::WriteFile(root_ + "/hr/UMAccess.txt", platform::UserName() + ",+\n");
  for (int i = 0; i < kUsers; ++i) {
    common::DailyRecord day = Day(4 + i % 3);
    day.WorkSecs = 3600;
    std::ofstream(Data("u" + std::to_string(i) + ".tid"), std::ios::binary) << udftest::FileBytes({day});
  }
  const int64_t from = common::LocalDate(2024, 3, 1), to = common::LocalDate(2024, 3, 10);

  CGroupBuild build(*config_, ui_);
  build.threads = 2;
  HandOffUiQueue window;
  platform::JobRunner runner(window.Poster(), platform::Progress::Options{std::chrono::milliseconds(0)});
  std::vector<platform::ProgressReport> seen;
  std::vector<BuildOutcome> outcomes;
  auto onOutcome = [&](platform::JobOutcome<BuildOutcome> o) {
    ASSERT_TRUE(o.value) << o.error;
    outcomes.push_back(std::move(*o.value));
  };
  ASSERT_TRUE(runner.Start([&](platform::Progress& p) { return build.Run(from, to, true, p); }, onOutcome,
                           [&](const platform::ProgressReport& r) { seen.push_back(r); }));
  ASSERT_TRUE(window.RunUntil([&] { return !outcomes.empty(); }));
  ASSERT_EQ(outcomes.size(), 1u);
  const BuildOutcome& built = outcomes[0];
  EXPECT_FALSE(built.cancelled);
  EXPECT_TRUE(built.notices.empty());
  EXPECT_EQ(built.filesCounted, kUsers);
  ASSERT_FALSE(built.path.empty());
  EXPECT_EQ(Lines(testsupport::ReadFile(built.path)).size(), static_cast<size_t>(kUsers));
  int64_t last = -1;
  for (const auto& r : seen) {
    if (r.title != "Processing User Data Files") continue;
    EXPECT_EQ(r.total, kUsers);
    EXPECT_GE(r.done, last);
    last = r.done;
  }
  EXPECT_EQ(last, kUsers);
  EXPECT_EQ(seen.back().text, "Building Database: 3000 users processed");
  // The count is stored by the caller, on its thread.
  EXPECT_EQ(store_.ReadNumber(Hive::CurrentUser, kGeneralSetupKey, "LastTIDFileCount", -1), -1);
  build.Conclude(built);
  EXPECT_EQ(store_.ReadNumber(Hive::CurrentUser, kGeneralSetupKey, "LastTIDFileCount", 0), kUsers);

  // Cancel on the 100th file: the build ends with the chunk that holds it and writes nothing.
  fs::remove(built.path);
  seen.clear();
  outcomes.clear();
  int64_t cancelledAt = -1;
  ASSERT_TRUE(runner.Start([&](platform::Progress& p) { return build.Run(from, to, true, p); }, onOutcome,
                           [&](const platform::ProgressReport& r) {
                             seen.push_back(r);
                             if (cancelledAt < 0 && r.title == "Processing User Data Files" && r.done >= 100) {
                               cancelledAt = r.done;
                               runner.Cancel();
                             }
                           }));
  ASSERT_TRUE(window.RunUntil([&] { return !outcomes.empty(); }));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].cancelled);
  EXPECT_EQ(outcomes[0].path, "");
  EXPECT_EQ(outcomes[0].filesCounted, -1);
  ASSERT_GE(cancelledAt, 100);
  const int64_t chunkEnd = (cancelledAt + kChunkOfFiles - 1) / kChunkOfFiles * kChunkOfFiles;
  EXPECT_LE(seen.back().done, chunkEnd);
  EXPECT_FALSE(fs::exists(built.path));
  for (const auto& e : fs::directory_iterator(root_ + "/work"))
    EXPECT_EQ(e.path().filename().string().find(".~tmp"), std::string::npos) << e.path();

  // Two periods in one pass: one stage over the files; a cancel stops both and writes neither.
  const std::vector<BuildPeriod> periods = {{from, to}, {common::LocalDate(2024, 3, 5), common::LocalDate(2024, 3, 6)}};
  std::vector<std::vector<BuildOutcome>> pairs;
  seen.clear();
  cancelledAt = -1;
  ASSERT_TRUE(runner.Start([&](platform::Progress& p) { return build.RunPeriods(periods, true, p); },
                           [&](platform::JobOutcome<std::vector<BuildOutcome>> o) {
                             ASSERT_TRUE(o.value) << o.error;
                             pairs.push_back(std::move(*o.value));
                           },
                           [&](const platform::ProgressReport& r) {
                             seen.push_back(r);
                             if (cancelledAt < 0 && r.title == "Processing User Data Files" && r.done >= 100) {
                               cancelledAt = r.done;
                               runner.Cancel();
                             }
                           }));
  ASSERT_TRUE(window.RunUntil([&] { return !pairs.empty(); }));
  ASSERT_EQ(pairs[0].size(), 2u);
  for (const BuildOutcome& o : pairs[0]) {
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(o.path, "");
  }
  for (const auto& r : seen) {
    if (r.title != "Processing User Data Files") continue;
    EXPECT_EQ(r.total, kUsers);
  }
  EXPECT_LE(seen.back().done, (cancelledAt + kChunkOfFiles - 1) / kChunkOfFiles * kChunkOfFiles);
  EXPECT_TRUE(fs::is_empty(root_ + "/work"));
}

}  // namespace flockview
