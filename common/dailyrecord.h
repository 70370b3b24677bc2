#pragma once
// One day of a user's computer use as Tenvora records it: the fixed 512-byte daily record of a user
// data file (.tid), with its fields named as the file names them, and the pure functions that derive
// compliance, risk and strain levels from its counters.
//
// The struct IS the file layout (little-endian, no padding): a record read from a file is used in
// place and written back byte for byte. Times are 32-bit seconds since 1970 UTC. Fields that are not
// interpreted by this system are held and written back unchanged.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace common {

static_assert(std::endian::native == std::endian::little,
              "user data files are little-endian and are read in place");

/// The inputs of the overall break compliance formula, all as floating-point numbers, so that callers
/// can evaluate it for modified inputs (for example a day without its timed breaks).
struct BreakComplianceInputs {
  double enabled = 0;    ///< break timer enabled fraction (E)
  double completed = 0;  ///< timed breaks completed
  double skipped = 0;    ///< timed breaks skipped
  double preemptive = 0; ///< pre-emptive breaks
  double natural4min = 0;///< natural breaks of 4 minutes or more
  double workSecs = 0;   ///< work seconds of the day
  double avgBreakLen = 0;///< average timed break length, seconds
  double delaySecs = 0;  ///< seconds breaks were delayed
  double avgBetween = 0; ///< average time between breaks, minutes
};

struct DailyRecord {
  static constexpr uint32_t kRecordMagic = 0x011924AD;
  static constexpr uint32_t kRecordLength = 512;
  static constexpr uint32_t kCoreMagic = 0x0CAB4ACE;
  static constexpr uint32_t kCoreLength = 192;
  /// The core (the whole record of the previous file format) starts at this offset.
  static constexpr size_t kCoreOffset = 8;

  // ---- Envelope ----
  uint32_t RecMagic = 0;   ///< kRecordMagic
  uint32_t RecLength = 0;  ///< kRecordLength
  uint32_t CoreMagic = 0;  ///< kCoreMagic
  uint32_t CoreLength = 0; ///< kCoreLength

  // ---- Core (offsets 16..199) ----
  int32_t TotKbdSamples = 0;  ///< running totals (kept by the reset that keeps totals)
  int32_t TotMseSamples = 0;
  int32_t TotKbdStrain = 0;
  int32_t TotMseStrain = 0;
  uint32_t Date = 0;  ///< the day of the record (local midnight once loaded)
  int32_t WorkSecs = 0;
  int32_t RestSecs = 0;
  int32_t KbdWorkSecs = 0;
  int32_t PtrWorkSecs = 0;
  int32_t WordCount = 0;
  int32_t KbdStrain = 0;
  int32_t PtrStrain = 0;
  int32_t KeyClicks = 0;
  int32_t PtrClicks = 0;
  int32_t PtrKbdSwitches = 0;
  int32_t KbdErrors = 0;
  int32_t BreakTime = 0;
  int32_t PostponementTime = 0;
  uint16_t BreaksCompleted = 0;
  uint16_t BreaksSkipped = 0;
  int32_t KeypressIntensity = 0;
  int32_t StretchesViewed = 0;
  int32_t NumMicroBreaksTaken = 0;
  int32_t TotMseDistance = 0;
  int32_t MseDblClicks = 0;
  int32_t MseLeftClicks = 0;
  int32_t MseMiddleClicks = 0;
  int32_t MseRightClicks = 0;
  int32_t NumZodoDerevs = 0;  ///< automatic clicks
  // settings of the day (taken over, not added, by Add)
  uint16_t BrkTimerOn = 0;
  uint16_t AvgTimeBetwnBrks = 0;  ///< minutes
  uint16_t AvgBrkLen = 0;         ///< seconds
  uint16_t WillpowerLevel = 0;
  uint16_t NDGOn = 0;             ///< reminders (Nudgelets) on
  uint16_t NDGInterval = 0;
  uint16_t MicroBrksOn = 0;
  uint16_t MicroBrksLen = 0;
  uint16_t ZodoDerevOn = 0;
  uint16_t KbdRemapOn = 0;
  uint16_t StretchOn = 0;
  uint16_t WorkRestrictLen = 0;
  int32_t ManDragDrops = 0;
  int32_t HotkeyDragDrops = 0;
  int32_t NatBreaks15sec = 0;
  int32_t NatBreaks60sec = 0;
  int32_t NatBreaks4min = 0;
  uint16_t NatBreaks16min = 0;
  uint8_t WRExceeded = 0;
  uint8_t Reserved175 = 0;
  int32_t HotkeysUsed = 0;
  int32_t NumMicroBreaksSkipped = 0;
  int32_t PtrScroll = 0;
  int32_t PreemptiveBreaks = 0;
  uint32_t StartOfDay = 0;
  uint32_t EndOfDay = 0;

