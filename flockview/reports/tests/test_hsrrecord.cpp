/*
 * Tests how CHSRRecord turns one record run of code-value-0xFF fields into typed values and back.
 * Also tested: how CRecordWriter escapes, formats and parses values, and the helpers around
 * records: letter-pair field codes, list cell texts, status names and renumbering. FullRecord sets
 * every stored field so round trips can be checked field by field. Randomized runs with fixed
 * seeds check that decoding never crashes and that one save brings any run to a stable form. They
 * also check that reading the leading record of a line agrees with decoding that record's text,
 * and that number reading agrees with std::from_chars.
 */
#include "flockview/reports/core/hsrrecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <set>

#include "common/dailyrecord.h"
#include "common/vocabulary.h"
#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/listcolumns.h"
#include "flockview/reports/core/recordwriter.h"
#include "testsupport/tzscope.h"

using namespace flockview;

namespace {

// A single 0xFF byte ends each stored field.
const std::string kEnd(1, '\xFF');

// A field as stored: code letters, value, 0xFF.
std::string F(const char* code, const std::string& value) { return code + value + kEnd; }

// Dates written as text (DV) and shown in cells (DT) depend on the local zone, so the fixture pins
// it to UTC.
class HsrRecordTest : public ::testing::Test {
 protected:
  testsupport::ScopedTimeZone zone_{"UTC"};
};

// A record with every stored field set to a value unlike its default.
CHSRRecord FullRecord() {
  // n starts at 2 and grows per field, so each field gets a different non-default value. Flags are
  // set for n % 3 != 0, bytes stay within 1..200, and reals carry more than two decimals. DV is
  // skipped because it is written from DT.
  CHSRRecord r;
  int n = 1;
  for (const HsrFieldInfo& f : HsrFields()) {
    ++n;
    if (f.kind == FieldKind::Text) {
      if (f.code != FieldCode("DV")) r.SetTextField(f.code, "text " + std::to_string(n) + " 50%");
    } else if (f.kind == FieldKind::Flag) {
      r.SetNumberField(f.code, n % 3 != 0);
    } else if (f.kind == FieldKind::Real) {
      r.SetNumberField(f.code, n * 1.25 + 0.123456);
    } else if (f.kind == FieldKind::Byte) {
      r.SetNumberField(f.code, n % 200 + 1);
    } else {
      r.SetNumberField(f.code, n * 1000 + 7);
    }
  }
  // A status other than 0 so the status field is written too.
  r.reportStatus = 3;
  r.endOfPeriod = 1710460800;  // 2024-03-15 00:00 UTC
  r.SetDateText("03-15-2024");
  r.EditUsage().mouseStrain = 12.34f;      // file form: hundredths
  r.EditUsage().keyboardStrain = 5.7f;     // file form: tenths
  r.EditUsage().avgTimeBetweenBreaks = 300;  // written in seconds
  r.EditUsage().naturalBreaks4m = 0.33f;
  r.EditUsage().naturalBreaks16m = 0.17f;
  r.EditUsage().basicBreakCompliance = 0;  // supplied as 0: kept
  r.EditUsage().overallBreakCompliance = 0.8571428f;
  r.EditUsage().microBreakCompliance = 0.5f;
  return r;
}

}  // namespace

TEST_F(HsrRecordTest, FieldCodesAreLetterPairs) {
  EXPECT_EQ(FieldCode("MC"), 314);
  EXPECT_EQ(FieldCode("AC"), 2);
  EXPECT_EQ(FieldCode("ZZ"), 675);
  EXPECT_EQ(FieldCode("M"), -1);
  EXPECT_EQ(FieldCode("mc"), -1);
  EXPECT_EQ(FieldCodeText(455), "RN");
  EXPECT_EQ(FieldCodeText(676), "??");
  for (const HsrFieldInfo& f : HsrFields()) {
    EXPECT_EQ(FieldCode(FieldCodeText(f.code)), f.code);
    EXPECT_EQ(FindHsrField(f.code), &f);
  }
  EXPECT_EQ(FindHsrField(FieldCode("QQ")), nullptr);
  // The body-area codes are those of the vocabulary, in its order.
  for (int i = 0; i < kBodyAreaCount; ++i) {
    EXPECT_EQ(FieldCodeText(kBodyAreaCodes[i]), common::kBodyAreas[i].code) << i;
    EXPECT_EQ(BodyAreaIndex(kBodyAreaCodes[i]), i);
  }
}

