// Running a find: validity of the description, the date window, the three modes with Hide
// Resolved, the cumulative description and the date settings kept between finds.
#include <gtest/gtest.h>

#include "common/localcalendar.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findrun.h"

#include "flockview/reports/core/foundset.h"
#include "testsupport/testenv.h"
#include "testsupport/tzscope.h"

using namespace flockview;
using namespace flockview::find;

namespace {

// Records 0..n-1 with rightClicks = their index.
HsrRecordList Records(int n) {
  HsrRecordList list;
  for (int i = 0; i < n; ++i) {
    auto r = std::make_unique<CHSRRecord>();
    // rightClicks equals the list index, so a find for more than n right clicks picks exactly
    // indices n+1 and up; for example, over 5 among 10 records gives 6..9. Found lists hold these
    // list indices, not recordNumber, which is one higher.
    r->EditUsage().rightClicks = i;
    r->recordNumber = i + 1;
    list.push_back(std::move(r));
  }
  return list;
}

void ClicksOver(CFindCriteria& c, int n) {
  // BRC is the right-clicks box and TRC its number; the description reads this as "If over n right
  // clicks/day".
  c.Page(CFindCriteria::kMouse).SetChecked("BRC", true);
  c.Page(CFindCriteria::kMouse).SetText("TRC", std::to_string(n));
}

}  // namespace

TEST(FindRunTest, DescriptionValidity) {
  // A fixed UTC zone keeps LocalTimeOf and the dates printed in the description the same on every
  // machine.
  testsupport::ScopedTimeZone tz("UTC0");
  const int64_t now = testsupport::LocalTimeOf(2026, 3, 10, 15);
  CFindCriteria c;
  // With nothing ticked, the criteria are NothingSelected and the text is only the placeholder.
  FindDescription d = c.Describe(now);
  EXPECT_EQ(d.validity, FindValidity::NothingSelected);
  EXPECT_EQ(d.text, "<No search parameters selected yet>");
  EXPECT_EQ(InvalidFindMessage(d.validity),
            "You have not specified anything to find. Specify some find parameters and try again.");

  // A ticked box with no number is Unspecified, and its place in the text shows <UNSPECIFIED>.
  c.Page(CFindCriteria::kMouse).SetChecked("BRC", true);
  d = c.Describe(now);
  EXPECT_EQ(d.validity, FindValidity::Unspecified);
  EXPECT_EQ(d.text, "If over <UNSPECIFIED>");
  EXPECT_NE(InvalidFindMessage(d.validity).find("Look for <UNSPECIFIED> in the search"),
            std::string::npos);

  ClicksOver(c, 3);
  CSearchTime& t = c.Time();
  t.SetChecked("BDT", true);
  t.SetNumber("IDTS", CSearchTime::kBetween);
  t.SetChecked("BDTA", true);
  t.SetChecked("BDTB", true);
  t.SetNumber("DDTA", testsupport::LocalTimeOf(2026, 3, 2, 9));
  // The after-date is one day later than the before-date, so the window is empty and the
  // description is BadDates.
  t.SetNumber("DDTB", testsupport::LocalTimeOf(2026, 3, 1, 9));
  d = c.Describe(now);
  EXPECT_EQ(d.validity, FindValidity::BadDates);
  EXPECT_EQ(d.text, "<Bad dates>");
  EXPECT_EQ(InvalidFindMessage(d.validity),
            "The date range you have specified is not valid. Start date must not be after end date.");
  // Equal after- and before-dates are valid: both ends are inclusive, as the "on or after" and "on
  // or before" wording shows.
  t.SetNumber("DDTB", testsupport::LocalTimeOf(2026, 3, 2, 9));
  d = c.Describe(now);
  EXPECT_TRUE(d.Valid());
  EXPECT_EQ(d.text,
            "If over 3 right clicks/day & Include data from on or after \"03-02-2026\" & Include "
            "data from on or before \"03-02-2026\"");
  // An after-date later than yesterday with no before-date is an empty window too...
  t.SetChecked("BDTB", false);
  // With no before-date the window ends yesterday, so an after-date of now lies past the end.
  t.SetNumber("DDTA", now);
  EXPECT_EQ(c.Describe(now).validity, FindValidity::BadDates);
  // ... but dates left in an unused date criterion never block a find.
  t.SetChecked("BDT", false);
  EXPECT_TRUE(c.Describe(now).Valid());
}

