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
#include <memory>

#include "common/fileutils.h"
#include "common/recordingcanvas.h"
#include "flockview/report_view/core/reportlayout.h"
#include "widgets/qtcanvas.h"

namespace flockview::reportview {

namespace {

bool EndsWith(std::string s, const std::string& tail) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The layout measures text through a canvas on the same kind of device it will draw on.
struct MeasuredLayout {
  QImage probe{1, 1, QImage::Format_RGB32};
  QPainter painter{&probe};
  widgets::QtCanvas canvas;
  CReportLayout layout;
  MeasuredLayout(const RecordReport& report, double scale)
      : canvas(painter, scale, scale), layout(report, canvas) {}
};

}  // namespace

int PaintReportPages(const RecordReport& report, QPagedPaintDevice& device) {
  const QRectF mm = device.pageLayout().fullRect(QPageLayout::Millimeter);
  const int paperHeight = static_cast<int>(mm.height() * 10 + 0.5);
  const double sx = PixelsPerUnit(device.logicalDpiX()), sy = PixelsPerUnit(device.logicalDpiY());
  MeasuredLayout measured(report, sy);
  const int pageHeight = std::max(500, paperHeight - 2 * CReportLayout::kMargin);
  const auto pages = measured.layout.Pages(pageHeight);
  QPainter painter;
  if (!painter.begin(&device)) return -1;
  widgets::QtCanvas canvas(painter, sx, sy, {0, 0});
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0 && !device.newPage()) return -1;
    measured.layout.DrawPage(canvas, static_cast<int>(i), pageHeight);
  }
  if (!painter.end()) return -1;
  return static_cast<int>(pages.size());
}

QImage RenderReportImage(const RecordReport& report, double scale) {
  MeasuredLayout measured(report, scale);
  const CReportLayout& layout = measured.layout;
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
  layout.Draw(canvas, {margin, -margin}, 0, layout.Height() + 1, false);
  painter.end();
  return image;
}

QByteArray ReportPdfBytes(const RecordReport& report, int* pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  int count = -1;
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Flockview report"));
    writer.setCreator(QStringLiteral("Flockview"));
    count = PaintReportPages(report, writer);
  }
  buffer.close();
  if (count < 0) return {};
  if (pages) *pages = count;
  return bytes;
}

std::string WriteReportFile(const RecordReport& report, const std::string& path, std::string* summary) {
  std::string bytes;
  std::string what;
  if (EndsWith(path, ".txt")) {
    bytes = report.PlainText();
    what = std::to_string(report.lines.size()) + " lines";
  } else if (EndsWith(path, ".pdf")) {
    int pages = 0;
    const QByteArray pdf = ReportPdfBytes(report, &pages);
    if (pdf.isEmpty()) return "the report could not be drawn as PDF for '" + path + "'";
    bytes.assign(pdf.constData(), static_cast<size_t>(pdf.size()));
    what = std::to_string(pages) + (pages == 1 ? " page" : " pages");
  } else if (EndsWith(path, ".png")) {
    const QImage image = RenderReportImage(report, PixelsPerUnit(127));
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
      return "the report could not be drawn as an image for '" + path + "'";
    bytes.assign(png.constData(), static_cast<size_t>(png.size()));
    what = std::to_string(image.width()) + "x" + std::to_string(image.height()) + " image";
  } else {
    return "the report file must end in .txt, .pdf or .png: '" + path + "'";
  }
  if (const int error = common::WriteFileReplacing(path, bytes); error != 0)
    return "cannot write '" + path + "': " + std::strerror(error);
  if (summary) *summary = what;
  return {};
}

std::string WriteReportFileHeadless(const RecordReport& report, const std::string& path, std::string* summary) {
  std::unique_ptr<QGuiApplication> app;
  if (!QCoreApplication::instance() && !EndsWith(path, ".txt")) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "flockview";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  return WriteReportFile(report, path, summary);
}

}  // namespace flockview::reportview
