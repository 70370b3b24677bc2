// The field table walked field by field: every field written alone reads back into its own member
// and nowhere else, shows in the list as its list form says, and lands in its own export column in
// the format of its kind.
#include "flockview/reports/core/recordfields.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flockview/reports/core/csvexport.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/listcolumns.h"
#include "testsupport/tzscope.h"

namespace flockview {
namespace {

// Values unlike every default: the text has bytes that are escaped in the file and read back; the
// real survives the tenths and hundredths of the strains; the number survives minutes-or-seconds
// (BI) and the pixels of pointer travel (MM).
const char* const kText = "Val 5%+[a]#";
constexpr int kNumber = 123456;
constexpr int kCode = 3;  // a byte code: report status 3 is "Monitoring"
constexpr float kReal = 12.5f;
constexpr int kTime = 1710460800;  // 2024-03-15 00:00 UTC

bool IsDateText(const HsrFieldInfo& f) { return f.file == FileForm::DateText; }

// A fresh record with only field f set to its test value.
CHSRRecord WithOne(const HsrFieldInfo& f) {
  CHSRRecord r;
  switch (f.kind) {
    case FieldKind::Text: r.SetTextField(f.code, kText); break;
    case FieldKind::Int: r.SetNumberField(f.code, kNumber); break;
    case FieldKind::Time: r.SetNumberField(f.code, kTime); break;
    case FieldKind::Byte: r.SetNumberField(f.code, kCode); break;
    case FieldKind::Flag: r.SetNumberField(f.code, 1); break;
    case FieldKind::Real: r.SetNumberField(f.code, kReal); break;
  }
  return r;
}

// A field's value as text, for comparing fields of any kind.
std::string ValueText(const CHSRRecord& r, const HsrFieldInfo& f) {
  if (const auto text = r.TextField(f.code)) return "text:" + std::string(*text);
  std::ostringstream out;
  out.precision(9);
  out << r.NumberField(f.code).value_or(-12345);
  return out.str();
}

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '\n') break;
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// The export line of a record by column title.
std::map<std::string, std::string> CsvRow(const CHSRRecord& r) {
  const std::vector<std::string> titles = SplitCsv(CCsvExport::HeaderLine({}, false));
  const std::vector<std::string> values = SplitCsv(CCsvExport::RecordLine(r, {}, false));
  EXPECT_EQ(titles.size(), values.size());
  std::map<std::string, std::string> row;
  for (size_t i = 0; i < titles.size() && i < values.size(); ++i) row[titles[i]] = values[i];
  return row;
}

TEST(RecordFields, TableHasOneRowPerCodeAndConsistentPlaces) {
  std::set<int> codes, areas, texts;
  std::set<std::string> csvTitles, listTitles;
  std::vector<int> csvColumns, listColumns, periodOrders;
  for (const HsrFieldInfo& f : HsrFields()) {
    const std::string name = FieldCodeText(f.code);
    EXPECT_TRUE(codes.insert(f.code).second) << "code twice: " << name;
    EXPECT_EQ(FindHsrField(f.code), &f) << name;
    // The slot holds the kind's type.
    bool slotFits = false;
    switch (f.kind) {
      case FieldKind::Text: slotFits = std::holds_alternative<RecordText>(f.slot); break;
      case FieldKind::Int:
        slotFits = std::holds_alternative<int32_t CHSRRecord::*>(f.slot) ||
                   std::holds_alternative<int32_t CUsageSummary::*>(f.slot);
        break;
      case FieldKind::Time: slotFits = std::holds_alternative<int32_t CHSRRecord::*>(f.slot); break;
      case FieldKind::Byte:
        slotFits = std::holds_alternative<uint8_t CHSRRecord::*>(f.slot) ||
                   std::holds_alternative<uint8_t CSurveyAnswers::*>(f.slot);
        break;
      case FieldKind::Real: slotFits = std::holds_alternative<float CUsageSummary::*>(f.slot); break;
      case FieldKind::Flag:
        slotFits = std::holds_alternative<bool CSurveyAnswers::*>(f.slot) || std::holds_alternative<int>(f.slot);
        break;
    }
    EXPECT_TRUE(slotFits) << name;
    if (const auto* text = std::get_if<RecordText>(&f.slot)) {
      EXPECT_LT(text->index, CHSRRecord::kTextCount) << name;
      EXPECT_TRUE(texts.insert(text->index).second) << name;
    }
    if (const int* area = std::get_if<int>(&f.slot)) {
      EXPECT_TRUE(areas.insert(*area).second) << name;
      EXPECT_EQ(kBodyAreaCodes[static_cast<size_t>(*area)], f.code) << name;
    }
    if (f.csvColumn >= 0) {
      ASSERT_NE(f.csvTitle, nullptr) << name;
      EXPECT_TRUE(csvTitles.insert(f.csvTitle).second) << "export title twice: " << f.csvTitle;
      csvColumns.push_back(f.csvColumn);
    }
    if (f.listColumn >= 0) {
      ASSERT_NE(f.listTitle, nullptr) << name;
      EXPECT_TRUE(listTitles.insert(f.listTitle).second) << "list title twice: " << f.listTitle;
      EXPECT_GT(f.listWidth, 0) << name;
      listColumns.push_back(f.listColumn);
    }
    EXPECT_EQ(f.list != ListForm::None, f.listColumn >= 0) << name;
    if (f.period.form != PeriodForm::None) {
      EXPECT_FALSE(std::holds_alternative<std::monostate>(f.period.source)) << name;
      EXPECT_NE(f.kind, FieldKind::Text) << name;
      periodOrders.push_back(f.period.order);
    }
    // The record report sums numbers only, from members it can read directly.
    if (f.reportSum) {
      EXPECT_TRUE(f.kind == FieldKind::Int || f.kind == FieldKind::Real) << name;
    }
  }
  EXPECT_EQ(areas.size(), static_cast<size_t>(kBodyAreaCount));
  EXPECT_EQ(texts.size(), static_cast<size_t>(CHSRRecord::kTextCount));
  // Places are numbered without gaps: the export from 0, the list from 0, the period record from 1.
  auto gapless = [](std::vector<int> places, int first) {
    std::sort(places.begin(), places.end());
    for (size_t i = 0; i < places.size(); ++i)
      if (places[i] != first + static_cast<int>(i)) return false;
    return true;
  };
  EXPECT_TRUE(gapless(csvColumns, 0));
  EXPECT_TRUE(gapless(listColumns, 0));
  EXPECT_TRUE(gapless(periodOrders, 1));
  EXPECT_EQ(CsvFields().size(), csvColumns.size());
  EXPECT_EQ(PeriodFields().size(), periodOrders.size());
}

TEST(RecordFields, EveryFieldWrittenAloneReadsBackIntoItsOwnMember) {
  testsupport::ScopedTimeZone zone("UTC");
  const CHSRRecord empty(CHSRRecord().Encode());  // the defaults as a read gives them
  for (const HsrFieldInfo& f : HsrFields()) {
    if (IsDateText(f)) continue;  // written from the end of period, below
    const std::string name = FieldCodeText(f.code);
    const CHSRRecord original = WithOne(f);
    const std::string encoded = original.Encode();
    EXPECT_NE(encoded.find(name), std::string::npos) << name << " is not written";
    const CHSRRecord read(encoded);
    EXPECT_EQ(ValueText(read, f), ValueText(original, f)) << name;
    for (const HsrFieldInfo& other : HsrFields()) {
      if (&other == &f || other.file == FileForm::Supplied) continue;  // compliances are derived
      if (IsDateText(other) && f.kind == FieldKind::Time) continue;
      EXPECT_EQ(ValueText(read, other), ValueText(empty, other))
          << FieldCodeText(other.code) << " changed when only " << name << " was written";
    }
  }
  // The date text is written from the end of period and read into its own member.
  for (const HsrFieldInfo& f : HsrFields()) {
    if (!IsDateText(f)) continue;
    CHSRRecord r;
    r.endOfPeriod = kTime;
    EXPECT_EQ(*CHSRRecord(r.Encode()).TextField(f.code), "03-15-2024");
  }
}

TEST(RecordFields, ListColumnsShowTheirFieldsAsTheirFormsSay) {
  testsupport::ScopedTimeZone zone("UTC");
  std::vector<std::string> titles;
  for (const HsrFieldInfo* f : ListFields()) titles.push_back(f->listTitle);
  EXPECT_EQ(titles, (std::vector<std::string>{"Record#", "Status", "Date/Time"}));
  const std::vector<ListColumn> table = BuildColumnTable({"Login"}, "", false);
  ASSERT_GE(table.size(), ListFields().size());
  for (size_t i = 0; i < ListFields().size(); ++i) {
    EXPECT_EQ(table[i].title, ListFields()[i]->listTitle);
    EXPECT_EQ(table[i].width, ListFields()[i]->listWidth);
    EXPECT_EQ(table[i].id, ColumnId::Field(ListFields()[i]->code));
  }
  for (const HsrFieldInfo& f : HsrFields()) {
    const std::string name = FieldCodeText(f.code);
    const CHSRRecord r = WithOne(f);
    std::string want;
    switch (f.list) {
      case ListForm::RecordNumber: want = "123456"; break;
      case ListForm::StatusName: want = "Monitoring"; break;
      case ListForm::DateTime: want = "15-03-2024 00:00"; break;
      case ListForm::None: want = f.kind == FieldKind::Text ? kText : ""; break;
    }
    EXPECT_EQ(CellText(r, ColumnId::Field(f.code)), want) << name;
  }
  CHSRRecord r;
  r.recordNumber = 42;
  EXPECT_EQ(CellText(r, ColumnId::Field(FindHsrField(table[0].id.index)->code)), "00042");
}

TEST(RecordFields, EveryExportedFieldFillsItsOwnColumnInItsFormat) {
  testsupport::ScopedTimeZone zone("UTC");
  // Only the date text (the end of period is exported) and the contact phone stay out.
  std::set<std::string> unexported;
  for (const HsrFieldInfo& f : HsrFields())
    if (f.csvColumn < 0) unexported.insert(FieldCodeText(f.code));
  EXPECT_EQ(unexported, (std::set<std::string>{"DV", "PH"}));
  EXPECT_EQ(SplitCsv(CCsvExport::HeaderLine({}, false)).front(), "Record ID");

  const std::map<std::string, std::string> empty = CsvRow(CHSRRecord());
  EXPECT_EQ(empty.size(), CsvFields().size());
  for (const HsrFieldInfo* f : CsvFields()) {
    const std::string name = FieldCodeText(f->code);
    std::string want;
    if (f->csv == CsvFormat::RiskPercent) {
      want = "1250";
    } else {
      switch (f->kind) {
        case FieldKind::Text: want = std::string("\"") + kText + "\""; break;
        case FieldKind::Time: want = "\"2024-03-15\""; break;
        case FieldKind::Real: want = "12.50"; break;
        case FieldKind::Int: want = std::to_string(kNumber); break;
        case FieldKind::Byte: want = std::to_string(kCode); break;
        case FieldKind::Flag: want = "1"; break;
      }
    }
    const std::map<std::string, std::string> row = CsvRow(WithOne(*f));
    ASSERT_EQ(row.count(f->csvTitle), 1u) << name;
    EXPECT_EQ(row.at(f->csvTitle), want) << name;
    for (const auto& [title, value] : row) {
      if (title == f->csvTitle) continue;
      EXPECT_EQ(value, empty.at(title)) << title << " changed with " << name;
    }
  }
}

}  // namespace
// Which part of a record holds a field.
enum class Part { Fixed, Text, Survey, Usage };
Part PartOf(const HsrFieldInfo& f) {
  if (std::holds_alternative<RecordText>(f.slot)) return Part::Text;
  if (std::holds_alternative<uint8_t CSurveyAnswers::*>(f.slot) ||
      std::holds_alternative<bool CSurveyAnswers::*>(f.slot) || std::holds_alternative<int>(f.slot))
    return Part::Survey;
  if (std::holds_alternative<int32_t CUsageSummary::*>(f.slot) ||
      std::holds_alternative<float CUsageSummary::*>(f.slot))
    return Part::Usage;
  return Part::Fixed;
}