// "MC" with no end byte stores nothing, so every field keeps its default and work restriction is
// 24. Compliances that were not stored are derived on decoding, even from zeros, while a record
// built without decoding keeps -1 in all three.
TEST_F(HsrRecordTest, RunWithoutFieldEndGivesDefaultsAndDerivedCompliances) {
  CHSRRecord r("MCsome text without an end");
  EXPECT_EQ(r.ManagerComments(), "");
  EXPECT_EQ(r.Usage().workRestrictionLength, 24.0f);
  EXPECT_EQ(r.recordNumber, 0);
  // From zeros: no break timer (0), expected breaks below 1 (1), no micro-breaks (0).
  EXPECT_EQ(r.Usage().basicBreakCompliance, 0.0f);
  EXPECT_EQ(r.Usage().overallBreakCompliance, 1.0f);
  EXPECT_EQ(r.Usage().microBreakCompliance, 0.0f);
  CHSRRecord fresh;
  EXPECT_EQ(fresh.Usage().basicBreakCompliance, -1.0f);
  EXPECT_EQ(fresh.Usage().overallBreakCompliance, -1.0f);
  EXPECT_EQ(fresh.Usage().microBreakCompliance, -1.0f);
}

// Escape keeps letters, digits, '-', '_' and '.'; writes '%', space, '#', '+', '[' and ']' as %XX
// with lower-case hex; turns '&' into "and", 0xFF into a space, '"' into '\'', ';' into ',' and
// angle brackets into braces; and turns control bytes and high bytes into '_'.
TEST_F(HsrRecordTest, EscapingTable) {
  struct Case { std::string in, out; } cases[] = {
      {"50% & more", "50%25%20and%20more"},
      {"\xFF", " "},
      {"#+[]", "%23%2b%5b%5d"},
      {"say \"hi\"; <b>", "say%20'hi',%20{b}"},
      {std::string("a\x01\x1f\x80\xFE" "z"), "a____z"},
      {"plain-text_1.2", "plain-text_1.2"},
  };
  for (const Case& c : cases) EXPECT_EQ(CRecordWriter::Escape(c.in), c.out) << c.in;
  // Reading undoes only the percent escapes.
  CHSRRecord r(F("MC", CRecordWriter::Escape("50% & more")));
  EXPECT_EQ(r.ManagerComments(), "50% and more");
}

