/*
 * Wraps the report, comparison and trend layouts as document makers and routes them to the shared
 * paged-output functions. Each maker builds a fresh layout on whatever measuring canvas it is
 * handed, so painting, text export and image rendering each measure with their own canvas.
 * WritePagedFile gives the file writer three deferred producers (text, PDF and image), and the
 * writer picks one by the path's extension. The headless variant only adds a temporary
 * QGuiApplication that lives until the write returns.
 */
#include "flockview/report_view/ui/reportrender.h"

#include <QGuiApplication>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "common/recordingcanvas.h"
#include "flockview/report_view/core/reportlayout.h"

namespace flockview::reportview {

namespace {

// Lower-cases its own copy of s before comparing, so "Out.TXT" matches ".txt"; tail itself must
// already be lower case.
bool EndsWith(std::string s, const std::string& tail) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A QGuiApplication for drawing when no application object exists yet (offscreen without a display).
std::unique_ptr<QGuiApplication> GuiForDrawing(const std::string& path) {
  // Returns null when an application object already exists, since Qt allows only one, or when the
  // path ends in .txt, because writing text draws nothing.
  if (QCoreApplication::instance() || EndsWith(path, ".txt")) return nullptr;
  // Switches to the offscreen platform only when there is neither a display nor an explicit
  // platform choice in the environment.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Static because QGuiApplication keeps the argc and argv it is given for as long as it lives.
  static int argc = 1;
  static char name[] = "flockview";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

DocumentMaker ReportDocument(const RecordReport& report, int width) {
  return [&report, width](common::Canvas& measure) -> std::unique_ptr<CPagedDocument> {
    return std::make_unique<CReportLayout>(report, measure, width);
  };
}

DocumentMaker ComparisonDocument(const PeriodComparison& comparison, const ComparisonTitles& titles, int width) {
  return [&comparison, titles, width](common::Canvas& measure) -> std::unique_ptr<CPagedDocument> {
    return std::make_unique<CComparisonPage>(comparison, titles, measure, width);
  };
}

DocumentMaker TrendDocument(const PeriodTrend& trend, const std::string& field, int width) {
  return [&trend, field, width](common::Canvas& measure) -> std::unique_ptr<CPagedDocument> {
    return std::make_unique<CTrendPage>(trend, field, measure, width);
  };
}

PagedFile ReportFile(const RecordReport& report) {
  return {{ReportDocument(report)}, QStringLiteral("Flockview report"), "report"};
}

PagedFile ComparisonFile(const PeriodComparison& comparison, const ComparisonTitles& titles) {
  return {{ComparisonDocument(comparison, titles)}, QStringLiteral("Flockview period comparison"), "comparison"};
}

PagedFile TrendFile(const PeriodTrend& trend, const std::string& field) {
  return {{TrendDocument(trend, field)}, QStringLiteral("Flockview trend"), "trend"};
}

int PaintPages(const std::vector<DocumentMaker>& documents, QPagedPaintDevice& device) {
  // Every document in the list is printed with the report layout's margin, comparison and trend
  // pages included.
  return widgets::PaintDocumentPages(device, documents, CReportLayout::kMargin);
}

QByteArray PdfBytes(const PagedFile& file, int* pages) {
  return widgets::PdfBytes(file.title, QStringLiteral("Flockview"), pages,
                           [&file](QPagedPaintDevice& device) { return PaintPages(file.documents, device); });
}

std::string WritePagedFile(const PagedFile& file, const std::string& path, std::string* summary) {
  widgets::DocumentFile out;
  out.what = file.what;
  out.text = [&file] {
    // Text only: the fixed measuring rule is enough (and needs no application object).
    std::string text;
    // Each maker gets a fresh RecordingCanvas, and the texts are joined with no separator, so a
    // report followed by a trend gives the report's text immediately followed by the trend's.
    for (const DocumentMaker& make : file.documents) {
      common::RecordingCanvas measure;
      text += make(measure)->PlainText();
    }
    return text;
  };
  out.pdf = [&file](int* pages) { return PdfBytes(file, pages); };
  out.image = [&file] {
    // An empty file gives a null QImage; 127 dpi is PixelsPerUnit(127) = 127 / 254 = 0.5 pixels
    // per 0.1 mm.
    return file.documents.empty() ? QImage() : RenderImage(file.documents.front(), PixelsPerUnit(127));
  };
  return widgets::WriteDocumentFile(out, path, summary);
}

std::string WritePagedFileHeadless(const PagedFile& file, const std::string& path, std::string* summary) {
  // Held in a local so the application, when one is created, stays alive until WritePagedFile
  // returns and is destroyed only afterwards.
  const auto app = GuiForDrawing(path);
  return WritePagedFile(file, path, summary);
}

}  // namespace flockview::reportview
