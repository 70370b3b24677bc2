#include "flockview/reports/core/listcolumns.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <memory>

#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/listprint.h"
#include "common/dailyrecord.h"
#include "common/recordingcanvas.h"
#include "testsupport/tzscope.h"

using namespace flockview;

namespace {

std::vector<std::string> Titles(const std::vector<ListColumn>& table) {
  std::vector<std::string> t;
  for (const auto& c : table) t.push_back(c.title);
  return t;
}

TEST(ListColumns, TableOrderIdentitiesAndVisibility) {
  auto table = BuildColumnTable({"Login", "Name", "Location"}, kDefaultViewFields, false);
  EXPECT_EQ(Titles(table),
            (std::vector<std::string>{"Record#", "Status", "Date/Time", "Login", "Name", "Location",
                                      "Risk Score", "Hours Total", "Break Compliance",
                                      "Mouse Strain", "Kbd Strain", "Last Usage",
                                      "Simulate no RarurEdive"}));
  EXPECT_EQ(table[3].id, ColumnId::Hr(0));
  EXPECT_EQ(table[4].id, ColumnId::Hr(2));  // HR column 1 is row column 2
  EXPECT_EQ(table[5].id, ColumnId::Hr(3));
  EXPECT_EQ(table[11].id, ColumnId::Hr(1));
  EXPECT_EQ(table[6].id, ColumnId::Summary(SummaryColumn::RiskScore));
  EXPECT_EQ(table[0].width, 60);
  EXPECT_EQ(table[12].width, 50);
  // Default: "100111..." hides Status and Date/Time.
  EXPECT_FALSE(table[1].visible);
  EXPECT_FALSE(table[2].visible);
  EXPECT_TRUE(table[3].visible);
  EXPECT_EQ(ViewFieldsText(table), "1001111111111");

  // "1" alone shows every column; position 0 is always shown.
  for (const auto& c : BuildColumnTable({"Login"}, "1", false)) EXPECT_TRUE(c.visible) << c.title;
  EXPECT_TRUE(BuildColumnTable({}, "0000", false)[0].visible);
  // Data files mode: Status and Date/Time never, and not switchable.
  auto files = BuildColumnTable({"Login"}, "1111", true);
  EXPECT_FALSE(files[1].visible);
  EXPECT_FALSE(files[2].visible);
  EXPECT_FALSE(ColumnSwitchable(1, true));
  EXPECT_TRUE(ColumnSwitchable(1, false));
  EXPECT_FALSE(ColumnSwitchable(0, false));
  EXPECT_TRUE(ColumnSwitchable(3, true));
}

TEST(ListColumns, AtMostTwentyOneHrColumns) {
  std::vector<std::string> hr;
  for (int i = 0; i < 22; ++i) hr.push_back("H" + std::to_string(i));
  auto table = BuildColumnTable(hr, "", false);
  EXPECT_EQ(table.size(), 31u);
  EXPECT_EQ(table[23].title, "H20");
  EXPECT_EQ(table[24].title, "Risk Score");
}

TEST(ListColumns, StoredFieldsAreNotReadAsHrOrSummaryColumns) {
  // "AC" is code 2, "CD" code 55: once the same numbers as an HR column and a summary column.
  CHSRRecord r;
  r.EditUsage().automaticClicks = 77;
  r.EditUsage().overallBreakCompliance = 0.5f;
  r.userRow = std::make_shared<CUserRow>("ann");
  r.userRow->SetColumn(2, "Ann Smith");
  EXPECT_EQ(CellText(r, ColumnId::Hr(2)), "Ann Smith");
  EXPECT_EQ(CellText(r, ColumnId::Field(FieldCode("AC"))), "");
  EXPECT_NE(ColumnId::Hr(2), ColumnId::Field(FieldCode("AC")));
  EXPECT_NE(ColumnId::Summary(SummaryColumn::SimulateNoRarurEdive), ColumnId::Field(FieldCode("CD")));
}

TEST(ListColumns, CellTexts) {
  testsupport::ScopedTimeZone zone("UTC");
  CHSRRecord r;
  r.recordNumber = 42;
  r.reportStatus = kResolved;
  r.endOfPeriod = 1710510300;  // 2024-03-15 13:45 UTC
  r.EditUsage().desktopRisk = 0.456f;
  r.EditUsage().activeHours = 6.25f;
  r.EditUsage().overallBreakCompliance = 0.8f;
  r.EditUsage().timedBreaksEnabled = 0;
  r.EditUsage().mouseStrain = 3300;
  r.EditUsage().keyboardStrain = 700;
  r.SetName("Jane");
  struct Case {
    ColumnId column;
    const char* text;
  };
  const Case cases[] = {
      {ColumnId::Field(FieldCode("RN")), "00042"},
      {ColumnId::Field(FieldCode("MS")), "Resolved"},
      {ColumnId::Field(FieldCode("DT")), "15-03-2024 13:45"},
      {ColumnId::Field(FieldCode("NM")), "Jane"},
      {ColumnId::Field(FieldCode("MV")), ""},
      {ColumnId::Hr(1), "<Unknown>"},  // no user row
      {ColumnId::Hr(3), ""},
      {ColumnId::Summary(SummaryColumn::RiskScore), "46"},
      {ColumnId::Summary(SummaryColumn::HoursTotal), "6.2"},
      {ColumnId::Summary(SummaryColumn::BreakCompliance), "80%*"},
      {ColumnId::Summary(SummaryColumn::MouseStrain), "3.3k Avg+"},
      {ColumnId::Summary(SummaryColumn::KbdStrain), "0.7k Low"},
  };
  for (const Case& c : cases) EXPECT_EQ(CellText(r, c.column), c.text) << c.text;
  // The simulated risk takes CE, CI, strains in their daily units and work in seconds.
  r.EditUsage().overallBreakComplianceNoBT = 0.3f;
  r.EditUsage().microBreakCompliance = 0.6f;
  r.EditUsage().mouseHours = 2;
  r.EditUsage().keyboardHours = 3;
  const double risk = common::RiskOf(0.3f, 0.6f, 3300.0 * 100, 700.0 * 10, 7200, 10800);
  const double rise = std::max(0.0, common::RiskCurve(risk) - common::RiskCurve(0.456f));
  char want[64];
  std::snprintf(want, sizeof want, "R=%.0f IDR=%.0f%%", risk * 100, rise * 100);
  EXPECT_EQ(CellText(r, ColumnId::Summary(SummaryColumn::SimulateNoRarurEdive)), want);
  EXPECT_DOUBLE_EQ(SummaryNumber(r, SummaryColumn::SimulateNoRarurEdive), risk * 100);
  r.EditUsage().timedBreaksEnabled = 1;
  r.EditUsage().mouseStrain = 4500;
  r.EditUsage().keyboardStrain = 3000;
  EXPECT_EQ(CellText(r, ColumnId::Summary(SummaryColumn::BreakCompliance)), "80% ");
  EXPECT_EQ(CellText(r, ColumnId::Summary(SummaryColumn::MouseStrain)), "4.5k High");
  EXPECT_EQ(CellText(r, ColumnId::Summary(SummaryColumn::KbdStrain)), "3.0k High");
}

TEST(ListPrint, PagesBandAndRows) {
  common::RecordingCanvas canvas;
  const size_t rows = 25;
  CListPrinter printer({"Record#", "Name"}, rows, [](size_t r, size_t c) {
    return c == 0 ? std::to_string(r) : std::string(r == 7 ? "A much longer name" : "Ann");
  });
  const common::Rect area{0, 2000, 1800, 0};
  printer.Layout(canvas, area);
  const int lh = printer.LineHeight();
  ASSERT_GT(lh, 0);
  EXPECT_EQ(printer.LinesPerPage(), 2000 / lh - 4);
  const int perPage = printer.LinesPerPage();
  EXPECT_EQ(printer.PageCount(), static_cast<int>((rows - 1) / perPage + 1));
  EXPECT_EQ(printer.ColumnWidths()[1], canvas.MeasureText("A much longer name").width);

  canvas.ops.clear();
  printer.DrawPage(canvas, printer.PageCount());
  // The band: black, one line below the top; its titles white.
  auto fills = canvas.OfKind(common::RecordingCanvas::Kind::FillRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].color, (common::Color{0, 0, 0}));
  EXPECT_EQ(fills[0].rect.top, 2000 - lh);
  const auto* title = canvas.FindText("Record#");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->color, (common::Color{255, 255, 255}));
  // The last page holds the rows after the full pages, in black, first one 1.5 lines below the band.
  const size_t first = static_cast<size_t>(printer.PageCount() - 1) * perPage;
  const auto* firstRow = canvas.FindText(std::to_string(first));
  ASSERT_NE(firstRow, nullptr);
  EXPECT_EQ(firstRow->color, (common::Color{0, 0, 0}));
  EXPECT_EQ(firstRow->rect.top, 2000 - 2 * lh - lh / 2);
  EXPECT_NE(canvas.FindText("24"), nullptr);
  EXPECT_EQ(canvas.FindText(std::to_string(first - 1)), nullptr);
  // Columns wider than the page: a smaller font, every column on the page.
  CListPrinter wide({"Record#", "Name"}, 3, [](size_t, size_t c) {
    return c == 0 ? std::string("00001") : std::string(150, 'x');
  });
  wide.Layout(canvas, area);
  EXPECT_LT(wide.Font().height, CListPrinter::PrintFont().height);
  int used = 0;
  for (int w : wide.ColumnWidths()) used += w + wide.LineHeight();
  EXPECT_LE(used - wide.LineHeight(), area.Width());

  // An empty list still prints one page with its band.
  CListPrinter empty({"Record#"}, 0, [](size_t, size_t) { return std::string(); });
  empty.Layout(canvas, area);
  EXPECT_EQ(empty.PageCount(), 1);
}