// Each run is decoded into a fresh record and one property is checked.
TEST_F(HsrRecordTest, DecodingRules) {
  struct Case {
    std::string run;
    std::function<bool(const CHSRRecord&)> check;
    const char* what;
  } cases[] = {
      {F("BI", "240"), [](auto& r) { return r.Usage().avgTimeBetweenBreaks == 4; }, "BI 240 is seconds"},
      {F("BI", "239"), [](auto& r) { return r.Usage().avgTimeBetweenBreaks == 239; }, "BI 239 is minutes"},
      {F("TM", "1234.9"), [](auto& r) { return r.Usage().mouseStrain == 12.34f; }, "TM hundredths"},
      {F("TK", "57"), [](auto& r) { return r.Usage().keyboardStrain == 5.7f; }, "TK tenths"},
      {F("MM", "5670") , [](auto& r) { return r.Usage().pointerTravel == 2; }, "MM pixels"},
      {F("MM", "5669"), [](auto& r) { return r.Usage().pointerTravel == 1; }, "MM integer division"},
      {F("AI", "1") + F("PK", "2") + F("WB", "01"),
       [](auto& r) { return r.Survey().antiInflammatories && !r.Survey().painKillers && r.Survey().wristBraces; }, "flags"},
      {F("RN", "12abc") + F("DA", "abc") + F("DS", "-5"),
       [](auto& r) { return r.recordNumber == 12 && r.Usage().daysInAverage == 0 && r.Usage().daysInPeriod == -5; },
       "leading digits"},
      {F("RN", "99999999999"), [](auto& r) { return r.recordNumber == INT32_MAX; }, "saturates"},
      {F("OK", "0.25") + F("HM", "x"), [](auto& r) { return r.Usage().desktopRisk == 0.25f && r.Usage().mouseHours == 0; },
       "reals"},
      {F("HM", "1e999") + F("HK", "nan"),
       [](auto& r) { return r.Usage().mouseHours > 1e38f && r.Usage().keyboardHours == 0; }, "huge and nan"},
      {F("MC", "first") + F("MC", "last"), [](auto& r) { return r.ManagerComments() == "last"; },
       "the last value wins"},
      {F("QQ", "x") + F("q", "") + F("RU", "jdoe"), [](auto& r) { return r.NetworkLogin() == "jdoe"; },
       "unknown codes skipped"},
      {F("MC", "50%"), [](auto& r) { return r.ManagerComments() == "50%"; },
       "percent with one character after it"},
      {F("MC", "%zz%41"), [](auto& r) { return r.ManagerComments() == std::string("\0A", 2); },
       "bad hex digits count as 0"},
      {F("NA", "10") + F("NB", "6") + F("NC", "2.5") + F("ND", "1"),
       [](auto& r) {
         // NA to ND are stored cumulatively and read as bands: 10 - 6 = 4, 6 - 2.5 is expected to
         // give 4, 2.5 - 1 = 1.5, and ND stays 1.
         return r.Usage().naturalBreaks15s == 4 && r.Usage().naturalBreaks60s == 4 && r.Usage().naturalBreaks4m == 1.5f &&
                r.Usage().naturalBreaks16m == 1.0f;
       },
       "cumulative natural breaks into bands"},
      {F("CB", "0") + F("TA", "100") + F("TB", "50") + F("BK", "3") + F("BS", "1"),
       [](auto& r) { return r.Usage().basicBreakCompliance == 0.0f; }, "a stored 0 stays 0"},
      {F("TA", "100") + F("TB", "50") + F("BK", "3") + F("BS", "1"),
       [](auto& r) { return r.Usage().basicBreakCompliance == 0.375f; }, "absent CB is derived"},
      {F("TA", "100") + F("TF", "50") + F("MT", "3.4") + F("MN", "1.2"),
       [](auto& r) { return r.Usage().microBreakCompliance == 0.375f; }, "absent CI is derived"},
      {F("BE", "100") + F("BK", "1") + F("BS", "1"),
       [](auto& r) { return r.Usage().basicBreakCompliance == 0.5f; },
       "a percentage switch counts as a fraction"},
  };
  // A stored CB of 0 is kept as it is, while an absent CB or CI is derived from the counts; BE of
  // 100 is treated as a switch that is on.
  for (const Case& c : cases) {
    CHSRRecord r(c.run);
    EXPECT_TRUE(c.check(r)) << c.what;
  }
}

