// The Find pages: every page's sentences and tests (table of cases), the preset round trip of every
// key, loading rules and the controls' enabling rules.
#include <gtest/gtest.h>

#include "common/textcodec.h"

#include <functional>
#include <set>
#include <memory>

#include "flockview/app/core/usertable.h"
#include "flockview/find/core/findcriteria.h"
#include "flockview/reports/core/hsrrecord.h"
#include "testsupport/tzscope.h"

using namespace flockview;
using namespace flockview::find;

namespace {

const std::vector<std::string> kHeader = {"PKey=Login", "Name", "Key=Location", "Key=Department",
                                          "Script", "Key=Status"};

FindSetup HrSetup() {
  FindSetup s;
  s.hrHeader = kHeader;
  return s;
}

using Edit = std::function<void(CFindCriteria&)>;
using Rec = std::function<void(CHSRRecord&)>;

struct Case {
  const char* name;
  Edit set;
  std::string sentence;
  Rec passes;  // a record that matches
  Rec fails;   // one that does not (null: none)
};

Edit Box(int page, std::string letters, std::string value) {
  return [=](CFindCriteria& c) {
    c.Page(page).SetChecked("B" + letters, true);
    c.Page(page).SetText("T" + letters, value);
  };
}
// Checks one box by its full key. It is used for criteria that have no value of their own, such as
// "breaks enabled".
Edit Flag(int page, std::string key) {
  return [=](CFindCriteria& c) { c.Page(page).SetChecked(key, true); };
}
// Checks the box "B"+letters and selects list entry index in "C"+letters. A non-empty orKey also
// checks that extra box, which turns "is X" into "X or worse/lower/more". For example,
// List(kBreakTimer, "WP", 2, "BWPU") yields "equal to or lower than \"Low\"".
Edit List(int page, std::string letters, int index, std::string orKey = {}) {
  return [=](CFindCriteria& c) {
    c.Page(page).SetChecked("B" + letters, true);
    c.Page(page).SetNumber("C" + letters, index);
    if (!orKey.empty()) c.Page(page).SetChecked(orKey, true);
  };
}
// Runs a and then b on the same criteria. The comma operator fixes the order, and the tests expect
// the sentence to follow page order in any case.
Edit Both(Edit a, Edit b) {
  return [=](CFindCriteria& c) { a(c), b(c); };
}
// Sets up the discomfort-location page: BCPDL turns the criterion on, ICPLT picks the match rule
// (any area, at least one, all, none), and each code checks its "B"+code box. An empty list leaves
// no area chosen, which the "no marker" case describes as <UNSPECIFIED>.
Edit Location(int match, std::vector<const char*> codes) {
  return [=](CFindCriteria& c) {
    CSearchPage& p = c.Page(CFindCriteria::kDisLocation);
    p.SetChecked("BCPDL", true);
    p.SetNumber("ICPLT", match);
    for (const char* code : codes) p.SetChecked(std::string("B") + code, true);
  };
}
// Marks one body area in the record's survey, using the same two-letter codes that Location
// checks.
Rec Area(const char* code) {
  return [=](CHSRRecord& r) { r.EditSurvey().bodyAreas[BodyAreaIndex(FieldCode(code))] = true; };
}
// Gives the record a user row and sets one HR column. The cases expect the column to be one more
// than the header index: Location is at header index 2 and column 3, and Status is at index 5 and
// column 6.
Rec HrColumn(int column, std::string value) {
  return [=](CHSRRecord& r) {
    r.userRow = std::make_shared<CUserRow>("jdoe");
    r.userRow->SetColumn(column, value);
  };
}

// A fixed clock passed to both Describe and Prepare, so that "last N days" and other relative
// ranges give the same result on every run.
constexpr int64_t kNow = 1800000000;

// Each row pairs an edit with its expected sentence and one record on each side of the boundary.
// Several rows pin exact edges: "over" is strict (8.5 passes over 8, 8.0 fails); text that does
// not parse reads as 0, yet the sentence echoes it ("abc"); 59 seconds in breaks does not exceed 0
// minutes, while 60 does; a compliance of 0.999 is "less than 100%"; and a stored 0.3 counts as
// "Low" risk, while 0.31 does not.
std::vector<Case> Cases() {
  using P = CFindCriteria;
  // In "fewer micro-breaks", 3.2 is expected to fail although it is below 3.7, so the threshold is
  // compared as a whole number. In "last days", the passing end of period is exactly one second
  // after the failing one (kNow − 8·86400 + 1 against kNow − 8·86400).
  return {
      {"id prefix", Box(P::kID, "ID", "ab"), "If employee ID starts with \"ab\"",
       [](CHSRRecord& r) { r.SetEmployeeId("ABC123"); }, [](CHSRRecord& r) { r.SetEmployeeId("a"); }},
      {"id exact length", Box(P::kID, "ID", "ab"), "If employee ID starts with \"ab\"",
       [](CHSRRecord& r) { r.SetEmployeeId("ab"); }, [](CHSRRecord& r) { r.SetEmployeeId("xab"); }},
      {"product id", Box(P::kID, "RI", "t-9"), "If Tenvora ID starts with \"t-9\"",
       [](CHSRRecord& r) { r.SetProductUserId("T-9000"); }, nullptr},
      {"version", Box(P::kID, "RV", "5.1"), "If Tenvora Version is \"5.1\"",
       [](CHSRRecord& r) { r.SetVersion("5.1.2"); }, [](CHSRRecord& r) { r.SetVersion("5.0"); }},
      {"login and name", Both(Box(P::kID, "RU", "jd"), Box(P::kID, "NM", "Jane")),
       "If Username starts with \"jd\" & If name starts with \"Jane\"",
       [](CHSRRecord& r) { r.SetNetworkLogin("JDOE"), r.SetName("jane doe"); },
       [](CHSRRecord& r) { r.SetNetworkLogin("jdoe"), r.SetName("Joe"); }},
      {"empty prefix matches all", Box(P::kID, "NM", ""), "If name starts with <UNSPECIFIED>",
       [](CHSRRecord& r) { r.SetName("anyone"); }, nullptr},
      {"hr value ignores case", Box(P::kHR, CSearchHR::Letters(0), "sales"),
       "If Location is \"sales\"", HrColumn(3, "Sales"), HrColumn(3, "Sales East")},
      {"hr third key column", Box(P::kHR, CSearchHR::Letters(2), "Active"),
       "If Status is \"Active\"", HrColumn(6, "active"), [](CHSRRecord&) {}},
      {"hours over", Box(P::kWorktime, "THO", "8"), "If computer used over 8 hours/day",
       [](CHSRRecord& r) { r.EditUsage().activeHours = 8.5f; }, [](CHSRRecord& r) { r.EditUsage().activeHours = 8.0f; }},
      {"hours over and under", Both(Box(P::kWorktime, "THO", "2"), Box(P::kWorktime, "THU", "6")),
       "If computer used over 2 hours/day & If computer used under 6 hours/day",
       [](CHSRRecord& r) { r.EditUsage().activeHours = 4; }, [](CHSRRecord& r) { r.EditUsage().activeHours = 6; }},
      {"number box abc reads 0", Box(P::kWorktime, "THO", "abc"),
       "If computer used over abc hours/day", [](CHSRRecord& r) { r.EditUsage().activeHours = 0.5f; },
       [](CHSRRecord& r) { r.EditUsage().activeHours = 0; }},
      {"work restriction", Flag(P::kWorktime, CSearchWorktime::kWorkRestrictionKey),
       "If user has a work restriction", [](CHSRRecord& r) { r.EditUsage().workRestrictionLength = 8; },
       [](CHSRRecord& r) { r.EditUsage().workRestrictionLength = 24; }},
      {"right clicks", Box(P::kMouse, "RC", "5"), "If over 5 right clicks/day",
       [](CHSRRecord& r) { r.EditUsage().rightClicks = 6; }, [](CHSRRecord& r) { r.EditUsage().rightClicks = 5; }},
      {"mousing under at float precision", Box(P::kMouse, "HMU", "0.9"),
       "If mousing under 0.9 hours/day", [](CHSRRecord& r) { r.EditUsage().mouseHours = 0.8f; },
       [](CHSRRecord& r) { r.EditUsage().mouseHours = 0.9f; }},
      {"pointer travel", Box(P::kMouse, "MM", "10"), "If over 10 meters/day",
       [](CHSRRecord& r) { r.EditUsage().pointerTravel = 11; }, [](CHSRRecord& r) { r.EditUsage().pointerTravel = 10; }},
      {"keypress force", Box(P::kKbd, "KI", "100"),
       "If keypress force over 100 msec-held/keystroke",
       [](CHSRRecord& r) { r.EditUsage().keypressIntensity = 101; }, nullptr},
      {"typing under", Box(P::kKbd, "HKU", "1.5"), "If typing under 1.5 hours/day",
       [](CHSRRecord& r) { r.EditUsage().keyboardHours = 1; }, [](CHSRRecord& r) { r.EditUsage().keyboardHours = 2; }},
      {"break time in whole minutes", Box(P::kBreakTimer, "BT", "0"),
       "If time spent in suggested breaks exceeds 0 minutes/day",
       [](CHSRRecord& r) { r.EditUsage().timeInTimedBreaks = 60; },
       [](CHSRRecord& r) { r.EditUsage().timeInTimedBreaks = 59; }},
      {"break length under", Box(P::kBreakTimer, "BDU", "2"), "If avg. break length under 2 minutes",
       [](CHSRRecord& r) { r.EditUsage().avgBreakLength = 119; }, [](CHSRRecord& r) { r.EditUsage().avgBreakLength = 120; }},
      {"compliance 100%", List(P::kBreakTimer, "CB", 14), "If break compliance is \"100%\"",
       [](CHSRRecord& r) { r.EditUsage().basicBreakCompliance = 1.0f; },
       [](CHSRRecord& r) { r.EditUsage().basicBreakCompliance = 0.999f; }},
      {"compliance less than 100%", List(P::kBreakTimer, "CB", 11),
       "If break compliance is \"less than 100%\"",
       [](CHSRRecord& r) { r.EditUsage().basicBreakCompliance = 0.999f; },
       [](CHSRRecord& r) { r.EditUsage().basicBreakCompliance = 1.0f; }},
      {"stored 0.9 is 90% or more", List(P::kBreakTimer, "CD", 6),
       "If overall break compliance is \"90% or more\"",
       [](CHSRRecord& r) { r.EditUsage().overallBreakCompliance = 0.9f; },
       [](CHSRRecord& r) { r.EditUsage().overallBreakCompliance = 0.89f; }},
      {"willpower or lower", List(P::kBreakTimer, "WP", 2, "BWPU"),
       "If willpower level is equal to or lower than \"Low\"",
       [](CHSRRecord& r) { r.EditUsage().willpowerSetting = 3; }, [](CHSRRecord& r) { r.EditUsage().willpowerSetting = 1; }},
      {"willpower exact", List(P::kBreakTimer, "WP", 2), "If willpower level is \"Low\"",
       [](CHSRRecord& r) { r.EditUsage().willpowerSetting = 2; }, [](CHSRRecord& r) { r.EditUsage().willpowerSetting = 3; }},
      {"breaks enabled", Flag(P::kBreakTimer, "BBEE"), "If breaks are enabled",
       [](CHSRRecord& r) { r.EditUsage().timedBreaksEnabled = 1; }, [](CHSRRecord&) {}},
      {"micro-break compliance by text",
       [](CFindCriteria& c) {
         // Micro-break compliance is chosen by typing the entry text into TMN, not by a list
         // index. The text must equal the wording that the sentence quotes.
         c.Page(CFindCriteria::kNDG).SetChecked("BMN", true);
         c.Page(CFindCriteria::kNDG).SetText("TMN", "90% or more");
       },
       "If microbreaks compliance is \"90% or more\"",
       [](CHSRRecord& r) { r.EditUsage().microBreakCompliance = 0.95f; },
       [](CHSRRecord& r) { r.EditUsage().microBreakCompliance = 0.5f; }},
      {"fewer micro-breaks, whole number", Box(P::kNDG, "MTU", "3.7"),
       "If taking fewer than \"3.7\"", [](CHSRRecord& r) { r.EditUsage().microBreaksTaken = 2.9f; },
       [](CHSRRecord& r) { r.EditUsage().microBreaksTaken = 3.2f; }},
      {"more micro-breaks", Box(P::kNDG, "MTO", "3"), "If taking more than 3 microbreaks/day",
       [](CHSRRecord& r) { r.EditUsage().microBreaksTaken = 3.5f; }, nullptr},
      {"reminders disabled", Flag(P::kNDG, "BFED"), "If Nudgelets Disabled", [](CHSRRecord&) {},
       [](CHSRRecord& r) { r.EditUsage().remindersEnabled = 1; }},
      {"discomfort data", List(P::kDisLevel, "MX", 1), "If discomfort data is \"not included\"",
       [](CHSRRecord& r) { r.surveyIncluded = 1; }, [](CHSRRecord&) {}},
      {"normal discomfort or worse", List(P::kDisLevel, "NP", 2, "BNPOW"),
       "If normal discomfort is \"2-Moderate\" or worse",
       [](CHSRRecord& r) { r.EditSurvey().normalDiscomfort = 3; }, [](CHSRRecord& r) { r.EditSurvey().normalDiscomfort = 1; }},
      {"frequency or more", List(P::kDisLevel, "PF", 4, "BPFOM"),
       "If discomfort frequency is \"Most days\" or more",
       [](CHSRRecord& r) { r.EditSurvey().discomfortFrequency = 5; },
       [](CHSRRecord& r) { r.EditSurvey().discomfortFrequency = 3; }},
      {"worse than usual", Flag(P::kDisLevel, "BCPWTN"), "If current discomfort is worse than usual",
       [](CHSRRecord& r) { r.EditSurvey().currentDiscomfort = 3, r.EditSurvey().normalDiscomfort = 2; },
       [](CHSRRecord& r) { r.EditSurvey().currentDiscomfort = 2, r.EditSurvey().normalDiscomfort = 2; }},
      {"any area", Location(CSearchDisLocation::kAnyArea, {}),
       "If user marked any area of discomfort", Area("WR"), [](CHSRRecord&) {}},
      {"one of the marked areas", Location(CSearchDisLocation::kAtLeastOne, {"NE", "HE"}),
       "If one or more of [Head,Neck] are marked", Area("NE"), Area("WR")},
      {"all of the marked areas", Location(CSearchDisLocation::kAll, {"WR", "WL"}),
       "If [Rt Wrist,Lt Wrist] are all marked",
       [](CHSRRecord& r) { Area("WR")(r), Area("WL")(r); }, Area("WR")},
      {"none of the marked areas", Location(CSearchDisLocation::kNone, {"HE"}),
       "If [Head] are all unmarked", Area("WR"), Area("HE")},
      {"no marker", Location(CSearchDisLocation::kAtLeastOne, {}),
       "If one or more of [<UNSPECIFIED> areas] are marked", nullptr, Area("HE")},
      {"status", List(P::kTime, "MS", 4), "If reports status is \"Resolved\"",
       [](CHSRRecord& r) { r.reportStatus = 4; }, [](CHSRRecord& r) { r.reportStatus = 3; }},
      {"reason", List(P::kTime, "RE", 9), "If reports status is \"Scheduled status report\"",
       [](CHSRRecord& r) { r.EditSurvey().reason = 9; }, [](CHSRRecord& r) { r.EditSurvey().reason = 8; }},
      {"last days",
       [](CFindCriteria& c) {
         // The date range lives on the Time page. BDT turns on "last N days", and TDTN holds N as
         // text.
         c.Time().SetChecked("BDT", true);
         c.Time().SetText("TDTN", "7");
       },
       "Include data from last 7 days",
       [](CHSRRecord& r) { r.endOfPeriod = static_cast<int32_t>(kNow - 7 * 86400 - 86399); },
       [](CHSRRecord& r) { r.endOfPeriod = static_cast<int32_t>(kNow - 8 * 86400); }},
      {"contact and question 1 in page order", Both(Flag(P::kMisc, "BAI"), Flag(P::kMisc, "BCQ")),
       "If contact requested & If 'I believe my discomfort is work-related' checked",
       [](CHSRRecord& r) { r.EditSurvey().contactRequested = r.EditSurvey().antiInflammatories = true; },
       [](CHSRRecord& r) { r.EditSurvey().contactRequested = true; }},
      {"medical care", List(P::kMisc, "MV", 3),
       "If user states \"Currently under regular doctor's care\"",
       [](CHSRRecord& r) { r.EditSurvey().treatmentStatus = 3; }, [](CHSRRecord&) {}},
      {"work restriction exceeded", List(P::kMisc, "WE", 6),
       "If Work Restriction limit is exceeded by \"90% or more\"",
       [](CHSRRecord& r) { r.EditUsage().workRestrictionExceeded = 90; },
       [](CHSRRecord& r) { r.EditUsage().workRestrictionExceeded = 80; }},
      {"risk low includes a stored 0.3", List(P::kMisc, "OK", 3), "If overall risk level is \"Low\"",
       [](CHSRRecord& r) { r.EditUsage().desktopRisk = 0.3f; }, [](CHSRRecord& r) { r.EditUsage().desktopRisk = 0.31f; }},
      {"risk average", List(P::kMisc, "OK", 5), "If overall risk level is \"Average\"",
       [](CHSRRecord& r) { r.EditUsage().desktopRisk = 0.59f; }, [](CHSRRecord& r) { r.EditUsage().desktopRisk = 0.3f; }},
  };
}

}  // namespace

