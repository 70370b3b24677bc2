/*
 * Tests the figures DailyRecord derives from one day's counters and how Add merges two records.
 * Fractions of the day with the break timer, reminders or micro-breaks on come from active minutes
 * when there are any. Otherwise they come from the on flags or, for micro-breaks, from the breaks
 * seen. Basic and micro-break compliance multiply the share of breaks taken by such a fraction,
 * and Risk divides by 7 a sum built from compliance, strain and work time. Add sums counters with
 * wrap-around, takes settings and times from the other record, keeps some fields and merges the
 * five longest work stretches.
 */
#include "common/dailyrecord.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <tuple>
#include <cstring>

using common::DailyRecord;

namespace {

DailyRecord Zero() { return DailyRecord{}; }

}  // namespace

TEST(DailyRecordMetrics, AllZeroDay) {
  const DailyRecord r = Zero();
  EXPECT_DOUBLE_EQ(r.BreakTimerEnabledFraction(), 0);
  EXPECT_DOUBLE_EQ(r.BasicBreakCompliance(), 0);
  EXPECT_DOUBLE_EQ(r.MicroBreakEnabledFraction(), 0);
  EXPECT_DOUBLE_EQ(r.MicroBreakCompliance(), 0);
  EXPECT_DOUBLE_EQ(r.ReminderEnabledFraction(), 0);
  double credited = -1, expected = -1;
  EXPECT_DOUBLE_EQ(r.OverallBreakCompliance(&credited, &expected), 1);
  EXPECT_DOUBLE_EQ(credited, 0);
  EXPECT_DOUBLE_EQ(expected, 0);
  // All-zero inputs leave only the micro-break term, 1 of 7, as the weights traced in the Risk
  // test show.
  EXPECT_DOUBLE_EQ(r.Risk(), 1.0 / 7.0);
}

TEST(DailyRecordMetrics, EnabledFractions) {
  struct Case {
    uint16_t minsActive, withBT, brkTimerOn, withNDG, ndgOn;
    double bt, reminder;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 1, 1.0, 1.0},
      {0, 50, 0, 50, 0, 0.0, 0.0},
      {100, 25, 1, 40, 0, 0.25, 0.4},
      {100, 25, 0, 0, 1, 0.25, 0.0},
  };
  // With no active minutes the fraction is the on flag; with some, the flag is ignored and minutes
  // with the feature are divided by active minutes, e.g. 40 / 100 = 0.4.
  for (const Case& c : cases) {
    DailyRecord r = Zero();
    r.MinsActive = c.minsActive;
    r.MinsActiveWithBT = c.withBT;
    r.BrkTimerOn = c.brkTimerOn;
    r.MinsActiveWithNDG = c.withNDG;
    r.NDGOn = c.ndgOn;
    EXPECT_DOUBLE_EQ(r.BreakTimerEnabledFraction(), c.bt);
    EXPECT_DOUBLE_EQ(r.ReminderEnabledFraction(), c.reminder);
  }
}

TEST(DailyRecordMetrics, BasicBreakCompliance) {
  DailyRecord r = Zero();
  r.BrkTimerOn = 1;
  r.BreaksCompleted = 8;
  r.BreaksSkipped = 2;
  // 8 of 10 breaks taken, times a timer fraction of 1.
  EXPECT_DOUBLE_EQ(r.BasicBreakCompliance(), 0.8);
  r.MinsActive = 100;
  r.MinsActiveWithBT = 50;
  // The same share times 50 / 100 active minutes: 0.8 x 0.5.
  EXPECT_DOUBLE_EQ(r.BasicBreakCompliance(), 0.4);
  r.BreaksCompleted = r.BreaksSkipped = 0;
  // No breaks at all count as full compliance, leaving just the fraction.
  EXPECT_DOUBLE_EQ(r.BasicBreakCompliance(), 0.5);
}