// The overall compliance is derived with the shared OverallBreakComplianceOf from the summary
// fields. TH is converted from hours to seconds (6 * 3600), BD and TG pass as seconds, and BI of
// 45 stays minutes because it is below 240.
TEST_F(HsrRecordTest, OverallComplianceIsDerivedFromTheSummary) {
  std::string run = F("BE", "1") + F("BK", "2") + F("BS", "1") + F("PB", "1") + F("NC", "3") +
                    F("ND", "1") + F("TH", "6") + F("BD", "300") + F("TG", "120") + F("BI", "45");
  CHSRRecord r(run);
  common::BreakComplianceInputs in;
  in.enabled = 1;
  in.completed = 2;
  in.skipped = 1;
  in.preemptive = 1;
  in.natural4min = 3;  // NC + ND as bands: (3 - 1) + 1
  in.workSecs = 6 * 3600;
  in.avgBreakLen = 300;
  in.delaySecs = 120;
  in.avgBetween = 45;
  EXPECT_FLOAT_EQ(r.Usage().overallBreakCompliance, static_cast<float>(common::OverallBreakComplianceOf(in)));
  EXPECT_GT(r.Usage().overallBreakCompliance, 0.0f);
  EXPECT_LT(r.Usage().overallBreakCompliance, 1.0f);
}

// Fields are written in the table's order, and those still at their default are left out. DV is
// written as a date from endOfPeriod. Reals below 0.01, a stored 0 among them, take four decimals;
// others take two. TM is written in hundredths, TK in tenths and MM in pixels (3 * 2835 = 8505).
// BI is written in seconds (300 * 60 = 18000), WD's default is written as 24.00, and NA and NB are
// cumulative integers (1 + 2 + 1.5 + 0.25 = 4.75 gives "4").
TEST_F(HsrRecordTest, WritesFieldsInOrderAndForms) {
  CHSRRecord r;
  r.SetManagerComments("call back");
  r.reportStatus = 2;
  r.recordNumber = 7;
  r.endOfPeriod = 1710460800;
  r.SetNetworkLogin("jdoe");
  r.EditSurvey().antiInflammatories = true;
  r.EditSurvey().bodyAreas[0] = true;  // BR
  r.EditSurvey().bodyAreas[28] = true; // HE
  r.EditUsage().desktopRisk = 0.005f;
  r.EditUsage().mouseStrain = 12.34f;
  r.EditUsage().keyboardStrain = 5.7f;
  r.EditUsage().mouseHours = 1.5f;
  r.EditUsage().pointerTravel = 3;
  r.EditUsage().avgTimeBetweenBreaks = 300;
  r.EditUsage().naturalBreaks15s = 1;
  r.EditUsage().naturalBreaks60s = 2;
  r.EditUsage().naturalBreaks4m = 1.5f;
  r.EditUsage().naturalBreaks16m = 0.25f;
  r.EditUsage().basicBreakCompliance = 0;
  r.EditUsage().microBreakCompliance = 0.75f;
  r.EditUsage().touchThird = -3;
  std::string expected = F("MC", "call%20back") + F("MS", "2") + F("RN", "7") +
                         F("DV", "03-15-2024") + F("DT", "1710460800") + F("RU", "jdoe") +
                         F("AI", "1") + F("BR", "1") + F("HE", "1") + F("OK", "0.0050") +
                         F("TM", "1234") + F("TK", "57") + F("HM", "1.50") + F("MM", "8505") +
                         F("BI", "18000") + F("WD", "24.00") + F("NA", "4") + F("NB", "3") +
                         F("NC", "1.75") + F("ND", "0.25") + F("CB", "0.0000") + F("CI", "0.75") +
                         F("TN", "-3");
  EXPECT_EQ(r.Encode(), expected);

  // Through a file the record ends with a line end.
  std::string text;
  CRecordWriter w;
  w.AttachText(&text);
  // The writer leaves out an empty text and a zero integer entirely, and a negative real below
  // 0.01 takes four decimals.
  w.WriteText(FieldCode("RU"), "");  // empty text: nothing
  w.WriteInt(FieldCode("RN"), 0);    // zero: nothing
  w.WriteReal(FieldCode("OK"), -2.5f);
  EXPECT_EQ(text, F("OK", "-2.5000"));
  // Attaching clears the attached string before anything is written.
  w.AttachText(&text);
  EXPECT_EQ(text, "");  // attaching empties the caller's text
}