// The window is built from local midnights: with nothing set it runs from a fixed early start to
// yesterday's midnight.
TEST(FindRunTest, DateWindow) {
  testsupport::ScopedTimeZone tz("UTC0");
  const int64_t now = testsupport::LocalTimeOf(2026, 3, 10, 15);
  const int64_t yesterday = testsupport::LocalTimeOf(2026, 3, 9);
  CFindCriteria c;
  CSearchTime& t = c.Time();
  DateWindow w = t.Window(now);
  EXPECT_EQ(w.start, testsupport::LocalTimeOf(1990, 1, 1));
  EXPECT_EQ(w.end, yesterday);
  t.SetChecked("BDT", true);
  // Last 7 days means yesterday and the six days before it, so the start is six midnights before
  // yesterday.
  t.SetText("TDTN", "7");
  w = t.Window(now);
  EXPECT_EQ(w.end, yesterday);
  EXPECT_EQ(w.start, testsupport::LocalTimeOf(2026, 3, 3));
  t.SetText("TDTN", "0");
  // Zero days gives the same start as the end, so the window is yesterday alone.
  EXPECT_EQ(t.Window(now).start, yesterday);
  t.SetNumber("IDTS", CSearchTime::kBetween);
  t.SetChecked("BDTA", true);
  // In Between mode an after-date is used as given (1000 seconds, not rounded to a midnight), and
  // with no before-date the end stays yesterday.
  t.SetNumber("DDTA", 1000);
  w = t.Window(now);
  EXPECT_EQ(w.start, 1000);
  EXPECT_EQ(w.end, yesterday);
  // A mode number that is neither last-days nor Between gives the single day of yesterday.
  t.SetNumber("IDTS", 7);
  w = t.Window(now);
  EXPECT_EQ(w.start, yesterday);
  EXPECT_EQ(w.end, yesterday);
}

TEST(FindRunTest, WhetherAFindLimitsItsDates) {
  struct Case {
    bool box;
    int64_t mode;
    bool after, before;
    bool limits;
  } cases[] = {
      {false, CSearchTime::kLastDays, false, false, false},
      {false, CSearchTime::kBetween, true, true, false},
      {true, CSearchTime::kLastDays, false, false, true},
      {true, CSearchTime::kBetween, true, false, true},
      {true, CSearchTime::kBetween, false, true, true},
      {true, CSearchTime::kBetween, false, false, false},
      {true, 7, false, false, true},  // an unknown mode is the single day of yesterday
  };
  // A find limits dates only when BDT is ticked and the mode gives a bound: last-days, an unknown
  // mode, or Between with at least one of its two dates ticked.
  for (const Case& k : cases) {
    CFindCriteria c;
    CSearchTime& t = c.Time();
    t.SetChecked("BDT", k.box);
    t.SetNumber("IDTS", k.mode);
    t.SetChecked("BDTA", k.after);
    t.SetChecked("BDTB", k.before);
    EXPECT_EQ(t.LimitsDates(), k.limits) << k.box << " " << k.mode << " " << k.after << k.before;
  }
}

