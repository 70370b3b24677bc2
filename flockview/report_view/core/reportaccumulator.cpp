/*
 * Collects the record report's values in one pass over the records. CommonText keeps the first
 * text it is given and switches to "<Various>" once a different one arrives. CReportAccumulator
 * adds numeric fields using a summing plan that is built once from the field table. The plan lists
 * the summed CUsageSummary members by type, whole numbers before reals, and maps each field code
 * to its slot in sums_. Add then adds through member pointers in slot order, and Sum looks a code
 * up through that map.
 */
#include "flockview/report_view/core/reportaccumulator.h"

#include <algorithm>
#include <variant>

#include "flockview/app/core/usertable.h"
#include "flockview/report_view/core/reportformat.h"

namespace flockview::reportview {

void CommonText::Add(std::string_view text) {
  if (!any_) {
    value_ = text;
    any_ = true;
  } else if (!differs_ && value_ != text) {
    differs_ = true;
  }
}

// Before any Add this returns the empty value_, not the "<Various>" text.
std::string CommonText::Get() const { return differs_ ? std::string(kVarious) : value_; }

namespace {

// The fields the field table marks as summed, by the type of their member: the walk over a record
// reads the members directly, whole numbers first, then reals.
struct SumPlan {
  std::vector<int32_t CUsageSummary::*> ints;
  std::vector<float CUsageSummary::*> reals;
  std::vector<int> codes;            // by slot: ints, then reals
  // Indexed directly by field code; Sum turns away codes outside 0..675 before indexing.
  std::array<int, 676> slotOfCode;   // -1 for codes that are not summed
  SumPlan() {
    slotOfCode.fill(-1);
    std::vector<int> realCodes;
    for (const HsrFieldInfo& field : HsrFields()) {
      if (!field.reportSum) continue;
      if (auto* i = std::get_if<int32_t CUsageSummary::*>(&field.slot)) {
        ints.push_back(*i);
        codes.push_back(field.code);
      } else if (auto* f = std::get_if<float CUsageSummary::*>(&field.slot)) {
        reals.push_back(*f);
        realCodes.push_back(field.code);
      }
    }
    // Real codes go after every whole-number code, so slot order matches the two loops in Add:
    // ints first, then reals.
    codes.insert(codes.end(), realCodes.begin(), realCodes.end());
    for (size_t i = 0; i < codes.size(); ++i) slotOfCode[static_cast<size_t>(codes[i])] = static_cast<int>(i);
  }
};

const SumPlan& Plan() {
  // A function-local static, so the plan is built once, on first use from any caller.
  static const SumPlan plan;
  return plan;
}

}  // namespace

const std::vector<int>& CReportAccumulator::SummedCodes() {
  return Plan().codes;
}

void CReportAccumulator::Reset(const std::vector<int>& hrColumns) {
  *this = CReportAccumulator();
  // One zeroed sum per summed code, in plan slot order.
  sums_.assign(Plan().codes.size(), 0.0);
  hrColumns_ = hrColumns;
  hrValues.assign(hrColumns.size(), CommonText());
}

void CReportAccumulator::Add(const CHSRRecord& r) {
  const SumPlan& plan = Plan();
  // Lets Add work on an accumulator that was never Reset; hrColumns_ is then empty and no HR
  // values are collected.
  if (sums_.empty()) sums_.assign(plan.codes.size(), 0.0);
  const bool first = count_ == 0;
  // The sums start from 0 and read as the marker until the first record is in (Sum), which is the
  // same as the first value replacing the marker.
  double* sum = sums_.data();
  const CUsageSummary& usage = r.Usage();
  // Both loops advance the same pointer, so their order must stay ints then reals to match the
  // codes vector.
  for (int32_t CUsageSummary::*member : plan.ints) *sum++ += static_cast<double>(usage.*member);
  for (float CUsageSummary::*member : plan.reals) *sum++ += static_cast<double>(usage.*member);
  ++count_;
  highestStatus = std::max<int>(highestStatus, r.reportStatus);
  // The first record sets both ends whatever its value: ends 5, 3, 9 give earliestEnd 3 and
  // latestEnd 9.
  if (first || r.endOfPeriod < earliestEnd) earliestEnd = r.endOfPeriod;
  if (first || r.endOfPeriod > latestEnd) latestEnd = r.endOfPeriod;
  recordNumber.Add(r.recordNumber);
  const CSurveyAnswers& survey = r.Survey();
  reason.Add(survey.reason);
  currentDiscomfort.Add(survey.currentDiscomfort);
  normalDiscomfort.Add(survey.normalDiscomfort);
  frequency.Add(survey.discomfortFrequency);
  treatment.Add(survey.treatmentStatus);
  login.Add(r.NetworkLogin());
  version.Add(r.Version());
  const CUserRow* row = r.userRow.get();
  // A record without a user row contributes kUnknownText as its last-usage text and an empty text
  // per HR column, so it makes those values read "<Various>" next to records that have a value.
  static const std::string kEmpty, kUnknown = kUnknownText;
  lastUsage.Add(row ? row->Column(1) : kUnknown);
  for (size_t i = 0; i < hrColumns_.size(); ++i)
    hrValues[i].Add(row ? row->Column(hrColumns_[i]) : kEmpty);
  // A linear search keeps the list in order of first appearance; duplicates are not added.
  if (std::find(chassisTypes.begin(), chassisTypes.end(), usage.chassisType) == chassisTypes.end())
    chassisTypes.push_back(usage.chassisType);
  // The survey answer values are added as they are, so each count is the sum of those values.
  yesAntiInflammatories += survey.antiInflammatories;
  yesPainKillers += survey.painKillers;
  yesWristBraces += survey.wristBraces;
  yesContact += survey.contactRequested;
  if (r.surveyIncluded != 0) ++missingSurveys;
}

double CReportAccumulator::Sum(int code) const {
  // Out-of-range codes are treated like codes that are not summed.
  if (code < 0 || code >= 676) return 0;
  const int slot = Plan().slotOfCode[static_cast<size_t>(code)];
  if (slot < 0) return 0;
  // Checked after the slot lookup, so a code that is not summed still gives 0 on an empty
  // accumulator.
  if (count_ == 0) return kNoValueMarker;
  return sums_[static_cast<size_t>(slot)];
}

}  // namespace flockview::reportview
