#pragma once
// The report record: one user's health status report or period summary. Every stored field has a
// two-letter field code ("MC", "RU", ...) that is at once its key in the report file, its list column
// and its Find identifier. Codes are numbers 0..675: (first - 'A') * 26 + (second - 'A'). The fields
// themselves are described by the field table (recordfields.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flockview/reports/core/recordfields.h"

namespace flockview {

class CRecordWriter;
class CUserRow;

/// The text of an unknown last usage ("<Unknown>").
extern const char* const kUnknownCellText;

/// Report status codes 0..4.
enum ReportStatus : uint8_t {
  kNeverViewed = 0,
  kNoActionYet = 1,
  kWorkInProgress = 2,
  kMonitoring = 3,
  kResolved = 4,
};
/// "Never Viewed", "No action yet", "Work In Progress", "Monitoring", "Resolved"; null for any other code.
const char* StatusName(int status);

/// The survey answers of a record (codes of the report vocabularies). A record holds them only when
/// one of them was set; else it reads them as these defaults.
struct CSurveyAnswers {
  uint8_t reason = 0;               ///< RE
  uint8_t currentDiscomfort = 0;    ///< CP
  uint8_t normalDiscomfort = 0;     ///< NP
  uint8_t discomfortFrequency = 0;  ///< PF
  uint8_t treatmentStatus = 0;      ///< MV
  bool antiInflammatories = false;  ///< AI
  bool painKillers = false;         ///< PK
  bool wristBraces = false;         ///< WB
  bool contactRequested = false;    ///< CQ
  std::array<bool, kBodyAreaCount> bodyAreas{};  ///< body-area flags in table order
};

/// The usage summary of a record's period (averages per day unless named otherwise). A record holds
/// it only when one of its fields was set; else it reads it as these defaults.
struct CUsageSummary {
  int32_t daysInAverage = 0;        ///< DA
  int32_t daysInPeriod = 0;         ///< DS
  int32_t mouseCalibration = 0;     ///< IM
  int32_t keyboardCalibration = 0;  ///< IK
  float desktopRisk = 0;            ///< OK
  float mouseStrain = 0;            ///< TM (file: x 100, whole)
  float keyboardStrain = 0;         ///< TK (file: x 10, whole)
  float mouseHours = 0;             ///< HM
  float keyboardHours = 0;          ///< HK
  int32_t wordRate = 0;             ///< RW
  float activeHours = 0;            ///< TH
  float restHours = 0;              ///< RT
  float timedBreaksTaken = 0;       ///< BK
  int32_t timeInTimedBreaks = 0;    ///< BT, seconds
  float timedBreaksSkipped = 0;     ///< BS
  int32_t postponeTime = 0;         ///< PT, seconds
  int32_t keypressIntensity = 0;    ///< KI
  float stretchesViewed = 0;        ///< SV
  int32_t allClicks = 0;            ///< CC
  int32_t keypresses = 0;           ///< KC
  int32_t typingErrors = 0;         ///< TC
  int32_t switches = 0;             ///< SC, mouse/keyboard switches
  float microBreaksTaken = 0;       ///< MT
  float microBreaksSkipped = 0;     ///< MN
  int32_t pointerTravel = 0;        ///< MM, metres (file: pixels = metres x 2835)
  int32_t doubleClicks = 0;         ///< DC
  int32_t leftClicks = 0;           ///< LC
  int32_t middleClicks = 0;         ///< IC
  int32_t rightClicks = 0;          ///< RC
  int32_t mouseScrolls = 0;         ///< MW
  int32_t automaticClicks = 0;      ///< AC
  int32_t timedBreaksEnabled = 0;   ///< BE
  int32_t avgTimeBetweenBreaks = 0; ///< BI, minutes (file: seconds when above 239)
  int32_t avgBreakLength = 0;       ///< BD
  int32_t willpowerSetting = 0;     ///< WP
  int32_t remindersEnabled = 0;     ///< FE
  int32_t reminderFrequency = 0;    ///< FF
  int32_t microBreaksEnabled = 0;   ///< ME
  int32_t microBreakLength = 0;     ///< MD
  int32_t autoClickEnabled = 0;     ///< AE
  int32_t keyRemapEnabled = 0;      ///< KE
  int32_t stretchesEnabled = 0;     ///< SE
  float workRestrictionLength = 24; ///< WD
  int32_t manualDragDrops = 0;      ///< DD
  int32_t keyboardDragDrops = 0;    ///< KD
  int32_t naturalBreaks15s = 0;     ///< NA, breaks of 15 s to 60 s (file: cumulative)
  int32_t naturalBreaks60s = 0;     ///< NB, breaks of 60 s to 4 min (file: cumulative)
  float naturalBreaks4m = 0;        ///< NC, breaks of 4 min to 16 min (file: cumulative)
  float naturalBreaks16m = 0;       ///< ND, breaks of 16 min or more
  float preemptiveBreaks = 0;       ///< PB
  float workRestrictionExceeded = 0;  ///< WE
  float basicBreakCompliance = -1;    ///< CB, fraction; -1 = not supplied (derived on read)
  float overallBreakCompliance = -1;  ///< CD, fraction; -1 = not supplied (derived on read)
  float overallBreakComplianceNoBT = 0;  ///< CE
  float microBreakCompliance = -1;    ///< CI, fraction; -1 = not supplied (derived on read)
  int32_t hotKeysUsed = 0;          ///< KH
  int32_t startOfDay = 0;           ///< SD, minutes
  int32_t endOfDay = 0;             ///< ED, minutes
  int32_t delayedBreaks = 0;        ///< TG, seconds
  int32_t minutesActive = 0;        ///< TA
  int32_t minutesActiveBT = 0;      ///< TB, with timed breaks on
  int32_t minutesActiveReminders = 0;  ///< TE, with reminders on
  int32_t minutesActiveMB = 0;      ///< TF, with micro-breaks on
  int32_t builtInWork = 0;          ///< YS, seconds
  int32_t builtInKbdWork = 0;       ///< YL, seconds
  int32_t builtInPtrWork = 0;       ///< YM, seconds
  int32_t politeTime = 0;           ///< YT, seconds
  int32_t keyboardShortcuts = 0;    ///< KS
  int32_t numKeyboards = 0;         ///< YN
  int32_t numPointers = 0;          ///< YO
  int32_t numMonitors = 0;          ///< YP
  int32_t chassisType = 0;          ///< ZZ
  int32_t touchHolds = 0;           ///< TI
  int32_t touchCount = 0;           ///< TT
  int32_t touchThird = 0;           ///< TN, no export column
};

/// One report record. A small fixed part (record number, status, end of period, survey flag, user
/// row link) and, each only when present, the survey answers, the usage summary and the texts, so
/// a record costs memory in proportion to what it holds. The defaults are those of Clear().
class CHSRRecord {
 public:
  /// The text fields, in file order: the place of each in the text store.
  enum TextIndex : uint8_t {
    kManagerComments,  ///< MC
    kDateText,         ///< DV as read ("%m-%d-%Y"); written from endOfPeriod
    kNetworkLogin,     ///< RU, key to the user row
    kEmailAddress,     ///< EA
    kProductUserId,    ///< RI
    kVersion,          ///< RV
    kWellnessId,       ///< WI
    kName,             ///< NM
    kEmployeeId,       ///< ID
    kDepartment,       ///< DE
    kPhone,            ///< PH
    kLocation,         ///< LO
    kOrganization,     ///< OR
    kOtherSymptoms,    ///< OS
    kComments,         ///< CO
    kTextCount
  };

