#pragma once
// The record report drawn through the Qt canvas: paged devices (printer, PDF), one image of the whole
// report (PNG, copy as image) and the files of the headless report. The window, printing and the
// headless mode all draw through CReportLayout, so they show the same pages.
#include <QByteArray>
#include <QImage>
#include <QPagedPaintDevice>
#include <string>

#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/trendpage.h"

namespace flockview::reportview {

/// Pixels per 0.1 mm of a device with the given resolution.
inline double PixelsPerUnit(double dpi) { return dpi / 254.0; }

/// Prints the report onto the device, one layout page per sheet (the device starts on a fresh
/// sheet). Returns the number of pages printed, or -1 when the painter could not begin on the device.
int PaintReportPages(const RecordReport& report, QPagedPaintDevice& device);

/// The whole report (every item, charts included) as one image on white, with a margin, at
/// `scale` pixels per 0.1 mm.
QImage RenderReportImage(const RecordReport& report, double scale);

/// The report as PDF bytes (A4, 300 dpi); empty on failure. pages receives the page count.
QByteArray ReportPdfBytes(const RecordReport& report, int* pages = nullptr);

/// Writes the report to a file by its extension: ".txt" the plain text, ".pdf" the pages, ".png" the
/// whole report as one image (at 127 dpi). The file is replaced only when every byte was written.
/// Returns "" on success, else why not (naming the file). summary receives what was written.
std::string WriteReportFile(const RecordReport& report, const std::string& path, std::string* summary = nullptr);
/// The same when no application object may exist yet (the headless report): creates a
/// QGuiApplication for the drawing (offscreen when there is no display) unless one exists.
std::string WriteReportFileHeadless(const RecordReport& report, const std::string& path,
                                    std::string* summary = nullptr);

/// The period comparison page, drawn, paged and written the same ways (title "Flockview period
/// comparison" in the PDF; ".txt" writes the page's text).
int PaintComparisonPages(const PeriodComparison& comparison, const ComparisonTitles& titles,
                         QPagedPaintDevice& device);
QImage RenderComparisonImage(const PeriodComparison& comparison, const ComparisonTitles& titles, double scale);
QByteArray ComparisonPdfBytes(const PeriodComparison& comparison, const ComparisonTitles& titles,
                              int* pages = nullptr);
std::string WriteComparisonFile(const PeriodComparison& comparison, const ComparisonTitles& titles,
                                const std::string& path, std::string* summary = nullptr);
std::string WriteComparisonFileHeadless(const PeriodComparison& comparison, const ComparisonTitles& titles,
                                        const std::string& path, std::string* summary = nullptr);

/// The trend page by a field ("" = the whole group only), drawn, paged and written the same ways
/// (title "Flockview trend" in the PDF; ".txt" writes the page's text).
int PaintTrendPages(const PeriodTrend& trend, const std::string& field, QPagedPaintDevice& device);
QImage RenderTrendImage(const PeriodTrend& trend, const std::string& field, double scale);
QByteArray TrendPdfBytes(const PeriodTrend& trend, const std::string& field, int* pages = nullptr);
std::string WriteTrendFile(const PeriodTrend& trend, const std::string& field, const std::string& path,
                           std::string* summary = nullptr);
std::string WriteTrendFileHeadless(const PeriodTrend& trend, const std::string& field, const std::string& path,
                                   std::string* summary = nullptr);

/// A report followed by trend pages in one file (a group's page of a report book): ".pdf" the pages
/// of both, ".txt" both texts, ".png" the report alone.
std::string WriteReportWithTrendFileHeadless(const RecordReport& report, const PeriodTrend& trend,
                                            const std::string& field, const std::string& path,
                                            std::string* summary = nullptr);

}  // namespace flockview::reportview