// Each case is checked in both directions: its sentence, then that the pass record passes and the
// fail record fails. SCOPED_TRACE tags each failure with the case name, since every case runs
// inside the one test.
TEST(SearchPagesTest, SentencesAndTests) {
  // Pins the time zone to UTC for the loop, so day-based windows do not depend on the machine
  // running the test.
  testsupport::ScopedTimeZone tz("UTC0");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A fresh criteria object per case keeps one case's checked boxes from leaking into the next.
    CFindCriteria criteria(HrSetup());
    c.set(criteria);
    EXPECT_EQ(criteria.Describe(kNow).text, c.sentence);
    // Prepare runs after Describe and before any Test call, with the same fixed clock.
    criteria.Prepare({kNow, false});
    if (c.passes) {
      // Each side gets its own default record, so the pass and fail setups do not combine.
      CHSRRecord r;
      c.passes(r);
      EXPECT_TRUE(criteria.Test(r));
    }
    if (c.fails) {
      CHSRRecord r;
      c.fails(r);
      EXPECT_FALSE(criteria.Test(r));
    }
  }
}

// Text typed behind an unchecked box neither filters records nor shows in the description. The box
// stays disabled but keeps its text, which appears again once the box is checked.
TEST(SearchPagesTest, UncheckedCriteriaPassEveryRecordAndKeepTheirValues) {
  CFindCriteria criteria(HrSetup());
  CSearchPage& p = criteria.Page(CFindCriteria::kWorktime);
  p.SetText("TTHO", "8");
  EXPECT_EQ(criteria.Describe(kNow).text, kNoSearchParameters);
  criteria.Prepare({kNow, false});
  CHSRRecord r;
  EXPECT_TRUE(criteria.Test(r));
  EXPECT_FALSE(p.IsEnabled("TTHO"));
  p.SetChecked("BTHO", true);
  EXPECT_TRUE(p.IsEnabled("TTHO"));
  EXPECT_EQ(p.Text("TTHO"), "8");
}

