#pragma once
// The one table of the report record's fields. Every stored field has one row: its two-letter code,
// the member that holds it, its kind, how the report file stores it, whether and how the record list
// shows it, its column in the database export, how a period record forms it from a user's days and
// whether the record report sums it. The reader, the writer, the export, the list, the period record
// and the report accumulator walk this table; no other place spells a field's code to find its
// member, title or format.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace flockview {

class CHSRRecord;
struct CSurveyAnswers;
struct CUsageSummary;

/// The number of a two-letter field code, usable in constant expressions: FieldCode("MC") == 314.
/// Letters outside 'A'..'Z' give -1.
constexpr int FieldCode(std::string_view letters) {
  if (letters.size() != 2) return -1;
  char a = letters[0], b = letters[1];
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return -1;
  return (a - 'A') * 26 + (b - 'A');
}
/// The two letters of a field code 0..675 ("??" outside that range).
std::string FieldCodeText(int code);

/// Number of body areas; the flags are indexed by the body-area table (index 0 BackLowerR ... 28 Head).
constexpr int kBodyAreaCount = 29;

/// How a field's value is held and written.
enum class FieldKind : uint8_t {
  Text,  ///< 8-bit text, written when not empty
  Int,   ///< signed 32-bit, written when not 0
  Byte,  ///< unsigned 8-bit code, written when not 0
  Flag,  ///< boolean, written as "1" when set
  Real,  ///< 32-bit float, written when not 0
  Time,  ///< 32-bit seconds since 1970 UTC (DT)
};

/// How the report file stores a field where that differs from the plain form of its kind.
enum class FileForm : uint8_t {
  Plain,
  DateText,       ///< DV: written from the end of period as "%m-%d-%Y", read into its own text
  Hundredths,     ///< TM: the whole number nearest to value x 100
  Tenths,         ///< TK: the whole number nearest to value x 10
  Pixels,         ///< MM: metres x 2835; read by integer division
  BreakInterval,  ///< BI: minutes up to 239, else seconds (minutes x 60)
  Cumulative,     ///< NA, NB, NC (with ND): natural-break bands written as running totals
  Supplied,       ///< CB, CD, CI: -1 means not supplied (derived on reading); 0 is written out
  ZeroWritten,    ///< WD: its default is 24, so 0 is written out rather than left away
};

/// How the record list shows a field that is one of its columns.
enum class ListForm : uint8_t {
  None,
  RecordNumber,  ///< "%05d"
  StatusName,    ///< the report status name
  DateTime,      ///< local time "%d-%m-%Y %H:%M"
};

/// How the database export writes a field.
enum class CsvFormat : uint8_t {
  Default,      ///< by kind: text quoted, reals "%.2f", the others as whole numbers, time as a date
  RiskPercent,  ///< desktop risk x 100, truncated
};

/// The sums of one user's days with data in a period, from which a period record's usage summary is
/// formed (see PeriodForm). Counters are summed without wrapping (a counter that is 16 bits wide in
/// the daily record is summed in 32 bits, so long periods stay right). The group build fills them.
struct PeriodSums {
  int daysWithData = 0;  ///< days in the period whose WorkSecs is not 0

  // Sums of the daily metrics.
  double risk = 0, breakTimerEnabled = 0, microBreakEnabled = 0;
  double overallCompliance = 0, microCompliance = 0;
  double overallComplianceMin = 0;  ///< smaller of overall compliance and the same without timed breaks

  // Sums of counters (as 32-bit two's complement, like the daily record's own fields).
  uint32_t workSecs = 0, restSecs = 0, kbdWorkSecs = 0, ptrWorkSecs = 0, wordCount = 0;
  uint32_t kbdStrain = 0, ptrStrain = 0, keypressIntensity = 0, stretchesViewed = 0;
  uint32_t keyClicks = 0, ptrClicks = 0, ptrKbdSwitches = 0, kbdErrors = 0;
  uint32_t microBreaksTaken = 0, microBreaksSkipped = 0, mouseDistance = 0;
  uint32_t dblClicks = 0, leftClicks = 0, middleClicks = 0, rightClicks = 0, scrolls = 0;
  uint32_t autoClicks = 0, manDragDrops = 0, hotkeyDragDrops = 0;
  uint32_t natBreaks15s = 0, natBreaks60s = 0, natBreaks4m = 0, natBreaks16m = 0;
  uint32_t preemptiveBreaks = 0, hotkeysUsed = 0;
  uint32_t builtinWorkSecs = 0, builtinKbdSecs = 0, builtinPtrSecs = 0;
  uint32_t secsDelayBreak = 0, kbdShortcuts = 0, politeTime = 0;
  uint32_t minsActive = 0, minsActiveBT = 0, minsActiveNDG = 0, minsActiveMB = 0;
  uint32_t wrExceeded = 0;  ///< sum of (WRExceeded - 5) over days where it is 5 or more
  // The day's settings, summed (averages of the period).
  uint32_t brkTimerOn = 0, avgBrkLen = 0, willpower = 0, ndgOn = 0, ndgInterval = 0;
  uint32_t microBrksOn = 0, microBrksLen = 0, autoClickOn = 0, kbdRemapOn = 0, stretchOn = 0;
  uint32_t workRestrictLen = 0;
  // The separate 32-bit sums.
  uint32_t avgTimeBetweenBreaks = 0, breakTime = 0, postponementTime = 0;
  uint32_t breaksCompleted = 0, breaksSkipped = 0;