TEST_F(HsrRecordTest, RealFormsAroundOneHundredth) {
  // Four decimals for values below 0.01 as the file's readers see them; the float nearest to 0.01
  // lies just below it.
  struct Case { float value; const char* text; } cases[] = {
      {0.01f, "0.0100"}, {0.005f, "0.0050"}, {0.02f, "0.02"}, {1.5f, "1.50"},
      {-0.5f, "-0.5000"}, {0.0f, ""},
  };
  // 0 is written as nothing, since a zero field is left out.
  for (const Case& c : cases) EXPECT_EQ(CRecordWriter::FormatReal(c.value), c.text) << c.value;
  CHSRRecord r;
  r.EditUsage().desktopRisk = 0.01f;
  EXPECT_NE(r.Encode().find(F("OK", "0.0100")), std::string::npos);
}

// Every field decodes to the value encoded, and a second encode gives exactly the first bytes.
TEST_F(HsrRecordTest, RoundTripKeepsEveryField) {
  const CHSRRecord original = FullRecord();
  const std::string once = original.Encode();
  CHSRRecord read(once);
  EXPECT_TRUE(read.SameFields(original));
  for (const HsrFieldInfo& f : HsrFields()) {
    if (f.kind == FieldKind::Text)
      EXPECT_EQ(*read.TextField(f.code), *original.TextField(f.code)) << FieldCodeText(f.code);
    else
      EXPECT_EQ(read.NumberField(f.code), original.NumberField(f.code)) << FieldCodeText(f.code);
  }
  // Read, saved and read again: the same values and the same bytes.
  CHSRRecord again(read.Encode());
  EXPECT_TRUE(again.SameFields(read));
  EXPECT_EQ(again.Encode(), once);
}

// Reals keep their extra digits through a save. The bands come from the cumulative values: 9 - 5 =
// 4 for the 15-second band, and 5 - 2.999 is expected to give 3 for the 60-second band.
TEST_F(HsrRecordTest, RoundTripOfValuesWithManyDecimals) {
  // Values written by another program with more digits than the usual two survive a save.
  // (DV is always written from DT, so the run carries both.)
  std::string run = F("DV", "03-15-2024") + F("DT", "1710460800") + F("OK", "0.123456") + F("CD", "0.857142") + F("NC", "2.999") + F("ND", "0.001") +
                    F("NB", "5") + F("NA", "9") + F("WE", "-0.000123");
  CHSRRecord read(run);
  EXPECT_FLOAT_EQ(read.Usage().desktopRisk, 0.123456f);
  EXPECT_EQ(read.Usage().naturalBreaks60s, 3);
  EXPECT_EQ(read.Usage().naturalBreaks15s, 4);
  CHSRRecord again(read.Encode());
  EXPECT_TRUE(again.SameFields(read));
  EXPECT_EQ(again.Usage().naturalBreaks60s, 3);
  EXPECT_EQ(again.Usage().naturalBreaks4m, read.Usage().naturalBreaks4m);
}

// The encoded bytes must also match, so the stored 0 is written out rather than left to default.
TEST_F(HsrRecordTest, ZeroWorkRestrictionLengthSurvivesASave) {
  // An absent WD means 24 hours (no restriction); a stored 0 must not turn into that on a save.
  CHSRRecord zero(F("WD", "0"));
  EXPECT_EQ(zero.Usage().workRestrictionLength, 0.0f);
  CHSRRecord saved(zero.Encode());
  EXPECT_EQ(saved.Usage().workRestrictionLength, 0.0f);
  EXPECT_EQ(saved.Encode(), zero.Encode());
  // The usual values keep their forms, and the default still reads as 24.
  EXPECT_NE(CHSRRecord(F("WD", "8")).Encode().find("WD8.00\xff"), std::string::npos);
  EXPECT_EQ(CHSRRecord(std::string_view{}).Usage().workRestrictionLength, 24.0f);
}

