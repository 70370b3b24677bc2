#include "flockview/app/core/periodsummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/userdatafile.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/recordwriter.h"
#include "testsupport/testenv.h"
#include "testsupport/tzscope.h"

namespace flockview {
namespace {

common::DailyRecord Day(int month, int day, int work) {
  common::DailyRecord r = common::DailyRecord::Fresh();
  const int64_t midnight = common::LocalDate(2024, month, day);
  r.Date = static_cast<uint32_t>(midnight + 11 * 3600);
  r.StartOfDay = static_cast<uint32_t>(midnight + 8 * 3600 + 15 * 60);
  r.EndOfDay = static_cast<uint32_t>(midnight + 16 * 3600 + 45 * 60);
  r.WorkSecs = work;
  r.KbdWorkSecs = work / 2;
  r.BreaksCompleted = 3;
  r.NatBreaks4min = 4;
  r.AvgBrkLen = 200;
  r.BrkTimerOn = 1;
  return r;
}

std::string FileBytes(const std::vector<common::DailyRecord>& records) {
  common::UserDataFile file;
  file.SetProfileName("Ann");
  for (const auto& r : records) file.AppendRecord(r);
  const std::string path = testsupport::MakeTempDir("ps") + "/f.tid";
  EXPECT_EQ(file.Save(path), "");
  return testsupport::ReadFile(path);
}

// The summary the user data file loader gives for the same period.
PeriodSummary LoaderSummary(const std::string& path, const BuildPeriod& period, std::string* error) {
  common::UserDataFile file;
  *error = file.Load(path, false, static_cast<uint32_t>(period.from), static_cast<uint32_t>(period.to));
  PeriodSummary s;
  CLocalDayTable days(period.from, period.to);
  for (const auto& d : file.Records())
    if (d.WorkSecs != 0) s.AddDay(d, days, period.Middle());
  return s;
}

TEST(PeriodReader, AgreesWithTheLoaderOnDisorderedAndDamagedFiles) {
  BuildPeriod period{common::LocalDate(2024, 5, 1), common::LocalDate(2024, 5, 31)};
  common::DailyRecord bad = Day(5, 9, 999);
  bad.RecMagic = 0x12345678;
  std::vector<common::DailyRecord> records = {
      Day(4, 30, 5000),  // before the period
      Day(5, 3, 3600),   Day(5, 5, 7200),
      Day(5, 4, 1800),   // goes back in time: removes 5 May
      bad,               // damaged: skipped
      Day(5, 6, 0),      // no work: no day with data
      Day(5, 7, 2400),   Day(5, 7, 4800),  // the later record of a day wins
      Day(6, 1, 9000),   // after the period
  };
  common::DailyRecord y1998 = Day(5, 10, 100);
  y1998.Date = static_cast<uint32_t>(common::LocalDate(1998, 6, 1));
  records.push_back(y1998);
  std::string bytes = FileBytes(records) + std::string(100, '\x01');  // a record cut short
  const std::string path = testsupport::MakeTempDir("ps") + "/ann.tid";
  ASSERT_TRUE(testsupport::WriteFile(path, bytes));

  CPeriodReader reader(period);
  PeriodReadResult fast = reader.Read(path);
  std::string loaderError;
  PeriodSummary slow = LoaderSummary(path, period, &loaderError);
  ASSERT_EQ(fast.error, loaderError);
  EXPECT_EQ(fast.error, "");
  EXPECT_EQ(fast.identity.name, "Ann");
  EXPECT_EQ(fast.summary.daysWithData, 3);  // 3, 4 and 7 May
  EXPECT_EQ(fast.summary.daysWithData, slow.daysWithData);
  EXPECT_EQ(fast.summary.workSecs, 3600u + 1800u + 4800u);
  EXPECT_EQ(fast.summary.workSecs, slow.workSecs);
  EXPECT_EQ(fast.summary.kbdWorkSecs, slow.kbdWorkSecs);
  EXPECT_DOUBLE_EQ(fast.summary.risk, slow.risk);
  EXPECT_DOUBLE_EQ(fast.summary.overallComplianceMin, slow.overallComplianceMin);
  EXPECT_EQ(fast.summary.startMinutes, 3 * (8 * 60 + 15));
  EXPECT_EQ(fast.summary.endMinutes, 3 * (16 * 60 + 45));
  EXPECT_EQ(fast.summary.halfDays[0] + fast.summary.halfDays[1], 3);

  // The same reader serves the next file from its buffer.
  PeriodReadResult again = reader.Read(path);
  EXPECT_EQ(again.summary.workSecs, fast.summary.workSecs);
}

TEST(PeriodReader, FailuresGiveTheLoadersTexts) {
  BuildPeriod period{common::LocalDate(2024, 5, 1), common::LocalDate(2024, 5, 31)};
  const std::string dir = testsupport::MakeTempDir("ps");
  common::DailyRecord bad = Day(5, 9, 999);
  bad.RecMagic = 1;
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty.tid", "", "Bad header block"},
      {"short.tid", FileBytes({}).substr(0, 100), "Bad header block"},
      {"old.tid", std::string("\xE1\x4D\xAD\x0B", 4) + std::string(300, '\0'), "V1 data no longer supported"},
      {"allbad.tid", FileBytes({bad}), "Corrupt data"},
      {"norecords.tid", FileBytes({}), ""},
  };
  CPeriodReader reader(period);
  for (const Case& c : cases) {
    ASSERT_TRUE(testsupport::WriteFile(dir + "/" + c.name, c.bytes));
    PeriodReadResult r = reader.Read(dir + "/" + c.name);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.summary.daysWithData, 0) << c.name;
  }
  EXPECT_EQ(reader.Read(dir + "/missing.tid").error, "No file found");
}

