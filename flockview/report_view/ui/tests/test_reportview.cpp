#include "flockview/report_view/ui/reportview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "common/localcalendar.h"
#include "common/recordingcanvas.h"
#include "flockview/app/core/usertable.h"
#include "flockview/report_view/ui/comparisonview.h"
#include "flockview/report_view/ui/pageview.h"
#include "flockview/report_view/ui/reportrender.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

using namespace flockview;
using namespace flockview::reportview;

namespace {

// Forty users in five departments with spread-out usage figures and surveys.
struct Company {
  std::vector<std::unique_ptr<CHSRRecord>> owned;
  std::vector<const CHSRRecord*> ptrs;
  ReportContext context;
  Company() {
    const char* departments[] = {"Sales", "IT", "Research", "Maintenance", "Business Relations"};
    for (int i = 0; i < 40; ++i) {
      auto r = std::make_unique<CHSRRecord>();
      r->recordNumber = i + 1;
      r->SetNetworkLogin("user" + std::to_string(i));
      r->EditUsage().daysInAverage = 18 + i % 5;
      r->EditUsage().daysInPeriod = 30;
      r->EditUsage().desktopRisk = 0.2f + 0.02f * static_cast<float>(i);
      r->EditUsage().activeHours = 4 + (i % 6) * 0.7f;
      r->EditUsage().mouseHours = 2 + (i % 4) * 0.5f;
      r->EditUsage().keyboardHours = 1.5f + (i % 3) * 0.6f;
      r->EditUsage().timedBreaksEnabled = i % 7 == 0 ? 0 : 100;
      r->EditUsage().overallBreakCompliance = static_cast<float>(i % 10) / 10;
      r->EditUsage().basicBreakCompliance = 0.5f;
      r->EditUsage().microBreaksEnabled = i % 3 ? 100 : 0;
      r->EditUsage().microBreaksTaken = static_cast<float>(i % 5);
      r->EditUsage().microBreaksSkipped = 2;
      r->EditUsage().mouseStrain = 1200 + 90.0f * static_cast<float>(i);
      r->EditUsage().keyboardStrain = 700 + 60.0f * static_cast<float>(i);
      r->EditSurvey().currentDiscomfort = static_cast<uint8_t>(i % 5);
      r->EditSurvey().normalDiscomfort = static_cast<uint8_t>((i + 2) % 5);
      r->EditUsage().startOfDay = 480 + i;
      r->EditUsage().endOfDay = 1020 + i;
      r->userRow = std::make_shared<CUserRow>(std::string(r->NetworkLogin()));
      r->userRow->SetColumn(2, departments[i % 5]);
      ptrs.push_back(r.get());
      owned.push_back(std::move(r));
    }
    context.databasePath = "/w/Data From 03-01-2024 to 03-30-2024.hsr";
    context.lastSearch = "Department is Sales OR Department is IT";
    context.hrColumns = ReportContext::HrColumnsOf({"PKey=Login", "Key=Department"});
    context.compare[0] = {"Department", 2};
    context.medicalCareText = [](int) { return std::string("No issues requiring medical treatment"); };
  }
};

// Saves a picture for a person to look at when REPORT_VIEW_SHOTS names a folder.
void Keep(const QImage& image, const char* name) {
  if (const char* dir = std::getenv("REPORT_VIEW_SHOTS"))
    image.save(QString::fromLocal8Bit(dir) + "/" + name);
}

bool HasInk(const QImage& image) {
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
  return false;
}

TEST(ReportView, ShowsTheAveragedReportWithChartsAndCopiesTheHeadlessText) {
  Company company;
  CHSRRecView view;
  view.resize(1000, 760);
  view.SetContext(company.context);
  view.SetReportSet(company.ptrs);
  view.show();
  QApplication::processEvents();
  const QImage top = view.grab().toImage();
  Keep(top, "view-top.png");
  EXPECT_TRUE(HasInk(top));
  ASSERT_FALSE(view.Report().pies.empty());
  // Scroll to the charts: they are drawn there.
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 3);
  QApplication::processEvents();
  const QImage charts = view.grab().toImage();
  Keep(charts, "view-charts.png");
  EXPECT_TRUE(HasInk(charts));
  EXPECT_NE(charts, top);