TEST(RecordFields, ARecordHoldsOnlyThePartsOfItsFields) {
  testsupport::ScopedTimeZone zone("UTC");
  const CHSRRecord defaults;
  for (const HsrFieldInfo& f : HsrFields()) {
    const std::string name = FieldCodeText(f.code);
    const Part part = PartOf(f);
    const CHSRRecord r = WithOne(f);  // set on a record that holds no part yet
    EXPECT_NE(ValueText(r, f), ValueText(defaults, f)) << name << " was not kept";
    for (const HsrFieldInfo& other : HsrFields()) {
      if (&other != &f) {
        EXPECT_EQ(ValueText(r, other), ValueText(defaults, other))
            << FieldCodeText(other.code) << " changed when only " << name << " was set";
      }
    }
    EXPECT_EQ(r.HasSurvey(), part == Part::Survey) << name;
    EXPECT_EQ(r.HasUsage(), part == Part::Usage) << name;
    for (int i = 0; i < CHSRRecord::kTextCount; ++i) {
      const auto index = static_cast<CHSRRecord::TextIndex>(i);
      EXPECT_EQ(r.HasText(index), part == Part::Text && std::get<RecordText>(f.slot).index == i) << name;
    }
    // Read from the file, the record holds the same parts (the date text comes with the end of
    // period, the compliances are derived without a usage summary of their own).
    if (IsDateText(f)) continue;
    const CHSRRecord read(r.Encode());
    EXPECT_EQ(ValueText(read, f), ValueText(r, f)) << name;
    EXPECT_EQ(read.HasSurvey(), part == Part::Survey) << name;
    EXPECT_EQ(read.HasUsage(), part == Part::Usage) << name;
  }
}

