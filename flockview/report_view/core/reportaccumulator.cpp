#include "flockview/report_view/core/reportaccumulator.h"

#include <algorithm>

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

struct SumField {
  int code;
  double (*get)(const CHSRRecord&);
};

#define F(CODE, MEMBER) {FieldCode(CODE), [](const CHSRRecord& r) { return static_cast<double>(r.MEMBER); }}
const SumField kSumFields[] = {
    F("DA", daysInAverage), F("DS", daysInPeriod), F("IM", mouseCalibration),
    F("IK", keyboardCalibration), F("TM", mouseStrain), F("TK", keyboardStrain),
    F("HM", mouseHours), F("HK", keyboardHours), F("RW", wordRate), F("TH", activeHours),
    F("RT", restHours), F("BK", timedBreaksTaken), F("BT", timeInTimedBreaks),
    F("BS", timedBreaksSkipped), F("PT", postponeTime), F("CC", allClicks), F("KC", keypresses),
    F("TC", typingErrors), F("SC", switches), F("KI", keypressIntensity), F("SV", stretchesViewed),
    F("OK", desktopRisk), F("MT", microBreaksTaken), F("MN", microBreaksSkipped),
    F("MM", pointerTravel), F("DC", doubleClicks), F("LC", leftClicks), F("IC", middleClicks),
    F("RC", rightClicks), F("MW", mouseScrolls), F("AC", automaticClicks),
    F("BE", timedBreaksEnabled), F("BI", avgTimeBetweenBreaks), F("BD", avgBreakLength),
    F("WP", willpowerSetting), F("FE", remindersEnabled), F("FF", reminderFrequency),
    F("ME", microBreaksEnabled), F("MD", microBreakLength), F("AE", autoClickEnabled),
    F("KE", keyRemapEnabled), F("SE", stretchesEnabled), F("WD", workRestrictionLength),
    F("DD", manualDragDrops), F("KD", keyboardDragDrops), F("NA", naturalBreaks15s),
    F("NB", naturalBreaks60s), F("NC", naturalBreaks4m), F("ND", naturalBreaks16m),
    F("PB", preemptiveBreaks), F("WE", workRestrictionExceeded), F("KH", hotKeysUsed),
    F("SD", startOfDay), F("ED", endOfDay), F("CB", basicBreakCompliance),
    F("CD", overallBreakCompliance), F("CI", microBreakCompliance),
    F("CE", overallBreakComplianceNoBT), F("TG", delayedBreaks), F("TA", minutesActive),
    F("TB", minutesActiveBT), F("TE", minutesActiveReminders), F("TF", minutesActiveMB),
    F("YS", builtInWork), F("YL", builtInKbdWork), F("YM", builtInPtrWork), F("YT", politeTime),
    F("KS", keyboardShortcuts), F("YN", numKeyboards), F("YO", numPointers), F("YP", numMonitors),
    F("TI", touchHolds), F("TT", touchCount), F("TN", touchThird),
};
#undef F
constexpr int kSumCount = sizeof kSumFields / sizeof kSumFields[0];

// Slot of each field code in the sums, -1 for codes that are not summed.
const std::array<int, 676>& SlotOfCode() {
  static const std::array<int, 676> slots = [] {
    std::array<int, 676> s;
    s.fill(-1);
    for (int i = 0; i < kSumCount; ++i) s[static_cast<size_t>(kSumFields[i].code)] = i;
    return s;
  }();
  return slots;
}

}  // namespace

const std::vector<int>& CReportAccumulator::SummedCodes() {
  static const std::vector<int> codes = [] {
    std::vector<int> c;
    for (const SumField& f : kSumFields) c.push_back(f.code);
    return c;
  }();
  return codes;
}

void CReportAccumulator::Reset(const std::vector<int>& hrColumns) {
  *this = CReportAccumulator();
  sums_.assign(kSumCount, kNoValueMarker);
  hrColumns_ = hrColumns;
  hrValues.assign(hrColumns.size(), CommonText());
}

void CReportAccumulator::Add(const CHSRRecord& r) {
  if (sums_.empty()) sums_.assign(kSumCount, kNoValueMarker);
  const bool first = count_ == 0;
  for (int i = 0; i < kSumCount; ++i) {
    const double v = kSumFields[i].get(r);
    if (first) sums_[static_cast<size_t>(i)] = v;
    else sums_[static_cast<size_t>(i)] += v;
  }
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
  name.Add(r.name);
  login.Add(r.networkLogin);
  version.Add(r.version);
  email.Add(r.emailAddress);
  phone.Add(r.phone);
  const CUserRow* row = r.userRow.get();
  lastUsage.Add(row ? row->Column(1) : std::string(kUnknownText));
  static const std::string kEmpty;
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
  if (sums_.empty()) return kNoValueMarker;
  return sums_[static_cast<size_t>(slot)];
}

}  // namespace flockview::reportview