  // Copy as text is the headless text file, byte for byte.
  const std::string dir = testsupport::MakeTempDir("view");
  std::string summary;
  ASSERT_EQ(WritePagedFile(ReportFile(view.Report()), dir + "/r.txt", &summary), "");
  EXPECT_EQ(view.CopyText().toStdString(), testsupport::ReadFile(dir + "/r.txt"));
  EXPECT_EQ(view.CopyText().toStdString(), BuildReport(company.ptrs, company.context).PlainText());
  const QImage copied = view.CopyImage();
  Keep(copied, "view-copy.png");
  EXPECT_GT(copied.height(), copied.width());

  // Printing gives the pages of the headless PDF.
  int headlessPages = 0;
  ASSERT_FALSE(PdfBytes(ReportFile(view.Report()), &headlessPages).isEmpty());
  QByteArray printed;
  QBuffer buffer(&printed);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(300);
  EXPECT_EQ(view.Print(writer), headlessPages);
  EXPECT_GE(headlessPages, 3);
}

TEST(ReportView, HelpMarkLightsUpUnderThePointerAndOpensItsPage) {
  Company company;
  CHSRRecView view;
  view.programFolder = "/opt/Tenvora";
  std::vector<std::string> opened;
  view.showHelp = [&](const std::string& path) { opened.push_back(path); };
  view.resize(900, 600);
  view.SetContext(company.context);
  view.SetReportSet({company.ptrs[0]});
  view.show();
  QApplication::processEvents();
  // Find a pixel on the mark of the "Last Search: " line (line 1) by probing the left margin.
  QPoint hit(-1, -1);
  for (int y = 0; y < 200 && hit.x() < 0; ++y)
    for (int x = 0; x < 60 && hit.x() < 0; ++x)
      if (view.LineAtMarkPixel({x, y}) == 1) hit = {x, y};
  ASSERT_GE(hit.x(), 0);
  QMouseEvent move(QEvent::MouseMove, QPointF(hit), view.viewport()->mapToGlobal(QPointF(hit)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  EXPECT_EQ(view.HotLine(), 1);
  Keep(view.grab().toImage(), "view-single-hover.png");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(hit), view.viewport()->mapToGlobal(QPointF(hit)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &press);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "/opt/Tenvora/help/Flockview/ContextHelp/SearchDesc.htm");

  // Without a help pane the view's own help window says when a page is not installed.
  view.showHelp = nullptr;
  view.programFolder = testsupport::MakeTempDir("noprogram");
  view.OpenHelp(1);
  QTextBrowser* browser = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->findChild<QTextBrowser*>()) browser = w->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains("SearchDesc.htm' is not installed"));
  Keep(browser->window()->grab().toImage(), "help-window.png");
  browser->window()->close();

  // Away from the marks nothing is lit.
  QMouseEvent away(QEvent::MouseMove, QPointF(500, 300), view.viewport()->mapToGlobal(QPointF(500, 300)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &away);
  EXPECT_EQ(view.HotLine(), -1);
}

TEST(ReportView, ZoomAndTheEmptyReport) {
  Company company;
  CHSRRecView view;
  view.resize(800, 600);
  view.SetContext(company.context);
  view.SetReportSet(company.ptrs);
  const int range = view.verticalScrollBar()->maximum();
  view.ZoomIn();
  EXPECT_GT(view.verticalScrollBar()->maximum(), range);
  for (int i = 0; i < 20; ++i) view.ZoomOut();
  EXPECT_DOUBLE_EQ(view.Zoom(), 0.5);

  view.SetReportSet({});
  EXPECT_EQ(view.CopyText().toStdString(), "Select 1 or more reports from\nthe left to generate a report.\n");
  platform::ScriptedUserInteraction ui;
  EXPECT_FALSE(view.CheckPrintable(ui));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Print canceled");
  EXPECT_EQ(ui.messages[0].text,
            "There is nothing to print because the report is empty (because no records are selected).");
  view.show();
  QApplication::processEvents();
  Keep(view.grab().toImage(), "view-empty.png");
}