// Cell texts: MS shows the status name, RN is padded to five digits, and DT shows day-month-year
// hours:minutes in the local zone. Hr columns come from the linked user row; without one, column 1
// shows "<Unknown>" and others are empty.
TEST_F(HsrRecordTest, CellTextsAndStatus) {
  CHSRRecord r;
  r.reportStatus = 4;
  r.recordNumber = 42;
  r.endOfPeriod = 1710510300;  // 2024-03-15 13:45 UTC
  r.SetName("Jane");
  r.EditSurvey().treatmentStatus = 2;
  EXPECT_EQ(CellText(r, ColumnId::Field(FieldCode("MS"))), "Resolved");
  EXPECT_EQ(CellText(r, ColumnId::Field(FieldCode("RN"))), "00042");
  EXPECT_EQ(CellText(r, ColumnId::Field(FieldCode("DT"))), "15-03-2024 13:45");
  EXPECT_EQ(CellText(r, ColumnId::Field(FieldCode("NM"))), "Jane");
  EXPECT_EQ(CellText(r, ColumnId::Field(FieldCode("MV"))), "");
  EXPECT_EQ(CellText(r, ColumnId::Field(FieldCode("OS"))), "");
  EXPECT_EQ(CellText(r, ColumnId::Hr(1)), "<Unknown>");
  EXPECT_EQ(CellText(r, ColumnId::Hr(3)), "");
  auto row = std::make_shared<CUserRow>("jdoe");
  row->SetColumn(1, "2024-03-01");
  row->SetColumn(3, "Boston");
  r.userRow = row;
  EXPECT_EQ(CellText(r, ColumnId::Hr(0)), "jdoe");
  EXPECT_EQ(CellText(r, ColumnId::Hr(1)), "2024-03-01");
  EXPECT_EQ(CellText(r, ColumnId::Hr(3)), "Boston");

  // Status names exist for 0 to 4 only; other values give nullptr, and the MS cell is then empty.
  EXPECT_STREQ(StatusName(0), "Never Viewed");
  EXPECT_STREQ(StatusName(2), "Work In Progress");
  EXPECT_EQ(StatusName(5), nullptr);
  EXPECT_EQ(StatusName(-1), nullptr);
  r.reportStatus = 5;
  EXPECT_EQ(CellText(r, ColumnId::Field(FieldCode("MS"))), "");
}

// The first record holding a number keeps it. Later duplicates and zeros get new numbers counting
// up from the largest one present. The result is true only when a zero was numbered.
TEST_F(HsrRecordTest, NumbersAreMadeUnique) {
  auto list = [](std::initializer_list<int32_t> numbers) {
    HsrRecordList records;
    for (int32_t n : numbers) {
      records.push_back(std::make_unique<CHSRRecord>());
      records.back()->recordNumber = n;
    }
    return records;
  };
  auto numbers = [](const HsrRecordList& records) {
    std::vector<int32_t> out;
    for (auto& r : records) out.push_back(r->recordNumber);
    return out;
  };
  {
    // The second and third 7 become 8 and 9, and both changes are recorded.
    HsrRecordList r = list({7, 3, 7, 7});
    std::vector<std::pair<int32_t, int32_t>> changed;
    EXPECT_FALSE(NumberRecords(r, &changed));  // duplicates do not mark the database modified
    EXPECT_EQ(numbers(r), (std::vector<int32_t>{7, 3, 8, 9}));
    EXPECT_EQ(changed.size(), 2u);
  }
  {
    // The largest number is 5, so the zeros become 6 and 7 in list order.
    HsrRecordList r = list({0, 5, 0});
    EXPECT_TRUE(NumberRecords(r));
    EXPECT_EQ(numbers(r), (std::vector<int32_t>{6, 5, 7}));
  }
  {
    // The largest compared unsigned is -1: a new number never wraps to 0 or repeats one.
    HsrRecordList r = list({-1, 1, 1, 0});
    NumberRecords(r);
    std::vector<int32_t> n = numbers(r);
    std::set<int32_t> unique(n.begin(), n.end());
    EXPECT_EQ(unique.size(), n.size());
    EXPECT_EQ(unique.count(0), 0u);
    EXPECT_EQ(n[0], -1);
    EXPECT_EQ(n[1], 1);
  }
}

