#pragma once
// The report pages (the record report, the period comparison, the trend) drawn through the Qt canvas:
// each is a paged document, and one set of functions prints any of them onto a paged device, draws
// one image of it (PNG, copy as image) and writes it to a file (.txt, .pdf, .png). The window,
// printing and the headless modes all draw through the same layouts, so they show the same pages.
#include <QByteArray>
#include <QImage>
#include <QPagedPaintDevice>
#include <QString>
#include <string>
#include <vector>

#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/trendpage.h"
#include "widgets/pagedoutput.h"

namespace flockview::reportview {

/// Pixels per 0.1 mm of a device with the given resolution.
inline double PixelsPerUnit(double dpi) { return dpi / 254.0; }

using widgets::DocumentMaker;

/// The makers of the report pages at a column width (default: the paper's). The report, the
/// comparison and the trend are referenced (they must outlive the maker); titles and field are copied.
DocumentMaker ReportDocument(const RecordReport& report, int width = CReportLayout::kWidth);
DocumentMaker ComparisonDocument(const PeriodComparison& comparison, const ComparisonTitles& titles,
                                 int width = CComparisonPage::kWidth);
DocumentMaker TrendDocument(const PeriodTrend& trend, const std::string& field, int width = CTrendPage::kWidth);

/// A file of report pages: the documents one after the other (PDF: each from a fresh sheet; text:
/// their texts in order; PNG: the first alone), its PDF title ("Flockview report", "Flockview period
/// comparison", "Flockview trend") and what messages call it ("report", "comparison", "trend").
struct PagedFile {
  std::vector<DocumentMaker> documents;
  QString title;
  std::string what;
};
PagedFile ReportFile(const RecordReport& report);
PagedFile ComparisonFile(const PeriodComparison& comparison, const ComparisonTitles& titles);
PagedFile TrendFile(const PeriodTrend& trend, const std::string& field);

/// Prints the documents onto the device, one layout page per sheet (the device starts on a fresh
/// sheet), with the paper's margin of the report pages. Returns the sheets printed, or -1 when the
/// painter could not begin on the device.
int PaintPages(const std::vector<DocumentMaker>& documents, QPagedPaintDevice& device);
inline int PaintPages(const DocumentMaker& document, QPagedPaintDevice& device) {
  return PaintPages(std::vector<DocumentMaker>{document}, device);
}

/// The whole document (every item, charts included) as one image on white, with a margin, at
/// `scale` pixels per 0.1 mm.
inline QImage RenderImage(const DocumentMaker& document, double scale) {
  return widgets::RenderDocumentImage(document, scale);
}

/// The file's documents as PDF bytes (A4, 300 dpi, its title); empty on failure. pages receives the
/// page count.
QByteArray PdfBytes(const PagedFile& file, int* pages = nullptr);

/// Writes the file by its extension: ".txt" the texts, ".pdf" the pages, ".png" the first document
/// as one image (at 127 dpi). The file is replaced only when every byte was written. Returns "" on
/// success, else why not (naming the file). summary receives what was written.
std::string WritePagedFile(const PagedFile& file, const std::string& path, std::string* summary = nullptr);
/// The same when no application object may exist yet (the headless modes): creates a
/// QGuiApplication for the drawing (offscreen when there is no display) unless one exists or the
/// file is text.
std::string WritePagedFileHeadless(const PagedFile& file, const std::string& path, std::string* summary = nullptr);

}  // namespace flockview::reportview
