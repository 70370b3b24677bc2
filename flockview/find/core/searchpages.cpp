/*
 * Builds each page of the Find dialog on a CSearchPage base by registering its setting keys,
 * controls and criteria. Each criterion carries a getter for one record field, the part of the
 * record that field lives in (the record itself, its survey answers or its usage summary), the
 * member's offset within that part, and a parsed form of the getter's expression. Most pages are
 * fixed tables of prefix, number, flag and choice criteria, while the HR page builds its criteria
 * from the header cells it is given. The body-location and date pages write their own Describe
 * sentences and push one extra FindStep in Prepare after the base class's steps. MiscTexts
 * supplies the question and medical-care texts shown on the other-criteria page, either built in
 * or read from machine settings.
 */
#include "flockview/find/core/searchpages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "common/localcalendar.h"
#include "common/showndate.h"
#include "common/settingsstore.h"
#include "common/vocabulary.h"
#include "flockview/find/core/findvalues.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/app/core/usertable.h"

namespace flockview::find {

// Getters with the place of the member they read: NUM(part, member, expression),
// PRED(part, member, test), TXT(text); the part is Record, Survey or Usage.
using RecordPart = CHSRRecord;
using SurveyPart = CSurveyAnswers;
using UsagePart = CUsageSummary;
// The prefixes are string literals, so FORM can glue them to the stringified member name by
// literal concatenation; for example Usage and activeHours give "r.Usage().activeHours".
#define RecordPrefix "r."
#define SurveyPrefix "r.Survey()."
#define UsagePrefix "r.Usage()."
// PART names the FieldPart enumerator, and AT takes the member's offset inside the part type
// selected by the Record, Survey or Usage alias above.
#define PART(P) FieldPart::P
#define AT(P, m) OffsetIn(&P##Part::m)
// Passes ParseFieldForm three things: the load type deduced from the member's declared type, the
// getter expression as text, and the text of a plain read of that member. For example, NUM(Usage,
// timeInTimedBreaks, r.Usage().timeInTimedBreaks / 60) gives the expression text
// "r.Usage().timeInTimedBreaks / 60" and the member text "r.Usage().timeInTimedBreaks".
#define FORM(P, m, expr) ParseFieldForm(LoadOf<decltype(P##Part::m)>(), #expr, P##Prefix #m)
// The unary plus turns the captureless lambda into a plain function pointer, and the result is
// always widened to double. This lets every numeric getter share one NumberGetter type, whatever
// type the member has.
#define NUM(P, m, expr)                                                                            \
  FieldAt<NumberGetter>(+[](const CHSRRecord& r) -> double { return static_cast<double>(expr); }, \
                        PART(P), AT(P, m), FORM(P, m, expr))
// A text getter calls the record's accessor of the same name and records CHSRRecord::k<name>
// instead of a part offset, so these fields are tagged FieldPart::Text.
#define TXT(t)                                                                              \
  FieldAt<TextGetter>(+[](const CHSRRecord& r) -> std::string_view { return r.t(); }, \
                      FieldPart::Text, CHSRRecord::k##t)
// A predicate is built the same way as NUM but returns bool, and its expression may compare
// several members, although only the first one named gives the offset.
#define PRED(P, m, expr)                                                                     \
  FieldAt<RecordPredicate>(+[](const CHSRRecord& r) -> bool { return (expr); }, PART(P), \
                           AT(P, m), FORM(P, m, expr))

// Short aliases so the AddNumber tables below stay readable; the comparison kind is each table
// row's first argument.
constexpr auto Over = CriterionKind::Over;
constexpr auto Under = CriterionKind::Under;

// ---- Identity ----

CSearchID::CSearchID() : CSearchPage("Find by Identity::Individual") {
  // Each of the five prefix criteria below registers two keys here, a "T" key and a "B" key built
  // on its two-letter code.
  AddKeys({"TNM", "TRU", "TRI", "TRV", "TID", "BNM", "BRU", "BRI", "BRV", "BID"});
  AddPrefix("ID", "Find by &Employee ID#", "If employee ID starts with", TXT(EmployeeId));
  AddPrefix("RI", "Find by &Tenvora ID#", "If Tenvora ID starts with", TXT(ProductUserId));
  AddPrefix("RV", "Find by &Tenvora Version", "If Tenvora Version is", TXT(Version));
  AddPrefix("RU", "Find by Net&work Login", "If Username starts with", TXT(NetworkLogin));
  AddPrefix("NM", "Find by &Name", "If name starts with", TXT(Name));
  // A label on its own row after the five prefix criteria.
  AddControl({ControlKind::Label, {}, "* Will match if field starts with specified text", {},
              nullptr, 0, NextRow()});
}

// ---- HR data ----

std::string CSearchHR::Letters(int i) {
  // The first character is 0xB9 plus the tens digit and the second is 'F' plus the units digit.
  // For example, i = 12 gives the bytes 0xBA and 'H', so the keys become "T" or "B" followed by
  // those two characters.
  std::string s;
  s += static_cast<char>(0xB9 + i / 10);
  s += static_cast<char>('F' + i % 10);
  return s;
}

// Every grouping-key cell gets a check box keyed "B"+letters and a text box keyed "T"+letters on a
// shared row, plus an Equals criterion that tests the user's row in the HR table.
CSearchHR::CSearchHR(const std::vector<std::string>& header)
    : CSearchPage("Find by Identity::HR Data") {
  std::set<char> used;
  int n = 0;
  // Stops at the end of the header or after kMaxCriteria (11) criteria, whichever comes first.
  // Cells of any other kind are skipped without using up a letter pair, so the letters stay dense.
  for (size_t cell = 0; cell < header.size() && n < kMaxCriteria; ++cell) {
    if (HeaderCellKind(header[cell]) != HeaderKind::GroupingKey) continue;
    const std::string name = HeaderCellName(header[cell]);
    const std::string letters = Letters(n);
    AddKey("T" + letters);
    AddKey("B" + letters);
    std::string caption = "Find by ";
    // Only the first character of the name can become the mnemonic, and only if it is a letter not
    // already taken, compared in upper case. With "Location" then "login", only the first caption
    // gets '&'. An empty name gets no mnemonic and yields the caption "Find by ".
    if (!name.empty()) {
      char first = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      if (std::isalpha(static_cast<unsigned char>(first)) && used.insert(first).second) caption += '&';
    }
    caption += name;
    const int row = NextRow();
    SkipRow();
    AddControl({ControlKind::Check, "B" + letters, caption, {}, nullptr, 0, row});
    AddControl({ControlKind::TextEdit, "T" + letters, {}, {}, nullptr, 0, row});
    Criterion c;
    c.kind = CriterionKind::Equals;
    c.check = "B" + letters;
    c.value = "T" + letters;
    c.opening = "If " + name + " is";
    // The header cell index maps to a table column: cell 0 maps to column 0 and any later cell to
    // its index plus one, so cell 2 maps to column 3.
    c.column = cell == 0 ? 0 : static_cast<int>(cell) + 1;
    c.part = FieldPart::Record;
    // The criterion reads the record's userRow; its column field then picks the HR value to
    // compare.
    c.offset = AT(Record, userRow);
    AddCriterion(std::move(c));
    ++n;
  }
  // Without any grouping-key cell the page holds only this label and no criteria.
  if (n == 0)
    AddControl({ControlKind::Label, {}, "The HR data has no key columns to find by.", {}, nullptr,
                0, NextRow()});
}

// ---- Usage ----

CSearchWorktime::CSearchWorktime() : CSearchPage("Find by Usage::Hours At Computer") {
  // kWorkRestrictionKey appears in the key list by itself because the flag below uses it directly,
  // not as a "T"/"B" pair.
  AddKeys({"TTHU", "BTHU", "TTHO", "BTHO", kWorkRestrictionKey});
  AddNumber(Over, "THO", "Find if computer usage &Over", "If computer used over", "hours/day",
            NUM(Usage, activeHours, r.Usage().activeHours), true);
  AddNumber(Under, "THU", "Find if computer usage &Under", "If computer used under", "hours/day",
            NUM(Usage, activeHours, r.Usage().activeHours), true);
  // A restriction counts as defined whenever its length is anything other than exactly 24.0f.
  AddFlag(kWorkRestrictionKey, "Find if user has a &work restriction defined",
          "If user has a work restriction", PRED(Usage, workRestrictionLength, r.Usage().workRestrictionLength != 24.0f));
}

CSearchMouse::CSearchMouse() : CSearchPage("Find by Usage::Mouse Usage") {
  AddKeys({"TRC", "BRC", "TCC", "BCC", "TIC", "BIC", "TLC", "BLC", "TDC", "BDC", "TAC", "BAC",
           "TMM", "BMM", "TTM", "BTM", "THMU", "BHMU", "THMO", "BHMO"});
  // The right-click criterion has only an Over form, as do the other click and travel counts on
  // this page.
  AddNumber(Over, "RC", "Find if over", "If over", "right clicks/day", NUM(Usage, rightClicks, r.Usage().rightClicks), false);
  AddNumber(Under, "HMU", "Find mousing &under", "If mousing under", "hours/day",
            NUM(Usage, mouseHours, r.Usage().mouseHours), true);
  AddNumber(Over, "HMO", "Find mousing &over", "If mousing over", "hours/day", NUM(Usage, mouseHours, r.Usage().mouseHours),
            true);
  AddNumber(Over, "TM", "Find mousing &strain levels over", "If over", "mouse strain units",
            NUM(Usage, mouseStrain, r.Usage().mouseStrain), true);
  AddNumber(Over, "CC", "Find if over", "If over", "total clicks/day", NUM(Usage, allClicks, r.Usage().allClicks), false);
  AddNumber(Over, "IC", "Find if over", "If over", "middle clicks/day", NUM(Usage, middleClicks, r.Usage().middleClicks), false);
  AddNumber(Over, "LC", "Find if over", "If over", "left clicks/day", NUM(Usage, leftClicks, r.Usage().leftClicks), false);
  AddNumber(Over, "DC", "Find if over", "If over", "double clicks/day", NUM(Usage, doubleClicks, r.Usage().doubleClicks), false);
  AddNumber(Over, "AC", "Find if over", "If over", "autoclicks/day", NUM(Usage, automaticClicks, r.Usage().automaticClicks), false);
  AddNumber(Over, "MM", "Find if over", "If over", "meters/day", NUM(Usage, pointerTravel, r.Usage().pointerTravel), false);
}

CSearchKbd::CSearchKbd() : CSearchPage("Find by Usage::Keyboard Usage") {
  AddKeys({"THKU", "BHKU", "THKO", "BHKO", "TRW", "BRW", "TTK", "BTK", "TKI", "BKI", "TKC", "BKC",
           "TTC", "BTC"});
  AddNumber(Over, "HKO", "Find typing &over", "If typing over", "hours/day", NUM(Usage, keyboardHours, r.Usage().keyboardHours),
            true);
  AddNumber(Under, "HKU", "Find typing &under", "If typing under", "hours/day",
            NUM(Usage, keyboardHours, r.Usage().keyboardHours), true);
  AddNumber(Over, "TK", "Find keyboard &strain levels over", "If over", "keyboard strain units",
            NUM(Usage, keyboardStrain, r.Usage().keyboardStrain), true);
  AddNumber(Over, "KI", "Find if keypress &force over", "If keypress force over",
            "msec-held/keystroke", NUM(Usage, keypressIntensity, r.Usage().keypressIntensity), false);
  AddNumber(Over, "KC", "Find if typing over", "If typing over", "keypresses/day",
            NUM(Usage, keypresses, r.Usage().keypresses), false);
  AddNumber(Over, "RW", "Find if typing over", "If typing over", "words/day", NUM(Usage, wordRate, r.Usage().wordRate),
            false);
  AddNumber(Over, "TC", "Find if typing over", "If typing over", "corrections/day",
            NUM(Usage, typingErrors, r.Usage().typingErrors), false);
}

// ---- Breaks ----

CSearchBreakTimer::CSearchBreakTimer() : CSearchPage("Find by Breaks::RarurEdive") {
  AddKeys({"TBIU", "BBIU", "TBIO", "BBIO", "TBT", "BBT", "TBKU", "BBKU", "TBKO", "BBKO", "TPTO",
           "BPTO", "TBDU", "BBDU", "TBDO", "BBDO", "BBEE", "BBED", "CCB", "BCB", "CCD", "BCD",
           "BWP", "BWPU", "CWP"});
  // Enabled and disabled are two separate flags testing the same member, so checking both can
  // match no record.
  AddFlag("BBEE", "Find if user has RarurEdive &Enabled", "If breaks are enabled",
          PRED(Usage, timedBreaksEnabled, r.Usage().timedBreaksEnabled != 0));
  AddFlag("BBED", "Find if user has RarurEdive &Disabled", "If breaks are disabled",
          PRED(Usage, timedBreaksEnabled, r.Usage().timedBreaksEnabled == 0));
  // The stored value is divided by 60 so it is compared in the minutes/day the row shows. Because
  // the expression is not a plain read, its FORM text differs from the member text.
  AddNumber(Over, "BT", "Find if suggested breaks e&xceeded",
            "If time spent in suggested breaks exceeds", "minutes/day",
            NUM(Usage, timeInTimedBreaks, r.Usage().timeInTimedBreaks / 60), false);
  AddNumber(Over, "BKO", "Find if taking &over", "If taking more than", "breaks/day",
            NUM(Usage, timedBreaksTaken, r.Usage().timedBreaksTaken), true);
  AddNumber(Under, "BKU", "taking fewe&r than", "If taking fewer than", "breaks/day",
            NUM(Usage, timedBreaksTaken, r.Usage().timedBreaksTaken), true);
  // Compliance criteria offer the shared ComplianceLevels list rather than a numeric box.
  AddChoice(CriterionKind::Compliance, "CB", "Find if break &compliance is",
            "If break compliance is", &ComplianceLevels(), NUM(Usage, basicBreakCompliance, r.Usage().basicBreakCompliance));
  AddChoice(CriterionKind::Compliance, "CD", "Find if overall brea&k compliance is",
            "If overall break compliance is", &ComplianceLevels(), NUM(Usage, overallBreakCompliance, r.Usage().overallBreakCompliance));
  AddNumber(Over, "PTO", "Find if breaks were &postponed over", "If breaks postponed over",
            "minutes/day", NUM(Usage, postponeTime, r.Usage().postponeTime / 60), false);
  AddNumber(Over, "BIO", "Find if avg. time &between breaks is over",
            "If average time between breaks is over", "minutes", NUM(Usage, avgTimeBetweenBreaks, r.Usage().avgTimeBetweenBreaks),
            false);
  // The caption begins with "..." because it continues the Over row above, which tests the same
  // average.
  AddNumber(Under, "BIU", "...is &under", "If average time between breaks is under", "minutes",
            NUM(Usage, avgTimeBetweenBreaks, r.Usage().avgTimeBetweenBreaks), false);
  AddNumber(Over, "BDO", "Find if a&verage length of breaks is over", "If avg. break length over",
            "minutes", NUM(Usage, avgBreakLength, r.Usage().avgBreakLength / 60), false);
  AddNumber(Under, "BDU", "...is u&nder", "If avg. break length under", "minutes",
            NUM(Usage, avgBreakLength, r.Usage().avgBreakLength / 60), false);
  // With "or lower" the whole opening changes and nothing is appended.
  AddChoice(CriterionKind::Choice, "WP", "Find if &willpower is", "If willpower level is",
            &WillpowerChoices(), NUM(Usage, willpowerSetting, r.Usage().willpowerSetting), "BWPU", "or lower", "")
      .orOpening = "If willpower level is equal to or lower than";
}

// Follows the breaks page's pattern: paired enabled/disabled flags, then a compliance choice and
// Over/Under counts.
CSearchNDG::CSearchNDG() : CSearchPage("Find by Breaks::Nudgelets") {
  AddKeys({"TMTU", "BMTU", "TMTO", "BMTO", "TMN", "BMN", "BMED", "BMEE", "BFED", "BFEE"});
  AddFlag("BFEE", "Find if user has Nudgelet reminders &Enabled", "If Nudgelets Enabled",
          PRED(Usage, remindersEnabled, r.Usage().remindersEnabled != 0));
  AddFlag("BFED", "Find if reminders are &Disabled", "If Nudgelets Disabled",
          PRED(Usage, remindersEnabled, r.Usage().remindersEnabled == 0));
  AddFlag("BMEE", "Find if Nudgelet reminders include &Microbreaks", "If microbreaks Enabled",
          PRED(Usage, microBreaksEnabled, r.Usage().microBreaksEnabled != 0));
  AddFlag("BMED", "Find if micro&breaks are Disabled", "If microbreaks Disabled",
          PRED(Usage, microBreaksEnabled, r.Usage().microBreaksEnabled == 0));
  // This compliance criterion uses the ComplianceText kind, unlike the Compliance kind on the
  // breaks page, although both offer ComplianceLevels.
  AddChoice(CriterionKind::ComplianceText, "MN", "Find if microbreak compliance i&s",
            "If microbreaks compliance is", &ComplianceLevels(), NUM(Usage, microBreakCompliance, r.Usage().microBreakCompliance));
  AddNumber(Over, "MTO", "Find if taking m&ore than", "If taking more than", "microbreaks/day",
            NUM(Usage, microBreaksTaken, r.Usage().microBreaksTaken), true);
  // UnderWhole has an empty unit text, unlike the matching Over row above.
  AddNumber(CriterionKind::UnderWhole, "MTU", "Find if taking fe&wer than", "If taking fewer than",
            "", NUM(Usage, microBreaksTaken, r.Usage().microBreaksTaken), false);
  // Preselects the first compliance level in the microbreak choice's box.
  SetText("TMN", ComplianceLevels()[0]);
}

// ---- Discomfort ----

CSearchDisLevel::CSearchDisLevel() : CSearchPage("Find by Discomfort::Intensity/Frequency") {
  AddKeys({"CMX", "BMX", "CNP", "BNP", "CCP", "BCP", "CPF", "BPF", "BNPOW", "BCPOW", "BPFOM",
           "BCPWTN"});
  // This choice reads the record's own surveyIncluded member rather than a survey answer.
  AddChoice(CriterionKind::Choice, "MX", "Find if discomfort data is", "If discomfort data is",
            &DiscomfortDataChoices(), NUM(Record, surveyIncluded, r.surveyIncluded));
  // The three extra arguments are the key of an extra check box, its caption and the text appended
  // to the opening when it is checked. For example, a checked "BNPOW" gives "If normal discomfort
  // is ... or worse".
  AddChoice(CriterionKind::Choice, "NP", "Find if &normal discomfort", "If normal discomfort is",
            &DiscomfortLevelChoices(), NUM(Survey, normalDiscomfort, r.Survey().normalDiscomfort), "BNPOW", "Or &worse", " or worse");
  AddChoice(CriterionKind::Choice, "CP", "Find if &current discomfort is",
            "If current discomfort is", &DiscomfortLevelChoices(), NUM(Survey, currentDiscomfort, r.Survey().currentDiscomfort),
            "BCPOW", "O&r worse", " or worse");
  // The flag compares two survey members, but its offset and form come only from
  // currentDiscomfort.
  AddFlag("BCPWTN", "Find if c&urrent discomfort is worse than normal/typical discomfort",
          "If current discomfort is worse than usual",
          PRED(Survey, currentDiscomfort, r.Survey().currentDiscomfort > r.Survey().normalDiscomfort));
  AddChoice(CriterionKind::Choice, "PF", "Find if discomfort &occurs",
            "If discomfort frequency is", &DiscomfortFrequencyChoices(),
            NUM(Survey, discomfortFrequency, r.Survey().discomfortFrequency), "BPFOM", "Or &more", " or more");
}

// The order is built once from the 29 field codes, through FieldCode and BodyAreaIndex, and every
// later call returns the same array.
const std::array<int, 29>& CSearchDisLocation::MarkerOrder() {
  static const std::array<int, 29> order = [] {
    const char* codes[29] = {"HE", "ER", "EL", "TR", "WR", "IR", "CR", "CL", "IL", "WL",
                             "TL", "GL", "PL", "FL", "LL", "UL", "SL", "NL", "NE", "NR",
                             "SR", "UR", "LR", "FR", "PR", "GR", "BC", "BR", "BL"};
    std::array<int, 29> a{};
    for (int i = 0; i < 29; ++i) a[i] = BodyAreaIndex(FieldCode(codes[i]));
    return a;
  }();
  return order;
}

// area must be a valid index into common::kBodyAreas; callers pass indices from MarkerOrder or a
// loop below kBodyAreaCount.
std::string CSearchDisLocation::MarkerKey(int area) {
  return std::string("B") + common::kBodyAreas[area].code;
}

// "BCPDL" is the parent of every marker key and of the "ICPLT" match radio group, and "ICPLT"
// starts at kAtLeastOne.
CSearchDisLocation::CSearchDisLocation() : CSearchPage("Find by Discomfort::Location") {
  AddKey("BCPDL");
  AddKey("ICPLT", kAtLeastOne);
  for (int area : MarkerOrder()) {
    AddKey(MarkerKey(area));
    SetParent(MarkerKey(area), "BCPDL");
  }
  SetParent("ICPLT", "BCPDL");
  AddControl({ControlKind::Check, "BCPDL", "Find if user indicated &discomfort in:", {}, nullptr, 0,
              0});
  // The body figure sits on row 1, and the four radio buttons take rows 2 to 5, each writing its
  // Match value into "ICPLT".
  AddControl({ControlKind::BodyFigure, {}, {}, {}, nullptr, 0, 1, 1});
  AddControl({ControlKind::Radio, "ICPLT", "At least &one of the marked areas", {}, nullptr,
              kAtLeastOne, 2, 1});
  AddControl({ControlKind::Radio, "ICPLT", "All of the &marked areas", {}, nullptr, kAll, 3, 1});
  AddControl({ControlKind::Radio, "ICPLT", "&None of the marked areas", {}, nullptr, kNone, 4, 1});
  AddControl({ControlKind::Radio, "ICPLT", "Any ar&ea", {}, nullptr, kAnyArea, 5, 1});
}

std::string CSearchDisLocation::Describe() const {
  // An unchecked page contributes no sentence.
  if (!Checked("BCPDL")) return {};
  const int64_t match = Number("ICPLT");
  // kAnyArea ignores the markers entirely, so no names are collected.
  if (match == kAnyArea) return "If user marked any area of discomfort";
  std::string names;
  for (int area : MarkerOrder()) {
    if (!Checked(MarkerKey(area))) continue;
    // Names are joined by commas in marker order, not area-index order.
    if (!names.empty()) names += ',';
    names += common::kBodyAreas[area].shortName;
  }
  // With no area marked, the sentence still reads sensibly, for example "If [" + kUnspecified + "
  // areas] are all marked".
  if (names.empty()) names = std::string(kUnspecified) + " areas";
  if (match == kAll) return "If [" + names + "] are all marked";
  if (match == kNone) return "If [" + names + "] are all unmarked";
  // kAtLeastOne, and any value that is not one of the other three, ends up here.
  return "If one or more of [" + names + "] are marked";
}

void CSearchDisLocation::Prepare(const FindContext& context) {
  // The base class prepares first, so the areas step lands after the steps of its own criteria.
  CSearchPage::Prepare(context);
  if (!Checked("BCPDL")) return;
  FindStep step;
  step.op = FindStep::Op::Areas;
  step.part = FieldPart::Survey;
  step.offset = AT(Survey, bodyAreas);
  const int64_t match = Number("ICPLT");
  // The page's Match values map one-to-one onto FindStep's match constants, and an unknown value
  // becomes kSome, like kAtLeastOne.
  step.match = match == kAll ? FindStep::kAll
               : match == kNone ? FindStep::kNone
               : match == kAnyArea ? FindStep::kAny
                                   : FindStep::kSome;
  // One byte per area, as the record keeps its flags, in the four words the step reads.
  unsigned char marked[kBodyAreaCount] = {};
  // Indexed by area index, not marker order, so the byte positions follow the record's own layout.
  for (int area = 0; area < kBodyAreaCount; ++area) marked[area] = Checked(MarkerKey(area)) ? 1 : 0;
  // The first 24 flags are copied from areas[0] onward, ending where areas[3] begins.
  std::memcpy(&step.areas[0], marked, 24);
  unsigned char last[8] = {};
  // The areas from 24 on fill the eight-byte tail placed in areas[3], shifted so that the last
  // area lands in the tail's eighth byte; tail bytes before the first of them stay zero.
  for (int area = 24; area < kBodyAreaCount; ++area) last[area - (kBodyAreaCount - 8)] = marked[area];
  std::memcpy(&step.areas[3], last, 8);
  steps_.push_back(step);
}

// ---- Date and details ----

int64_t Start1990() { return common::LocalDate(1990, 1, 1); }
// For example, any time on a given day yields that day's local midnight minus 86,400 seconds.
int64_t StartOfYesterday(int64_t now) { return common::LocalMidnight(now) - 86400; }

// "IDTS" starts at kLastDays, and the date controls follow the two choices on consecutive rows
// starting at the first free row.
CSearchTime::CSearchTime() : CSearchPage("Find by Date & Details") {
  AddKey("BDT");
  AddKey("IDTS", kLastDays);
  AddKeys({"TDTN", "BDTB", "BDTA", "DDTB", "DDTA", "BMS", "CMS", "BRE", "CRE"});
  AddChoice(CriterionKind::Choice, "MS", "Find by report stat&us", "If reports status is",
            &StatusChoices(), NUM(Record, reportStatus, r.reportStatus));
  AddChoice(CriterionKind::Choice, "RE", "Find by &reason report was filed", "If reports status is",
            &ReasonChoices(), NUM(Survey, reason, r.Survey().reason));
  int row = NextRow();
  AddControl({ControlKind::Check, "BDT", "Fi&nd record data by date", {}, nullptr, 0, row});
  AddControl({ControlKind::Radio, "IDTS", "&Show data from last", {}, nullptr, kLastDays, row + 1, 1});
  AddControl({ControlKind::NumberEdit, "TDTN", {}, "days", nullptr, 0, row + 1});
  AddControl({ControlKind::Radio, "IDTS", "S&how data from", {}, nullptr, kBetween, row + 2, 1});
  AddControl({ControlKind::Check, "BDTA", "&on  or  after", {}, nullptr, 0, row + 3, 2});
  AddControl({ControlKind::DateEdit, "DDTA", {}, {}, nullptr, 0, row + 3});
  AddControl({ControlKind::Check, "BDTB", "on or &before", {}, nullptr, 0, row + 4, 2});
  AddControl({ControlKind::DateEdit, "DDTB", {}, {}, nullptr, 0, row + 4});
}

// Used both for the date sentences in Describe and for showing dates.
std::string CSearchTime::DateText(int64_t t) { return common::FormatLocal(t, common::kShownDateFormat); }

void CSearchTime::Open(const TimePageOpening& o) {
  // Defaults are applied first so that a page with no earlier find still has a 30-day between
  // range (2,592,000 s) and the last-days mode.
  SetNumber("DDTA", o.now - 2592000);
  SetNumber("DDTB", o.now);
  SetNumber("IDTS", kLastDays);
  // An earlier find's dates take precedence over the default period. The period is used only for a
  // master database or data files, and only when it is positive.
  if (o.last) {
    SetDates(*o.last);
  } else if (o.masterOrDataFiles && o.defaultSearchPeriod > 0) {
    SetText("TDTN", std::to_string(o.defaultSearchPeriod));
    SetChecked("BDT", o.reportAging);
  }
}

// Dates and SetDates copy the same seven settings in both directions, so SetDates(Dates()) leaves
// the page unchanged.
FindDates CSearchTime::Dates() const {
  FindDates d;
  d.mode = Number("IDTS");
  d.after = Number("DDTA");
  d.before = Number("DDTB");
  d.afterChecked = Checked("BDTA");
  d.beforeChecked = Checked("BDTB");
  d.lastDays = Text("TDTN");
  d.dateChecked = Checked("BDT");
  return d;
}

void CSearchTime::SetDates(const FindDates& d) {
  SetNumber("IDTS", d.mode);
  SetNumber("DDTA", d.after);
  SetNumber("DDTB", d.before);
  SetChecked("BDTA", d.afterChecked);
  SetChecked("BDTB", d.beforeChecked);
  SetText("TDTN", d.lastDays);
  SetChecked("BDT", d.dateChecked);
}

DateWindow CSearchTime::Window(int64_t now) const {
  // Every window ends at the start of yesterday unless between mode supplies a checked
  // before-date.
  const int64_t today = StartOfYesterday(now);
  if (!Checked("BDT")) return {Start1990(), today};
  switch (Number("IDTS")) {
    case kLastDays: {
      // A count below 1 becomes 1, and the window spans n day starts ending with yesterday's. For
      // example, n = 7 starts 6 × 86,400 s before yesterday's start.
      int64_t n = LeadingInteger(Text("TDTN"));
      if (n < 1) n = 1;
      if (n > 100000) n = 100000;  // beyond any data; keeps the arithmetic in range
      return {today - (n - 1) * 24 * 3600, today};
    }
    case kBetween:
      // Each unchecked end falls back to its default: 1990 for the start, yesterday's start for
      // the end.
      return {Checked("BDTA") ? Number("DDTA") : Start1990(),
              Checked("BDTB") ? Number("DDTB") : today};
    default:
      // Any mode other than the two known ones gives a single day.
      return {today, today};
  }
}

bool CSearchTime::LimitsDates() const {
  if (!Checked("BDT")) return false;
  // Last-days mode, and any mode other than between, always counts as a limit once the date box is
  // checked.
  if (Number("IDTS") == kBetween) return Checked("BDTA") || Checked("BDTB");
  return true;
}

std::string CSearchTime::Describe() const {
  // Criteria sentences come first, and the date sentences are appended after them.
  std::string out = DescribeCriteria();
  if (!Checked("BDT")) return out;
  const int64_t mode = Number("IDTS");
  if (mode == kLastDays) {
    const std::string& n = Text("TDTN");
    // An empty count shows kUnspecified without the " days" suffix.
    AppendSentence(out, "Include data from last " + (n.empty() ? std::string(kUnspecified)
                                                               : n + " days"));
  } else if (mode == kBetween) {
    // Between mode with neither date checked adds no date sentence.
    if (Checked("BDTA"))
      AppendSentence(out, "Include data from on or after \"" + DateText(Number("DDTA")) + "\"");
    if (Checked("BDTB"))
      AppendSentence(out, "Include data from on or before \"" + DateText(Number("DDTB")) + "\"");
  }
  return out;
}

void CSearchTime::Prepare(const FindContext& context) {
  CSearchPage::Prepare(context);
  // The skip tests context.dataFilesEnabled from the find context, not this page's dataFiles_.
  if (!Checked("BDT") || context.dataFilesEnabled) return;
  // The date test as a range of the record's end of period. Bounds beyond what a 32-bit date can
  // hold are brought in to 2^40, which keeps every comparison and stays exact as a double.
  static constexpr int64_t kFar = int64_t{1} << 40;
  auto clamp = [](int64_t v) { return std::clamp<int64_t>(v, -kFar, kFar); };
  int64_t lo = -kFar, hi = kFar;
  const int64_t mode = Number("IDTS");
  if (mode == kLastDays) {
    // (now - dt) / 86400 <= days, the division cut toward zero: for days >= 0 that is
    // now - dt < (days + 1) * 86400; for days < 0 it is now - dt <= days * 86400.
    const int64_t days = std::clamp<int64_t>(LeadingInteger(Text("TDTN")), -1000000000, 1000000000);
    // For example, days = 2 gives span 3 × 86,400 − 1 = 259,199, so records whose end of period is
    // at most 259,199 s before now pass. days = −1 gives span −86,400, which puts lo one day after
    // now.
    const int64_t span = days >= 0 ? (days + 1) * 86400 - 1 : days * 86400;
    // Only the lower bound moves in this mode, and hi stays at kFar.
    lo = clamp(context.now - span);
  } else if (mode == kBetween) {
    if (Checked("BDTA")) lo = clamp(Number("DDTA"));
    if (Checked("BDTB")) hi = clamp(Number("DDTB"));
  } else {
    // An unknown mode adds no step, so the date test is left out.
    return;
  }
  FindStep step;
  step.op = FindStep::Op::Range;
  // The record's end of period is read as a 32-bit integer, and the double bounds are compared
  // against it.
  step.load = FieldLoad::I32;
  step.part = FieldPart::Record;
  step.offset = AT(Record, endOfPeriod);
  // Both bounds are within ±2^40, well inside the 2^53 range a double holds exactly, so the
  // conversion loses nothing.
  step.lo = static_cast<double>(lo);
  step.hi = static_cast<double>(hi);
  steps_.push_back(step);
}

bool CSearchTime::IsEnabled(std::string_view key) const {
  if (key == "BMS") return !dataFiles_;
  // The status choice needs data files off and its own box checked.
  if (key == "CMS") return !dataFiles_ && Checked("BMS");
  if (key == "IDTS") return Checked("BDT");
  if (key == "TDTN") return Checked("BDT") && Number("IDTS") == kLastDays;
  if (key == "BDTA" || key == "BDTB") return Checked("BDT") && Number("IDTS") == kBetween;
  // A date box is enabled only when its check box is both enabled and checked, so it follows the
  // date box, the mode and its own check.
  if (key == "DDTA") return IsEnabled("BDTA") && Checked("BDTA");
  if (key == "DDTB") return IsEnabled("BDTB") && Checked("BDTB");
  return CSearchPage::IsEnabled(key);
}

void CSearchTime::OnChanged(std::string_view key) {
  // Keeps at least one of the between bounds checked. Switching to between with neither checked
  // checks on-or-after, and unchecking one bound while the other is off checks the other one.
  if (key == "IDTS" && Number("IDTS") == kBetween && !Checked("BDTA") && !Checked("BDTB"))
    SetChecked("BDTA", true);
  if (key == "BDTA" && !Checked("BDTA") && !Checked("BDTB")) SetChecked("BDTB", true);
  if (key == "BDTB" && !Checked("BDTB") && !Checked("BDTA")) SetChecked("BDTA", true);
}

// ---- Other criteria ----

namespace {
// Drops every '&', including doubled ones, turning mnemonic captions into the plain text used in
// sentences and comparisons.
std::string WithoutAmpersands(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '&') out += c;
  return out;
}
// The defaults keep their mnemonic ampersands; the fourth is the contact question, which the misc
// page compares against.
const char* const kDefaultQuestions[4] = {
    "I believe my discomfort is work-rel&ated", "My w&orkstation setup is causing me discomfort",
    "Work-related stress is causing me discomfort", "&Please contact me"};
}  // namespace

MiscTexts MiscTexts::Defaults() {
  MiscTexts t;
  for (int i = 0; i < 4; ++i) t.questions[i] = WithoutAmpersands(kDefaultQuestions[i]);
  // The built-in set always has four medical-care texts.
  for (int i = 0; i < 4; ++i) t.medicalCare.push_back(common::DefaultMedicalCareText(i));
  return t;
}

MiscTexts MiscTexts::Read(common::SettingsStore& store) {
  MiscTexts t;
  for (int i = 0; i < 4; ++i)
    t.questions[i] = WithoutAmpersands(
        store.MachineReadString("Reports", "Quest" + std::to_string(i + 1), kDefaultQuestions[i]));
  // MedRespCount defaults to 4 and is clamped to 0..100, so a negative count gives no answers.
  int count = store.MachineReadNumber("Reports", "MedRespCount", 4);
  if (count < 0) count = 0;
  if (count > 100) count = 100;
  for (int i = 0; i < count; ++i) t.medicalCare.push_back(common::MedicalCareText(i));
  return t;
}

// The medical-care texts are copied into medical_ because AddChoice keeps a pointer to the list,
// and texts may be a temporary such as the default argument.
CSearchMisc::CSearchMisc(const MiscTexts& texts)
    : CSearchPage("Find by Other Criteria"), medical_(texts.medicalCare) {
  AddKeys({"BAI", "BPK", "BWB", "BCQ", "CMV", "BMV", "CWE", "BWE", "COK", "BOK"});
  const std::string q4 = texts.questions[3];
  // If question 4 still has its default wording, the short opening is used; otherwise the sentence
  // quotes the configured text.
  AddFlag("BCQ", "Find if user requested to be &Contacted by ergonomics/safety staff",
          q4 == WithoutAmpersands(kDefaultQuestions[3]) ? "If contact requested"
                                                        : "If '" + q4 + "' checked",
          PRED(Survey, contactRequested, r.Survey().contactRequested));
  AddChoice(CriterionKind::Choice, "MV", "Find by &Medical care status", "If user states",
            &medical_, NUM(Survey, treatmentStatus, r.Survey().treatmentStatus));
  AddChoice(CriterionKind::Compliance, "WE", "Find if user exceeds &Work Restriction limit by",
            "If Work Restriction limit is exceeded by", &ComplianceLevels(),
            NUM(Usage, workRestrictionExceeded, r.Usage().workRestrictionExceeded / 100.0f));
  AddChoice(CriterionKind::Risk, "OK", "Find if overall &risk level is", "If overall risk level is",
            &RiskLevels(), NUM(Usage, desktopRisk, r.Usage().desktopRisk));
  const char* keys[3] = {"BAI", "BPK", "BWB"};
  FieldAt<RecordPredicate> tests[3] = {PRED(Survey, antiInflammatories, r.Survey().antiInflammatories), PRED(Survey, painKillers, r.Survey().painKillers),
                              PRED(Survey, wristBraces, r.Survey().wristBraces)};
  // The first three questions become flags in order, with keys BAI, BPK and BWB, and their
  // sentences quote the configured texts.
  for (int i = 0; i < 3; ++i)
    AddFlag(keys[i], "Find if '" + texts.questions[i] + "' was checked",
            "If '" + texts.questions[i] + "' checked", tests[i]);
}

// The presets page registers no keys, controls or criteria.
CSearchPresets::CSearchPresets() : CSearchPage("Load & Save Presets") {}

}  // namespace flockview::find