  /// A record holding the defaults.
  CHSRRecord() = default;
  /// A record decoded from the encoded field run of one record (fields "CCvalue" + 0xFF; "%xx"
  /// escapes). Any bytes are accepted: unknown codes are skipped, bad numbers read as 0.
  explicit CHSRRecord(std::string_view encoded);
  CHSRRecord(const CHSRRecord& other);
  CHSRRecord(CHSRRecord&& other) noexcept;
  CHSRRecord& operator=(const CHSRRecord& other);
  CHSRRecord& operator=(CHSRRecord&& other) noexcept;
  ~CHSRRecord();

  /// Records come from a pool of slots in large pages: a load makes a hundred thousand of them at
  /// once, and fresh memory in small pages costs one page fault for every few records. Freed slots
  /// are kept for the next records.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  /// Resets every field to the defaults: texts empty, numbers and flags 0, workRestrictionLength 24,
  /// the compliances CB, CD and CI -1 (not supplied). The user row link is cleared too.
  void Clear();
  /// Clears, then reads the encoded field run (see the constructor).
  void Decode(std::string_view encoded);
  /// Reads the leading record of a line of records (as stored, escapes included) into this record,
  /// which must hold the defaults. That record ends with the first field end followed by the line's
  /// first two bytes (where the next record begins). Returns its length, its last field end
  /// included (the whole line when it is the last record). Gives the fields Decode gives for that
  /// record's text, read in place.
  size_t DecodeLeading(std::string_view line);
  /// Encodes every field through the writer in file order and ends the record.
  void Write(CRecordWriter& writer) const;
  /// The encoded field run of this record (no line end).
  std::string Encode() const;

