/*
 * Builds the CSV header and one data line per daily record, in the application or the daily
 * layout, and sends them to a FILE, a string or both. Header joins a layout's lead columns with
 * the shared column list. Line appends values in exactly that column order: integers, percentages
 * with one decimal and local-time fields. WriteFile sends the header and every line through the
 * replacing writer and stops at the first failed write, keeping the old file.
 */
#include "common/dailycsv.h"

#include <cerrno>

#include "common/fileutils.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "common/userdatafile.h"

namespace common {

namespace {

// Four lead columns. Line fills them with the date, the time and two empty fields, so a change
// here needs the same change in Line's application branch.
constexpr const char* kApplicationLead = "Date(YYYY/MM/DD),Time,Application,AppClass,";
// Seven lead columns: the date, then the six seconds counters that Line's daily branch appends in
// this same order.
constexpr const char* kDailyLead =
    "Date,WorkSecs,KbdWorkSecs,BuiltinKbdSecs,PtrWorkSecs,BuiltinPtrSecs,RestSecs,";
// The order must match the appends in Line: six percentages, the three integer groups, VersEnc,
// StartOfDay and EndOfDay. A column added here without a value shifts every later column.
constexpr const char* kCommonColumns =
    "Risk,OverallBreakComp,BasicBreakComp,BTEnable%,MicrobreakComp,MBEnable%,KbdStrain,PtrStrain,"
    "BreaksCompleted,BreaksSkipped,BreakTime,PostponementTime,StretchesViewed,KeypressIntensity,"
    "KeyClicks,PtrClicks,PtrKbdSwitches,KbdErrors,TotKbdStrain,TotKbdSamples,TotMseStrain,"
    "TotMseSamples,MseDblClicks,MseLeftClicks,MseMiddleClicks,MseRightClicks,PtrScroll,"
    "NumZodoDerevs,NumMicroBreaksTaken,NumMicroBreaksSkipped,TotMseDistance,BrkTimerOn,"
    "AvgTimeBetwnBrks,AvgBrkLen,WillpowerLevel,NDGOn,NDGInterval,MicroBrksOn,MicroBrksLen,"
    "ZodoDerevOn,KbdRemapOn,StretchOn,WorkRestrictLen,ManDragDrops,HotkeyDragDrops,NatBreaks15sec,"
    "NatBreaks60sec,NatBreaks4min,NatBreaks16min,PreemptiveBreaks,WRExceeded,HotkeysUsed,WordCount,"
    "PoliteTime,DistNumAM,DistDenAM,DistNumPM,DistDenPM,MaxWork1,MaxWork2,MaxWork3,MaxWork4,"
    "MaxWork5,MinsActive,MinsActiveWithBT,MinsActiveWithNDG,MinsActiveWithMB,SecsDelayBreak,"
    "KbdShortcuts,BuiltinWorkSecs,NumKbds,NumPtrs,NumMonitors,ChassisType,VersEnc,StartOfDay,"
    "EndOfDay";

// A 32-bit value printed the way "%d" prints it.
int32_t AsInt(uint32_t v) { return static_cast<int32_t>(v); }

// Each value is followed by its comma, so groups join without extra separators. 24 bytes hold any
// int64 in decimal, sign included, so to_chars cannot run out of room.
void AppendInts(std::string& out, std::initializer_list<int64_t> values) {
  char buf[24];
  for (int64_t v : values) {
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
    out += ',';
  }
}

// When localtime_r fails or strftime yields 0 bytes, nothing is appended, not even the comma that
// the format carries.
void AppendLocalTime(std::string& out, uint32_t t, const char* format) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return;
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, format, &tm);
  out.append(buf, n);
}

// Built-in device seconds this close to 2^32 are an underflow in the recorder: shown as 0.
int64_t BuiltinSecs(uint32_t v) { return v > 0xFFF00000u ? 0 : AsInt(v); }

// Either target may be null. The file gets the line plus a newline; out gets the line without it
// and loses its previous contents.
void Emit(const std::string& line, FILE* file, std::string* out) {
  if (file) std::fprintf(file, "%s\n", line.c_str());
  if (out) *out = line;
}

}  // namespace

// Any mode other than kApplicationMode gets the daily lead.
std::string DailyCsv::Header(int mode) {
  std::string line = mode == kApplicationMode ? kApplicationLead : kDailyLead;
  line += kCommonColumns;
  return line;
}