TEST(DailyRecordMetrics, MicroBreaks) {
  struct Case {
    const char* name;
    uint16_t minsActive, withMB, microOn, ndgInterval;
    int32_t work, taken, skipped;
    double enabled, compliance;
  };
  const Case cases[] = {
      {"active minutes", 200, 50, 0, 0, 0, 3, 1, 0.25, 0.25 * 0.75},
      {"switched on", 0, 0, 1, 0, 600, 1, 3, 1.0, 0.25},
      // T = 7200 / 60 = 120 minutes; (2 + 2) x 10 = 40 of them.
      {"estimated from breaks", 0, 0, 0, 10, 7200, 2, 2, 40.0 / 120, 40.0 / 120 * 0.5},
      {"estimate capped at T", 0, 0, 0, 100, 7200, 2, 2, 1.0, 0.5},
      // Less than a minute of work: T is 1.
      {"T at least 1", 0, 0, 0, 1, 30, 1, 0, 1.0, 1.0},
      {"no breaks gives the fraction", 0, 0, 1, 0, 0, 0, 0, 1.0, 1.0},
  };
  // Each case sets only the fields named in Case; the rest stay zero.
  for (const Case& c : cases) {
    DailyRecord r = Zero();
    r.MinsActive = c.minsActive;
    r.MinsActiveWithMB = c.withMB;
    r.MicroBrksOn = c.microOn;
    r.NDGInterval = c.ndgInterval;
    r.WorkSecs = c.work;
    r.NumMicroBreaksTaken = c.taken;
    r.NumMicroBreaksSkipped = c.skipped;
    EXPECT_DOUBLE_EQ(r.MicroBreakEnabledFraction(), c.enabled) << c.name;
    // Compliance is taken / (taken + skipped) times the enabled fraction, or the fraction alone
    // when there are no breaks: 1 / 4 x 1 = 0.25.
    EXPECT_DOUBLE_EQ(r.MicroBreakCompliance(), c.compliance) << c.name;
  }
  // Negative work seconds count as a huge unsigned number of minutes.
  DailyRecord r = Zero();
  r.WorkSecs = -60;
  r.NDGInterval = 1;
  r.NumMicroBreaksTaken = 60;
  // T = (2^32 - 60) / 60 = 71582787 minutes.
  EXPECT_DOUBLE_EQ(r.MicroBreakEnabledFraction(), 60.0 / 71582787.0);
}

TEST(DailyRecordMetrics, OverallBreakCompliance) {
  struct Case {
    const char* name;
    uint16_t brkOn, completed, skipped, avgLen, between;
    int32_t work, nat4, pre;
    uint32_t delay;
    double credited, expected, result;
  };
  const Case cases[] = {
      // No breaks, three hours: with the timer on nothing was expected; with it off 4 breaks were.
      {"timer on, nothing due", 1, 0, 0, 0, 0, 10800, 0, 0, 0, 0, 0, 1.0},
      {"timer off, four due", 0, 0, 0, 0, 0, 10800, 0, 0, 0, 0, 4, 0.0},
      // Long breaks (>= 210 s) are not also natural: x = 5 - 2 = 3, natural = min(4, 1) = 1.
      {"long breaks", 1, 2, 1, 240, 0, 10800, 5, 0, 0, 3, 4, 0.75},
      // Medium breaks count half: x = 5 - 1 = 4, natural = min(4, 4/3).
      {"medium breaks", 1, 2, 1, 180, 0, 10800, 5, 0, 0, 2 + 4.0 / 3, 3 + 4.0 / 3,
       (2 + 4.0 / 3) / (3 + 4.0 / 3)},
      // Short breaks: x = 6, pre-emptive 3 is taken off then added back: natural = min(4, 1) + 3.
      {"pre-emptive", 1, 0, 0, 60, 0, 10800, 6, 3, 0, 4, 4, 1.0},
      // Delays add expected breaks: d = (600 / 60) / 5 = 2.
      {"delays", 1, 2, 0, 0, 5, 2700, 0, 0, 600, 2, 4, 0.5},
      // Natural breaks capped by work time: w = 1.
      {"natural capped", 1, 0, 1, 0, 0, 2700, 30, 0, 0, 1, 2, 0.5},
      // More credited than expected is limited to 1: timer off, one break due, three taken.
      {"limited to 1", 0, 3, 0, 0, 0, 2700, 0, 0, 0, 3, 1, 1.0},
  };
  for (const Case& c : cases) {
    DailyRecord r = Zero();
    r.BrkTimerOn = c.brkOn;
    r.BreaksCompleted = c.completed;
    r.BreaksSkipped = c.skipped;
    r.AvgBrkLen = c.avgLen;
    r.AvgTimeBetwnBrks = c.between;
    r.WorkSecs = c.work;
    r.NatBreaks4min = c.nat4;
    r.PreemptiveBreaks = c.pre;
    r.SecsDelayBreak = c.delay;
    // Both outputs start at -1, so the checks show that OverallBreakCompliance writes them.
    double credited = -1, expected = -1;
    EXPECT_DOUBLE_EQ(r.OverallBreakCompliance(&credited, &expected), c.result) << c.name;
    EXPECT_DOUBLE_EQ(credited, c.credited) << c.name;
    EXPECT_DOUBLE_EQ(expected, c.expected) << c.name;
  }
  // Natural breaks below completed ones give no natural credit (x < 0 counts as 0).
  common::BreakComplianceInputs in;
  in.enabled = 1;
  in.skipped = 2;
  in.natural4min = -3;
  in.workSecs = 5400;
  double expected = 0;
  EXPECT_DOUBLE_EQ(common::OverallBreakComplianceOf(in, nullptr, &expected), 0.0);
  // Expected is the two skipped breaks; with no natural credit nothing is credited, so the result
  // is 0.
  EXPECT_DOUBLE_EQ(expected, 2);
}

