/*
 * Builds the record list's column table and computes each cell's text on demand. BuildColumnTable
 * lays out the list fields, then the HR columns, then seven summary and last-usage columns, and
 * applies the saved "1"/"0" visibility string; ViewFieldsText writes that string back in the same
 * order. CellText switches on the ColumnId kind. HR cells come from the record's linked user row,
 * summary cells from its usage summary (SummaryNumber gives the matching sortable number), and
 * field cells from the field's list form. Visibility is tied to table positions, not to column
 * ids, so reordering columns shifts what a saved string hides.
 */
#include "flockview/reports/core/listcolumns.h"

#include <algorithm>
#include <cstdio>

#include "common/dailyrecord.h"
#include "common/localcalendar.h"

namespace flockview {

const char* const kViewFieldsValue = "ViewFields";
const char* const kDefaultViewFields =
    "10011111111111111111111100000000000000000000000000000000000000000000000000000";

namespace {

// Table positions of Status and Date/Time, the two columns hidden in data files mode; they assume
// ListFields yields those fields second and third.
constexpr int kStatusPos = 1;
constexpr int kDatePos = 2;
constexpr int kHrLimit = 24;  // HR columns are added while the table holds fewer entries

// Thresholds are checked from the highest down and each is inclusive: with 4500, 3250 and 1500, a
// strain of 3250 is "Avg+" and 1499 is "Low".
const char* StrainLevel(double strain, double high, double avgPlus, double avg) {
  if (strain >= high) return "High";
  if (strain >= avgPlus) return "Avg+";
  if (strain >= avg) return "Avg";
  return "Low";
}

// Formats one number with a printf format; snprintf cuts any result longer than 63 characters.
std::string Format(const char* format, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a);
  return buf;
}

}  // namespace

std::vector<ListColumn> BuildColumnTable(const std::vector<std::string>& hrNames,
                                         const std::string& viewFields, bool dataFilesMode) {
  std::vector<ListColumn> table;
  for (const HsrFieldInfo* field : ListFields())
    table.push_back({field->listTitle, field->listWidth, ColumnId::Field(field->code)});
  // HR name k maps to user-row column 0 for k = 0 and to k + 1 after that, skipping row column 1
  // (last usage), which gets its own "Last Usage" column below. After the three fixed columns, at
  // most 21 HR columns fit before the table reaches 24 entries.
  for (size_t k = 0; k < hrNames.size() && table.size() < kHrLimit; ++k)
    table.push_back({hrNames[k], 80, ColumnId::Hr(k == 0 ? 0 : static_cast<int>(k) + 1)});
  table.push_back({"Risk Score", 40, ColumnId::Summary(SummaryColumn::RiskScore)});
  table.push_back({"Hours Total", 40, ColumnId::Summary(SummaryColumn::HoursTotal)});
  table.push_back({"Break Compliance", 45, ColumnId::Summary(SummaryColumn::BreakCompliance)});
  table.push_back({"Mouse Strain", 70, ColumnId::Summary(SummaryColumn::MouseStrain)});
  table.push_back({"Kbd Strain", 70, ColumnId::Summary(SummaryColumn::KbdStrain)});
  table.push_back({"Last Usage", 80, ColumnId::Hr(1)});
  table.push_back({"Simulate no RarurEdive", 50,
                   ColumnId::Summary(SummaryColumn::SimulateNoRarurEdive)});
  // viewFields[i] belongs to table entry i, so a shorter saved string (for example one saved with
  // fewer HR names) leaves the new trailing columns visible. Record# can never be hidden.
  for (size_t i = 0; i < table.size(); ++i) {
    bool visible = i >= viewFields.size() || viewFields[i] == '1';
    if (i == 0) visible = true;
    if (dataFilesMode && (i == kStatusPos || i == kDatePos)) visible = false;
    table[i].visible = visible;
  }
  return table;
}

std::string ViewFieldsText(const std::vector<ListColumn>& table) {
  std::string text;
  for (const auto& c : table) text += c.visible ? '1' : '0';
  return text;
}

bool ColumnSwitchable(int index, bool dataFilesMode) {
  if (index <= 0) return false;
  return !(dataFilesMode && (index == kStatusPos || index == kDatePos));
}