// The period record a read gives, as text: every summed field that the record shows.
std::string RecordText(const PeriodReadResult& r, const BuildPeriod& period) {
  std::string text;
  CRecordWriter writer;
  writer.AttachText(&text);
  PeriodIdentity id;
  id.name = r.identity.name;
  id.version = r.identity.version;
  WritePeriodRecord(writer, r.summary, id, period.Days(), period.to);
  return text + " halves " + std::to_string(r.summary.halfDays[0]) + "/" + std::to_string(r.summary.halfDays[1]) +
         " " + std::to_string(r.summary.halfKbdErrors[0]) + "/" + std::to_string(r.summary.halfKbdErrors[1]);
}

// One read for several periods gives for each what a reader of that period alone gives, also when
// records outside a period change what a load keeps (a clock set back across the periods).
TEST(PeriodReader, ReadingSeveralPeriodsAtOnceGivesWhatEachAloneGives) {
  const std::vector<BuildPeriod> periods = {
      {common::LocalDate(2024, 4, 20), common::LocalDate(2024, 5, 10)},
      {common::LocalDate(2024, 5, 5), common::LocalDate(2024, 5, 31)},  // overlaps the first
      {common::LocalDate(2024, 7, 1), common::LocalDate(2024, 7, 7)},   // a month apart
  };
  common::DailyRecord bad = Day(5, 9, 999);
  bad.RecMagic = 0x12345678;
  common::DailyRecord errors = Day(5, 25, 3000);
  errors.KbdErrors = 40;
  struct Case {
    const char* name;
    std::string bytes;
    int days[3];  // days with data per period
  } cases[] = {
      {"inorder.tid", FileBytes({Day(4, 19, 100), Day(4, 22, 3600), Day(5, 6, 1800), errors, Day(6, 15, 7200),
                                 Day(7, 2, 900), Day(7, 8, 600)}),
       {2, 2, 1}},
      // Back to April after 20 May: a load of the later period alone keeps 20 and 22 May; a load of
      // all the days would have lost 20 May.
      {"clockback.tid", FileBytes({Day(5, 20, 3600), Day(4, 25, 1200), Day(5, 22, 2400), Day(7, 3, 500)}), {1, 2, 1}},
      {"sameday.tid", FileBytes({Day(5, 7, 2400), Day(5, 7, 4800), Day(7, 1, 0)}), {1, 1, 0}},
      {"damaged.tid", FileBytes({Day(4, 21, 3600), bad}), {1, 0, 0}},  // "Corrupt data" for the others
      {"allbad.tid", FileBytes({bad}), {0, 0, 0}},
      {"empty.tid", "", {0, 0, 0}},
  };
  const std::string dir = testsupport::MakeTempDir("ps");
  CPeriodReader all(periods);
  ASSERT_EQ(all.PeriodCount(), 3u);
  std::vector<PeriodReadResult> results;
  for (const Case& c : cases) {
    ASSERT_TRUE(testsupport::WriteFile(dir + "/" + c.name, c.bytes));
    all.ReadAll(dir + "/" + c.name, results);
    ASSERT_EQ(results.size(), 3u);
    for (size_t p = 0; p < periods.size(); ++p) {
      CPeriodReader alone(periods[p]);
      const PeriodReadResult want = alone.Read(dir + "/" + c.name);
      EXPECT_EQ(results[p].error, want.error) << c.name << " period " << p;
      EXPECT_EQ(results[p].identity.name, want.identity.name) << c.name << " period " << p;
      EXPECT_EQ(results[p].summary.daysWithData, c.days[p]) << c.name << " period " << p;
      EXPECT_EQ(RecordText(results[p], periods[p]), RecordText(want, periods[p])) << c.name << " period " << p;
    }
  }
  all.ReadAll(dir + "/damaged.tid", results);
  EXPECT_EQ(results[0].error, "");
  EXPECT_EQ(results[1].error, "Corrupt data");
  all.ReadAll(dir + "/missing.tid", results);
  for (const PeriodReadResult& r : results) EXPECT_EQ(r.error, "No file found");
}