TEST(FindRunTest, ModesWithHideResolved) {
  HsrRecordList records = Records(10);
  // Records 2 and 8 are resolved, so with hideResolved they are hidden whenever they are in the
  // current set.
  records[8]->reportStatus = kResolved;
  records[2]->reportStatus = kResolved;
  CFindCriteria c;
  FindSession session;
  FindRunOptions o;
  o.now = 1800000000;
  o.hideResolved = true;

  // A New find tests every record and ignores hiding, so resolved record 8 is found with 6, 7 and
  // 9.
  ClicksOver(c, 5);  // 6..9
  FindResult r = RunFind(c, session, o, records, AllRecords(records));
  EXPECT_EQ(r.found, (std::vector<uint32_t>{6, 7, 8, 9}));
  const std::string d1 = r.start.description.text;
  // After a New find the cumulative description is just that find's own text.
  EXPECT_EQ(session.cumulative, d1);

  // AND: only visible records are tested; the hidden resolved 8 is left in the found set.
  c.Page(CFindCriteria::kMouse).SetChecked("BRC", false);
  c.Page(CFindCriteria::kMouse).SetChecked("BHMU", true);
  c.Page(CFindCriteria::kMouse).SetText("THMU", "1");
  records[7]->EditUsage().mouseHours = 2;
  records[8]->EditUsage().mouseHours = 2;
  o.mode = FindMode::And;
  // AND tests only visible members of {6,7,8,9}: 6 and 9 pass, 7 (mouseHours 2) drops, and hidden
  // 8 is kept untested, giving {6,8,9}.
  FindResult r2 = RunFind(c, session, o, records, r.found);
  EXPECT_EQ(r2.found, (std::vector<uint32_t>{6, 8, 9}));
  EXPECT_EQ(session.cumulative, d1 + " AND " + r2.start.description.text);

  // OR never removes a visible record; the not visible ones (outside, or hidden) are tested.
  ClicksOver(c, 0);
  c.Page(CFindCriteria::kMouse).SetChecked("BHMU", false);
  c.Page(CFindCriteria::kMouse).SetText("TRC", "1");
  c.Page(CFindCriteria::kMouse).SetChecked("BRC", false);
  c.Page(CFindCriteria::kMouse).SetChecked("BHMO", true);
  // With BRC unticked, only the BHMO test is active.
  c.Page(CFindCriteria::kMouse).SetText("THMO", "1");  // mouseHours > 1: records 7 and 8
  o.mode = FindMode::Or;
  // OR keeps the visible 6 and 9 untested and tests the rest, including hidden 8; only 7 and 8
  // have mouseHours 2, so they join, giving {6,7,8,9}.
  FindResult r3 = RunFind(c, session, o, records, r2.found);
  EXPECT_EQ(r3.found, (std::vector<uint32_t>{6, 7, 8, 9}));
  // The first and last " OR " are at the same place, so the cumulative text holds exactly one OR
  // joiner.
  EXPECT_EQ(session.cumulative.find(" OR "), session.cumulative.rfind(" OR "));

  // AND after a find that found nothing finds nothing (and tests nothing).
  o.mode = FindMode::And;
  EXPECT_TRUE(RunFind(c, session, o, records, {}).found.empty());

  // A new find replaces the cumulative description.
  o.mode = FindMode::New;
  // New ignores the current list, so only 7 and 8 pass the mouseHours test.
  FindResult r4 = RunFind(c, session, o, records, r3.found);
  EXPECT_EQ(session.cumulative, r4.start.description.text);
  EXPECT_EQ(r4.found, (std::vector<uint32_t>{7, 8}));
}

TEST(FindRunTest, FoundSetFollowsTheSameRules) {
  HsrRecordList records = Records(6);
  CFoundSet found;
  // Reset(6, true) starts with every record in the set.
  found.Reset(records.size(), true);
  records[1]->reportStatus = kResolved;
  CFindCriteria c;
  ClicksOver(c, 2);
  // Prepare runs before each direct EvaluateFind or EvaluateFindInto call in these tests.
  c.Prepare({1800000000, false});
  // AND with Hide Resolved: record 1 is hidden, not tested, and stays in the set.
  EvaluateFindInto(c, records, found, FindMode::And, true);
  EXPECT_TRUE(found.Contains(1));
  EXPECT_FALSE(found.Contains(0));
  EXPECT_TRUE(found.Contains(3));
  // OR re-tests the hidden resolved record.
  EvaluateFindInto(c, records, found, FindMode::Or, true);
  EXPECT_FALSE(found.Contains(1));
}