std::string DailyCsv::Line(const DailyRecord& r, int mode) {
  std::string line;
  line.reserve(512);
  // The date is the first column in both layouts.
  AppendLocalTime(line, r.Date, "%Y/%m/%d,");
  if (mode == kApplicationMode) {
    AppendLocalTime(line, r.Date, "%H:%M:%S,");
    line += ",,";
  } else {
    // BuiltinSecs maps 0xFFFFFFF0 to 0, while 1000 stays 1000.
    AppendInts(line, {r.WorkSecs, r.KbdWorkSecs, BuiltinSecs(r.BuiltinKbdSecs), r.PtrWorkSecs,
                      BuiltinSecs(r.BuiltinPtrSecs), r.RestSecs});
  }

  // Fractions times 100 to one decimal: a compliance of 0.875 prints "87.5,". Risk is not limited,
  // so it can print above 100.
  char metrics[256];
  const int n = std::snprintf(metrics, sizeof metrics, "%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,",
                              r.Risk() * 100, r.OverallBreakCompliance() * 100,
                              r.BasicBreakCompliance() * 100, r.BreakTimerEnabledFraction() * 100,
                              r.MicroBreakCompliance() * 100, r.MicroBreakEnabledFraction() * 100);
  // snprintf returns the length it wanted to write. The min keeps the append within the bytes it
  // really stored, and a negative return appends nothing.
  if (n > 0) line.append(metrics, std::min<size_t>(static_cast<size_t>(n), sizeof metrics - 1));

  AppendInts(line, {r.KbdStrain, r.PtrStrain, r.BreaksCompleted, r.BreaksSkipped, r.BreakTime,
                    r.PostponementTime, r.StretchesViewed, r.KeypressIntensity, r.KeyClicks,
                    r.PtrClicks, r.PtrKbdSwitches, r.KbdErrors, r.TotKbdStrain, r.TotKbdSamples,
                    r.TotMseStrain, r.TotMseSamples, r.MseDblClicks, r.MseLeftClicks,
                    r.MseMiddleClicks, r.MseRightClicks, r.PtrScroll, r.NumZodoDerevs});
  AppendInts(line, {r.NumMicroBreaksTaken, r.NumMicroBreaksSkipped, r.TotMseDistance, r.BrkTimerOn,
                    r.AvgTimeBetwnBrks, r.AvgBrkLen, r.WillpowerLevel, r.NDGOn, r.NDGInterval,
                    r.MicroBrksOn, r.MicroBrksLen, r.ZodoDerevOn, r.KbdRemapOn, r.StretchOn,
                    r.WorkRestrictLen, r.ManDragDrops, r.HotkeyDragDrops, r.NatBreaks15sec,
                    r.NatBreaks60sec, r.NatBreaks4min, r.NatBreaks16min, r.PreemptiveBreaks,
                    r.WRExceeded, r.HotkeysUsed, r.WordCount});
  // The unsigned fields pass through AsInt to print as "%d" would: 0xFFFFFFFF prints -1.
  AppendInts(line, {r.PoliteTime, r.DistNumAM, r.DistDenAM, r.DistNumPM, r.DistDenPM, r.MaxWork1,
                    r.MaxWork2, r.MaxWork3, r.MaxWork4, r.MaxWork5, r.MinsActive, r.MinsActiveWithBT,
                    r.MinsActiveWithNDG, r.MinsActiveWithMB, AsInt(r.SecsDelayBreak),
                    AsInt(r.KbdShortcuts), AsInt(r.BuiltinWorkSecs), r.NumKbds, r.NumPtrs,
                    r.NumMonitors, r.ChassisType});
  line += UserDataFile::FormatVersion(r.VersEnc);
  line += ',';
  // StartOfDay and EndOfDay close the line as clock times only, with no trailing comma.
  AppendLocalTime(line, r.StartOfDay, "%H:%M:%S");
  line += ',';
  AppendLocalTime(line, r.EndOfDay, "%H:%M:%S");
  return line;
}

void DailyCsv::WriteHeader(int mode, FILE* file, std::string* out) { Emit(Header(mode), file, out); }

void DailyCsv::WriteLine(const DailyRecord& record, int mode, FILE* file, std::string* out) {
  Emit(Line(record, mode), file, out);
}

int DailyCsv::WriteFile(const std::string& path, std::span<const DailyRecord> records, int mode) {
  std::string temp;
  int error = 0;
  FILE* file = OpenReplacement(path, &temp, &error);
  if (!file) return error;
  // The cause of a failed write is taken where it happens: later calls would lose it.
  int writeError = 0;
  // The first error wins: errno when it is set, else EIO, because the stream's error flag can be
  // set while errno is 0.
  auto check = [&] {
    if (!writeError && std::ferror(file)) writeError = errno ? errno : EIO;
  };
  WriteHeader(mode, file);
  check();
  for (const DailyRecord& r : records) {
    // No line is written after a failure; the loop leaves with the recorded cause.
    if (writeError) break;
    WriteLine(r, mode, file);
    check();
  }
  if (writeError) {
    // The temporary file is dropped and the target at path stays as it was.
    AbandonReplacement(file, temp);
    return writeError;
  }
  return CommitReplacement(file, temp, path);  // reports a failed flush or rename
}

}  // namespace common
