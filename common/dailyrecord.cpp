/*
 * Checks the record's layout against the file offsets at compile time, then implements fresh
 * records, the metric formulas and the merging of two days. The offset asserts let a record be
 * read and written in place. The metric functions build on each other: the enabled fractions scale
 * the compliance numbers, and both compliances feed Risk through RiskOf. Add sums counters with
 * wrapping arithmetic, merges the top-five work stretches and copies the other day's settings and
 * times.
 */
#include "common/dailyrecord.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace common {

// The struct is the file layout: every field sits where the file has it.
#define TENVORA_AT(field, offset) static_assert(offsetof(DailyRecord, field) == (offset), #field)
// A field that moves or changes size stops the build here, with the field's name as the message.
TENVORA_AT(RecMagic, 0);
TENVORA_AT(CoreMagic, 8);
TENVORA_AT(TotKbdSamples, 16);
TENVORA_AT(TotMseStrain, 28);
TENVORA_AT(Date, 32);
TENVORA_AT(WorkSecs, 36);
TENVORA_AT(KbdErrors, 76);
TENVORA_AT(PostponementTime, 84);
TENVORA_AT(BreaksCompleted, 88);
TENVORA_AT(BreaksSkipped, 90);
TENVORA_AT(KeypressIntensity, 92);
TENVORA_AT(NumZodoDerevs, 124);
TENVORA_AT(BrkTimerOn, 128);
TENVORA_AT(WorkRestrictLen, 150);
TENVORA_AT(ManDragDrops, 152);
TENVORA_AT(NatBreaks16min, 172);
TENVORA_AT(WRExceeded, 174);
// Reserved175 fills the byte between WRExceeded and HotkeysUsed; Add copies it together with
// WRExceeded.
TENVORA_AT(Reserved175, 175);
TENVORA_AT(HotkeysUsed, 176);
TENVORA_AT(PreemptiveBreaks, 188);
TENVORA_AT(StartOfDay, 192);
TENVORA_AT(EndOfDay, 196);
TENVORA_AT(DistNumAM, 200);
TENVORA_AT(MaxWork1, 216);
TENVORA_AT(MaxWork5, 232);
// 22 four-byte counters from 236 end at 324, where VersEnc starts.
TENVORA_AT(ExtraCounters, 236);
TENVORA_AT(VersEnc, 324);
TENVORA_AT(BuiltinKbdSecs, 328);
TENVORA_AT(BuiltinPtrSecs, 332);
TENVORA_AT(NumKbds, 336);
TENVORA_AT(ChassisType, 339);
TENVORA_AT(DeviceCounters, 340);
// 27 two-byte counters from 356 end at 410, where PoliteTime starts.
TENVORA_AT(Table3, 356);
TENVORA_AT(PoliteTime, 410);
TENVORA_AT(BuiltinWorkSecs, 412);
TENVORA_AT(KbdShortcuts, 416);
TENVORA_AT(MinsActive, 420);
TENVORA_AT(MinsActiveWithMB, 426);
TENVORA_AT(SecsDelayBreak, 428);
TENVORA_AT(TouchHold, 432);
TENVORA_AT(TouchCnt, 436);
TENVORA_AT(TouchThird, 440);
// 444 plus 68 reserved bytes reaches exactly 512, the record length.
TENVORA_AT(Reserved, 444);
#undef TENVORA_AT

namespace {

// Counters wrap like the fixed-width integers of the file (no undefined signed overflow).
template <typename T>
void AddWrapping(T& into, T value) {
  using U = std::make_unsigned_t<T>;
  // The sum is done in the unsigned type and cast back, so overflow wraps. For int32, INT_MAX plus
  // 1 gives INT_MIN; for uint16, 65535 plus 1 gives 0.
  into = static_cast<T>(static_cast<U>(static_cast<U>(into) + static_cast<U>(value)));
}

// Adds arrays element by element (ExtraCounters, Table3); both arrays must have the same length N.
template <typename T, size_t N>
void AddWrapping(T (&into)[N], const T (&value)[N]) {
  for (size_t i = 0; i < N; ++i) AddWrapping(into[i], value[i]);
}

// The bits are read as unsigned first, so -1 counts as 4294967295, not as a negative number.
double AsUnsigned(int32_t v) { return static_cast<double>(static_cast<uint32_t>(v)); }

// Strain sum x 600 / sample sum in 32-bit two's complement arithmetic, then bounded.
int32_t AverageStrain(int32_t samplesA, int32_t samplesB, int32_t strainA, int32_t strainB,
                      int32_t none, int32_t low, int32_t high) {
  // The sample sum wraps to 32 bits. A sum that wraps to exactly 0 also takes the default.
  const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(samplesA) + static_cast<uint32_t>(samplesB));
  if (n == 0) return none;
  const uint32_t sum = static_cast<uint32_t>(strainA) + static_cast<uint32_t>(strainB);
  // Example: strain sums 10 and 20 give 30 x 600 = 18000; over 40 samples that is 450, inside the
  // keyboard bounds.
  const int32_t numerator = static_cast<int32_t>(sum * 600u);
  // INT_MIN / -1 overflows (a hardware trap); its wrapped result is INT_MIN.
  const int32_t average = (n == -1) ? static_cast<int32_t>(0u - static_cast<uint32_t>(numerator))
                                    : numerator / n;
  // Integer division truncates toward zero before the result is bounded to low..high.
  return std::clamp(average, low, high);
}

}  // namespace