// The codes of an encoded record in the order they were written.
std::vector<std::string> WrittenCodes(const std::string& encoded) {
  std::vector<std::string> codes;
  size_t start = 0;
  for (size_t end; (end = encoded.find('\xFF', start)) != std::string::npos; start = end + 1)
    codes.push_back(encoded.substr(start, 2));
  return codes;
}

// Every field the field table forms from the period sums is written, in the table's period order,
// and reads back into the record as a value; a rule that read the wrong sum or wrote nothing shows.
TEST(PeriodRecord, EveryFieldWithAPeriodRuleIsWrittenInOrderAndReadsBack) {
  testsupport::ScopedTimeZone zone("UTC");
  PeriodSummary s;
  s.daysWithData = 2;
  // Each rule's sum gets a value of its own, large enough that every form of it is not 0.
  int k = 0;
  for (const HsrFieldInfo* f : PeriodFields()) {
    ++k;
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (!std::is_same_v<M, std::monostate>) {
            using V = std::remove_reference_t<decltype(s.*member)>;
            s.*member = static_cast<V>(std::is_same_v<V, uint8_t> ? 10 + k : 20000 + 100 * k);
          }
        },
        f->period.source);
  }
  std::string text;
  CRecordWriter writer;
  writer.AttachText(&text);
  PeriodIdentity id;
  id.login = "ann";
  WritePeriodRecord(writer, s, id, 30, common::LocalDate(2024, 3, 30));
  const std::vector<std::string> written = WrittenCodes(text);
  // After the identity, the days and the calibrations come the summary fields, in the table's order.
  const std::vector<std::string> lead = {"DV", "DT", "RU", "RE", "MX", "DA", "DS", "IM", "IK"};
  ASSERT_GE(written.size(), lead.size());
  EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + static_cast<long>(lead.size())), lead);
  std::vector<std::string> summary(written.begin() + static_cast<long>(lead.size()), written.end());
  std::vector<std::string> want;
  for (const HsrFieldInfo* f : PeriodFields()) want.push_back(FieldCodeText(f->code));
  EXPECT_EQ(summary, want);
  const CHSRRecord read(text);
  for (const HsrFieldInfo* f : PeriodFields())
    EXPECT_NE(read.NumberField(f->code).value_or(0), 0) << FieldCodeText(f->code) << " reads back as 0";

  // Worked by hand: the timer on one day of two is 50 %, four hours of keyboard work are 2 a day.
  s.brkTimerOn = 1;
  s.kbdWorkSecs = 4 * 3600;
  WritePeriodRecord(writer, s, id, 30, common::LocalDate(2024, 3, 30));
  const CHSRRecord worked(text);
  EXPECT_EQ(worked.Usage().timedBreaksEnabled, 50);
  EXPECT_EQ(worked.Usage().keyboardHours, 2.0f);
}