// Fills every key on every page with a value chosen by the key's first letter, writes a preset,
// loads it into a fresh object and expects identical text. Any key that is not written or not read
// back breaks the equality.
TEST(SearchPagesTest, EveryKeyRoundTripsThroughPresetText) {
  CFindCriteria first(HrSetup());
  int keys = 0;
  for (int i = 0; i < first.PageCount(); ++i) {
    CSearchPage& p = first.Page(i);
    for (const std::string& k : p.Keys()) {
      ++keys;
      // k[0] is the prefix letter, so each key gets a value of the kind it holds. D keys get a
      // number larger than 32 bits, to show they are not narrowed.
      switch (k[0]) {
        // Texts are held in UTF-8: the HR keys' own byte 0xB9 becomes its character in the value.
        case 'T': p.SetText(k, "v" + common::Cp1252ToUtf8(k.substr(1)) + " x=y"); break;
        case 'B': p.SetChecked(k, true); break;
        case 'C': p.SetNumber(k, 2); break;
        case 'I': p.SetNumber(k, 1002); break;
        default: p.SetNumber(k, 1234567890123LL); break;
      }
    }
  }
  // More than 150 keys confirms the pages were really populated, so the round trip is not
  // comparing two nearly empty files.
  EXPECT_GT(keys, 150);
  const std::string text = first.PresetText("all of it");
  // The preset starts with PDESC (the name given) and then PVERS, and the page keys follow in page
  // order, so the ID page's TNM and TRU come first.
  EXPECT_EQ(text.rfind("PDESC=all of it\nPVERS=5.0.17.0\nTNM=vNM x=y\nTRU=", 0), 0u);
  // An HR key's text and check lines appear next to each other. The checked box is written as 1,
  // and the text value carries the key's byte converted to UTF-8, while the key itself keeps its
  // raw byte.
  EXPECT_NE(text.find("\nT\xB9" "F=v\xC2\xB9" "F x=y\nB\xB9" "F=1\n"), std::string::npos);
  // The 64-bit date number survives the write in full.
  EXPECT_NE(text.find("\nDDTA=1234567890123\n"), std::string::npos);
  CFindCriteria second(HrSetup());
  second.ApplyPresetText(text);
  EXPECT_EQ(second.PresetText("all of it"), text);
  // Every key is unique across the pages, so no box takes another's value on loading.
  std::set<std::string> seen;
  for (int i = 0; i < first.PageCount(); ++i)
    for (const std::string& k : first.Page(i).Keys()) EXPECT_TRUE(seen.insert(k).second) << k;
}