std::pair<double, double> SimulatedRisk(const CHSRRecord& r) {
  const CUsageSummary& u = r.Usage();
  // Strains are scaled back to file units (mouse x 100, keyboard x 10) and hours to seconds before
  // they reach RiskOf.
  const double risk = common::RiskOf(u.overallBreakComplianceNoBT, u.microBreakCompliance,
                                     u.mouseStrain * 100.0, u.keyboardStrain * 10.0,
                                     u.mouseHours * 3600.0, u.keyboardHours * 3600.0);
  // The rise is the risk curve at the recomputed risk minus the curve at the stored desktop risk,
  // floored at 0, so a lower simulated risk shows as 0.
  const double rise = std::max(0.0, common::RiskCurve(risk) - common::RiskCurve(u.desktopRisk));
  return {risk, rise};
}

double SummaryNumber(const CHSRRecord& r, SummaryColumn column) {
  switch (column) {
    case SummaryColumn::RiskScore: return r.Usage().desktopRisk * 100.0;
    case SummaryColumn::HoursTotal: return r.Usage().activeHours;
    case SummaryColumn::BreakCompliance: return r.Usage().overallBreakCompliance * 100.0;
    case SummaryColumn::MouseStrain: return r.Usage().mouseStrain;
    case SummaryColumn::KbdStrain: return r.Usage().keyboardStrain;
    case SummaryColumn::SimulateNoRarurEdive: return SimulatedRisk(r).first * 100.0;
  }
  // Reached only for a value outside the enum.
  return 0;
}

std::string CellText(const CHSRRecord& r, ColumnId column) {
  switch (column.kind) {
    case ColumnKind::Hr: {
      // Row column 1 with no text (no linked row or no such column) reads as the unknown-usage
      // text; other HR columns show empty.
      const std::string* text = r.UserRowColumn(column.index);
      if (text) return *text;
      return column.index == 1 ? std::string(kUnknownCellText) : std::string();
    }
    case ColumnKind::Summary:
      switch (static_cast<SummaryColumn>(column.index)) {
        case SummaryColumn::RiskScore: return Format("%.0f", r.Usage().desktopRisk * 100.0);
        case SummaryColumn::HoursTotal: return Format("%.1f", r.Usage().activeHours);
        case SummaryColumn::BreakCompliance: {
          char buf[64];
          // A space follows the percent sign when timed breaks are enabled and '*' when not: a
          // compliance of 0.873 shows "87% " or "87%*".
          std::snprintf(buf, sizeof buf, "%.0f%%%c", r.Usage().overallBreakCompliance * 100.0,
                        r.Usage().timedBreaksEnabled > 0.5 ? ' ' : '*');
          return buf;
        }
        case SummaryColumn::MouseStrain: {
          char buf[64];
          // Shown in thousands with a level: a mouse strain of 3400 gives "3.4k Avg+" (at least
          // 3250, below 4500).
          std::snprintf(buf, sizeof buf, "%.1fk %s", r.Usage().mouseStrain / 1000.0,
                        StrainLevel(r.Usage().mouseStrain, 4500, 3250, 1500));
          return buf;
        }
        case SummaryColumn::KbdStrain: {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.1fk %s", r.Usage().keyboardStrain / 1000.0,
                        StrainLevel(r.Usage().keyboardStrain, 3000, 2000, 800));
          return buf;
        }
        case SummaryColumn::SimulateNoRarurEdive: {
          auto [risk, rise] = SimulatedRisk(r);
          char buf[64];
          std::snprintf(buf, sizeof buf, "R=%.0f IDR=%.0f%%", risk * 100.0, rise * 100.0);
          return buf;
        }
      }
      // A summary index outside the enum.
      return "???";
    case ColumnKind::Field: {
      const HsrFieldInfo* field = FindHsrField(column.index);
      if (!field) return {};
      // Text fields have no number and read as 0 here; only the list forms below use the number.
      const double number = r.NumberField(field->code).value_or(0);
      switch (field->list) {
        case ListForm::StatusName: {
          const char* name = StatusName(static_cast<int>(number));
          // StatusName gives null for codes outside 0..4, which show as empty.
          return name ? name : "";
        }
        case ListForm::DateTime: return common::FormatLocal(static_cast<int64_t>(number), "%d-%m-%Y %H:%M");
        case ListForm::RecordNumber: {
          char buf[16];
          // Record numbers are padded to five digits, so 42 shows as "00042"; the 16-byte buffer
          // holds any int.
          std::snprintf(buf, sizeof buf, "%05d", static_cast<int>(number));
          return buf;
        }
        case ListForm::None: break;
      }
      // Other fields show their text; numbers, codes and flags have none.
      if (const auto text = r.TextField(field->code)) return std::string(*text);
      return {};
    }
  }
  return {};
}

}  // namespace flockview
