/*
 * Tests common::DailyCsv, which turns a DailyRecord into comma-separated text in one of two
 * layouts. The daily layout has 84 columns, and the application layout has 81, putting date, time,
 * application and class where the first seven daily columns stand. SampleDay gives each exported
 * field a distinct value, and kExpected holds the text each column must show, matched by column
 * name. The fixture pins the time zone because the date and the start and end times print in local
 * time.
 */
#include "common/dailycsv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "common/tests/udftestutil.h"
#include "common/userdatafile.h"

using common::DailyCsv;
using common::DailyRecord;

namespace {

// getline drops the empty field after a trailing comma, so it is added back; an empty line gives
// no fields.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

// A day whose every exported field holds a value of its own.
DailyRecord SampleDay() {
  // Value-initialised, so fields left unset below, such as MinsActive, NatBreaks4min and
  // AvgBrkLen, export as 0.
  DailyRecord r{};
  r.Date = 1614816000;  // 2021-03-04 00:00:00 UTC
  // 8 h 5 min 9 s after midnight, which prints as 08:05:09 under the fixture's UTC zone.
  r.StartOfDay = r.Date + 8 * 3600 + 5 * 60 + 9;
  r.EndOfDay = r.Date + 17 * 3600 + 30 * 60;
  r.WorkSecs = 36000;
  r.KbdWorkSecs = 7200;
  r.BuiltinKbdSecs = 0xFFFFFFFFu;  // shown as 0
  r.PtrWorkSecs = 3600;
  r.BuiltinPtrSecs = 0xFFF00000u;  // not above the limit: shown as "%d" shows it
  r.RestSecs = 900;
  r.KbdStrain = 3000;
  r.PtrStrain = 45000;
  r.BreaksCompleted = 3;
  r.BreaksSkipped = 1;
  r.BreakTime = 11;
  r.PostponementTime = 12;
  r.StretchesViewed = 13;
  r.KeypressIntensity = 14;
  r.KeyClicks = 15;
  r.PtrClicks = 16;
  r.PtrKbdSwitches = 17;
  r.KbdErrors = 18;
  r.TotKbdStrain = 19;
  r.TotKbdSamples = 20;
  r.TotMseStrain = 21;
  r.TotMseSamples = 22;
  r.MseDblClicks = 23;
  r.MseLeftClicks = 24;
  r.MseMiddleClicks = 25;
  r.MseRightClicks = 26;
  r.PtrScroll = 27;
  r.NumZodoDerevs = 28;
  r.NumMicroBreaksTaken = 6;
  r.NumMicroBreaksSkipped = 2;
  // A negative distance prints with its sign.
  r.TotMseDistance = -31;
  r.BrkTimerOn = 1;
  r.AvgTimeBetwnBrks = 33;
  r.WillpowerLevel = 35;
  r.NDGOn = 36;
  r.NDGInterval = 37;
  r.MicroBrksOn = 1;
  r.MicroBrksLen = 39;
  r.ZodoDerevOn = 40;
  r.KbdRemapOn = 41;
  r.StretchOn = 42;
  r.WorkRestrictLen = 43;
  r.ManDragDrops = 44;
  r.HotkeyDragDrops = 45;
  r.NatBreaks15sec = 46;
  r.NatBreaks60sec = 47;
  r.NatBreaks16min = 65535;
  r.WRExceeded = 200;
  r.HotkeysUsed = 51;
  r.WordCount = 52;
  r.PoliteTime = 53;
  r.DistNumAM = 54;
  r.DistDenAM = 55;
  r.DistNumPM = 56;
  r.DistDenPM = 57;
  r.MaxWork1 = 58;
  r.MaxWork2 = 59;
  r.MaxWork3 = 60;
  r.MaxWork4 = 61;
  r.MaxWork5 = 62;
  r.MinsActiveWithBT = 64;
  r.MinsActiveWithNDG = 65;
  r.MinsActiveWithMB = 66;
  // These two get no limit rule: they print as signed values, -2147483648 and -1, unlike
  // BuiltinKbdSecs above.
  r.KbdShortcuts = 0x80000000u;
  r.BuiltinWorkSecs = 0xFFFFFFFFu;
  r.NumKbds = 2;
  r.NumPtrs = 3;
  r.NumMonitors = 4;
  r.ChassisType = 10;
  // Prints as v5.0.17 in the VersEnc column.
  r.VersEnc = common::UserDataFile::PackVersion(5, 0, 17);
  return r;
}

// Keyed by column name so that the check follows the header; a size of 84 means every column has
// an expected text.
const std::map<std::string, std::string> kExpected = {
    {"Date", "2021/03/04"}, {"WorkSecs", "36000"}, {"KbdWorkSecs", "7200"}, {"BuiltinKbdSecs", "0"},
    {"PtrWorkSecs", "3600"}, {"BuiltinPtrSecs", "-1048576"}, {"RestSecs", "900"},
    // Breaks: 3 of 4 taken with the timer on all day; natural breaks none. Micro-breaks 6 of 8.
    // Risk = (0.25 x 2 + 0.25 + 0.1 + 0.1 + 0.125 + 0.25) / 7 = 0.189285...
    {"Risk", "18.9"}, {"OverallBreakComp", "75.0"}, {"BasicBreakComp", "75.0"}, {"BTEnable%", "100.0"},
    {"MicrobreakComp", "75.0"}, {"MBEnable%", "100.0"},
    {"KbdStrain", "3000"}, {"PtrStrain", "45000"}, {"BreaksCompleted", "3"}, {"BreaksSkipped", "1"},
    {"BreakTime", "11"}, {"PostponementTime", "12"}, {"StretchesViewed", "13"},
    {"KeypressIntensity", "14"}, {"KeyClicks", "15"}, {"PtrClicks", "16"}, {"PtrKbdSwitches", "17"},
    {"KbdErrors", "18"}, {"TotKbdStrain", "19"}, {"TotKbdSamples", "20"}, {"TotMseStrain", "21"},
    {"TotMseSamples", "22"}, {"MseDblClicks", "23"}, {"MseLeftClicks", "24"},
    {"MseMiddleClicks", "25"}, {"MseRightClicks", "26"}, {"PtrScroll", "27"},
    {"NumZodoDerevs", "28"}, {"NumMicroBreaksTaken", "6"}, {"NumMicroBreaksSkipped", "2"},
    {"TotMseDistance", "-31"}, {"BrkTimerOn", "1"}, {"AvgTimeBetwnBrks", "33"}, {"AvgBrkLen", "0"},
    {"WillpowerLevel", "35"}, {"NDGOn", "36"}, {"NDGInterval", "37"}, {"MicroBrksOn", "1"},
    {"MicroBrksLen", "39"}, {"ZodoDerevOn", "40"}, {"KbdRemapOn", "41"}, {"StretchOn", "42"},
    {"WorkRestrictLen", "43"}, {"ManDragDrops", "44"}, {"HotkeyDragDrops", "45"},
    {"NatBreaks15sec", "46"}, {"NatBreaks60sec", "47"}, {"NatBreaks4min", "0"},
    {"NatBreaks16min", "65535"}, {"PreemptiveBreaks", "0"}, {"WRExceeded", "200"},
    {"HotkeysUsed", "51"}, {"WordCount", "52"}, {"PoliteTime", "53"}, {"DistNumAM", "54"},
    {"DistDenAM", "55"}, {"DistNumPM", "56"}, {"DistDenPM", "57"}, {"MaxWork1", "58"},
    {"MaxWork2", "59"}, {"MaxWork3", "60"}, {"MaxWork4", "61"}, {"MaxWork5", "62"},
    {"MinsActive", "0"}, {"MinsActiveWithBT", "64"}, {"MinsActiveWithNDG", "65"},
    {"MinsActiveWithMB", "66"}, {"SecsDelayBreak", "0"}, {"KbdShortcuts", "-2147483648"},
    {"BuiltinWorkSecs", "-1"}, {"NumKbds", "2"}, {"NumPtrs", "3"}, {"NumMonitors", "4"},
    {"ChassisType", "10"}, {"VersEnc", "v5.0.17"}, {"StartOfDay", "08:05:09"},
    {"EndOfDay", "17:30:00"},
};

class DailyCsvTest : public ::testing::Test {
 protected:
  // Held for each test's lifetime so that the local-time columns do not depend on the machine's
  // zone.
  testsupport::ScopedTimeZone zone_{"UTC0"};
};

}  // namespace