// Pins each page's key order, because presets are written in this order and the round-trip text
// depends on it. The Presets page has no keys, and only the first 30 characters of the location
// page's long list are checked.
TEST(SearchPagesTest, PageKeyOrderAsWritten) {
  CFindCriteria c(HrSetup());
  auto keys = [&](int page) {
    std::string s;
    for (const std::string& k : c.Page(page).Keys()) s += k + ",";
    return s;
  };
  EXPECT_EQ(keys(CFindCriteria::kID), "TNM,TRU,TRI,TRV,TID,BNM,BRU,BRI,BRV,BID,");
  EXPECT_EQ(keys(CFindCriteria::kMouse),
            "TRC,BRC,TCC,BCC,TIC,BIC,TLC,BLC,TDC,BDC,TAC,BAC,TMM,BMM,TTM,BTM,THMU,BHMU,THMO,BHMO,");
  EXPECT_EQ(keys(CFindCriteria::kKbd), "THKU,BHKU,THKO,BHKO,TRW,BRW,TTK,BTK,TKI,BKI,TKC,BKC,TTC,BTC,");
  EXPECT_EQ(keys(CFindCriteria::kBreakTimer),
            "TBIU,BBIU,TBIO,BBIO,TBT,BBT,TBKU,BBKU,TBKO,BBKO,TPTO,BPTO,TBDU,BBDU,TBDO,BBDO,BBEE,"
            "BBED,CCB,BCB,CCD,BCD,BWP,BWPU,CWP,");
  EXPECT_EQ(keys(CFindCriteria::kNDG), "TMTU,BMTU,TMTO,BMTO,TMN,BMN,BMED,BMEE,BFED,BFEE,");
  EXPECT_EQ(keys(CFindCriteria::kDisLevel),
            "CMX,BMX,CNP,BNP,CCP,BCP,CPF,BPF,BNPOW,BCPOW,BPFOM,BCPWTN,");
  EXPECT_EQ(keys(CFindCriteria::kTime), "BDT,IDTS,TDTN,BDTB,BDTA,DDTB,DDTA,BMS,CMS,BRE,CRE,");
  EXPECT_EQ(keys(CFindCriteria::kMisc), "BAI,BPK,BWB,BCQ,CMV,BMV,CWE,BWE,COK,BOK,");
  EXPECT_EQ(keys(CFindCriteria::kDisLocation).substr(0, 30), "BCPDL,ICPLT,BHE,BER,BEL,BTR,BW");
  EXPECT_EQ(keys(CFindCriteria::kPresets), "");
  // Three key columns of the header give three criteria, in column order.
  EXPECT_EQ(c.Page(CFindCriteria::kHR).Criteria().size(), 3u);
}