  // ---- Extension (offsets 200..511) ----
  int32_t DistNumAM = 0;
  int32_t DistDenAM = 0;
  int32_t DistNumPM = 0;
  int32_t DistDenPM = 0;
  int32_t MaxWork1 = 0;  ///< the five largest work stretches of the day, largest first
  int32_t MaxWork2 = 0;
  int32_t MaxWork3 = 0;
  int32_t MaxWork4 = 0;
  int32_t MaxWork5 = 0;
  uint32_t ExtraCounters[22] = {};  ///< not interpreted; summed by Add
  uint32_t VersEnc = 0;             ///< packed Tenvora version (UserDataFile::FormatVersion)
  uint32_t BuiltinKbdSecs = 0;
  uint32_t BuiltinPtrSecs = 0;
  uint8_t NumKbds = 0;
  uint8_t NumPtrs = 0;
  uint8_t NumMonitors = 0;
  uint8_t ChassisType = 0;
  uint32_t DeviceCounters[4] = {};  ///< not interpreted
  uint16_t Table3[27] = {};         ///< the 3x3x3 counter table; use TableCounter()
  uint16_t PoliteTime = 0;
  uint32_t BuiltinWorkSecs = 0;
  uint32_t KbdShortcuts = 0;
  uint16_t MinsActive = 0;
  uint16_t MinsActiveWithBT = 0;
  uint16_t MinsActiveWithNDG = 0;
  uint16_t MinsActiveWithMB = 0;
  uint32_t SecsDelayBreak = 0;
  uint32_t TouchHold = 0;   ///< touch holds
  uint32_t TouchCnt = 0;    ///< touch count
  uint32_t TouchThird = 0;  ///< a third touch counter
  uint8_t Reserved[68] = {};

  // ---- Fresh records ----

  /// A fresh record: magics and lengths set, everything else 0, and Date, StartOfDay and EndOfDay
  /// set to the current time.
  static DailyRecord Fresh();
  /// Resets this record to a fresh one.
  void Reset();
  /// Resets this record to a fresh one but keeps the four running totals (TotKbdSamples..TotMseStrain).
  void ResetKeepingTotals();
  /// True when the envelope magic is the current format's.
  bool HasValidMagic() const { return RecMagic == kRecordMagic; }

  // ---- Metrics (pure; fractions, normally 0..1) ----

  /// MinsActiveWithBT / MinsActive, or BrkTimerOn itself when MinsActive is 0.
  double BreakTimerEnabledFraction() const;
  /// Break timer fraction x completed / (completed + skipped) (x 1 when both are 0).
  double BasicBreakCompliance() const;
  /// Credited breaks / expected breaks, limited to 0..1. The optional outputs receive both numbers.
  double OverallBreakCompliance(double* credited = nullptr, double* expected = nullptr) const;
  /// The inputs OverallBreakCompliance() uses for this record.
  BreakComplianceInputs OverallBreakInputs() const;
  /// Fraction of the day micro-breaks were enabled.
  double MicroBreakEnabledFraction() const;
  /// Micro-break fraction x taken / (taken + skipped) (the fraction itself when both are 0).
  double MicroBreakCompliance() const;
  /// MinsActiveWithNDG / MinsActive, or NDGOn itself when MinsActive is 0.
  double ReminderEnabledFraction() const;
  /// The day's risk (not limited; heavy days exceed 1).
  double Risk() const;
  /// The counter of the 3x3x3 table at a in -1..1, b in 0..2, c in 0..2; 0 outside those ranges.
  uint16_t TableCounter(int a, int b, int c) const;

  /// Average keyboard strain of a day pair from their running totals: 470 without samples, else
  /// strain sum x 600 / sample sum in 32-bit integer arithmetic, bounded to 40..900.
  static int32_t AverageKbdStrain(const DailyRecord& a, const DailyRecord& b);
  /// The same for the pointer: default 1875, bounds 250..3500.
  static int32_t AveragePtrStrain(const DailyRecord& a, const DailyRecord& b);

  /// Adds the other day's counters into this record (16-bit counters wrap, 32-bit ones wrap as
  /// two's complement), merges the five largest work stretches, and takes over the other record's
  /// settings (BrkTimerOn..WorkRestrictLen, WRExceeded and the byte after it), Date, StartOfDay and
  /// EndOfDay.
  void Add(const DailyRecord& other);
};

static_assert(sizeof(DailyRecord) == 512);
static_assert(std::is_trivially_copyable_v<DailyRecord> && std::is_standard_layout_v<DailyRecord>);

/// The overall break compliance formula on explicit inputs (see DailyRecord::OverallBreakCompliance).
double OverallBreakComplianceOf(const BreakComplianceInputs& in, double* credited = nullptr,
                                double* expected = nullptr);
/// The risk formula on explicit inputs: overall and micro-break compliance (fractions), pointer and
/// keyboard strain, pointer and keyboard work seconds.
double RiskOf(double overallCompliance, double microCompliance, double ptrStrain, double kbdStrain,
              double ptrWorkSecs, double kbdWorkSecs);
/// Places a risk value on a 0-to-1 scale: x / 0.4 x 0.125 below 0.4, else 1 - 0.35 / x.
double RiskCurve(double x);

}  // namespace common