DailyRecord DailyRecord::Fresh() {
  DailyRecord r;
  r.Reset();
  return r;
}

void DailyRecord::Reset() {
  *this = DailyRecord{};
  // The envelope is written after zeroing, so HasValidMagic holds for every reset record.
  RecMagic = kRecordMagic;
  RecLength = kRecordLength;
  CoreMagic = kCoreMagic;
  CoreLength = kCoreLength;
  // The same truncated 32-bit time stamps the day and both of its ends.
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  Date = StartOfDay = EndOfDay = now;
}

void DailyRecord::ResetKeepingTotals() {
  // The four running totals are saved before Reset zeroes them.
  const int32_t kbdSamples = TotKbdSamples, mseSamples = TotMseSamples;
  const int32_t kbdStrain = TotKbdStrain, mseStrain = TotMseStrain;
  Reset();
  TotKbdSamples = kbdSamples;
  TotMseSamples = mseSamples;
  TotKbdStrain = kbdStrain;
  TotMseStrain = mseStrain;
}

double DailyRecord::BreakTimerEnabledFraction() const {
  // Example: MinsActive 120 and MinsActiveWithBT 90 give 0.75. With no active minutes, the setting
  // flag is used as the fraction.
  if (MinsActive != 0) return static_cast<double>(MinsActiveWithBT) / MinsActive;
  return BrkTimerOn;
}

double DailyRecord::ReminderEnabledFraction() const {
  if (MinsActive != 0) return static_cast<double>(MinsActiveWithNDG) / MinsActive;
  return NDGOn;
}

double DailyRecord::BasicBreakCompliance() const {
  // The sum is taken in double, so two large uint16 counts cannot wrap. Example: 6 completed, 2
  // skipped, enabled 0.5 gives 0.375.
  const double total = static_cast<double>(BreaksCompleted) + BreaksSkipped;
  const double ratio = total == 0 ? 1.0 : BreaksCompleted / total;
  return BreakTimerEnabledFraction() * ratio;
}

BreakComplianceInputs DailyRecord::OverallBreakInputs() const {
  BreakComplianceInputs in;
  in.enabled = BreakTimerEnabledFraction();
  in.completed = BreaksCompleted;
  in.skipped = BreaksSkipped;
  // These two counters are read as unsigned, the same way the micro-break counters are.
  in.preemptive = AsUnsigned(PreemptiveBreaks);
  in.natural4min = AsUnsigned(NatBreaks4min);
  in.workSecs = WorkSecs;
  in.avgBreakLen = AvgBrkLen;
  in.delaySecs = SecsDelayBreak;
  in.avgBetween = AvgTimeBetwnBrks;
  return in;
}

double DailyRecord::OverallBreakCompliance(double* credited, double* expected) const {
  return OverallBreakComplianceOf(OverallBreakInputs(), credited, expected);
}

// Example: enabled 1, completed 4, skipped 1, natural4min 6, avgBreakLen 200, workSecs 27000,
// avgBetween 60, delay 0. Then x = 6 - 2 = 4, w = 10 and natural = 4/3. Expected is 6.33, credited
// 5.33, so the result is about 0.84.
double OverallBreakComplianceOf(const BreakComplianceInputs& in, double* credited, double* expected) {
  double x = in.natural4min;
  // Long timed breaks already count as natural ones. At 210 s or more, each completed break
  // removes one natural break; from 150 s to 209 s, it removes half of one.
  if (in.avgBreakLen >= 210) {
    x = in.natural4min - in.completed;
  } else if (in.avgBreakLen >= 150) {
    x = in.natural4min - 0.5 * in.completed;
  }
  x -= in.preemptive;
  const double w = in.workSecs / 2700.0;
  // A third of the remaining natural breaks is credited, at most one per 2700 work seconds, plus
  // every pre-emptive break.
  const double natural = std::min(w, std::max(0.0, x) / 3.0) + in.preemptive;
  // The delay counts in break units: delay minutes over the average minutes between breaks. It is
  // 0 when that average is 0, which avoids a division by zero.
  const double d = in.avgBetween == 0 ? 0.0 : (in.delaySecs / 60.0) / in.avgBetween;
  // For the share of the day the timer was off, one break is expected per 2700 work seconds.
  const double exp = (in.completed + in.skipped + natural + d) * in.enabled + (1.0 - in.enabled) * w;
  const double cred = in.completed + natural;
  // With fewer than one expected break, the day counts as fully compliant: an expectation of 0.5
  // gives 1.
  double result = exp >= 1.0 ? cred / exp : 1.0;
  result = std::clamp(result, 0.0, 1.0);
  if (credited) *credited = cred;
  if (expected) *expected = exp;
  return result;
}

