#include "flockview/app/core/periodsummary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <cstring>

#include "common/localcalendar.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/recordwriter.h"

namespace flockview {

namespace {

std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

UserDataIdentity IdentityOf(const common::UserDataHeader& h) {
  UserDataIdentity id;
  id.name = FieldText(h.ProfileName, sizeof h.ProfileName);
  id.employeeId = FieldText(h.EmployeeId, sizeof h.EmployeeId);
  id.department = FieldText(h.Department, sizeof h.Department);
  id.location = FieldText(h.Location, sizeof h.Location);
  id.version = FieldText(h.VersionText, sizeof h.VersionText);
  return id;
}

constexpr int C(const char (&s)[3]) { return FieldCode(std::string_view(s, 2)); }

void PutInt(CRecordWriter& w, int code, int64_t value) {
  if (value != 0) w.WriteInt(code, value);
}
void PutText(CRecordWriter& w, int code, const std::string& text) {
  if (!text.empty()) w.WriteField(code, text);
}
void PutReal(CRecordWriter& w, int code, double value) {
  if (value != 0) w.WriteField(code, FormatPeriodReal(value));
}
void PutReal2(CRecordWriter& w, int code, double value) {
  if (value != 0) w.WriteField(code, FormatPeriodReal2(value));
}

}  // namespace

namespace {

// value with 2 or 4 decimals as std::to_chars writes it, in integers: a double times 100 or 10000
// is exact in a long double of 64 digits or more (53 + 7 or 10 bits), so rounding that product to
// the nearest integer, ties to even, rounds as to_chars does. False when the value is not finite
// or too large for the integers (to_chars writes it then).
bool FixedDecimals(double value, int decimals, std::string& out) {
  if constexpr (std::numeric_limits<long double>::digits < 64) {
    return false;
  } else {
    if (!std::isfinite(value) || (decimals != 2 && decimals != 4)) return false;
    const uint64_t scale = decimals == 2 ? 100 : 10000;
    const long double scaled = std::fabs(static_cast<long double>(value)) * static_cast<long double>(scale);
    if (!(scaled < 1e18L)) return false;
    const uint64_t units = static_cast<uint64_t>(std::nearbyintl(scaled));
    char buf[48];
    char* end = buf + sizeof buf;
    char* p = end;
    uint64_t fraction = units % scale;
    for (int i = 0; i < decimals; ++i, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
    *--p = '.';
    uint64_t whole = units / scale;
    do {
      *--p = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    if (std::signbit(value)) *--p = '-';
    out.assign(p, end);
    return true;
  }
}

std::string FixedText(double value, int decimals) {
  std::string text;
  if (FixedDecimals(value, decimals, text)) return text;
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

}  // namespace

// What printf's "%.*f" writes, without its format parsing: a build of many periods writes tens of
// thousands of records.
std::string FormatPeriodReal(double value) { return FixedText(value, value >= 0.01 ? 4 : 6); }

std::string FormatPeriodReal2(double value) { return FixedText(value, value >= 0.01 ? 2 : 4); }

int BuildPeriod::Days() const {
  // Whole calendar days: a day of 23 or 25 hours (a clock change) still counts as one.
  int64_t days = (to - from + 43200) / 86400 + 1;
  return days < 1 ? 1 : static_cast<int>(days);
}

void PeriodSummary::AddDay(const common::DailyRecord& d, const CLocalDayTable& dayTable,
                           int64_t middle) {
  ++daysWithData;
  const double overall = d.OverallBreakCompliance();
  risk += d.Risk();
  breakTimerEnabled += d.BreakTimerEnabledFraction();
  microBreakEnabled += d.MicroBreakEnabledFraction();
  overallCompliance += overall;
  microCompliance += d.MicroBreakCompliance();

  // The same day judged without its timed breaks: every timed break counts as skipped, and the
  // natural breaks of 4 minutes or more are those that were not timed breaks.
  common::BreakComplianceInputs noBT;
  noBT.enabled = 1;
  noBT.completed = 0;
  noBT.skipped = static_cast<double>(d.BreaksCompleted) + d.BreaksSkipped;
  noBT.preemptive = 0;
  noBT.natural4min = static_cast<double>(d.NatBreaks4min) - d.BreaksCompleted;
  noBT.workSecs = d.WorkSecs;
  noBT.avgBreakLen = d.AvgBrkLen;
  noBT.delaySecs = d.SecsDelayBreak;
  noBT.avgBetween = d.AvgTimeBetwnBrks;
  overallComplianceMin += std::min(common::OverallBreakComplianceOf(noBT), overall);

  // Running totals and the devices of the last day.
  totKbdSamples = d.TotKbdSamples;
  totMseSamples = d.TotMseSamples;
  totKbdStrain = d.TotKbdStrain;
  totMseStrain = d.TotMseStrain;
  versEnc = d.VersEnc;
  numKbds = d.NumKbds;
  numPtrs = d.NumPtrs;
  numMonitors = d.NumMonitors;
  chassisType = d.ChassisType;
  touchHold = d.TouchHold;
  touchCount = d.TouchCnt;
  touchThird = d.TouchThird;

  auto add = [](uint32_t& sum, auto value) { sum += static_cast<uint32_t>(value); };
  add(workSecs, d.WorkSecs);
  add(restSecs, d.RestSecs);
  add(kbdWorkSecs, d.KbdWorkSecs);
  add(ptrWorkSecs, d.PtrWorkSecs);
  add(wordCount, d.WordCount);
  add(kbdStrain, d.KbdStrain);
  add(ptrStrain, d.PtrStrain);
  add(keypressIntensity, d.KeypressIntensity);
  add(stretchesViewed, d.StretchesViewed);
  add(keyClicks, d.KeyClicks);
  add(ptrClicks, d.PtrClicks);
  add(ptrKbdSwitches, d.PtrKbdSwitches);
  add(kbdErrors, d.KbdErrors);
  add(microBreaksTaken, d.NumMicroBreaksTaken);
  add(microBreaksSkipped, d.NumMicroBreaksSkipped);
  add(mouseDistance, d.TotMseDistance);
  add(dblClicks, d.MseDblClicks);
  add(leftClicks, d.MseLeftClicks);
  add(middleClicks, d.MseMiddleClicks);
  add(rightClicks, d.MseRightClicks);
  add(scrolls, d.PtrScroll);
  add(autoClicks, d.NumZodoDerevs);
  add(manDragDrops, d.ManDragDrops);
  add(hotkeyDragDrops, d.HotkeyDragDrops);
  add(natBreaks15s, d.NatBreaks15sec);
  add(natBreaks60s, d.NatBreaks60sec);
  add(natBreaks4m, d.NatBreaks4min);
  add(natBreaks16m, d.NatBreaks16min);
  add(preemptiveBreaks, d.PreemptiveBreaks);
  add(hotkeysUsed, d.HotkeysUsed);
  add(builtinWorkSecs, d.BuiltinWorkSecs);
  add(builtinKbdSecs, d.BuiltinKbdSecs);
  add(builtinPtrSecs, d.BuiltinPtrSecs);
  add(secsDelayBreak, d.SecsDelayBreak);
  add(kbdShortcuts, d.KbdShortcuts);
  add(politeTime, d.PoliteTime);
  add(minsActive, d.MinsActive);
  add(minsActiveBT, d.MinsActiveWithBT);
  add(minsActiveNDG, d.MinsActiveWithNDG);
  add(minsActiveMB, d.MinsActiveWithMB);
  if (d.WRExceeded >= 5) add(wrExceeded, d.WRExceeded - 5);
  add(brkTimerOn, d.BrkTimerOn);
  add(avgBrkLen, d.AvgBrkLen);
  add(willpower, d.WillpowerLevel);
  add(ndgOn, d.NDGOn);
  add(ndgInterval, d.NDGInterval);
  add(microBrksOn, d.MicroBrksOn);
  add(microBrksLen, d.MicroBrksLen);
  add(autoClickOn, d.ZodoDerevOn);
  add(kbdRemapOn, d.KbdRemapOn);
  add(stretchOn, d.StretchOn);
  add(workRestrictLen, d.WorkRestrictLen);
  add(avgTimeBetweenBreaks, d.AvgTimeBetwnBrks);
  add(breakTime, d.BreakTime);
  add(postponementTime, d.PostponementTime);
  add(breaksCompleted, d.BreaksCompleted);
  add(breaksSkipped, d.BreaksSkipped);

  const int half = static_cast<int64_t>(d.Date) <= middle ? 0 : 1;
  ++halfDays[half];
  halfKbdErrors[half] += d.KbdErrors;
  halfKeypressIntensity[half] += d.KeypressIntensity;

  startMinutes += dayTable.MinuteOfDay(d.StartOfDay);
  endMinutes += dayTable.MinuteOfDay(d.EndOfDay);
}

CPeriodReader::CPeriodReader(const BuildPeriod& period) : CPeriodReader(std::vector<BuildPeriod>{period}) {}

CPeriodReader::CPeriodReader(const std::vector<BuildPeriod>& periods) {
  for (const BuildPeriod& p : periods) {
    CLocalDayTable days(p.from, p.to);
    const auto first = static_cast<uint32_t>(days.Begin());
    const auto last = static_cast<uint32_t>(days.Midnight(days.DayCount() - 1));
    periods_.push_back({p, std::move(days), first, last});
    first_ = periods_.size() == 1 ? first : std::min(first_, first);
    last_ = periods_.size() == 1 ? last : std::max(last_, last);
  }
}

size_t CPeriodReader::Sum(size_t i, PeriodSummary& summary) const {
  const Span& span = periods_[i];
  const int64_t middle = span.period.Middle();
  size_t records = 0;
  // The records are in increasing date order: the period's are one run, found by halving.
  const auto all = file_.Records();
  auto day = std::partition_point(all.begin(), all.end(),
                                  [&](const common::DailyRecord& d) { return d.Date < span.first; });
  for (; day != all.end() && day->Date <= span.last; ++day) {
    ++records;
    if (day->WorkSecs != 0) summary.AddDay(*day, span.days, middle);
  }
  return records;
}

std::string CPeriodReader::Load(const std::string& path, uint32_t first, uint32_t last, const struct stat* looked) {
  return looked ? file_.LoadLooked(path, *looked, first, last) : file_.Load(path, false, first, last);
}

PeriodReadResult CPeriodReader::ReadOne(size_t i, const std::string& path, const struct stat* looked) {
  PeriodReadResult result;
  // Only the days of the period are kept; the file object keeps its storage for the next file.
  result.error = Load(path, periods_[i].first, periods_[i].last, looked);
  // The header names the user even when damaged records left no day (empty after a bad header).
  result.identity = IdentityOf(file_.Header());
  if (result.error.empty()) Sum(i, result.summary);
  return result;
}

PeriodReadResult CPeriodReader::Read(const std::string& path) { return ReadOne(0, path); }

void CPeriodReader::ReadAll(const std::string& path, std::vector<PeriodReadResult>& results,
                            const struct stat* looked) {
  results.assign(periods_.size(), PeriodReadResult());
  if (periods_.size() == 1) {
    results[0] = ReadOne(0, path, looked);
    return;
  }
  // One load keeps the days from the first period's start to the last one's end. When no record
  // took the place of another, each period's records are those a load of that period alone keeps;
  // otherwise (a day written twice, a clock set back) records outside a period could have removed
  // some of its own, so each period is loaded alone, as its own build would.
  const std::string error = Load(path, first_, last_, looked);
  if (file_.ReplacedRecords()) {
    for (size_t i = 0; i < periods_.size(); ++i) results[i] = ReadOne(i, path);
    return;
  }
  const UserDataIdentity identity = IdentityOf(file_.Header());
  for (size_t i = 0; i < periods_.size(); ++i) {
    PeriodReadResult& result = results[i];
    result.identity = identity;
    if (!error.empty()) {
      result.error = error;
      continue;
    }
    // A damaged file that keeps no record of the period fails for it, as its own load would.
    if (Sum(i, result.summary) == 0 && file_.FoundCorruption()) result.error = common::UserDataFile::kErrCorrupt;
  }
}

void WritePeriodRecord(CRecordWriter& w, const PeriodSummary& s, const PeriodIdentity& id,
                       int daysInPeriod, int64_t to) {
  PutText(w, C("DV"), common::FormatLocal(to, "%m-%d-%Y"));
  PutInt(w, C("DT"), static_cast<int32_t>(to));
  PutText(w, C("RU"), id.login);
  PutText(w, C("EA"), id.email);
  PutText(w, C("RV"), id.version);
  PutText(w, C("NM"), id.name);
  PutText(w, C("ID"), id.employeeId);
  PutText(w, C("DE"), id.department);
  PutText(w, C("LO"), id.location);
  PutText(w, C("OR"), id.organization);
  PutInt(w, C("RE"), 9);
  PutInt(w, C("MX"), 1);
  const int n = s.daysWithData;
  PutInt(w, C("DA"), n);
  PutInt(w, C("DS"), daysInPeriod);

  // Calibrations from the running totals of the last day (a fresh record adds nothing). IM is the
  // mouse calibration and IK the keyboard's, as every reader of the record (report, list, export)
  // names them; the pointer totals therefore go into IM and the keyboard totals into IK.
  common::DailyRecord totals{}, fresh{};
  totals.TotKbdSamples = s.totKbdSamples;
  totals.TotMseSamples = s.totMseSamples;
  totals.TotKbdStrain = s.totKbdStrain;
  totals.TotMseStrain = s.totMseStrain;
  PutInt(w, C("IM"), common::DailyRecord::AveragePtrStrain(totals, fresh));
  PutInt(w, C("IK"), common::DailyRecord::AverageKbdStrain(totals, fresh));
  if (n == 0) return;

  // The usage summary, as the field table forms each field from the sums.
  const double dn = n;
  const uint32_t un = static_cast<uint32_t>(n);
  for (const HsrFieldInfo* field : PeriodFields()) {
    const PeriodRule& rule = field->period;
    const int code = field->code;
    // The sum the rule reads, as its own type.
    uint32_t sum = 0;
    double real = 0;
    int64_t wide = 0;
    if (auto* m = std::get_if<uint32_t PeriodSums::*>(&rule.source)) sum = s.**m;
    else if (auto* d = std::get_if<double PeriodSums::*>(&rule.source)) real = s.**d;
    else if (auto* b = std::get_if<uint8_t PeriodSums::*>(&rule.source)) sum = s.**b;
    else if (auto* w64 = std::get_if<int64_t PeriodSums::*>(&rule.source)) wide = s.**w64;
    const double signedReal = static_cast<int32_t>(sum) / dn;
    switch (rule.form) {
      case PeriodForm::None: break;
      case PeriodForm::Mean: PutInt(w, code, static_cast<int64_t>(sum / un)); break;
      case PeriodForm::SignedMean: PutInt(w, code, static_cast<int64_t>(static_cast<int32_t>(sum) / n)); break;
      case PeriodForm::DayPercent: PutInt(w, code, static_cast<int64_t>(sum / dn * 100 + 0.5)); break;
      case PeriodForm::LastDay: PutInt(w, code, sum); break;
      case PeriodForm::MinuteMean: PutInt(w, code, wide / n); break;
      case PeriodForm::Mean4: PutReal(w, code, real / dn); break;
      case PeriodForm::Hours4: PutReal(w, code, signedReal / 3600); break;
      case PeriodForm::Hours2: PutReal2(w, code, signedReal / 3600); break;
      case PeriodForm::Mean2: PutReal2(w, code, sum / dn); break;
      case PeriodForm::SignedMean2: PutReal2(w, code, signedReal); break;
      case PeriodForm::Tenths2: PutReal2(w, code, sum / dn / 10); break;
    }
  }
}

}  // namespace flockview