TEST(DailyRecordMetrics, Risk) {
  // The values here fit Risk = (2 x (1 - overall) + (1 - micro-break compliance) + KbdStrain /
  // 30000 + PtrStrain / 450000 + (KbdWorkSecs + PtrWorkSecs) / 28800) / 7.
  DailyRecord r = Zero();
  r.BrkTimerOn = 1;
  r.MicroBrksOn = 1;
  r.PtrStrain = 450000;  // /100/4500 = 1
  r.KbdStrain = 30000;   // /10/3000 = 1
  r.PtrWorkSecs = 3600 * 8;  // x 0.125 = 1
  r.KbdWorkSecs = 3600 * 8;
  // Overall compliance 1 (nothing due), micro-break compliance 1.
  EXPECT_DOUBLE_EQ(r.Risk(), 4.0 / 7.0);
  r.BrkTimerOn = 0;
  r.WorkSecs = 2700 * 2;  // two breaks due, none credited: overall 0
  r.MicroBrksOn = 0;      // micro-break fraction from breaks: 0
  EXPECT_DOUBLE_EQ(r.Risk(), (2.0 + 1.0 + 4.0) / 7.0);
  // The strain terms have no lower bound, so a negative pointer strain gives a negative Risk.
  EXPECT_DOUBLE_EQ(common::RiskOf(1, 1, -450000, 0, 0, 0), -1.0 / 7.0);
}

TEST(DailyRecordMetrics, AverageStrains) {
  struct Case {
    int32_t samplesA, strainA, samplesB, strainB, kbd;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 470},        {1, 1, 0, 0, 600},         {1, 2, 0, 0, 900},
      {1, 0, 0, 0, 40},         {3, 1, 3, 1, 200},         {5, -10, -5, 10, 470},
      {INT_MAX, 7, 1, 7, 40},   // the sample sum wraps to INT_MIN
      {-1, INT_MIN / 600, 0, 0, 900},
      // INT_MIN / -1 traps in hardware; its wrapped result INT_MIN is bounded to 40.
      {-1, 1 << 28, 0, 0, 40},
  };
  // The cases fit strain x 600 / samples summed over both records, bounded to 40..900, with 470
  // when the samples sum to 0: 2 / 6 x 600 = 200, while 2 x 600 = 1200 becomes 900.
  for (const Case& c : cases) {
    DailyRecord a = Zero(), b = Zero();
    a.TotKbdSamples = c.samplesA;
    a.TotKbdStrain = c.strainA;
    b.TotKbdSamples = c.samplesB;
    b.TotKbdStrain = c.strainB;
    EXPECT_EQ(DailyRecord::AverageKbdStrain(a, b), c.kbd) << c.samplesA << " " << c.strainA;
  }
  DailyRecord a = Zero(), b = Zero();
  // The pointer figure uses the same 600 but bounds of 250..3500 and a default of 1875: 10 x 600 =
  // 6000 becomes 3500.
  EXPECT_EQ(DailyRecord::AveragePtrStrain(a, b), 1875);
  a.TotMseSamples = 1;
  a.TotMseStrain = 1;
  EXPECT_EQ(DailyRecord::AveragePtrStrain(a, b), 600);
  a.TotMseStrain = 10;
  EXPECT_EQ(DailyRecord::AveragePtrStrain(a, b), 3500);
  a.TotMseStrain = 0;
  EXPECT_EQ(DailyRecord::AveragePtrStrain(a, b), 250);
  a.TotMseSamples = -1;
  b.TotMseStrain = 1 << 28;
  EXPECT_EQ(DailyRecord::AveragePtrStrain(a, b), 250);
}