double DailyRecord::MicroBreakEnabledFraction() const {
  if (MinsActive != 0) return static_cast<double>(MinsActiveWithMB) / MinsActive;
  if (MicroBrksOn != 0) return 1.0;
  // The estimate covers work minutes by break count times NDGInterval, capped at 1. Example: 3600
  // s gives 60 minutes; 3 breaks x 10 gives min(60, 30) / 60 = 0.5. The floor of 1 avoids division
  // by zero.
  const uint32_t t = std::max<uint32_t>(1u, static_cast<uint32_t>(WorkSecs) / 60u);
  const double breaks = AsUnsigned(NumMicroBreaksTaken) + AsUnsigned(NumMicroBreaksSkipped);
  return std::min(static_cast<double>(t), breaks * NDGInterval) / t;
}

double DailyRecord::MicroBreakCompliance() const {
  const double enabled = MicroBreakEnabledFraction();
  const double taken = AsUnsigned(NumMicroBreaksTaken);
  const double total = taken + AsUnsigned(NumMicroBreaksSkipped);
  // With no micro-breaks recorded, compliance equals the enabled fraction.
  if (total == 0) return enabled;
  return enabled * taken / total;
}

double RiskOf(double overall, double micro, double ptrStrain, double kbdStrain, double ptrWorkSecs,
              double kbdWorkSecs) {
  // Perfect compliance with no strain and no work gives 0. Overall and micro compliance of 0.5
  // with nothing else gives (1 + 0.5) / 7, about 0.21.
  return ((1.0 - overall) * 2.0 + (1.0 - micro) + ptrStrain / 100.0 / 4500.0 +
          kbdStrain / 10.0 / 3000.0 + ptrWorkSecs / 3600.0 * 0.125 + kbdWorkSecs / 3600.0 * 0.125) /
         7.0;
}

double DailyRecord::Risk() const {
  return RiskOf(OverallBreakCompliance(), MicroBreakCompliance(), PtrStrain, KbdStrain, PtrWorkSecs,
                KbdWorkSecs);
}

uint16_t DailyRecord::TableCounter(int a, int b, int c) const {
  // a + 1 picks a block of nine entries: (-1,0,0) is entry 0, and (1,2,2) is 18 + 6 + 2 = 26, the
  // last one.
  if (a < -1 || a > 1 || b < 0 || b > 2 || c < 0 || c > 2) return 0;
  return Table3[(a + 1) * 9 + b * 3 + c];
}

int32_t DailyRecord::AverageKbdStrain(const DailyRecord& a, const DailyRecord& b) {
  return AverageStrain(a.TotKbdSamples, b.TotKbdSamples, a.TotKbdStrain, b.TotKbdStrain, 470, 40, 900);
}

int32_t DailyRecord::AveragePtrStrain(const DailyRecord& a, const DailyRecord& b) {
  return AverageStrain(a.TotMseSamples, b.TotMseSamples, a.TotMseStrain, b.TotMseStrain, 1875, 250,
                       3500);
}

// Both pieces give 0.125 at x = 0.4 (0.4 / 0.4 x 0.125, and 1 - 0.35 / 0.4), so the curve has no
// jump there.
double RiskCurve(double x) {
  if (x < 0.4) return x / 0.4 * 0.125;
  return 1.0 - 0.35 / x;
}