  /// Column `column` (0..16) of the linked user row, or null without a row or for a bad column.
  const std::string* UserRowColumn(int column) const;

  // ---- Field access by code (Find, export, report) ----

  /// Text of a Text field (DV included), or nullopt when the code is not a text field. The view
  /// stays valid until a text of this record is set or the record goes.
  std::optional<std::string_view> TextField(int code) const;
  /// Sets a Text field; false when the code is not a text field.
  bool SetTextField(int code, std::string_view value);
  /// Numeric value of an Int, Byte, Flag, Real or Time field (flags 0/1); nullopt for text and
  /// unknown codes.
  std::optional<double> NumberField(int code) const;
  /// Sets a numeric field (converted to the member's type, saturating); false for other codes.
  bool SetNumberField(int code, double value);

  /// Field-by-field equality of every stored field (DV included); the user row link is ignored.
  bool SameFields(const CHSRRecord& other) const;

  // ---- Texts ----
  /// Text `index` (empty when absent); valid until a text of this record is set.
  std::string_view Text(TextIndex index) const;
  void SetText(TextIndex index, std::string_view value);
  /// True when text `index` is present (not empty).
  bool HasText(TextIndex index) const { return (textMask_ >> index) & 1u; }
  /// The bytes the record holds apart from itself: its survey answers, usage summary and texts.
  size_t PartBytes() const;
  /// Where the texts lie (null when none), for fetching them ahead.
  const void* TextStoreAddress() const { return texts_; }

  std::string_view ManagerComments() const { return Text(kManagerComments); }
  std::string_view DateText() const { return Text(kDateText); }
  std::string_view NetworkLogin() const { return Text(kNetworkLogin); }
  std::string_view EmailAddress() const { return Text(kEmailAddress); }
  std::string_view ProductUserId() const { return Text(kProductUserId); }
  std::string_view Version() const { return Text(kVersion); }
  std::string_view WellnessId() const { return Text(kWellnessId); }
  std::string_view Name() const { return Text(kName); }
  std::string_view EmployeeId() const { return Text(kEmployeeId); }
  std::string_view Department() const { return Text(kDepartment); }
  std::string_view Phone() const { return Text(kPhone); }
  std::string_view Location() const { return Text(kLocation); }
  std::string_view Organization() const { return Text(kOrganization); }
  std::string_view OtherSymptoms() const { return Text(kOtherSymptoms); }
  std::string_view Comments() const { return Text(kComments); }
  void SetManagerComments(std::string_view v) { SetText(kManagerComments, v); }
  void SetDateText(std::string_view v) { SetText(kDateText, v); }
  void SetNetworkLogin(std::string_view v) { SetText(kNetworkLogin, v); }
  void SetEmailAddress(std::string_view v) { SetText(kEmailAddress, v); }
  void SetProductUserId(std::string_view v) { SetText(kProductUserId, v); }
  void SetVersion(std::string_view v) { SetText(kVersion, v); }
  void SetWellnessId(std::string_view v) { SetText(kWellnessId, v); }
  void SetName(std::string_view v) { SetText(kName, v); }
  void SetEmployeeId(std::string_view v) { SetText(kEmployeeId, v); }
  void SetDepartment(std::string_view v) { SetText(kDepartment, v); }
  void SetPhone(std::string_view v) { SetText(kPhone, v); }
  void SetLocation(std::string_view v) { SetText(kLocation, v); }
  void SetOrganization(std::string_view v) { SetText(kOrganization, v); }
  void SetOtherSymptoms(std::string_view v) { SetText(kOtherSymptoms, v); }
  void SetComments(std::string_view v) { SetText(kComments, v); }

