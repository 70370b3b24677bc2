// Paints Soloview's report page of a year (24 graphs of 365 days each, both keyboard maps) into an
// image at screen resolution, and prints the same report as PDF pages, per iteration. The figure to
// watch is the time per screen page: painting must stay smooth while the user scrolls.
#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

#include "bench/qtbenchmain.h"
#include "common/settingsstore.h"
#include "common/localcalendar.h"
#include "soloview/tests/samplefile.h"
#include "soloview/core/reportpainter.h"
#include "soloview/ui/pagerender.h"
#include "widgets/qtcanvas.h"
#include <QPainter>
#include "testsupport/testenv.h"

namespace {

// Builds the shared sample once: writes 400 days of records, weekends included, ending one day
// before today's local midnight, plus a keyboard file, then loads them into a document reporting
// 365 days. Any failure ends the process with status 1, since no benchmark can run without the
// sample.
struct YearReport {
  soloview::SoloviewSettings settings{common::SettingsStore::Instance()};
  soloview::ReportDocument doc{settings};
  YearReport() {
    const std::string dir = testsupport::MakeTempDir("bench");
    soloview_test::SampleSpec spec;
    spec.lastDay = common::LocalMidnight(std::time(nullptr)) - 86400;
    spec.days = 400;
    spec.skipWeekends = false;
    const std::string path = dir + "/year.tid";
    if (!soloview_test::WriteSampleFile(path, spec).empty() ||
        !soloview_test::WriteKeyboardFile(dir + "/year.kuf")) {
      std::fprintf(stderr, "cannot write the sample file\n");
      std::exit(1);
    }
    settings.SetReportLength(365);
    if (!doc.Load(path).empty()) {
      std::fprintf(stderr, "cannot load the sample file\n");
      std::exit(1);
    }
  }
};

YearReport& Report() {
  // A function-local static, built on the first call; each benchmark makes that call before its
  // timed loop, so writing and loading the file are not timed.
  static YearReport report;
  return report;
}

void BM_ScreenPage365(benchmark::State& state) {
  YearReport& r = Report();
  const soloview::RenderOptions options = r.settings.ReadRenderOptions(false, 8);
  for (auto _ : state) {
    // The whole page is painted per iteration; DoNotOptimize on its pixels keeps the result in use
    // so the paint is not dropped.
    QImage page = soloview::RenderScreenPage(r.doc, options, "year.tid - Soloview",
                                             soloview::UnitsScale(96.0));
    benchmark::DoNotOptimize(page.bits());
  }
  state.SetLabel("one 365-day screen page, 96 dpi");
}
BENCHMARK(BM_ScreenPage365)->Unit(benchmark::kMillisecond);

// What one paint of the window costs: the band of the page a 1000 × 700 pixel view shows.
void BM_ScreenView365(benchmark::State& state) {
  YearReport& r = Report();
  soloview::RenderOptions options = r.settings.ReadRenderOptions(false, 8);
  const double scale = soloview::UnitsScale(96.0);
  soloview::LayoutInput in;
  // The layout is computed once, outside the loop, for a client width of 1000 pixels converted to
  // logical units; each iteration times only building the scene and painting it.
  in.clientWidth = static_cast<int>(1000 / scale);
  soloview::LayoutResult layout = r.doc.Layout(in);
  int top = 0;
  for (auto _ : state) {
    QImage view(1000, 700, QImage::Format_RGB32);
    view.fill(Qt::white);
    QPainter painter(&view);
    widgets::QtCanvas canvas(painter, scale, scale, {0, -top});
    soloview::ReportScene scene = r.doc.Scene(options, "year.tid - Soloview");
    scene.visibleTop = top;
    // The +1 covers the unit lost when the cast rounds 700 / scale down.
    scene.visibleBottom = top + static_cast<int>(700 / scale) + 1;
    soloview::DrawReport(canvas, scene, layout, 0);
    // Worked example: with a totalHeight of 10000 the modulus is 8150, so top runs 0, 733, 1466,
    // ..., 8063, then wraps to 646, and successive paints see different bands of the page.
    top = (top + 733) % std::max(1, layout.totalHeight - 1850);  // scroll on between paints
  }
  state.SetLabel("one 1000x700 view of the 365-day page");
}
BENCHMARK(BM_ScreenView365)->Unit(benchmark::kMillisecond);

void BM_PrintedPages365(benchmark::State& state) {
  YearReport& r = Report();
  const soloview::RenderOptions options = r.settings.ReadRenderOptions(true, 8);
  int pages = 0;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(600);
    pages = soloview::PrintReportPages(r.doc, writer, options, "year.tid - Soloview");
  }
  // The count comes from the PDF of the last iteration.
  state.counters["pages"] = pages;
  state.SetLabel("the printed 365-day report as PDF");
}
BENCHMARK(BM_PrintedPages365)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchtools::RunQtBenchmarks(argc, argv); }
