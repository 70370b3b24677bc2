/*
 * Turns a ReportDocument into pixels. Each entry point asks the document for a layout and a scene,
 * then has DrawReport paint them through a QtCanvas that scales 0.1 mm units to device pixels. The
 * screen page becomes one white image, while printing goes page by page onto a paged device.
 */
#include "soloview/ui/pagerender.h"

#include <QPageLayout>
#include <QPainter>
#include <algorithm>

#include "soloview/core/reportpainter.h"
#include "widgets/qtcanvas.h"

namespace soloview {

QImage RenderScreenPage(ReportDocument& doc, const RenderOptions& options,
                        const std::string& windowTitle, double scale, int clientWidth) {
  LayoutInput in;
  in.size = options.size;
  in.clientWidth = clientWidth;
  LayoutResult layout = doc.Layout(in);
  // Rounded to the nearest pixel and at least 1, so the image is never empty; for example, an
  // extent of 2100 at scale 0.5 gives 1050.
  const int width = std::max(1, static_cast<int>(layout.extentWidth * scale + 0.5));
  const int height = std::max(1, static_cast<int>(layout.totalHeight * scale + 0.5));
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  widgets::QtCanvas canvas(painter, scale, scale, {0, 0});
  RenderOptions screen = options;
  // The copy is forced into screen mode even when printing options come in, and page 0 is passed
  // to DrawReport.
  screen.printing = false;
  DrawReport(canvas, doc.Scene(screen, windowTitle), layout, 0);
  return image;
}

QSize PaperUnits(const QPagedPaintDevice& device) {
  QRectF mm = device.pageLayout().fullRect(QPageLayout::Millimeter);
  // Millimetres times ten, rounded: A4's 210 by 297 mm gives 2100 by 2970.
  return QSize(static_cast<int>(mm.width() * 10 + 0.5), static_cast<int>(mm.height() * 10 + 0.5));
}

int PrintReportPages(ReportDocument& doc, QPagedPaintDevice& device, const RenderOptions& options,
                     const std::string& windowTitle, int from, int to) {
  const QSize paper = PaperUnits(device);
  LayoutInput in;
  in.pageWidth = paper.width();
  in.pageHeight = paper.height();
  in.printing = true;
  in.size = options.size;
  LayoutResult layout = doc.Layout(in);
  RenderOptions paperOptions = options;
  paperOptions.printing = true;
  const ReportScene scene = doc.Scene(paperOptions, windowTitle);
  const int first = std::max(1, from);
  // With 5 pages, from 3 and to 0 print pages 3 to 5, to 9 is capped at 5, and from 0 starts at 1.
  const int last = to <= 0 ? layout.pages : std::min(to, layout.pages);
  // Beginning a painter starts the first sheet: with no page of the range to draw, do not begin.
  if (first > last) return layout.pages;
  QPainter painter(&device);
  // For example, 600 dpi gives about 2.36 pixels per 0.1 mm.
  const double sx = UnitsScale(device.logicalDpiX()), sy = UnitsScale(device.logicalDpiY());
  for (int page = first; page <= last; ++page) {
    // A new sheet is requested only between pages, because beginning the painter already opened
    // the first one.
    if (page > first) device.newPage();
    widgets::QtCanvas canvas(painter, sx, sy, {0, 0});
    DrawReport(canvas, scene, layout, page);
  }
  painter.end();
  return layout.pages;
}

}  // namespace soloview