// The printed list as a paged document: its pages cover the rows in order, a page drawn at the
// canvas's (0, 0) is the printed page moved there, the pages stand one under the other, and its text
// is the titles and the rows.
TEST(ListPrint, IsAPagedDocumentOfItsPrintableArea) {
  common::RecordingCanvas canvas;
  const size_t rows = 120;
  CListPrinter printer({"Record#", "Name"}, rows, [](size_t r, size_t c) {
    return c == 0 ? std::to_string(r) : std::string(r == 7 ? "A much longer name" : "Ann");
  });
  const common::Rect area{300, 2000, 2100, 0};
  printer.Layout(canvas, area);
  const common::CPagedDocument& doc = printer;
  const auto pages = doc.Pages(2000);
  ASSERT_EQ(static_cast<int>(pages.size()), printer.PageCount());
  ASSERT_GE(pages.size(), 2u);
  int next = 0;
  for (const auto& [from, to] : pages) {
    EXPECT_EQ(from, next);
    EXPECT_EQ(to - from, std::min(printer.LinesPerPage(), static_cast<int>(rows) - from));
    next = to;
  }
  EXPECT_EQ(next, static_cast<int>(rows));
  EXPECT_EQ(doc.Width(), 1800);
  EXPECT_EQ(doc.Height(), printer.PageCount() * 2000);

  auto texts = [&canvas] {
    std::vector<std::pair<std::string, common::Rect>> out;
    for (const auto& op : canvas.ops)
      if (op.kind == common::RecordingCanvas::Kind::Text) out.emplace_back(op.text, op.rect);
    return out;
  };
  for (int page = 0; page < printer.PageCount(); ++page) {
    canvas.ops.clear();
    printer.DrawPage(canvas, page + 1);  // the printed page, in the area
    auto printed = texts();
    canvas.ops.clear();
    doc.DrawPage(canvas, page, 2000);  // the same page with the area's top-left corner at (0, 0)
    const auto moved = texts();
    ASSERT_EQ(printed.size(), moved.size()) << page;
    ASSERT_FALSE(printed.empty());
    for (size_t i = 0; i < printed.size(); ++i) {
      EXPECT_EQ(printed[i].first, moved[i].first);
      EXPECT_EQ(printed[i].second.left - 300, moved[i].second.left) << printed[i].first;
      EXPECT_EQ(printed[i].second.top - 2000, moved[i].second.top) << printed[i].first;
    }
  }
  // Drawn whole: page 2's first row stands one page height below where page 1's first row stands.
  canvas.ops.clear();
  doc.Draw(canvas, {40, -60}, 0, doc.Height());
  const auto* row0 = canvas.FindText("0");
  const auto* secondPageRow = canvas.FindText(std::to_string(printer.LinesPerPage()));
  ASSERT_NE(row0, nullptr);
  ASSERT_NE(secondPageRow, nullptr);
  EXPECT_EQ(row0->rect.top - secondPageRow->rect.top, 2000);
  EXPECT_EQ(row0->rect.left, secondPageRow->rect.left);
  // Only the pages meeting a band are drawn.
  canvas.ops.clear();
  doc.Draw(canvas, {40, -60}, 2000, 2500);
  EXPECT_EQ(canvas.FindText("0"), nullptr);
  EXPECT_NE(canvas.FindText(std::to_string(printer.LinesPerPage())), nullptr);

  const std::string text = doc.PlainText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(rows) + 1);
  EXPECT_EQ(text.rfind("Record#\tName\n0\tAnn\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n7\tA much longer name\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), "119\tAnn\n");
}

}  // namespace