// Shows how ApplyPresetText treats imperfect input: unknown and malformed lines are skipped, and
// keys absent from the text keep their current state.
TEST(SearchPagesTest, LoadingRules) {
  CFindCriteria c(HrSetup());
  CSearchPage& w = c.Page(CFindCriteria::kWorktime);
  w.SetText("TTHU", "3");
  w.SetChecked("BTHU", true);
  // Lines of other keys, a B value of 2, a line without "=", a key differing in case.
  c.ApplyPresetText("PDESC=x\nBTHO=2\nTTHO=8\ngarbage\nbtho=0\nCCB=-1\r\nTNM=a=b");
  EXPECT_TRUE(w.Checked("BTHO"));
  EXPECT_EQ(w.Text("TTHO"), "8");
  EXPECT_EQ(w.Text("TTHU"), "3");  // absent keys keep their state
  EXPECT_TRUE(w.Checked("BTHU"));
  EXPECT_EQ(c.Page(CFindCriteria::kBreakTimer).Number("CCB"), -1);
  EXPECT_EQ(c.Page(CFindCriteria::kID).Text("TNM"), "a=b");
  // A line longer than 254 characters is taken in pieces of 254.
  std::string longLine = "TNM=" + std::string(250, 'x') + "TRU=tail\n";
  c.ApplyPresetText(longLine);
  EXPECT_EQ(c.Page(CFindCriteria::kID).Text("TNM"), std::string(250, 'x'));
  EXPECT_EQ(c.Page(CFindCriteria::kID).Text("TRU"), "tail");
}