// Opens the report's menu through `open` and returns what it held ("-" for a separator), closing it.
std::vector<std::string> MenuOpenedBy(const std::function<void()>& open) {
  std::vector<std::string> seen;
  bool closed = false;
  QTimer::singleShot(0, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions()) seen.push_back(a->isSeparator() ? "-" : a->text().toStdString());
      menu->close();
      closed = true;
    }
  });
  open();
  QApplication::processEvents();
  if (!closed) seen.push_back("<no menu>");
  return seen;
}

TEST(ReportView, TheMenuOpensFromTheMouseAndTheKeyboard) {
  Company company;
  CHSRRecView view;
  view.resize(800, 600);
  view.SetContext(company.context);
  view.SetReportSet({company.ptrs[0]});
  view.show();
  QApplication::processEvents();
  const std::vector<std::string> expected{"Copy Report", "-", "Cancel"};
  struct Way {
    const char* name;
    std::function<void()> open;
  };
  const QPoint at(100, 100);
  const Way ways[] = {
      {"right button",
       [&] {
         QContextMenuEvent e(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
         QApplication::sendEvent(view.viewport(), &e);
       }},
      {"Shift+F10",
       [&] {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
         QApplication::sendEvent(&view, &e);
       }},
      {"Menu key",
       [&] {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
         QApplication::sendEvent(&view, &e);
       }},
  };
  for (const Way& way : ways) EXPECT_EQ(MenuOpenedBy(way.open), expected) << way.name;
  // F10 alone is not the menu's key.
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
  EXPECT_EQ(MenuOpenedBy([&] { QApplication::sendEvent(&view, &plain); }),
            std::vector<std::string>{"<no menu>"});
  EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
}

TEST(ReportView, AtFullSizeTheReportFitsThePanesWidth) {
  Company company;
  CHSRRecView view;
  view.SetContext(company.context);
  view.SetReportSet(company.ptrs);
  view.resize(680, 600);  // the report pane beside the list
  view.show();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(view.Zoom(), 1.0);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "the charts' legends would be cut at the pane's edge";
  Keep(view.grab().toImage(), "view-680.png");
  // The text itself does not depend on the width.
  EXPECT_EQ(view.CopyText().toStdString(), BuildReport(company.ptrs, company.context).PlainText());
  view.resize(300, 600);  // narrower than the narrowest column: it scrolls
  QApplication::processEvents();
  EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
}

TEST(ReportView, ANewSelectionStartsAtTheTop) {
  Company company;
  CHSRRecView view;
  view.resize(800, 500);
  view.SetContext(company.context);
  view.SetReportSet(company.ptrs);
  view.show();
  QApplication::processEvents();
  ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
  view.Refresh();  // the same set again (the list's refresh timer) keeps the place
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum() / 2);
  view.SetReportSet(company.ptrs);
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
  // Another selection of the same length: its report opens at the top.
  view.SetReportSet({company.ptrs.begin() + 1, company.ptrs.end()});
  ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

TEST(ComparisonView, LaidOutOnThePanesWidthAtFullSize) {
  Company company;
  // The same people twice, their risk a little higher later.
  std::vector<std::unique_ptr<CHSRRecord>> later;
  std::vector<const CHSRRecord*> after;
  for (const CHSRRecord* r : company.ptrs) {
    auto copy = std::make_unique<CHSRRecord>(*r);
    copy->EditUsage().desktopRisk += 0.15f;
    after.push_back(copy.get());
    later.push_back(std::move(copy));
  }
  const PeriodComparison comparison = ComparePeriods(
      company.ptrs, after, [](const CHSRRecord& r) { return r.userRow ? r.userRow->Column(2) : std::string(); });
  CComparisonView view;
  view.SetComparison(comparison, {"Department", "01-30-2024 to 02-28-2024", "02-29-2024 to 03-30-2024"});
  EXPECT_DOUBLE_EQ(view.Zoom(), 1.0);
  // A pane of the main window's usual width: everything fits across, nothing to scroll sideways.
  view.resize(560, 700);
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  EXPECT_LE(view.Page()->Width() * PixelsPerUnit(view.logicalDpiY()), view.viewport()->width());
  EXPECT_GE(view.Page()->Bands().size(), 2u);  // the figures wrap into parts
  Keep(view.grab().toImage(), "compare-560.png");
  // A pane too narrow even for that: the page keeps its narrowest column and scrolls, visibly.
  view.resize(260, 700);
  QApplication::processEvents();
  EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
  // Wide again: one part holds more figures.
  view.resize(1100, 700);
  QApplication::processEvents();
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  EXPECT_LT(view.Page()->Bands().size(), 3u);
  Keep(view.grab().toImage(), "compare-1100.png");
}

// Three months of the company, its risk rising a little each month.
PeriodTrend CompanyTrend(const Company& company) {
  CTrendBuilder builder(
      TrendPeriods(common::LocalDate(2024, 3, 30), 3, 30),
      [](const CHSRRecord& r) { return r.userRow ? r.userRow->Column(2) : std::string(); });
  std::vector<std::unique_ptr<CHSRRecord>> owned;
  for (size_t p = 0; p < 3; ++p) {
    std::vector<const CHSRRecord*> set;
    for (const CHSRRecord* r : company.ptrs) {
      auto copy = std::make_unique<CHSRRecord>(*r);
      copy->EditUsage().desktopRisk += 0.05f * static_cast<float>(p);
      set.push_back(copy.get());
      owned.push_back(std::move(copy));
    }
    builder.AddPeriod(p, set);
  }
  return builder.Finish();
}

// Every page view lays its document out on the pane's width, within the document's narrowest and
// widest column; the copied text does not depend on the width, and printing keeps the paper's.
TEST(PageView, EachDocumentIsLaidOutOnThePanesWidth) {
  Company company;
  const PeriodTrend trend = CompanyTrend(company);
  common::RecordingCanvas measure;
  const std::string trendText = CTrendPage(trend, "Department", measure).PlainText();
  CPageView trendView(QStringLiteral("Copy Trend"));
  trendView.SetDocument(TrendPageDocument(trend, "Department"));
  CHSRRecView reportView;
  reportView.SetContext(company.context);
  reportView.SetReportSet(company.ptrs);
  struct Case {
    CPageView* view;
    int pixels;  // the pane's width
    bool fits;   // laid out on the pane's width (else on its narrowest or widest column)
    int column;  // the column when it does not fit
  };
  const std::vector<Case> cases = {
      {&trendView, 300, false, CTrendPage::kMinWidth},
      {&trendView, 560, true, 0},
      {&trendView, 1100, true, 0},
      {&reportView, 300, false, 1100},
      {&reportView, 560, true, 0},
      {&reportView, 1100, false, CReportLayout::kWidth},
  };
  for (const Case& c : cases) {
    c.view->resize(c.pixels, 600);
    c.view->show();
    QApplication::processEvents();
    const double scale = PixelsPerUnit(c.view->logicalDpiY());
    const int fitting = static_cast<int>(c.view->viewport()->width() / scale) - 120;
    const int expected = c.fits ? fitting : c.column;
    EXPECT_EQ(c.view->ColumnWidth(), expected)
        << c.view->objectName().toStdString() << " " << c.pixels;
    EXPECT_EQ(c.view->Page()->Width(), expected) << c.pixels;
    // Sideways scrolling only when the column is wider than the pane.
    EXPECT_EQ(c.view->horizontalScrollBar()->maximum() > 0, expected > fitting) << c.pixels;
  }
  EXPECT_EQ(trendView.CopyText().toStdString(), trendText);
  // Printed at the paper's width: the pages of the headless file, whatever the pane.
  int filePages = 0;
  ASSERT_FALSE(PdfBytes(TrendFile(trend, "Department"), &filePages).isEmpty());
  QByteArray printed;
  QBuffer buffer(&printed);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  QPdfWriter writer(&buffer);
  widgets::SetUpPdfWriter(writer, QStringLiteral("Flockview trend"), 300);
  EXPECT_EQ(trendView.Print(writer), filePages);
  EXPECT_GE(filePages, 2);
  Keep(trendView.grab().toImage(), "trend-1100.png");
}

// What people wrote comes out of "Copy Report" and "Copy Comparison" as they wrote it.
TEST(PageView, CopiedTextKeepsTheTextAsWritten) {
  Company company;
  const std::string search = "Department is Zürich – Forschung €, 東京 😀";
  company.context.lastSearch = search;
  CHSRRecView view;
  view.SetContext(company.context);
  view.SetReportSet({company.ptrs[0]});
  const std::vector<const CHSRRecord*> one{company.ptrs[0]};
  const std::string text = BuildReport(one, company.context).PlainText();
  ASSERT_NE(text.find(search), std::string::npos);
  EXPECT_EQ(view.CopyText().toStdString(), text);
  EXPECT_TRUE(view.CopyText().contains(QString::fromUtf8("Zürich – Forschung €, 東京 😀")));

  std::vector<const CHSRRecord*> after(company.ptrs.begin(), company.ptrs.end());
  const PeriodComparison comparison = ComparePeriods(company.ptrs, after, [](const CHSRRecord& r) {
    return r.userRow ? r.userRow->Column(2) : std::string();
  });
  CComparisonView compare;
  compare.SetComparison(
      comparison, {"Abteilung – Zürich €", "01-30-2024 to 02-28-2024", "02-29-2024 to 03-30-2024"});
  common::RecordingCanvas measure;
  const std::string compareText =
      CComparisonPage(
          comparison,
          {"Abteilung – Zürich €", "01-30-2024 to 02-28-2024", "02-29-2024 to 03-30-2024"}, measure)
          .PlainText();
  ASSERT_NE(compareText.find("Abteilung – Zürich €"), std::string::npos);
  EXPECT_EQ(compare.CopyText().toStdString(), compareText);
}

// One file of several documents (a group's report followed by its trend): the text is theirs in
// order, the PDF their pages each from a fresh sheet, the PNG the first alone.
TEST(PagedFile, DocumentsFollowEachOtherInEveryKindOfFile) {
  Company company;
  const RecordReport report = BuildReport(company.ptrs, company.context);
  const PeriodTrend trend = CompanyTrend(company);
  PagedFile both = ReportFile(report);
  both.documents.push_back(TrendDocument(trend, "Department"));
  const std::string dir = testsupport::MakeTempDir("pagedfile");
  struct Case {
    const PagedFile* file;
    std::string name;
  };
  const PagedFile reportOnly = ReportFile(report), trendOnly = TrendFile(trend, "Department");
  const std::vector<Case> cases = {
      {&reportOnly, "report"}, {&trendOnly, "trend"}, {&both, "both"}};
  std::map<std::string, std::string> summaries;
  for (const Case& c : cases)
    for (const char* ext : {".txt", ".pdf", ".png"}) {
      std::string summary;
      ASSERT_EQ(WritePagedFile(*c.file, dir + "/" + c.name + ext, &summary), "") << c.name << ext;
      summaries[c.name + ext] = summary;
    }
  EXPECT_EQ(testsupport::ReadFile(dir + "/both.txt"),
            testsupport::ReadFile(dir + "/report.txt") + testsupport::ReadFile(dir + "/trend.txt"));
  EXPECT_EQ(testsupport::ReadFile(dir + "/report.txt"), report.PlainText());
  const int reportPages = std::stoi(summaries["report.pdf"]), trendPages = std::stoi(summaries["trend.pdf"]);
  EXPECT_GE(reportPages, 3);
  EXPECT_GE(trendPages, 2);
  EXPECT_EQ(summaries["both.pdf"], std::to_string(reportPages + trendPages) + " pages");
  EXPECT_EQ(summaries["both.png"], summaries["report.png"]);
  EXPECT_EQ(testsupport::ReadFile(dir + "/both.png"), testsupport::ReadFile(dir + "/report.png"));
  EXPECT_NE(summaries["trend.png"], summaries["report.png"]);
  // Every kind names what it writes in its failures.
  EXPECT_EQ(WritePagedFile(trendOnly, dir + "/trend.doc"),
            "the trend file must end in .txt, .pdf or .png: '" + dir + "/trend.doc'");
}

}  // namespace
