// Report books: safe file names for any value, one report per group plus everybody, the contents.
#include "flockview/report_view/core/reportbook.h"

#include <gtest/gtest.h>

#include <memory>

namespace flockview::reportview {
namespace {

// All cases share one taken set, so their order matters. A repeated name gets " (2)". Separators
// and control characters become underscores, leading dots are dropped, and names left empty become
// "Unnamed".
TEST(ReportBook, FileNamesAreSafeForAnyValue) {
  struct Case {
    const char* value;
    const char* name;
  };
  const Case cases[] = {
      {"Sales", "Sales.pdf"},
      {"../../etc/passwd", "_.._etc_passwd.pdf"},
      {"..", "Unnamed.pdf"},
      {".hidden", "hidden.pdf"},
      {"R&D / Labs\\East", "R&D _ Labs_East.pdf"},
      {"tab\there\nnewline", "tab_here_newline.pdf"},
      {"", "Unnamed (2).pdf"},  // "Unnamed.pdf" is taken by ".." above
      {"Sales", "Sales (2).pdf"},
  };
  std::set<std::string> taken;
  for (const Case& c : cases) EXPECT_EQ(BookFileName(c.value, taken), c.name) << c.value;
  std::string longName(300, 'x');
  // A 300-character value is cut to 80 characters, then ".pdf" adds 4.
  EXPECT_EQ(BookFileName(longName, taken).size(), 80u + 4u);
}

// Groups come out sorted, with an empty value shown as "<Unknown>" first. Each file name starts
// with a two-digit position, and "Everybody" comes last holding every record.
TEST(ReportBook, OneReportPerGroupThenEverybody) {
  std::vector<std::unique_ptr<CHSRRecord>> owned;
  std::vector<const CHSRRecord*> records;
  for (const char* department : {"Sales", "IT", "Sales", "", "IT", "Sales"}) {
    owned.push_back(std::make_unique<CHSRRecord>());
    owned.back()->SetDepartment(department);
    records.push_back(owned.back().get());
  }
  auto entries = PlanReportBook(records, [](const CHSRRecord& r) { return std::string(r.Department()); });
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].group, "<Unknown>");
  EXPECT_EQ(entries[0].fileName, "01 _Unknown_.pdf");
  EXPECT_EQ(entries[1].group, "IT");
  EXPECT_EQ(entries[1].records.size(), 2u);
  EXPECT_EQ(entries[2].group, "Sales");
  EXPECT_EQ(entries[2].records.size(), 3u);
  EXPECT_EQ(entries[3].group, "Everybody");
  EXPECT_EQ(entries[3].fileName, "04 Everybody.pdf");
  EXPECT_EQ(entries[3].records.size(), 6u);
  // The contents page lists each group with its user count and file name.
  RecordReport contents = ContentsPage(entries, "Department", "03-01-2024 to 03-30-2024");
  std::string text = contents.PlainText();
  EXPECT_NE(text.find("Report book by Department\n"), std::string::npos);
  EXPECT_NE(text.find("   Sales: 3 users  (03 Sales.pdf)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   Everybody: 6 users  (04 Everybody.pdf)\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace flockview::reportview