TEST(DailyRecordMetrics, TableCounterAndRiskCurve) {
  DailyRecord r = Zero();
  for (int i = 0; i < 27; ++i) r.Table3[i] = static_cast<uint16_t>(100 + i);
  // Index (a + 1) x 9 + b x 3 + c, with a in -1..1 and b, c in 0..2: (0, 1, 2) gives 9 + 3 + 2 =
  // 14; any a, b or c outside its range gives 0.
  EXPECT_EQ(r.TableCounter(-1, 0, 0), 100);
  EXPECT_EQ(r.TableCounter(0, 1, 2), 100 + 9 + 3 + 2);
  EXPECT_EQ(r.TableCounter(1, 2, 2), 126);
  for (auto [a, b, c] : {std::tuple{-2, 0, 0}, {2, 0, 0}, {0, -1, 0}, {0, 3, 0}, {0, 0, -1}, {0, 0, 3}})
    EXPECT_EQ(r.TableCounter(a, b, c), 0) << a << b << c;

  EXPECT_DOUBLE_EQ(common::RiskCurve(0), 0);
  EXPECT_DOUBLE_EQ(common::RiskCurve(0.2), 0.0625);
  EXPECT_DOUBLE_EQ(common::RiskCurve(0.4), 1 - 0.875);
  EXPECT_DOUBLE_EQ(common::RiskCurve(0.7), 0.5);
  EXPECT_DOUBLE_EQ(common::RiskCurve(3.5), 0.9);
}

TEST(DailyRecordAdd, CountersSettingsAndLargestStretches) {
  DailyRecord a = Zero(), b = Zero();
  a.WorkSecs = 100;
  b.WorkSecs = 50;
  a.TotKbdSamples = INT_MAX;
  b.TotKbdSamples = 1;
  a.BreaksCompleted = 65535;
  b.BreaksCompleted = 2;
  a.MinsActive = 10;
  b.MinsActive = 20;
  a.ExtraCounters[21] = 5;
  b.ExtraCounters[21] = 6;
  a.Table3[26] = 1;
  b.Table3[26] = 2;
  a.TouchThird = 1;
  b.TouchThird = 1;
  a.BuiltinWorkSecs = 3;
  b.BuiltinWorkSecs = 4;
  a.NumMicroBreaksSkipped = 1;
  b.NumMicroBreaksSkipped = 1;
  a.DistDenPM = 1;
  b.DistDenPM = 2;
  a.NatBreaks16min = 1;
  b.NatBreaks16min = 1;
  // Settings and times come from the other record; these are not added.
  a.BrkTimerOn = 1;
  b.BrkTimerOn = 0;
  a.NDGInterval = 10;
  b.NDGInterval = 30;
  a.WorkRestrictLen = 5;
  b.WorkRestrictLen = 6;
  a.WRExceeded = 9;
  b.WRExceeded = 2;
  a.Reserved175 = 1;
  b.Reserved175 = 3;
  a.Date = 1000;
  b.Date = 2000;
  a.StartOfDay = 1;
  b.StartOfDay = 2;
  a.EndOfDay = 3;
  b.EndOfDay = 4;
  // Kept from this record.
  a.VersEnc = 77;
  b.VersEnc = 88;
  a.NumKbds = 1;
  b.NumKbds = 2;
  a.DeviceCounters[0] = 1;
  b.DeviceCounters[0] = 2;
  // Largest stretches: 90 70 50 30 10 merged with 80 60 20 5 1.
  a.MaxWork1 = 90, a.MaxWork2 = 70, a.MaxWork3 = 50, a.MaxWork4 = 30, a.MaxWork5 = 10;
  b.MaxWork1 = 80, b.MaxWork2 = 60, b.MaxWork3 = 20, b.MaxWork4 = 5, b.MaxWork5 = 1;

  // BreaksCompleted wraps in 16 bits, 65535 + 2 giving 1, and TotKbdSamples wraps in 32, INT_MAX +
  // 1 giving INT_MIN.
  a.Add(b);
  EXPECT_EQ(a.WorkSecs, 150);
  EXPECT_EQ(a.TotKbdSamples, INT_MIN);
  EXPECT_EQ(a.BreaksCompleted, 1);
  EXPECT_EQ(a.MinsActive, 30);
  EXPECT_EQ(a.ExtraCounters[21], 11u);
  EXPECT_EQ(a.Table3[26], 3);
  EXPECT_EQ(a.TouchThird, 2u);
  EXPECT_EQ(a.BuiltinWorkSecs, 7u);
  EXPECT_EQ(a.NumMicroBreaksSkipped, 2);
  EXPECT_EQ(a.DistDenPM, 3);
  EXPECT_EQ(a.NatBreaks16min, 2);
  EXPECT_EQ(a.BrkTimerOn, 0);
  EXPECT_EQ(a.NDGInterval, 30);
  EXPECT_EQ(a.WorkRestrictLen, 6);
  EXPECT_EQ(a.WRExceeded, 2);
  EXPECT_EQ(a.Reserved175, 3);
  EXPECT_EQ(a.Date, 2000u);
  EXPECT_EQ(a.StartOfDay, 2u);
  EXPECT_EQ(a.EndOfDay, 4u);
  EXPECT_EQ(a.VersEnc, 77u);
  EXPECT_EQ(a.NumKbds, 1);
  EXPECT_EQ(a.DeviceCounters[0], 1u);
  // The five largest of both lists, in descending order: 90, 80, 70, 60, 50.
  EXPECT_EQ(a.MaxWork1, 90);
  EXPECT_EQ(a.MaxWork2, 80);
  EXPECT_EQ(a.MaxWork3, 70);
  EXPECT_EQ(a.MaxWork4, 60);
  EXPECT_EQ(a.MaxWork5, 50);

  // A value equal to an entry goes after it; one not larger than all five is dropped.
  DailyRecord c = Zero(), d = Zero();
  c.MaxWork1 = 5, c.MaxWork2 = 4, c.MaxWork3 = 3, c.MaxWork4 = 2, c.MaxWork5 = 1;
  d.MaxWork1 = 3, d.MaxWork2 = 1;
  c.Add(d);
  // d's 3 goes after c's 3, pushing 2 down and dropping 1; d's 1 and its zeros fall below all
  // five.
  EXPECT_EQ((std::array{c.MaxWork1, c.MaxWork2, c.MaxWork3, c.MaxWork4, c.MaxWork5}),
            (std::array{5, 4, 3, 3, 2}));
}