  // Values of the last day with data.
  uint8_t numKbds = 0, numPtrs = 0, numMonitors = 0, chassisType = 0;
  uint32_t touchHold = 0, touchCount = 0, touchThird = 0;

  // Sums of the local clock minute (hour x 60 + minute) of StartOfDay and EndOfDay.
  int64_t startMinutes = 0, endMinutes = 0;
};

/// How a period record forms a field from the sums of n days with data (written only when the value
/// is not 0; reals with four decimals, or six below 0.01, and "2" forms with two, or four below 0.01).
enum class PeriodForm : uint8_t {
  None,
  Mean,         ///< unsigned sum / n, whole
  SignedMean,   ///< sum read as signed 32-bit / n, whole
  DayPercent,   ///< sum / n x 100, rounded: the percentage of days a setting was on
  LastDay,      ///< the last day's value
  MinuteMean,   ///< 64-bit sum / n, whole (clock minutes)
  Mean4,        ///< sum / n, real
  Hours4,       ///< signed sum / n / 3600, real (seconds to hours)
  Hours2,       ///< as Hours4 with the "2" form
  Mean2,        ///< unsigned sum / n, "2" form
  SignedMean2,  ///< signed sum / n, "2" form
  Tenths2,      ///< unsigned sum / n / 10, "2" form
};

/// The member of the sums a period rule reads.
using PeriodSource = std::variant<std::monostate, uint32_t PeriodSums::*, double PeriodSums::*,
                                  uint8_t PeriodSums::*, int64_t PeriodSums::*>;

/// How a period record forms one field: the form, the sum it reads and the field's place among the
/// summary fields of a period record (1 = written first).
struct PeriodRule {
  PeriodForm form = PeriodForm::None;
  PeriodSource source;
  int order = 0;
};

/// A text field's place in the record's text store (CHSRRecord::TextIndex).
struct RecordText {
  uint8_t index = 0;
};

/// Where a record holds a field: a text of its text store, a member of its fixed part, of its survey
/// answers or of its usage summary, or (body-area flags) an index into the body-area flags.
using FieldSlot = std::variant<RecordText, int32_t CHSRRecord::*, uint8_t CHSRRecord::*,
                               uint8_t CSurveyAnswers::*, bool CSurveyAnswers::*,
                               int32_t CUsageSummary::*, float CUsageSummary::*,
                               int /*body-area index*/>;

/// One row of the field table.
struct HsrFieldInfo {
  int code = -1;                     ///< field code number
  FieldKind kind = FieldKind::Int;
  FieldSlot slot;
  const char* exportName = nullptr;  ///< the field's export name; null when it has none
  FileForm file = FileForm::Plain;
  int listColumn = -1;               ///< position among the record list's field columns; -1 none
  const char* listTitle = nullptr;   ///< title of that list column
  int listWidth = 0;                 ///< its width in pixels
  ListForm list = ListForm::None;
  int csvColumn = -1;                ///< 0: the export's first column; 1.. after the HR columns; -1 none
  const char* csvTitle = nullptr;    ///< title in the export (the export name unless given)
  CsvFormat csv = CsvFormat::Default;
  PeriodRule period;                 ///< how a period record forms it (form None: not from the sums)
  bool reportSum = false;            ///< summed over the report set by the record report
};

/// Every stored field in the order a record is written (MC, MS, RN, ..., TI, TT, TN); the 29
/// body-area flags sit after CQ in body-area table order. DV is listed (as Text) although it is
/// written from DT.
const std::vector<HsrFieldInfo>& HsrFields();
/// The field of a code, or null when the code is not a stored field.
const HsrFieldInfo* FindHsrField(int code);
/// The exported fields in export order (the first column, then those after the HR columns).
const std::vector<const HsrFieldInfo*>& CsvFields();
/// The fields that are record list columns, in list order.
const std::vector<const HsrFieldInfo*>& ListFields();
/// The fields a period record forms from the sums, in the order it writes them.
const std::vector<const HsrFieldInfo*>& PeriodFields();

/// Field codes of the body areas in table order: BR, BL, BC, CR, CL, ER, EL, FR, FL, IR, IL, GR, GL,
/// LR, LL, NR, NL, PR, PL, SR, SL, TR, TL, UR, UL, WR, WL, NE, HE.
extern const std::array<int, kBodyAreaCount> kBodyAreaCodes;
/// Index of a body-area code in the table, or -1.
int BodyAreaIndex(int code);

}  // namespace flockview