// HR check captions get the first letter not already used as an accelerator. "site2" gets none,
// because S is already taken by Site.
TEST(SearchPagesTest, HrCaptionsGetFreeAccelerators) {
  CSearchHR hr({"PKey=Login", "Key=Site", "Key=site2", "Key=Dept", "Name"});
  std::vector<std::string> captions;
  for (const PageControl& ctl : hr.Controls())
    if (ctl.kind == ControlKind::Check) captions.push_back(ctl.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Find by &Site", "Find by site2", "Find by &Dept"}));
  // Dept is at header index 3, so its criterion reads column 4, one above the index, as in the
  // main table.
  EXPECT_EQ(hr.Criteria()[2].column, 4);
  EXPECT_EQ(hr.HeaderText(), "Find by Identity - HR Data");
  // A header with 14 Key columns yields only 11 HR criteria, so any columns past the eleventh are
  // not offered.
  std::vector<std::string> many = {"PKey=Login"};
  for (int i = 0; i < 14; ++i) many.push_back("Key=C" + std::to_string(i));
  CSearchHR eleven(many);
  EXPECT_EQ(eleven.Criteria().size(), 11u);
  EXPECT_EQ(eleven.Keys().back(), "B\xBA" "F");
}

// Dependent controls follow the box that turns their criterion on. The Time page also locks the
// status list once data files are enabled, and it keeps at least one date bound checked while
// "between" is chosen.
TEST(SearchPagesTest, EnablingRules) {
  CFindCriteria c(HrSetup());
  CSearchPage& d = c.Page(CFindCriteria::kDisLevel);
  EXPECT_FALSE(d.IsEnabled("BNPOW"));
  d.SetChecked("BNP", true);
  EXPECT_TRUE(d.IsEnabled("BNPOW"));
  EXPECT_TRUE(d.IsEnabled("CNP"));
  CSearchPage& loc = c.Page(CFindCriteria::kDisLocation);
  EXPECT_FALSE(loc.IsEnabled("BHE"));
  EXPECT_FALSE(loc.IsEnabled("ICPLT"));
  loc.SetChecked("BCPDL", true);
  EXPECT_TRUE(loc.IsEnabled("BHE"));
  EXPECT_TRUE(loc.IsEnabled("ICPLT"));

  // BMS starts enabled. After SetDataFilesEnabled(true), both BMS and its list CMS are disabled,
  // even with BMS checked.
  CSearchTime& t = c.Time();
  EXPECT_TRUE(t.IsEnabled("BMS"));
  t.SetDataFilesEnabled(true);
  t.SetChecked("BMS", true);
  EXPECT_FALSE(t.IsEnabled("BMS"));
  EXPECT_FALSE(t.IsEnabled("CMS"));
  // With "last N days" checked, the day count is editable and the explicit date bounds are not.
  t.SetChecked("BDT", true);
  EXPECT_TRUE(t.IsEnabled("TDTN"));
  EXPECT_FALSE(t.IsEnabled("BDTA"));
  // Choosing "between" checks "on or after" when neither box is checked.
  t.SetNumber("IDTS", CSearchTime::kBetween);
  t.OnChanged("IDTS");
  EXPECT_TRUE(t.Checked("BDTA"));
  EXPECT_FALSE(t.IsEnabled("TDTN"));
  EXPECT_TRUE(t.IsEnabled("DDTA"));
  EXPECT_FALSE(t.IsEnabled("DDTB"));
  // Unchecking the only checked box checks the other.
  t.SetChecked("BDTA", false);
  t.OnChanged("BDTA");
  EXPECT_TRUE(t.Checked("BDTB"));
  t.SetChecked("BDTA", true);
  t.SetChecked("BDTB", false);
  t.OnChanged("BDTB");
  EXPECT_TRUE(t.Checked("BDTA"));
  EXPECT_FALSE(t.Checked("BDTB"));
}