// 2000 random runs from a fixed seed mix field letters, digits, '%', field ends, NUL and newline
// with random bytes. After one save, decoding and encoding again must give the same bytes.
TEST_F(HsrRecordTest, HostileRunsNeverCrash) {
  std::mt19937 rng(12345);
  const char alphabet[] = {'%', '\xFF', 'A', 'M', 'C', 'N', 'B', '1', '9', '.', '-', 'e', 'f', '\0', '\n'};
  for (int i = 0; i < 2000; ++i) {
    std::string run;
    size_t len = rng() % 300;
    for (size_t j = 0; j < len; ++j)
      run += (rng() % 4 == 0) ? static_cast<char>(rng()) : alphabet[rng() % sizeof alphabet];
    CHSRRecord r(run);
    // One save makes every value writable; after it, saving changes nothing.
    CHSRRecord again(r.Encode());
    EXPECT_EQ(again.Encode(), r.Encode()) << i;
  }
  // A 1 MiB comment is kept whole, NC of 1e300 limits the 4-minute band to the largest float, and
  // an MM below the int32 range gives INT32_MIN.
  std::string huge = "MC" + std::string(1 << 20, 'x') + kEnd + F("NB", "99999999999999999999") +
                     F("NC", "1e300") + F("MM", "-99999999999999999999") + F("OS", std::string(5000, '%'));
  CHSRRecord r(huge);
  EXPECT_EQ(r.ManagerComments().size(), 1u << 20);
  EXPECT_EQ(r.Usage().naturalBreaks4m, 3.4028235e38f);
  EXPECT_EQ(r.Usage().pointerTravel, INT32_MIN);
}

// Reading the leading record of a line in place (escapes decoded field by field) gives the records
// the line's record texts give, split where a field end is followed by the line's first two bytes.
TEST_F(HsrRecordTest, LeadingRecordOfALineIsTheRecordOfItsText) {
  // Lines start with "AB", "RU" or two field ends. Every fifth line gets a field end followed by
  // its first two bytes, forcing a split, and every seventh gets escaped fields. DecodeLeading
  // must consume exactly one record text each time and decode it as the whole text would.
  std::mt19937 rng(777);
  const char alphabet[] = {'\xFF', 'A', 'B', 'M', 'C', 'R', 'U', 'N', '1', '9', '.',
                           '-',    'e', ' ', '%', '%', 'F', 'f', '2', '4', '0'};
  for (int i = 0; i < 3000; ++i) {
    std::string line = i % 2 ? "AB" : (i % 3 ? "RU" : "\xFF\xFF");
    const size_t len = rng() % 200;
    for (size_t j = 0; j < len; ++j)
      line += (rng() % 8 == 0) ? static_cast<char>(rng() | 0x80) : alphabet[rng() % sizeof alphabet];
    if (i % 5 == 0) line += kEnd + line.substr(0, 2) + "12" + kEnd;
    if (i % 7 == 0) line += F("NM", "Given%20Family%20" + std::to_string(i)) + F("RU", "%41%42");
    // The record texts: a field end followed by the first two bytes ends a record.
    std::vector<std::string> texts;
    size_t start = 0;
    // Stopping two bytes short means a field end among the last two bytes cannot start a record,
    // since two bytes of code must follow it.
    for (size_t p = 0; p + 2 < line.size(); ++p) {
      if (line[p] == '\xFF' && line[p + 1] == line[0] && line[p + 2] == line[1]) {
        texts.push_back(line.substr(start, p + 1 - start));
        start = p + 1;
      }
    }
    texts.push_back(line.substr(start));
    std::vector<std::string> got;
    for (size_t at = 0; at < line.size();) {
      CHSRRecord r;
      const size_t n = r.DecodeLeading(std::string_view(line).substr(at));
      // Each call must consume at least one byte, so the loop always ends.
      ASSERT_GT(n, 0u);
      ASSERT_LT(got.size(), texts.size());
      EXPECT_EQ(line.substr(at, n), texts[got.size()]) << i;
      EXPECT_TRUE(r.SameFields(CHSRRecord(texts[got.size()]))) << i;
      got.push_back(r.Encode());
      at += n;
    }
    EXPECT_EQ(got.size(), texts.size()) << i;
  }
}