void DailyRecord::Add(const DailyRecord& o) {
  AddWrapping(TotKbdSamples, o.TotKbdSamples);
  AddWrapping(TotMseSamples, o.TotMseSamples);
  AddWrapping(TotKbdStrain, o.TotKbdStrain);
  AddWrapping(TotMseStrain, o.TotMseStrain);
  AddWrapping(WorkSecs, o.WorkSecs);
  AddWrapping(RestSecs, o.RestSecs);
  AddWrapping(KbdWorkSecs, o.KbdWorkSecs);
  AddWrapping(PtrWorkSecs, o.PtrWorkSecs);
  AddWrapping(WordCount, o.WordCount);
  AddWrapping(KbdStrain, o.KbdStrain);
  AddWrapping(PtrStrain, o.PtrStrain);
  AddWrapping(KeyClicks, o.KeyClicks);
  AddWrapping(PtrClicks, o.PtrClicks);
  AddWrapping(PtrKbdSwitches, o.PtrKbdSwitches);
  AddWrapping(KbdErrors, o.KbdErrors);
  AddWrapping(BreakTime, o.BreakTime);
  AddWrapping(PostponementTime, o.PostponementTime);
  AddWrapping(BreaksCompleted, o.BreaksCompleted);
  AddWrapping(BreaksSkipped, o.BreaksSkipped);
  AddWrapping(KeypressIntensity, o.KeypressIntensity);
  AddWrapping(StretchesViewed, o.StretchesViewed);
  AddWrapping(NumMicroBreaksTaken, o.NumMicroBreaksTaken);
  AddWrapping(NumMicroBreaksSkipped, o.NumMicroBreaksSkipped);
  AddWrapping(TotMseDistance, o.TotMseDistance);
  AddWrapping(MseDblClicks, o.MseDblClicks);
  AddWrapping(MseLeftClicks, o.MseLeftClicks);
  AddWrapping(MseMiddleClicks, o.MseMiddleClicks);
  AddWrapping(MseRightClicks, o.MseRightClicks);
  AddWrapping(PtrScroll, o.PtrScroll);
  AddWrapping(NumZodoDerevs, o.NumZodoDerevs);
  AddWrapping(ManDragDrops, o.ManDragDrops);
  AddWrapping(HotkeyDragDrops, o.HotkeyDragDrops);
  AddWrapping(NatBreaks15sec, o.NatBreaks15sec);
  AddWrapping(NatBreaks60sec, o.NatBreaks60sec);
  AddWrapping(NatBreaks4min, o.NatBreaks4min);
  AddWrapping(NatBreaks16min, o.NatBreaks16min);
  AddWrapping(PreemptiveBreaks, o.PreemptiveBreaks);
  AddWrapping(HotkeysUsed, o.HotkeysUsed);
  AddWrapping(DistNumAM, o.DistNumAM);
  AddWrapping(DistDenAM, o.DistDenAM);
  AddWrapping(DistNumPM, o.DistNumPM);
  AddWrapping(DistDenPM, o.DistDenPM);
  AddWrapping(ExtraCounters, o.ExtraCounters);
  AddWrapping(BuiltinKbdSecs, o.BuiltinKbdSecs);
  AddWrapping(BuiltinPtrSecs, o.BuiltinPtrSecs);
  AddWrapping(BuiltinWorkSecs, o.BuiltinWorkSecs);
  // All 27 table counters are summed element by element, each wrapping as a uint16.
  AddWrapping(Table3, o.Table3);
  AddWrapping(PoliteTime, o.PoliteTime);
  AddWrapping(KbdShortcuts, o.KbdShortcuts);
  AddWrapping(MinsActive, o.MinsActive);
  AddWrapping(MinsActiveWithBT, o.MinsActiveWithBT);
  AddWrapping(MinsActiveWithNDG, o.MinsActiveWithNDG);
  AddWrapping(MinsActiveWithMB, o.MinsActiveWithMB);
  AddWrapping(SecsDelayBreak, o.SecsDelayBreak);
  AddWrapping(TouchHold, o.TouchHold);
  AddWrapping(TouchCnt, o.TouchCnt);
  AddWrapping(TouchThird, o.TouchThird);

  // The five largest work stretches, largest first: each of the other day's values goes in before
  // the first entry it exceeds; the smallest falls off.
  int32_t* top[5] = {&MaxWork1, &MaxWork2, &MaxWork3, &MaxWork4, &MaxWork5};
  // The other day's values are copied first, so the merge reads them unchanged even when other is
  // this record.
  const int32_t incoming[5] = {o.MaxWork1, o.MaxWork2, o.MaxWork3, o.MaxWork4, o.MaxWork5};
  for (int32_t v : incoming) {
    for (int i = 0; i < 5; ++i) {
      // The comparison is strict, so a value equal to an entry goes after it. Example:
      // 50,40,30,20,10 merged with 45 gives 50,45,40,30,20.
      if (v > *top[i]) {
        for (int j = 4; j > i; --j) *top[j] = *top[j - 1];
        *top[i] = v;
        break;
      }
    }
  }

  // Settings, WRExceeded with the byte after it, and the day's times come from the other record.
  std::memcpy(&BrkTimerOn, &o.BrkTimerOn,
              offsetof(DailyRecord, WorkRestrictLen) + sizeof(WorkRestrictLen) -
                  offsetof(DailyRecord, BrkTimerOn));
  // WRExceeded and Reserved175 are copied on their own because ManDragDrops through NatBreaks16min
  // lie between them and the settings block the memcpy covers.
  WRExceeded = o.WRExceeded;
  Reserved175 = o.Reserved175;
  // The merged record takes the other record's date and its start and end of day.
  Date = o.Date;
  StartOfDay = o.StartOfDay;
  EndOfDay = o.EndOfDay;
}

}  // namespace common
