#include "flockview/report_view/ui/reportrender.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "common/fileutils.h"
#include "common/recordingcanvas.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/reportlayout.h"
#include "widgets/qtcanvas.h"

namespace flockview::reportview {

namespace {

bool EndsWith(std::string s, const std::string& tail) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The layout (the record report's or the comparison page's) measures text through a canvas on the
// same kind of device it will draw on; make(canvas) lays it out.
struct Probe {
  QImage image{1, 1, QImage::Format_RGB32};
  QPainter painter{&image};
  widgets::QtCanvas canvas;
  explicit Probe(double scale) : canvas(painter, scale, scale) {}
};

// Several documents one after the other on the device, each from a fresh sheet, in one painting.
template <class... Make>
int PaintPages(QPagedPaintDevice& device, const Make&... makes) {
  const QRectF mm = device.pageLayout().fullRect(QPageLayout::Millimeter);
  const int paperHeight = static_cast<int>(mm.height() * 10 + 0.5);
  const double sx = PixelsPerUnit(device.logicalDpiX()), sy = PixelsPerUnit(device.logicalDpiY());
  Probe probe(sy);
  const int pageHeight = std::max(500, paperHeight - 2 * CReportLayout::kMargin);
  QPainter painter;
  if (!painter.begin(&device)) return -1;
  widgets::QtCanvas canvas(painter, sx, sy, {0, 0});
  int sheets = 0;
  bool ok = true;
  auto paint = [&](const auto& make) {
    if (!ok) return;
    const auto layout = make(probe.canvas);
    const auto pages = layout.Pages(pageHeight);
    for (size_t i = 0; i < pages.size() && ok; ++i) {
      if (sheets > 0 && !device.newPage()) {
        ok = false;
        return;
      }
      layout.DrawPage(canvas, static_cast<int>(i), pageHeight);
      ++sheets;
    }
  };
  (paint(makes), ...);
  if (!painter.end() || !ok) return -1;
  return sheets;
}

template <class Make>
QImage RenderImage(double scale, const Make& make) {
  Probe probe(scale);
  const auto layout = make(probe.canvas);
  const int margin = 60;
  const int width = std::max(1, static_cast<int>((layout.Width() + 2 * margin) * scale + 0.5));
  const int height = std::max(1, static_cast<int>((layout.Height() + 2 * margin) * scale + 0.5));
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  widgets::QtCanvas canvas(painter, scale, scale, {0, 0});
  layout.Draw(canvas, {margin, -margin}, 0, layout.Height() + 1);
  painter.end();
  return image;
}

template <class Paint>
QByteArray PdfBytes(const QString& title, int* pages, const Paint& paint) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  int count = -1;
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Flockview"));
    count = paint(writer);
  }
  buffer.close();
  if (count < 0) return {};
  if (pages) *pages = count;
  return bytes;
}

// Writes a document to a file by its extension (.txt its text, .pdf its pages, .png one image), the
// file replaced only when every byte was written.
struct DocumentWriters {
  std::function<std::string()> text;
  std::function<QByteArray(int* pages)> pdf;
  std::function<QImage()> image;
  const char* what = "report";
};

std::string WriteDocument(const DocumentWriters& doc, const std::string& path, std::string* summary) {
  std::string bytes;
  std::string what;
  const std::string name = doc.what;
  if (EndsWith(path, ".txt")) {
    bytes = doc.text();
    what = std::to_string(std::count(bytes.begin(), bytes.end(), '\n')) + " lines";
  } else if (EndsWith(path, ".pdf")) {
    int pages = 0;
    const QByteArray pdf = doc.pdf(&pages);
    if (pdf.isEmpty()) return "the " + name + " could not be drawn as PDF for '" + path + "'";
    bytes.assign(pdf.constData(), static_cast<size_t>(pdf.size()));
    what = std::to_string(pages) + (pages == 1 ? " page" : " pages");
  } else if (EndsWith(path, ".png")) {
    const QImage image = doc.image();
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
      return "the " + name + " could not be drawn as an image for '" + path + "'";
    bytes.assign(png.constData(), static_cast<size_t>(png.size()));
    what = std::to_string(image.width()) + "x" + std::to_string(image.height()) + " image";
  } else {
    return "the " + name + " file must end in .txt, .pdf or .png: '" + path + "'";
  }
  if (const int error = common::WriteFileReplacing(path, bytes); error != 0)
    return "cannot write '" + path + "': " + std::strerror(error);
  if (summary) *summary = what;
  return {};
}

