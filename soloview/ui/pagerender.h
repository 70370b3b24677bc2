#pragma once
// Draws the report through the Qt canvas onto images (the screen page) and paged devices (printer,
// PDF), shared by the window, printing, the headless render and the benchmark.
#include <QImage>
#include <QPagedPaintDevice>
#include <string>

#include "soloview/core/reportdocument.h"

namespace soloview {

/// Pixels per 0.1 mm of a device with the given resolution.
inline double UnitsScale(double dpi) { return dpi / 254.0; }

/// The screen page as one image: laid out for a client area of clientWidth (0.1 mm; 0 = the
/// standard page), drawn at `scale` pixels per 0.1 mm on white.
QImage RenderScreenPage(ReportDocument& doc, const RenderOptions& options,
                        const std::string& windowTitle, double scale, int clientWidth = 0);

/// The page size in 0.1 mm of a paged device's paper.
QSize PaperUnits(const QPagedPaintDevice& device);

/// Prints pages from..to (1-based; 0 = through the last) of the report onto the device (which starts
/// on a fresh page); the layout is that of the device's paper. A range that starts beyond the
/// layout's last page draws nothing (no blank sheet). Returns the page count of the layout.
int PrintReportPages(ReportDocument& doc, QPagedPaintDevice& device, const RenderOptions& options,
                     const std::string& windowTitle, int from = 1, int to = 0);

}  // namespace soloview
