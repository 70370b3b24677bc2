#include "flockview/report_view/core/reportaccumulator.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "flockview/app/core/usertable.h"
#include "flockview/report_view/core/reportformat.h"

namespace flockview::reportview {

void CommonText::Add(const std::string& text) {
  if (!any_) {
    value_ = text;
    any_ = true;
  } else if (!differs_ && value_ != text) {
    differs_ = true;
  }
}

std::string CommonText::Get() const { return differs_ ? std::string(kVarious) : value_; }

namespace {

// The summed fields: code and member, in one list so that codes and members stay in step.
#define TENVORA_SUM_FIELDS(X)                                                                        \
  X("DA", daysInAverage) X("DS", daysInPeriod) X("IM", mouseCalibration) X("IK", keyboardCalibration) \
  X("TM", mouseStrain) X("TK", keyboardStrain) X("HM", mouseHours) X("HK", keyboardHours)             \
  X("RW", wordRate) X("TH", activeHours) X("RT", restHours) X("BK", timedBreaksTaken)                 \
  X("BT", timeInTimedBreaks) X("BS", timedBreaksSkipped) X("PT", postponeTime) X("CC", allClicks)     \
  X("KC", keypresses) X("TC", typingErrors) X("SC", switches) X("KI", keypressIntensity)             \
  X("SV", stretchesViewed) X("OK", desktopRisk) X("MT", microBreaksTaken) X("MN", microBreaksSkipped) \
  X("MM", pointerTravel) X("DC", doubleClicks) X("LC", leftClicks) X("IC", middleClicks)             \
  X("RC", rightClicks) X("MW", mouseScrolls) X("AC", automaticClicks) X("BE", timedBreaksEnabled)   \
  X("BI", avgTimeBetweenBreaks) X("BD", avgBreakLength) X("WP", willpowerSetting)                    \
  X("FE", remindersEnabled) X("FF", reminderFrequency) X("ME", microBreaksEnabled)                   \
  X("MD", microBreakLength) X("AE", autoClickEnabled) X("KE", keyRemapEnabled)                       \
  X("SE", stretchesEnabled) X("WD", workRestrictionLength) X("DD", manualDragDrops)                  \
  X("KD", keyboardDragDrops) X("NA", naturalBreaks15s) X("NB", naturalBreaks60s)                     \
  X("NC", naturalBreaks4m) X("ND", naturalBreaks16m) X("PB", preemptiveBreaks)                       \
  X("WE", workRestrictionExceeded) X("KH", hotKeysUsed) X("SD", startOfDay) X("ED", endOfDay)        \
  X("CB", basicBreakCompliance) X("CD", overallBreakCompliance) X("CI", microBreakCompliance)        \
  X("CE", overallBreakComplianceNoBT) X("TG", delayedBreaks) X("TA", minutesActive)                  \
  X("TB", minutesActiveBT) X("TE", minutesActiveReminders) X("TF", minutesActiveMB)                  \
  X("YS", builtInWork) X("YL", builtInKbdWork) X("YM", builtInPtrWork) X("YT", politeTime)           \
  X("KS", keyboardShortcuts) X("YN", numKeyboards) X("YO", numPointers) X("YP", numMonitors)         \
  X("TI", touchHolds) X("TT", touchCount) X("TN", touchThird)

#define TENVORA_CODE(CODE, MEMBER) FieldCode(CODE),
#define TENVORA_MEMBER(CODE, MEMBER) &CHSRRecord::MEMBER,
constexpr int kSumCodes[] = {TENVORA_SUM_FIELDS(TENVORA_CODE)};
constexpr auto kSumMembers = std::make_tuple(TENVORA_SUM_FIELDS(TENVORA_MEMBER) nullptr);
#undef TENVORA_CODE
#undef TENVORA_MEMBER
#undef TENVORA_SUM_FIELDS
constexpr int kSumCount = sizeof kSumCodes / sizeof kSumCodes[0];
static_assert(std::tuple_size_v<decltype(kSumMembers)> == kSumCount + 1);

// Adds every summed member of the record to its sum; the members are read directly, not by code.
template <size_t... I>
void AddMembers(double* sums, const CHSRRecord& r, std::index_sequence<I...>) {
  ((sums[I] += static_cast<double>(r.*std::get<I>(kSumMembers))), ...);
}

// Slot of each field code in the sums, -1 for codes that are not summed.
const std::array<int, 676>& SlotOfCode() {
  static const std::array<int, 676> slots = [] {
    std::array<int, 676> s;
    s.fill(-1);
    for (int i = 0; i < kSumCount; ++i) s[static_cast<size_t>(kSumCodes[i])] = i;
    return s;
  }();
  return slots;
}

}  // namespace

const std::vector<int>& CReportAccumulator::SummedCodes() {
  static const std::vector<int> codes = [] {
    std::vector<int> c;
    for (int code : kSumCodes) c.push_back(code);
    return c;
  }();
  return codes;
}

void CReportAccumulator::Reset(const std::vector<int>& hrColumns) {
  *this = CReportAccumulator();
  sums_.assign(kSumCount, 0.0);
  hrColumns_ = hrColumns;
  hrValues.assign(hrColumns.size(), CommonText());
}

void CReportAccumulator::Add(const CHSRRecord& r) {
  if (sums_.empty()) sums_.assign(kSumCount, 0.0);
  const bool first = count_ == 0;
  // The sums start from 0 and read as the marker until the first record is in (Sum), which is the
  // same as the first value replacing the marker.
  AddMembers(sums_.data(), r, std::make_index_sequence<kSumCount>());
  ++count_;
  highestStatus = std::max<int>(highestStatus, r.reportStatus);
  if (first || r.endOfPeriod < earliestEnd) earliestEnd = r.endOfPeriod;
  if (first || r.endOfPeriod > latestEnd) latestEnd = r.endOfPeriod;
  recordNumber.Add(r.recordNumber);
  reason.Add(r.reason);
  currentDiscomfort.Add(r.currentDiscomfort);
  normalDiscomfort.Add(r.normalDiscomfort);
  frequency.Add(r.discomfortFrequency);
  treatment.Add(r.treatmentStatus);
  login.Add(r.networkLogin);
  version.Add(r.version);
  const CUserRow* row = r.userRow.get();
  static const std::string kEmpty, kUnknown = kUnknownText;
  lastUsage.Add(row ? row->Column(1) : kUnknown);
  for (size_t i = 0; i < hrColumns_.size(); ++i)
    hrValues[i].Add(row ? row->Column(hrColumns_[i]) : kEmpty);
  if (std::find(chassisTypes.begin(), chassisTypes.end(), r.chassisType) == chassisTypes.end())
    chassisTypes.push_back(r.chassisType);
  yesAntiInflammatories += r.antiInflammatories;
  yesPainKillers += r.painKillers;
  yesWristBraces += r.wristBraces;
  yesContact += r.contactRequested;
  if (r.surveyIncluded != 0) ++missingSurveys;
}

double CReportAccumulator::Sum(int code) const {
  if (code < 0 || code >= 676) return 0;
  const int slot = SlotOfCode()[static_cast<size_t>(code)];
  if (slot < 0) return 0;
  if (count_ == 0) return kNoValueMarker;
  return sums_[static_cast<size_t>(slot)];
}

}  // namespace flockview::reportview