TEST(PeriodRecord, RealFormatsSwitchBelowOneHundredth) {
  EXPECT_EQ(FormatPeriodReal(0.5), "0.5000");
  EXPECT_EQ(FormatPeriodReal(0.001234), "0.001234");
  EXPECT_EQ(FormatPeriodReal2(1.666), "1.67");
  EXPECT_EQ(FormatPeriodReal2(0.005), "0.0050");
  // The same text as printf's, rounding ties and all, for every kind of value the summaries hold.
  for (double v : {0.0, 0.01, 0.009999, 0.00005, 0.000000500001, 0.125, 2.5e-7, 0.12345, 0.987654321, 1.00005,
                   -0.5, -0.004, 123456.78915, 4294967295.0, 1e300, 7.0 / 3}) {
    char four[400], two[400];
    std::snprintf(four, sizeof four, v >= 0.01 ? "%0.4f" : "%0.6f", v);
    std::snprintf(two, sizeof two, v >= 0.01 ? "%0.2f" : "%0.4f", v);
    EXPECT_EQ(FormatPeriodReal(v), four) << v;
    EXPECT_EQ(FormatPeriodReal2(v), two) << v;
  }
  BuildPeriod p{common::LocalDate(2024, 3, 1), common::LocalDate(2024, 3, 30)};
  EXPECT_EQ(p.Days(), 30);  // across the change to summer time where there is one
  EXPECT_EQ((BuildPeriod{common::LocalDate(2024, 3, 1), common::LocalDate(2024, 3, 1)}).Days(), 1);
}

TEST(PeriodRecord, RealFormatsRoundAsPrintfOverManyValuesTiesAndTheirNeighbours) {
  std::vector<double> values;
  // Exact ties at two and four decimals (k / 8 and k / 32 hundredths... in binary), each with the
  // doubles on either side of it, positive and negative.
  for (int k = 1; k < 400; k += 2) {
    for (double tie : {k / 8.0, k / 800.0, k / 32.0, k / 320000.0, k * 1048576.0 + 0.5 / 100, k / 2.0 / 100}) {
      for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e308)}) {
        values.push_back(v);
        values.push_back(-v);
      }
    }
  }
  // Values of every size the summaries hold and beyond (a fixed seed: the same values every run).
  uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    const double mantissa = static_cast<double>(seed >> 11) / 9007199254740992.0;
    const int exponent = static_cast<int>(seed % 80) - 40;
    values.push_back(std::ldexp(mantissa, exponent) * (seed & 1 ? 1 : 1000));
  }
  for (double v : {1e15, 9.2e15, 1e17, 1e19, 1.8446744073709552e19, 1e22, 4294967295.0 / 3600, 0.01, 0.0099999999999999985}) {
    values.push_back(v);
    values.push_back(-v);
  }
  int wrong = 0;
  for (double v : values) {
    char four[400], two[400];
    std::snprintf(four, sizeof four, v >= 0.01 ? "%0.4f" : "%0.6f", v);
    std::snprintf(two, sizeof two, v >= 0.01 ? "%0.2f" : "%0.4f", v);
    if (FormatPeriodReal(v) != four || FormatPeriodReal2(v) != two) {
      if (++wrong <= 10) ADD_FAILURE() << std::hexfloat << v << ": " << FormatPeriodReal(v) << " / " << four << ", "
                                       << FormatPeriodReal2(v) << " / " << two;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << values.size();
}

}  // namespace
}  // namespace flockview

namespace flockview {
namespace {

TEST(LocalDayTable, ClockChangesKeepDaysAndMinutesRight) {
  testsupport::ScopedTimeZone zone("America/New_York");
  // 10 March 2024 has 23 hours there.
  BuildPeriod p{common::LocalDate(2024, 3, 1), common::LocalDate(2024, 3, 30)};
  EXPECT_EQ(p.Days(), 30);
  CLocalDayTable days(p.from, p.to);
  EXPECT_EQ(days.DayCount(), 30);
  const int64_t change = common::LocalDate(2024, 3, 10);
  EXPECT_EQ(days.DayIndex(change + 5 * 3600), 9);
  EXPECT_EQ(days.DayIndex(common::LocalDate(2024, 3, 11) - 1), 9);
  EXPECT_EQ(days.DayIndex(common::LocalDate(2024, 3, 11)), 10);
  EXPECT_EQ(days.MinuteOfDay(change + 5 * 3600), 6 * 60);  // 05:00 after midnight reads 06:00
  EXPECT_EQ(days.MinuteOfDay(common::LocalDate(2024, 3, 20) + 8 * 3600 + 60), 8 * 60 + 1);
  EXPECT_EQ(days.DayIndex(p.from - 1), -1);
  EXPECT_EQ(days.DayIndex(common::LocalDate(2024, 3, 31)), -1);
}

}  // namespace
}  // namespace flockview
