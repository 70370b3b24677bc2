// The comparison page: its rows and text, the charts and their limits, the bounded list of users whose
// band rose, and pages that fit the paper with the table header repeated.
#include "flockview/report_view/core/comparisonpage.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/recordingcanvas.h"
#include "flockview/report_view/core/bargroup.h"

namespace flockview::reportview {
namespace {

using common::RecordingCanvas;

struct Person {
  std::string login, department;
  float riskBefore, riskAfter, complianceBefore, complianceAfter;
};

struct Fixture {
  std::vector<std::unique_ptr<CHSRRecord>> owned;
  std::vector<const CHSRRecord*> before, after;

  const CHSRRecord* Make(const std::string& login, const std::string& dept, float risk, float compliance) {
    auto r = std::make_unique<CHSRRecord>();
    r->SetNetworkLogin(login);
    r->SetName("Name of " + login);
    r->SetDepartment(dept);
    r->EditUsage().desktopRisk = risk;
    r->EditUsage().overallBreakCompliance = compliance;
    r->EditUsage().activeHours = 5;
    r->EditUsage().mouseStrain = 1000;
    r->EditUsage().keyboardStrain = 500;
    owned.push_back(std::move(r));
    return owned.back().get();
  }
  void Add(const Person& p) {
    before.push_back(Make(p.login, p.department, p.riskBefore, p.complianceBefore));
    after.push_back(Make(p.login, p.department, p.riskAfter, p.complianceAfter));
  }
  PeriodComparison Compare() const {
    return ComparePeriods(before, after, [](const CHSRRecord& r) { return std::string(r.Department()); });
  }
};

ComparisonTitles Titles(const std::string& field = "Department") {
  return {field, "09-01-2026 to 09-30-2026", "10-01-2026 to 10-30-2026"};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

TEST(ComparisonPage, TitleRowsAndRisenUsers) {
  Fixture f;
  f.Add({"ann", "Sales", 0.80f, 0.50f, 0.20f, 0.70f});
  f.Add({"bob", "Sales", 0.60f, 0.40f, 0.40f, 0.60f});
  f.Add({"cy", "Support", 0.40f, 0.65f, 0.60f, 0.60f});  // band rose: Average -> Above Avg
  f.before.push_back(f.Make("dee", "Support", 0.2f, 0.8f));  // earlier period only
  RecordingCanvas measure;
  CComparisonPage page(f.Compare(), Titles(), measure);
  const std::string text = page.PlainText();

  EXPECT_EQ(Lines(text).at(0), "Comparison of two periods by Department");
  EXPECT_TRUE(HasLine(text, "Earlier period: 09-01-2026 to 09-30-2026"));
  EXPECT_TRUE(HasLine(text, "Later period: 10-01-2026 to 10-30-2026"));
  // Sales: risk 70 -> 45, compliance 30 -> 65; Support: cy only (dee counted apart).
  EXPECT_TRUE(HasLine(text, "Sales\t2\t0\t0\t70.0\t45.0\t-25.0\t30.0\t65.0\t+35.0\t5.00\t5.00\t0.00\t"
                            "1000\t1000\t0.0\t500\t500\t0.0"))
      << text;
  EXPECT_TRUE(HasLine(text, "Support\t1\t1\t0\t40.0\t65.0\t+25.0\t60.0\t60.0\t0.0\t5.00\t5.00\t0.00\t"
                            "1000\t1000\t0.0\t500\t500\t0.0"))
      << text;
  EXPECT_TRUE(HasLine(text, "Everybody\t3\t1\t0\t60.0\t51.7\t-8.3\t40.0\t63.3\t+23.3\t5.00\t5.00\t0.00\t"
                            "1000\t1000\t0.0\t500\t500\t0.0"))
      << text;
  EXPECT_TRUE(HasLine(text, "Users whose risk band rose: 1"));
  EXPECT_TRUE(HasLine(text, "cy\tName of cy\tSupport\tAverage\tAbove Avg\t40.0\t65.0"));
  // Band shares: Sales had one High and one Above Avg before, one Average and one... after.
  EXPECT_TRUE(HasLine(text, "Sales\t50.0\t0.0\t50.0\t0.0\t0.0\t100.0\t0.0\t0.0")) << text;

  // Drawn: the chart's pairs, the rows, the change of risk in the "better" colour for Sales.
  RecordingCanvas canvas;
  page.Draw(canvas, {0, 0}, 0, page.Height());
  for (const char* t : {"Everybody", "Sales", "Support", "Before", "After", "High risk", "Low risk", "-25.0"})
    EXPECT_NE(canvas.FindText(t), nullptr) << t;
  EXPECT_EQ(canvas.FindText("-25.0")->color, (common::Color{30, 130, 50}));
  EXPECT_EQ(canvas.FindText("+25.0")->color, (common::Color{190, 40, 40}));
}

TEST(ComparisonPage, WithoutFieldOnlyTheWholeGroup) {
  Fixture f;
  f.Add({"ann", "", 0.1f, 0.9f, 0.2f, 0.7f});  // Low -> High
  RecordingCanvas measure;
  const PeriodComparison c = ComparePeriods(f.before, f.after, nullptr);
  CComparisonPage page(c, Titles(""), measure);
  ASSERT_EQ(page.Rows().size(), 1u);
  EXPECT_EQ(page.Rows()[0]->name, "Everybody");
  EXPECT_EQ(page.Pairs().size(), 1u);
  EXPECT_EQ(Lines(page.PlainText()).at(0), "Comparison of two periods");
  EXPECT_TRUE(HasLine(page.PlainText(), "Users whose risk band rose: 1"));
  EXPECT_TRUE(HasLine(page.PlainText(), "ann\tName of ann\t\tLow\tHigh\t10.0\t90.0")) << page.PlainText();
}

TEST(ComparisonPage, ManyGroupsAreChartedInPartsPagedAndBounded) {
  Fixture f;
  // 100 departments of one user each; in 60 of them the user's band rose (Low -> High).
  for (int i = 0; i < 100; ++i) {
    const std::string dept = "Department " + std::to_string(100 + i);
    f.Add({"u" + std::to_string(100 + i), dept, 0.1f, i < 60 ? 0.9f : 0.1f, 0.5f, 0.5f});
  }
  RecordingCanvas measure;
  CComparisonPage page(f.Compare(), Titles(), measure);

  // Charts: the whole group and the first 30 groups, 8 pairs to a chart; the note under the last.
  std::vector<const CComparisonPage::Item*> charts;
  for (const auto& item : page.Items())
    if (item.kind == CComparisonPage::Kind::Chart) charts.push_back(&item);
  ASSERT_EQ(charts.size(), 4u);
  EXPECT_EQ(charts[3]->first + charts[3]->count, 1 + CBarGroup::kMaxGroups);
  EXPECT_TRUE(charts[3]->note);
  EXPECT_FALSE(charts[0]->note);
  RecordingCanvas chartCanvas;
  page.Draw(chartCanvas, {0, 0}, charts[3]->top, charts[3]->top + 1);
  EXPECT_NE(chartCanvas.FindText("NOTE: There are 100 groups. Only displaying the first 30 groups."), nullptr);

  // All 100 rows and the whole group are in the table; 40 risen users are listed, 20 counted.
  const std::string text = page.PlainText();
  EXPECT_TRUE(HasLine(text, "Department 199\t1\t0\t0\t10.0\t10.0\t0.0\t50.0\t50.0\t0.0\t5.00\t5.00\t0.00\t"
                            "1000\t1000\t0.0\t500\t500\t0.0"));
  EXPECT_TRUE(HasLine(text, "Users whose risk band rose: 60"));
  int risenRows = 0;
  for (const auto& item : page.Items()) risenRows += item.kind == CComparisonPage::Kind::RisenRow;
  EXPECT_EQ(risenRows, CComparisonPage::kMaxRisenListed);
  EXPECT_TRUE(HasLine(text, "   ... and 20 more (the CSV output of the comparison lists them all)."));

  // Pages: every item on exactly one page, each page within the paper, table headers repeated.
  const int pageHeight = CComparisonPage::kPageHeight - 2 * CComparisonPage::kMargin;
  const auto pages = page.Pages(pageHeight);
  ASSERT_GE(pages.size(), 3u);
  int next = 0;
  int repeated = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto [from, to] = pages[p];
    EXPECT_EQ(from, next);
    next = to;
    const auto& first = page.Items()[static_cast<size_t>(from)];
    const auto& last = page.Items()[static_cast<size_t>(to - 1)];
    const int header = first.header >= 0 ? page.Items()[static_cast<size_t>(first.header)].height : 0;
    EXPECT_LE(last.top + last.height - first.top + header, pageHeight) << "page " << p;
    EXPECT_NE(last.kind, CComparisonPage::Kind::TableHeader);
    RecordingCanvas canvas;
    page.DrawPage(canvas, static_cast<int>(p), pageHeight);
    if (first.kind == CComparisonPage::Kind::TableRow) {
      ++repeated;
      EXPECT_NE(canvas.FindText("Before"), nullptr) << "page " << p;
    }
    // Nothing drawn beyond the paper's bottom margin.
    for (const auto& op : canvas.ops) {
      if (op.kind == RecordingCanvas::Kind::Text) {
        EXPECT_GE(op.rect.bottom, -CComparisonPage::kPageHeight + CComparisonPage::kMargin) << op.text;
      }
    }
  }
  EXPECT_EQ(next, static_cast<int>(page.Items().size()));
  EXPECT_GE(repeated, 1);
}

// Text as wide as a hinted screen font draws it at small sizes: seven tenths of the height per
// character (the recording canvas takes half).
class WideTextCanvas : public RecordingCanvas {
 public:
  common::TextSize MeasureText(const std::string& text) override {
    const common::TextSize size = RecordingCanvas::MeasureText(text);
    return {size.width * 7 / 5, size.height};
  }
};

TEST(ComparisonPage, TablesAreReadableAndFitTheColumnTheyAreLaidOutOn) {
  Fixture f;
  const char* departments[] = {"Sales", "Research and Development", "IT", "Customer Support"};
  for (int i = 0; i < 24; ++i)
    f.Add({"user" + std::to_string(i), departments[i % 4], 0.2f + 0.03f * static_cast<float>(i % 9),
           0.25f + 0.035f * static_cast<float>(i % 11), 0.4f, 0.6f});
  // Strains in the thousands make the widest figures.
  for (const CHSRRecord* r : f.after) const_cast<CHSRRecord*>(r)->EditUsage().mouseStrain = 12345;
  // The table's text is as large as the report's own text, its headers nearly so.
  EXPECT_GE(CComparisonPage::CellFont().height, CReportLayout::BodyFont().height);
  EXPECT_GE(CComparisonPage::HeaderFont().height, CReportLayout::BodyFont().height - 2);

  for (int width : {CComparisonPage::kWidth, 1300, CComparisonPage::kMinWidth}) {
    WideTextCanvas measure;
    CComparisonPage page(f.Compare(), Titles(), measure, width);
    // The figures table always wraps to the column; the risen users' table fits it down to a
    // window's usual width, and below that the page grows and the window scrolls sideways.
    for (const auto& band : page.Bands()) EXPECT_LE(band.width, width);
    if (width >= 1300) {
      EXPECT_EQ(page.Width(), width) << "nothing is wider than the column";
    }
    EXPECT_GE(page.Bands().size(), width < CComparisonPage::kWidth ? 2u : 1u) << width;
    int tables = 0;
    for (const auto& item : page.Items()) {
      const bool table = item.kind == CComparisonPage::Kind::TableHeader ||
                         item.kind == CComparisonPage::Kind::TableRow ||
                         item.kind == CComparisonPage::Kind::RisenHeader ||
                         item.kind == CComparisonPage::Kind::RisenRow;
      if (!table) continue;
      ++tables;
      WideTextCanvas canvas;
      page.Draw(canvas, {0, 0}, item.top, item.top + 1);
      const auto texts = canvas.OfKind(RecordingCanvas::Kind::Text);
      ASSERT_FALSE(texts.empty());
      for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_GE(texts[i].rect.left, 0) << texts[i].text;
        EXPECT_LE(texts[i].rect.right, page.Width()) << texts[i].text << " at width " << width;
        for (size_t j = 0; j < i; ++j) {
          const common::Rect& a = texts[i].rect;
          const common::Rect& b = texts[j].rect;
          const bool apart = a.right <= b.left || b.right <= a.left || a.top <= b.bottom || b.top <= a.bottom;
          EXPECT_TRUE(apart) << "\"" << texts[i].text << "\" runs into \"" << texts[j].text << "\" at width "
                             << width;
        }
      }
    }
    EXPECT_GT(tables, 10);
    // The text of the page is the same whatever its width.
    RecordingCanvas plain;
    EXPECT_EQ(page.PlainText(), CComparisonPage(f.Compare(), Titles(), plain).PlainText());
  }
  // A column too narrow for one figure: the page grows and the window scrolls.
  WideTextCanvas measure;
  CComparisonPage narrow(f.Compare(), Titles(), measure, 300);
  EXPECT_GT(narrow.Width(), 300);
}

}  // namespace
}  // namespace flockview::reportview