// A QGuiApplication for drawing when no application object exists yet (offscreen without a display).
std::unique_ptr<QGuiApplication> GuiForDrawing(const std::string& path) {
  if (QCoreApplication::instance() || EndsWith(path, ".txt")) return nullptr;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "flockview";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

DocumentWriters ReportWriters(const RecordReport& report) {
  DocumentWriters doc;
  doc.text = [&report] { return report.PlainText(); };
  doc.pdf = [&report](int* pages) { return ReportPdfBytes(report, pages); };
  doc.image = [&report] { return RenderReportImage(report, PixelsPerUnit(127)); };
  return doc;
}

DocumentWriters ComparisonWriters(const PeriodComparison& comparison, const ComparisonTitles& titles) {
  DocumentWriters doc;
  doc.what = "comparison";
  doc.text = [&] {
    common::RecordingCanvas measure;  // text only: the fixed measuring rule is enough
    return CComparisonPage(comparison, titles, measure).PlainText();
  };
  doc.pdf = [&](int* pages) { return ComparisonPdfBytes(comparison, titles, pages); };
  doc.image = [&] { return RenderComparisonImage(comparison, titles, PixelsPerUnit(127)); };
  return doc;
}

DocumentWriters TrendWriters(const PeriodTrend& trend, const std::string& field) {
  DocumentWriters doc;
  doc.what = "trend";
  doc.text = [&] {
    common::RecordingCanvas measure;  // text only: the fixed measuring rule is enough
    return CTrendPage(trend, field, measure).PlainText();
  };
  doc.pdf = [&](int* pages) { return TrendPdfBytes(trend, field, pages); };
  doc.image = [&] { return RenderTrendImage(trend, field, PixelsPerUnit(127)); };
  return doc;
}

}  // namespace

int PaintReportPages(const RecordReport& report, QPagedPaintDevice& device) {
  return PaintPages(device, [&](common::Canvas& measure) { return CReportLayout(report, measure); });
}

QImage RenderReportImage(const RecordReport& report, double scale) {
  return RenderImage(scale, [&](common::Canvas& measure) { return CReportLayout(report, measure); });
}

QByteArray ReportPdfBytes(const RecordReport& report, int* pages) {
  return PdfBytes(QStringLiteral("Flockview report"), pages,
                  [&](QPagedPaintDevice& device) { return PaintReportPages(report, device); });
}

std::string WriteReportFile(const RecordReport& report, const std::string& path, std::string* summary) {
  return WriteDocument(ReportWriters(report), path, summary);
}

int PaintComparisonPages(const PeriodComparison& comparison, const ComparisonTitles& titles,
                         QPagedPaintDevice& device) {
  return PaintPages(device, [&](common::Canvas& measure) { return CComparisonPage(comparison, titles, measure); });
}

QImage RenderComparisonImage(const PeriodComparison& comparison, const ComparisonTitles& titles, double scale) {
  return RenderImage(scale, [&](common::Canvas& measure) { return CComparisonPage(comparison, titles, measure); });
}

QByteArray ComparisonPdfBytes(const PeriodComparison& comparison, const ComparisonTitles& titles, int* pages) {
  return PdfBytes(QStringLiteral("Flockview period comparison"), pages, [&](QPagedPaintDevice& device) {
    return PaintComparisonPages(comparison, titles, device);
  });
}

std::string WriteComparisonFile(const PeriodComparison& comparison, const ComparisonTitles& titles,
                                const std::string& path, std::string* summary) {
  return WriteDocument(ComparisonWriters(comparison, titles), path, summary);
}

std::string WriteComparisonFileHeadless(const PeriodComparison& comparison, const ComparisonTitles& titles,
                                        const std::string& path, std::string* summary) {
  const auto app = GuiForDrawing(path);
  return WriteComparisonFile(comparison, titles, path, summary);
}

std::string WriteReportFileHeadless(const RecordReport& report, const std::string& path, std::string* summary) {
  const auto app = GuiForDrawing(path);
  return WriteReportFile(report, path, summary);
}

std::string WriteReportWithTrendFileHeadless(const RecordReport& report, const PeriodTrend& trend,
                                            const std::string& field, const std::string& path,
                                            std::string* summary) {
  const auto app = GuiForDrawing(path);
  DocumentWriters doc = ReportWriters(report);
  doc.text = [&] {
    common::RecordingCanvas measure;
    return report.PlainText() + CTrendPage(trend, field, measure).PlainText();
  };
  doc.pdf = [&](int* pages) {
    return PdfBytes(QStringLiteral("Flockview report"), pages, [&](QPagedPaintDevice& device) {
      return PaintPages(
          device, [&](common::Canvas& measure) { return CReportLayout(report, measure); },
          [&](common::Canvas& measure) { return CTrendPage(trend, field, measure); });
    });
  };
  return WriteDocument(doc, path, summary);
}

int PaintTrendPages(const PeriodTrend& trend, const std::string& field, QPagedPaintDevice& device) {
  return PaintPages(device, [&](common::Canvas& measure) { return CTrendPage(trend, field, measure); });
}

QImage RenderTrendImage(const PeriodTrend& trend, const std::string& field, double scale) {
  return RenderImage(scale, [&](common::Canvas& measure) { return CTrendPage(trend, field, measure); });
}

QByteArray TrendPdfBytes(const PeriodTrend& trend, const std::string& field, int* pages) {
  return PdfBytes(QStringLiteral("Flockview trend"), pages,
                  [&](QPagedPaintDevice& device) { return PaintTrendPages(trend, field, device); });
}

std::string WriteTrendFile(const PeriodTrend& trend, const std::string& field, const std::string& path,
                           std::string* summary) {
  return WriteDocument(TrendWriters(trend, field), path, summary);
}

std::string WriteTrendFileHeadless(const PeriodTrend& trend, const std::string& field, const std::string& path,
                                   std::string* summary) {
  const auto app = GuiForDrawing(path);
  return WriteTrendFile(trend, field, path, summary);
}

}  // namespace flockview::reportview