TEST(DailyRecordAdd, AddedTakenOverAndKeptFields) {
  DailyRecord all;
  // Every byte is set to 1, so each field holds a repeated 0x01 pattern: 0x0101 in 16 bits and
  // 0x01010101 in 32.
  std::memset(static_cast<void*>(&all), 1, sizeof all);
  DailyRecord acc = Zero();
  acc.Add(all);
  acc.Add(all);
  // Added 16/32-bit counters hold twice the pattern; taken-over fields hold it once.
  EXPECT_EQ(acc.KbdStrain, 2 * 0x01010101);
  EXPECT_EQ(acc.PtrScroll, 2 * 0x01010101);
  EXPECT_EQ(acc.NumZodoDerevs, 2 * 0x01010101);
  EXPECT_EQ(acc.ManDragDrops, 2 * 0x01010101);
  EXPECT_EQ(acc.HotkeysUsed, 2 * 0x01010101);
  EXPECT_EQ(acc.PreemptiveBreaks, 2 * 0x01010101);
  EXPECT_EQ(acc.ExtraCounters[0], 2u * 0x01010101u);
  EXPECT_EQ(acc.PoliteTime, 2 * 0x0101);
  EXPECT_EQ(acc.KbdShortcuts, 2u * 0x01010101u);
  EXPECT_EQ(acc.SecsDelayBreak, 2u * 0x01010101u);
  EXPECT_EQ(acc.TouchHold, 2u * 0x01010101u);
  EXPECT_EQ(acc.BuiltinKbdSecs, 2u * 0x01010101u);
  EXPECT_EQ(acc.MinsActiveWithNDG, 2 * 0x0101);
  // Settings are taken over, so two merges still leave the pattern once.
  EXPECT_EQ(acc.BrkTimerOn, 0x0101);
  EXPECT_EQ(acc.StretchOn, 0x0101);
  EXPECT_EQ(acc.Date, 0x01010101u);
  // Fields kept from the receiving record stay at the zero that acc started with.
  EXPECT_EQ(acc.NumMonitors, 0);
  EXPECT_EQ(acc.Reserved[0], 0);
  EXPECT_EQ(acc.RecMagic, 0u);
}