// Reals read as the general decimal reading does, short forms included; records read their numbers
// the same way.
TEST_F(HsrRecordTest, NumbersReadAsTheGeneralReadingDoes) {
  // Beyond the fixed edge cases, random texts of up to 15 whole digits and up to 16 decimals, a
  // quarter of them negative, test exact agreement with from_chars.
  std::mt19937_64 rng(99);
  std::vector<std::string> texts = {"0", "-0", "1.", ".5", ".", "-.25", "007.500", "123456789012345",
                                    "1234567890123456", "0.000000000000001", "9.99999999999999",
                                    "1e3", "2.5E-2", " 3.25", "+4.75", "12.5x", "0.1", "0.3",
                                    "1.0000000000000002", "4503599627370497.5"};
  for (int i = 0; i < 20000; ++i) {
    const int whole = static_cast<int>(rng() % 16), decimals = static_cast<int>(rng() % 17);
    std::string t = std::to_string(rng() % 10000000000000000ull).substr(0, whole);
    if (decimals) t += "." + std::to_string(rng() % 10000000000000000ull).substr(0, decimals);
    if (rng() % 4 == 0) t = "-" + t;
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    std::string_view digits(t);
    bool negative = false;
    while (!digits.empty() && digits[0] == ' ') digits.remove_prefix(1);
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    double want = 0;  // no number: 0 without a sign
    if (!digits.empty() && (std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '.')) {
      std::from_chars(digits.data(), digits.data() + digits.size(), want);
      if (negative) want = -want;
    }
    EXPECT_EQ(CRecordWriter::ReadDouble(t), want) << t;
    EXPECT_EQ(std::signbit(CRecordWriter::ReadDouble(t)), std::signbit(want)) << t;
    // The record reads its reals and integers as the writer's readers do.
    EXPECT_EQ(CHSRRecord(F("OK", t)).Usage().desktopRisk, CRecordWriter::ReadReal(t)) << t;
    // Integer fields read the same text with ReadInteger and clamp the result to the int32 range.
    const int64_t whole = CRecordWriter::ReadInteger(t);
    const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(whole, INT32_MIN, INT32_MAX));
    EXPECT_EQ(CHSRRecord(F("DA", t)).Usage().daysInAverage, clamped) << t;
  }
  for (const char* t : {"", "7", "-12", " 42", "+3", "12x", "2147483648", "999999999999999999",
                        "9999999999999999999", "99999999999999999999999", "00000000000000000001"}) {
    const int64_t whole = CRecordWriter::ReadInteger(t);
    EXPECT_EQ(CHSRRecord(F("DA", t)).Usage().daysInAverage,
              static_cast<int32_t>(std::clamp<int64_t>(whole, INT32_MIN, INT32_MAX))) << t;
    // NA and NB hold the same value, so the 15-second band, their difference, is always 0.
    EXPECT_EQ(CHSRRecord(F("NB", t) + F("NA", t)).Usage().naturalBreaks15s, 0) << t;
  }
}