TEST(RecordFields, TextsAreKeptApartWhateverIsSetOrCleared) {
  CHSRRecord r;
  auto value = [](int i) { return std::string(static_cast<size_t>(i * 3 % 7), 'a' + i) + "%" + std::to_string(i); };
  // Set from last to first, so every text goes in before texts already held.
  for (int i = CHSRRecord::kTextCount - 1; i >= 0; --i)
    r.SetText(static_cast<CHSRRecord::TextIndex>(i), value(i));
  for (int gone = 0; gone < CHSRRecord::kTextCount; ++gone) {
    CHSRRecord copy = r;
    copy.SetText(static_cast<CHSRRecord::TextIndex>(gone), "");
    for (int i = 0; i < CHSRRecord::kTextCount; ++i) {
      const auto index = static_cast<CHSRRecord::TextIndex>(i);
      EXPECT_EQ(copy.Text(index), i == gone ? std::string() : value(i)) << i << " after clearing " << gone;
      EXPECT_EQ(copy.HasText(index), i != gone) << i;
      EXPECT_EQ(r.Text(index), value(i)) << "the copy shares its texts";
    }
  }
}

TEST(RecordFields, ACopyOwnsItsParts) {
  CHSRRecord r;
  r.SetDepartment("Sales");
  r.EditSurvey().bodyAreas[3] = true;
  r.EditUsage().allClicks = 7;
  CHSRRecord copy = r;
  EXPECT_TRUE(copy.SameFields(r));
  copy.SetDepartment("Legal");
  copy.EditSurvey().bodyAreas[3] = false;
  copy.EditUsage().allClicks = 8;
  EXPECT_EQ(r.Department(), "Sales");
  EXPECT_TRUE(r.Survey().bodyAreas[3]);
  EXPECT_EQ(r.Usage().allClicks, 7);
  CHSRRecord moved = std::move(copy);
  EXPECT_EQ(moved.Department(), "Legal");
  EXPECT_EQ(moved.Usage().allClicks, 8);
  r = moved;
  EXPECT_TRUE(r.SameFields(moved));
}

}  // namespace flockview