TEST_F(DailyCsvTest, HeadersOfBothModes) {
  const std::string daily = DailyCsv::Header(DailyCsv::kDailyMode);
  // rfind from position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(daily.rfind("Date,WorkSecs,KbdWorkSecs,BuiltinKbdSecs,PtrWorkSecs,BuiltinPtrSecs,RestSecs,"
                        "Risk,OverallBreakComp,",
                        0),
            0u);
  EXPECT_EQ(Split(daily).size(), 84u);
  const std::string tail = ",ChassisType,VersEnc,StartOfDay,EndOfDay";
  EXPECT_EQ(daily.substr(daily.size() - tail.size()), tail);
  EXPECT_EQ(DailyCsv::Header(7), daily);  // any mode but 1 is the daily mode
  // The column order is the export format: every name in its place.
  EXPECT_EQ(daily,
            "Date,WorkSecs,KbdWorkSecs,BuiltinKbdSecs,PtrWorkSecs,BuiltinPtrSecs,RestSecs,Risk,"
            "OverallBreakComp,BasicBreakComp,BTEnable%,MicrobreakComp,MBEnable%,KbdStrain,PtrStrain,"
            "BreaksCompleted,BreaksSkipped,BreakTime,PostponementTime,StretchesViewed,"
            "KeypressIntensity,KeyClicks,PtrClicks,PtrKbdSwitches,KbdErrors,TotKbdStrain,"
            "TotKbdSamples,TotMseStrain,TotMseSamples,MseDblClicks,MseLeftClicks,MseMiddleClicks,"
            "MseRightClicks,PtrScroll,NumZodoDerevs,NumMicroBreaksTaken,NumMicroBreaksSkipped,"
            "TotMseDistance,BrkTimerOn,AvgTimeBetwnBrks,AvgBrkLen,WillpowerLevel,NDGOn,NDGInterval,"
            "MicroBrksOn,MicroBrksLen,ZodoDerevOn,KbdRemapOn,StretchOn,WorkRestrictLen,ManDragDrops,"
            "HotkeyDragDrops,NatBreaks15sec,NatBreaks60sec,NatBreaks4min,NatBreaks16min,"
            "PreemptiveBreaks,WRExceeded,HotkeysUsed,WordCount,PoliteTime,DistNumAM,DistDenAM,"
            "DistNumPM,DistDenPM,MaxWork1,MaxWork2,MaxWork3,MaxWork4,MaxWork5,MinsActive,"
            "MinsActiveWithBT,MinsActiveWithNDG,MinsActiveWithMB,SecsDelayBreak,KbdShortcuts,"
            "BuiltinWorkSecs,NumKbds,NumPtrs,NumMonitors,ChassisType,VersEnc,StartOfDay,EndOfDay");

  const std::string app = DailyCsv::Header(DailyCsv::kApplicationMode);
  EXPECT_EQ(app.rfind("Date(YYYY/MM/DD),Time,Application,AppClass,Risk,", 0), 0u);
  // Three fewer than the daily layout: four leading columns stand where the daily layout has
  // seven.
  EXPECT_EQ(Split(app).size(), 81u);
}

