// The compiled tests of a find give the same answers as the rules they were compiled from: the
// level ranges at every boundary, the last-days window around each midnight, and every field the
// steps read straight from the record reads what its getter reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "flockview/find/core/findcriteria.h"
#include "flockview/find/core/findstep.h"
#include "flockview/find/core/findvalues.h"
#include "flockview/reports/core/hsrrecord.h"

using namespace flockview;
using namespace flockview::find;

namespace {

std::vector<float> BoundaryValues() {
  // The values include signed zeros, both infinities, NaN and the smallest denormal, plus each
  // listed boundary with the floats just above and below it, so a range off by one step shows.
  std::vector<float> v = {-1.0f, -0.0f, 0.0f, 2.0f, 1e30f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::denorm_min()};
  for (float b : {0.0f, 0.1f, 0.25f, 0.3f, 0.5f, 0.59f, 0.75f, 0.79f, 0.9f, 1.0f}) {
    v.push_back(b);
    v.push_back(std::nextafter(b, 2.0f));
    v.push_back(std::nextafter(b, -2.0f));
  }
  return v;
}

// Every comparison with NaN is false, so NaN is never in range.
bool InRange(double lo, double hi, float v) { return v >= lo && v <= hi; }

}  // namespace

TEST(FindStepTest, LevelRangesMatchTheLevelRules) {
  // Indices -1 and those past the last level have no range, and the pass test must then reject
  // every value.
  for (int index = -1; index <= 16; ++index) {
    double lo = 0, hi = 0;
    const bool compliance = ComplianceRange(index, lo, hi);
    for (float v : BoundaryValues()) {
      SCOPED_TRACE("compliance " + std::to_string(index) + " at " + std::to_string(v));
      EXPECT_EQ(compliance && InRange(lo, hi, v), CompliancePasses(index, v));
    }
    const bool risk = RiskRange(index, lo, hi);
    for (float v : BoundaryValues()) {
      SCOPED_TRACE("risk " + std::to_string(index) + " at " + std::to_string(v));
      EXPECT_EQ(risk && InRange(lo, hi, v), RiskPasses(index, v));
    }
  }
  double lo, hi;
  // Compliance has a range at index 14 but none at 15, and risk has none at 6.
  EXPECT_TRUE(ComplianceRange(14, lo, hi));
  EXPECT_FALSE(ComplianceRange(15, lo, hi));
  EXPECT_FALSE(RiskRange(6, lo, hi));
}

TEST(FindStepTest, LastDaysMatchesWholeDaysCountedTowardZero) {
  constexpr int64_t kNow = 1800000000;
  for (const char* days : {"-2", "-1", "0", "1", "7", "99999999999999999999"}) {
    CFindCriteria c;
    c.Time().SetChecked("BDT", true);
    c.Time().SetText("TDTN", days);
    c.Prepare({kNow, false});
    // The expectation reads the day count with LeadingInteger, including the count too large for
    // an int64.
    const int64_t n = LeadingInteger(days);
    for (int64_t day = -3; day <= 9; ++day)
      for (int64_t second : {-1, 0, 1, 86399}) {
        // Records are placed a second before, on, a second after and the last second of each day
        // from three days ahead to nine days back.
        const int64_t dt = kNow - day * 86400 + second;
        CHSRRecord r;
        // endOfPeriod is 32 bits; these times stay below its limit.
        r.endOfPeriod = static_cast<int32_t>(dt);
        SCOPED_TRACE(std::string(days) + " days, record at now - " + std::to_string(kNow - dt));
        // Integer division rounds toward zero, so a record less than a day in the future counts as
        // 0 days back.
        EXPECT_EQ(c.Test(r), (kNow - dt) / 86400 <= n);
      }
  }
}

