#pragma once
// Paged documents onto Qt devices, in one place for every program: printing a document's pages
// (printer, PDF), one image of a whole document (PNG, copy as image), the PDF writer's set-up, the
// print preview dialog, and writing a document to a file by its extension (.txt, .pdf, .png).
#include <QByteArray>
#include <QImage>
#include <QIODevice>
#include <QPagedPaintDevice>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/canvas.h"
#include "common/pageddocument.h"

class QPdfWriter;
class QPrinter;
class QWidget;

namespace widgets {

/// Lays a document out, measuring text on the canvas given (a canvas on the kind of device it will
/// be drawn on).
using DocumentMaker = std::function<std::unique_ptr<common::CPagedDocument>(common::Canvas& measure)>;

/// Prints documents one after the other onto the device, each from a fresh sheet, in one painting:
/// each document page on one sheet, margin (0.1 mm) between the paper's edge and the page (the
/// document's DrawPage keeps it). Returns the sheets printed, -1 when the painter could not begin or a
/// new sheet could not be started.
int PaintDocumentPages(QPagedPaintDevice& device, const std::vector<DocumentMaker>& documents, int margin);

/// The whole document as one image on white with a margin of 6 mm, at `scale` pixels per 0.1 mm.
QImage RenderDocumentImage(const DocumentMaker& document, double scale);

/// Sets a PDF writer up for pages drawn edge to edge: A4, no margins, the resolution, the title and
/// (when not empty) the creator.
void SetUpPdfWriter(QPdfWriter& writer, const QString& title, int dpi, const QString& creator = {});

/// A4 PDF bytes at 300 dpi from paint (which returns its sheets, -1 on failure); empty on failure.
/// pages receives the sheets.
QByteArray PdfBytes(const QString& title, const QString& creator, int* pages,
                    const std::function<int(QPagedPaintDevice&)>& paint);

/// Opens the print preview of a printer; paint draws the pages onto the printer it is given.
/// objectName names the dialog (the window tests find it by it).
void ShowPrintPreview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint,
                      const QString& objectName = {});

/// What a document file holds by its extension: its text, its PDF pages, one image.
struct DocumentFile {
  std::function<std::string()> text;
  std::function<QByteArray(int* pages)> pdf;
  std::function<QImage()> image;
  std::string what = "document";  ///< named in messages: "the report could not be drawn ..."
};

/// Writes the file by its extension: ".txt" the text, ".pdf" the pages, ".png" the image. The file
/// is replaced only when every byte was written. Returns "" on success, else why not (naming the
/// file). summary receives what was written ("7 pages", "135 lines", "960x1091 image").
std::string WriteDocumentFile(const DocumentFile& file, const std::string& path, std::string* summary = nullptr);

}  // namespace widgets
