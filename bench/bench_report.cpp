// The averaged record report over 100 000 records with every chart (two compare fields, one with
// more than 30 groups): building the report, painting one 1000 x 700 view of it, and printing the
// whole report as PDF. The baseline is one plain walk over the same records summing a field.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

#include "bench/qtbenchmain.h"
#include "common/recordingcanvas.h"
#include "flockview/app/core/usertable.h"
#include "flockview/report_view/core/reportlayout.h"
#include "flockview/report_view/ui/reportrender.h"
#include "testsupport/testenv.h"
#include "widgets/qtcanvas.h"

namespace {

using namespace flockview;
using namespace flockview::reportview;

// Builds 100 000 records once: owned keeps them alive, set holds the plain pointers BuildReport
// reads, and rows holds user rows. Each field cycles on i modulo a small number, so every group
// and chart gets records.
struct Company {
  std::vector<std::unique_ptr<CHSRRecord>> owned;
  std::vector<const CHSRRecord*> set;
  std::vector<std::shared_ptr<CUserRow>> rows;
  ReportContext context;
  Company() {
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
      auto r = std::make_unique<CHSRRecord>();
      r->recordNumber = i + 1;
      r->SetNetworkLogin("user" + std::to_string(i));
      r->EditUsage().daysInAverage = 15 + i % 8;
      r->EditUsage().daysInPeriod = 30;
      r->EditUsage().desktopRisk = static_cast<float>(i % 100) / 100;
      r->EditUsage().activeHours = 3 + static_cast<float>(i % 50) / 10;
      // Every ninth record (i = 0, 9, 18, ...) has timed breaks off; the rest have 100.
      r->EditUsage().timedBreaksEnabled = i % 9 ? 100 : 0;
      r->EditUsage().overallBreakCompliance = static_cast<float>(i % 17) / 16;
      r->EditUsage().microBreaksEnabled = i % 4 ? 100 : 0;
      r->EditUsage().microBreaksTaken = static_cast<float>(i % 7);
      r->EditUsage().microBreaksSkipped = static_cast<float>(i % 3);
      r->EditUsage().mouseStrain = static_cast<float>(1000 + i % 3000);
      r->EditUsage().keyboardStrain = static_cast<float>(500 + i % 2500);
      r->EditSurvey().currentDiscomfort = static_cast<uint8_t>(i % 5);
      r->EditSurvey().normalDiscomfort = static_cast<uint8_t>(i % 4);
      // Only every third record (i = 0, 3, 6, ...) counts toward the survey.
      r->surveyIncluded = i % 3 == 0;
      // The row is keyed by the record's login; column 1 holds a date, column 2 a department and
      // column 3 a site, in the order the HR columns below name them.
      auto row = std::make_shared<CUserRow>(std::string(r->NetworkLogin()));
      row->SetColumn(1, "2024-03-30");
      row->SetColumn(2, "Department " + std::to_string(i % 12));
      row->SetColumn(3, "Site " + std::to_string(i % 45));
      r->userRow = row;
      // The pointer must be taken before the move, since r is null once it is moved into owned.
      set.push_back(r.get());
      owned.push_back(std::move(r));
    }
    context.databasePath = "/w/Data From 03-01-2024 to 03-30-2024.hsr";
    context.lastSearch = "All records";
    context.hrColumns = ReportContext::HrColumnsOf({"PKey=Login", "Key=Department", "Key=Site"});
    // Each compare field names a user-row column: Department, in column 2, has 12 groups (i % 12);
    // Site, in column 3, has 45 (i % 45), which makes the chart with more than 30 groups.
    context.compare[0] = {"Department", 2};
    context.compare[1] = {"Site", 3};
    // The same text for any argument.
    context.medicalCareText = [](int) { return std::string("No issues requiring medical treatment"); };
  }
};

// A function-local static, built on the first call and shared by every benchmark; each calls it
// before its timed loop, so building is never timed.
Company& TheCompany() {
  static Company company;
  return company;
}

void BM_Baseline_SumOneField100k(benchmark::State& state) {
  Company& c = TheCompany();
  for (auto _ : state) {
    double sum = 0;
    for (const CHSRRecord* r : c.set) sum += r->Usage().desktopRisk;
    // Keeps the sum from being optimized away, so the walk is really timed.
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel("baseline: one field summed over 100 000 records");
}
BENCHMARK(BM_Baseline_SumOneField100k)->Unit(benchmark::kMillisecond);

void BM_BuildAveragedReport100k(benchmark::State& state) {
  Company& c = TheCompany();
  size_t lines = 0;
  for (auto _ : state) {
    RecordReport report = BuildReport(c.set, c.context);
    // Holds the size of the last report for the lines counter.
    lines = report.lines.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetLabel("averaged report of 100 000 records, every chart (target <= 50 ms)");
}
BENCHMARK(BM_BuildAveragedReport100k)->Unit(benchmark::kMillisecond);

// One paint of the view: the band a 1000 x 700 pixel window shows, scrolling on between paints
// through text and charts.
void BM_PaintOneScreen(benchmark::State& state) {
  Company& c = TheCompany();
  // Report and layout are built once, outside the loop, so only painting is timed; the 1 x 1 probe
  // painter serves only to measure text.
  const RecordReport report = BuildReport(c.set, c.context);
  const double scale = PixelsPerUnit(96);
  QImage probe(1, 1, QImage::Format_RGB32);
  QPainter probePainter(&probe);
  widgets::QtCanvas measure(probePainter, scale, scale);
  const CReportLayout layout(report, measure);
  // The report units that 700 pixels span, plus one to cover a fraction left over.
  const int band = static_cast<int>(700 / scale) + 1;
  int top = 0;
  for (auto _ : state) {
    QImage view(1000, 700, QImage::Format_RGB32);
    view.fill(Qt::white);
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing);
    widgets::QtCanvas canvas(painter, scale, scale, {0, 0});
    layout.Draw(canvas, {60, -60 + top}, top - 60, top - 60 + band, true);
    painter.end();
    benchmark::DoNotOptimize(view.bits());
    // Scrolls 1700 units per paint, wrapping within the layout's height minus one band; e.g.
    // height 5000 and band 200 give tops 0, 1700, 3400, then 5100 % 4800 = 300. max(1, ...) keeps
    // the modulus positive when the layout is shorter than one band.
    top = (top + 1700) % std::max(1, layout.Height() - band);
  }
  state.SetLabel("one 1000x700 view of the 100 000-record report (target <= 30 ms)");
}
BENCHMARK(BM_PaintOneScreen)->Unit(benchmark::kMillisecond);

void BM_WholePdf(benchmark::State& state) {
  Company& c = TheCompany();
  const RecordReport report = BuildReport(c.set, c.context);
  int pages = 0;
  for (auto _ : state) {
    const QByteArray pdf = PdfBytes(ReportFile(report), &pages);
    benchmark::DoNotOptimize(pdf.size());
  }
  // The page count from the last run.
  state.counters["pages"] = pages;
  state.SetLabel("the whole report as PDF, 300 dpi (target <= 1 s)");
}
BENCHMARK(BM_WholePdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchtools::RunQtBenchmarks(argc, argv); }