TEST(FindStepTest, FieldsReadStraightFromTheRecordMatchTheirGetters) {
  CFindCriteria c({{"PKey=Login", "Key=Site"}});
  // Distinct values in every numeric field, and a second record of zeros (and 24 hours).
  CHSRRecord varied, zeros;
  int numeric = 0;
  for (char a = 'A'; a <= 'Z'; ++a)
    for (char b = 'A'; b <= 'Z'; ++b) {
      const int code = FieldCode(std::string{a, b});
      // SetNumberField returns true only for codes naming a numeric field; varied gets values
      // cycling from 3 to 10.5 in steps of 1.25, and zeros gets 0 in the same fields.
      if (varied.SetNumberField(code, 3 + (++numeric % 7) * 1.25)) zeros.SetNumberField(code, 0);
    }
  ASSERT_GT(numeric, 40);
  int direct = 0;
  for (int p = 0; p < c.PageCount(); ++p)
    for (const Criterion& k : c.Page(p).Criteria()) {
      // Call loads go through getters and are skipped; each other criterion is rebuilt as a step
      // of load, part and offset and read with detail::Load.
      if (k.form.load == FieldLoad::Call) continue;
      ++direct;
      SCOPED_TRACE(k.check);
      FindStep s;
      s.load = k.form.load;
      s.part = k.part;
      s.offset = k.offset;
      for (CHSRRecord* r : {&varied, &zeros}) {
        const double v = detail::Load(s, *r);
        if (k.number) {
          EXPECT_EQ(v, k.number(*r));
        }
        if (k.pred) {
          // cmp 0 means nonzero, 1 means equal to the constant, and anything else means not equal.
          EXPECT_EQ(k.form.cmp == 0 ? v != 0 : k.form.cmp == 1 ? v == k.form.constant
                                                                : v != k.form.constant,
                    k.pred(*r));
        }
      }
    }
  // Nearly every criterion reads its field directly; the worked-out ones keep their getters.
  EXPECT_GE(direct, 45);
  const Criterion& breaks = c.Page(CFindCriteria::kBreakTimer).Criteria()[2];
  EXPECT_EQ(breaks.check, "BBT");
  // Break time is stored in seconds but compared as whole minutes, so it needs its getter.
  EXPECT_EQ(breaks.form.load, FieldLoad::Call);  // seconds shown as whole minutes
}

TEST(FindStepTest, ProgramRunsCheapTestsFirst) {
  CFindCriteria c({{"PKey=Login", "Key=Site"}});
  c.Page(CFindCriteria::kHR).SetChecked("B" + CSearchHR::Letters(0), true);
  c.Page(CFindCriteria::kHR).SetText("T" + CSearchHR::Letters(0), "Lima");
  c.Page(CFindCriteria::kID).SetChecked("BNM", true);
  c.Page(CFindCriteria::kID).SetText("TNM", "AB");
  c.Page(CFindCriteria::kKbd).SetChecked("BKC", true);
  c.Page(CFindCriteria::kKbd).SetText("TKC", "5");
  c.Prepare({1800000000, false});
  // Steps are ordered by cost, not by page: the keyboard Range, then the name Prefix, then the HR
  // Equals.
  ASSERT_EQ(c.Program().size(), 3u);
  EXPECT_EQ(c.Program()[0].op, FindStep::Op::Range);
  EXPECT_EQ(c.Program()[1].op, FindStep::Op::Prefix);
  EXPECT_EQ(c.Program()[2].op, FindStep::Op::Equals);
  // The needles are lower-cased once; the records' texts keep their case.
  EXPECT_EQ(std::string(c.Program()[1].needle, c.Program()[1].needleSize), "ab");
  CHSRRecord r;
  r.EditUsage().keypresses = 6;
  r.SetName("aBcd");
  r.userRow = std::make_shared<CUserRow>("u");
  r.userRow->SetColumn(0, "u");
  // Equals ignores case, so LIMA matches Lima, but LIMAX fails because the whole text must match,
  // not only its start.
  r.userRow->SetColumn(2, "LIMA");
  EXPECT_TRUE(c.Test(r));
  r.userRow->SetColumn(2, "LIMAX");
  EXPECT_FALSE(c.Test(r));
}

TEST(FindStepTest, EveryBodyAreaInEveryMatch) {
  // Each area marked alone, and a record with only that area (or only its neighbour) flagged.
  for (int area = 0; area < kBodyAreaCount; ++area) {
    // The neighbour wraps from the last area to area 0.
    const int other = (area + 1) % kBodyAreaCount;
    for (int match : {CSearchDisLocation::kAtLeastOne, CSearchDisLocation::kAll,
                      CSearchDisLocation::kNone, CSearchDisLocation::kAnyArea}) {
      CFindCriteria c;
      CSearchPage& p = c.Page(CFindCriteria::kDisLocation);
      p.SetChecked("BCPDL", true);
      p.SetNumber("ICPLT", match);
      p.SetChecked(CSearchDisLocation::MarkerKey(area), true);
      c.Prepare({1800000000, false});
      CHSRRecord same, neighbour, none;
      same.EditSurvey().bodyAreas[area] = true;
      neighbour.EditSurvey().bodyAreas[other] = true;
      SCOPED_TRACE("area " + std::to_string(area) + " match " + std::to_string(match));
      // AtLeastOne and All pass only the record with the marked area; AnyArea also passes the
      // neighbour; None passes the neighbour and the empty record.
      const bool some = match == CSearchDisLocation::kAtLeastOne || match == CSearchDisLocation::kAll;
      EXPECT_EQ(c.Test(same), some || match == CSearchDisLocation::kAnyArea);
      EXPECT_EQ(c.Test(neighbour), !some);
      EXPECT_EQ(c.Test(none), match == CSearchDisLocation::kNone);
    }
  }
}