TEST(FindRunTest, InvalidFindChangesNothing) {
  HsrRecordList records = Records(3);
  CFindCriteria c;
  FindSession session;
  session.cumulative = "earlier";
  FindRunOptions o;
  o.presetsFolder = testsupport::MakeTempDir("invalid");
  std::vector<uint32_t> current = {1};
  // Empty criteria are invalid, so the current list comes back as given.
  FindResult r = RunFind(c, session, o, records, current);
  EXPECT_FALSE(r.start.description.Valid());
  EXPECT_EQ(r.found, current);
  EXPECT_EQ(session.cumulative, "earlier");
  // An invalid find writes no recent-search presets.
  EXPECT_TRUE(ListPresets(o.presetsFolder).empty());
}

TEST(FindRunTest, DataFilesPassTheDateAndKeepDates) {
  testsupport::ScopedTimeZone tz("UTC0");
  const int64_t now = testsupport::LocalTimeOf(2026, 3, 10, 15);
  HsrRecordList records = Records(2);
  records[0]->endOfPeriod = static_cast<int32_t>(now - 30 * 86400);
  // Record 0 ends 30 days back and falls outside a 7-day window; record 1 ends yesterday and falls
  // inside it.
  records[1]->endOfPeriod = static_cast<int32_t>(now - 86400);
  CFindCriteria c;
  c.Time().SetChecked("BDT", true);
  c.Time().SetText("TDTN", "7");
  FindSession session;
  FindRunOptions o;
  o.now = now;
  FindResult r = RunFind(c, session, o, records, AllRecords(records));
  EXPECT_EQ(r.found, (std::vector<uint32_t>{1}));
  EXPECT_EQ(r.start.window.start, testsupport::LocalTimeOf(2026, 3, 3));
  EXPECT_EQ(r.start.window.end, testsupport::LocalTimeOf(2026, 3, 9));
  o.dataFilesEnabled = true;
  // With data files enabled, records are no longer filtered by date, so record 0 is found too, yet
  // the result still reports the window.
  r = RunFind(c, session, o, records, AllRecords(records));
  EXPECT_EQ(r.found, (std::vector<uint32_t>{0, 1}));
  // The find stores its date settings in the session; here lastDays is kept as the text "7".
  ASSERT_TRUE(session.lastDates);
  EXPECT_EQ(session.lastDates->lastDays, "7");

  // The next dialog's date page restores them; without them it takes the default period.
  CFindCriteria next;
  // When saved dates are given, Open restores the box and day count from them.
  next.Time().Open({now, &*session.lastDates, true, 30, true});
  EXPECT_TRUE(next.Time().Checked("BDT"));
  EXPECT_EQ(next.Time().Text("TDTN"), "7");
  CFindCriteria fresh;
  // Without saved dates, the third field set gives TDTN the passed count, 14; the box stays
  // unticked, DDTA is 30 days (2592000 s) before now and DDTB is now.
  fresh.Time().Open({now, nullptr, true, 14, false});
  EXPECT_EQ(fresh.Time().Text("TDTN"), "14");
  EXPECT_FALSE(fresh.Time().Checked("BDT"));
  EXPECT_EQ(fresh.Time().Number("DDTA"), now - 2592000);
  EXPECT_EQ(fresh.Time().Number("DDTB"), now);
  CFindCriteria other;
  // With the third field false, the day count is left empty.
  other.Time().Open({now, nullptr, false, 14, true});
  EXPECT_EQ(other.Time().Text("TDTN"), "");
}

TEST(FindRunTest, LargeListsAreSplitAndJoinedInOrder) {
  // Large lists are tested in ranges side by side; the result must be the same list-order set.
  HsrRecordList records;
  for (int i = 0; i < 50001; ++i) {
    auto r = std::make_unique<CHSRRecord>();
    // Multiplying by 7919 modulo 1000 spreads right-click values over 0..999, and every 11th
    // record is resolved.
    r->EditUsage().rightClicks = (i * 7919) % 1000;
    r->reportStatus = i % 11 == 0 ? kResolved : kNoActionYet;
    records.push_back(std::move(r));
  }
  CFindCriteria c;
  ClicksOver(c, 500);
  c.Prepare({1800000000, false});
  std::vector<uint32_t> half;
  for (uint32_t i = 0; i < records.size(); i += 2) half.push_back(i);
  for (FindMode mode : {FindMode::New, FindMode::And, FindMode::Or}) {
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < records.size(); ++i) {
      const bool in = i % 2 == 0;
      const bool visible = in && records[i]->reportStatus != kResolved;
      // New tests every record, AND tests only visible members, and OR tests only non-visible
      // ones; an untested record keeps its membership.
      const bool tested = mode == FindMode::New || (mode == FindMode::And) == visible;
      if (tested ? records[i]->Usage().rightClicks > 500 : in) expected.push_back(i);
    }
    EXPECT_EQ(EvaluateFind(c, records, half, mode, true), expected) << static_cast<int>(mode);
  }
}