  // ---- Survey answers and usage summary ----
  /// The survey answers; the defaults when the record holds none.
  const CSurveyAnswers& Survey() const { return survey_ ? *survey_ : kNoSurvey; }
  /// The survey answers to change; made from the defaults when the record holds none.
  CSurveyAnswers& EditSurvey();
  bool HasSurvey() const { return survey_ != nullptr; }
  /// The usage summary; the defaults when the record holds none (with the compliances derived
  /// when the record was read from a file).
  const CUsageSummary& Usage() const {
    return usage_ ? *usage_ : (usageDerived_ ? kNoUsageRead : kNoUsage);
  }
  /// The usage summary to change; made from what Usage() reads when the record holds none.
  CUsageSummary& EditUsage();
  bool HasUsage() const { return usage_ != nullptr; }

  // ---- Identity, period and follow-up (always held) ----
  int32_t recordNumber = 0;         ///< RN, unique within a loaded database
  int32_t endOfPeriod = 0;          ///< DT, seconds since 1970 UTC
  int32_t surveyIncluded = 0;       ///< MX
  uint8_t reportStatus = 0;         ///< MS, 0..4

  // ---- Not stored ----
  /// The user row of the group database whose key is the network login (shared with the user table,
  /// so the row stays valid while the record holds it). Null when not linked.
  std::shared_ptr<CUserRow> userRow;

 private:
  static const CSurveyAnswers kNoSurvey;
  static const CUsageSummary kNoUsage;      // the defaults
  static const CUsageSummary kNoUsageRead;  // the defaults read from a file: compliances derived

  // Reads the fields of a run over the defaults. A leading run is as stored (escapes decoded field
  // by field) and ends at a record boundary (see DecodeLeading); else it is decoded already. Returns
  // the bytes read.
  size_t DecodeFields(std::string_view run, bool leading);
  // DecodeLeading through Decode of the whole record text (escapes that cross a field end).
  size_t DecodeWholeLeading(std::string_view line);
  // Replaces the text store with the texts of `mask` from `values` (indexed by TextIndex).
  void StoreTexts(uint32_t mask, const std::string_view* values);

  bool usageDerived_ = false;  // an absent usage summary reads as kNoUsageRead
  uint16_t textMask_ = 0;      // bit i: text i is present
  CSurveyAnswers* survey_ = nullptr;
  CUsageSummary* usage_ = nullptr;
  // The present texts in one allocation: uint32_t ends[n] (end of each text, in index order) then
  // the bytes of the texts one after another; null when no text is present.
  char* texts_ = nullptr;
};

/// The records of a database in load order. Owns the records; their addresses stay fixed.
using HsrRecordList = std::vector<std::unique_ptr<CHSRRecord>>;

/// Gives every record with number 0 the largest number so far + 1 (compared unsigned) and renumbers
/// later duplicates of a number in the same way, in list order; the first record with a number keeps
/// it. Returns true when a record numbered 0 was renumbered (the database counts as modified then).
/// renumbered (optional) receives "old -> new" pairs of every change.
bool NumberRecords(HsrRecordList& records,
                   std::vector<std::pair<int32_t, int32_t>>* renumbered = nullptr);

}  // namespace flockview