TEST_F(DailyCsvTest, DailyLineFieldByField) {
  const std::vector<std::string> names = Split(DailyCsv::Header(DailyCsv::kDailyMode));
  // Values are matched to kExpected through the header name at the same index, so a column moved
  // in Line but not in Header fails here.
  const std::vector<std::string> values = Split(DailyCsv::Line(SampleDay(), DailyCsv::kDailyMode));
  ASSERT_EQ(values.size(), 84u);
  ASSERT_EQ(kExpected.size(), 84u);
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(kExpected.count(names[i])) << names[i];
    EXPECT_EQ(values[i], kExpected.at(names[i])) << names[i];
  }
}

TEST_F(DailyCsvTest, ApplicationLine) {
  DailyRecord r = SampleDay();
  // Moves Date to 13:14:15 within the same day, so the time column has something to show while the
  // date column is unchanged.
  r.Date += 13 * 3600 + 14 * 60 + 15;
  const std::vector<std::string> values = Split(DailyCsv::Line(r, DailyCsv::kApplicationMode));
  ASSERT_EQ(values.size(), 81u);
  EXPECT_EQ(values[0], "2021/03/04");
  EXPECT_EQ(values[1], "13:14:15");
  // Application and AppClass come out empty from a daily record.
  EXPECT_EQ(values[2], "");
  EXPECT_EQ(values[3], "");
  const std::vector<std::string> daily = Split(DailyCsv::Line(r, DailyCsv::kDailyMode));
  // After the leading columns both layouts carry the same values: 81 - 4 = 84 - 7 = 77 columns
  // from Risk onward.
  EXPECT_EQ(std::vector<std::string>(values.begin() + 4, values.end()),
            std::vector<std::string>(daily.begin() + 7, daily.end()));
}

TEST_F(DailyCsvTest, WritesToFileAndText) {
  const DailyRecord r = SampleDay();
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::string header, line;
  // Each writer puts the text plus a newline into the file and the text alone into the string.
  DailyCsv::WriteHeader(DailyCsv::kDailyMode, f, &header);
  DailyCsv::WriteLine(r, DailyCsv::kDailyMode, f, &line);
  DailyCsv::WriteLine(r, DailyCsv::kDailyMode, nullptr, nullptr);  // nowhere to go: no effect
  std::rewind(f);
  char buf[4096] = {};
  // Reads at most 4095 bytes, so the buffer always ends with a zero.
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(header, DailyCsv::Header(DailyCsv::kDailyMode));
  EXPECT_EQ(line, DailyCsv::Line(r, DailyCsv::kDailyMode));
  EXPECT_EQ(std::string(buf, n), header + "\n" + line + "\n");
}

TEST_F(DailyCsvTest, LocalTimesFollowTheZone) {
  // Overrides the fixture's zone for this test only; udftest::LocalTime builds the times in that
  // zone, so the printed clock values match what was built.
  testsupport::ScopedTimeZone zone("America/New_York");
  DailyRecord r = SampleDay();
  r.Date = udftest::LocalTime(2021, 7, 4);
  r.StartOfDay = udftest::LocalTime(2021, 7, 4, 9, 1, 2);
  r.EndOfDay = udftest::LocalTime(2021, 7, 4, 23, 59, 59);
  const std::vector<std::string> values = Split(DailyCsv::Line(r, DailyCsv::kDailyMode));
  EXPECT_EQ(values.front(), "2021/07/04");
  // StartOfDay and EndOfDay are the last two columns.
  EXPECT_EQ(values[values.size() - 2], "09:01:02");
  EXPECT_EQ(values.back(), "23:59:59");
}