TEST(FindRunTest, IntoAFoundSetObject) {
  // The shape of the record list's found set: one flag per record index.
  struct Flags {
    std::vector<bool> in;
    size_t Size() const { return in.size(); }
    // The local type EvaluateFindInto accepts here, beside CFoundSet, needs only Size, Contains,
    // Reset and Set.
    bool Contains(size_t i) const { return i < in.size() && in[i]; }
    void Reset(size_t n, bool all) { in.assign(n, all); }
    void Set(size_t i, bool v) { if (i < in.size()) in[i] = v; }
  } found;
  HsrRecordList records = Records(8);
  found.Reset(8, false);
  for (size_t i : {1, 3, 6, 7}) found.Set(i, true);
  CFindCriteria c;
  ClicksOver(c, 4);
  c.Prepare({1800000000, false});
  // AND over {1,3,6,7} with over 4 keeps only 6 and 7, the members with more than four right
  // clicks.
  EvaluateFindInto(c, records, found, FindMode::And, false);
  EXPECT_EQ(found.in, (std::vector<bool>{false, false, false, false, false, false, true, true}));
  // New then tests all eight records, giving 5, 6 and 7.
  EvaluateFindInto(c, records, found, FindMode::New, false);
  EXPECT_EQ(found.in, (std::vector<bool>{false, false, false, false, false, true, true, true}));
}

TEST(FindRunTest, LargeListsTestedSideBySideGiveTheRecordByRecordResult) {
  // Enough records for the list to be split into ranges tested on several threads; the joined
  // result must be what testing each record in list order gives, in every mode.
  constexpr int kCount = 60001;
  HsrRecordList records = Records(kCount);
  for (int i = 0; i < kCount; ++i) {
    records[i]->EditUsage().rightClicks = (i * 7919) % 1000;
    records[i]->SetName(i % 3 ? "Lee" : "Ann");
    records[i]->reportStatus = i % 11 == 0 ? kResolved : kNoActionYet;
  }
  CFindCriteria c;
  ClicksOver(c, 400);
  c.Page(CFindCriteria::kID).SetChecked("BNM", true);
  // TNM "l" matches the "Lee" names whatever their case, so together with the clicks test the
  // result is split across the list.
  c.Page(CFindCriteria::kID).SetText("TNM", "l");
  FindSession session;
  FindRunOptions o;
  o.now = 1800000000;
  // BeginFind runs once before any test; below, c.Test on each record in list order is the
  // reference result.
  ASSERT_TRUE(BeginFind(c, session, o).description.Valid());
  std::vector<uint32_t> current;
  for (uint32_t i = 0; i < kCount; i += 2) current.push_back(i);
  for (FindMode mode : {FindMode::New, FindMode::And, FindMode::Or}) {
    for (bool hide : {false, true}) {
      // Membership is kept as one byte per record so that the reference can look it up by index.
      std::vector<uint8_t> in(kCount, 0);
      for (uint32_t i : current) in[i] = 1;
      std::vector<uint32_t> expected;
      for (uint32_t i = 0; i < kCount; ++i) {
        const bool visible = in[i] && !(hide && records[i]->reportStatus == kResolved);
        const bool tested = mode == FindMode::New || (mode == FindMode::And) == visible;
        if (tested ? c.Test(*records[i]) : in[i] != 0) expected.push_back(i);
      }
      EXPECT_EQ(EvaluateFind(c, records, current, mode, hide), expected)
          << static_cast<int>(mode) << (hide ? " hiding resolved" : "");
    }
  }
}
