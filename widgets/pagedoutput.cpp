/*
 * Draws paged documents onto Qt devices and writes them to files. A DocumentMaker is first called
 * with a Probe canvas, a QtCanvas on a 1x1 image at the target scale, so the layout measures text
 * as the real device will. The finished document is then drawn through a second QtCanvas onto the
 * real target: sheet by sheet for printers and PDF writers, or as one image. PdfBytes puts a
 * QPdfWriter on an in-memory buffer around any painting function. WriteDocumentFile picks text,
 * PDF or PNG bytes by the path's extension and hands them to common::WriteFileReplacing.
 */
#include "widgets/pagedoutput.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/fileutils.h"
#include "widgets/qtcanvas.h"

namespace widgets {

namespace {

// Takes s by value and lowercases it, so ".PDF" matches ".pdf"; the tail must already be
// lowercase. A tail longer than s never matches.
bool EndsWith(std::string s, const std::string& tail) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A canvas that measures text as a device of the given scale draws it.
struct Probe {
  // The members are built in order: the image must exist before the painter begins on it, and the
  // painter before the canvas that uses it.
  QImage image{1, 1, QImage::Format_RGB32};
  QPainter painter{&image};
  QtCanvas canvas;
  explicit Probe(double scale) : canvas(painter, scale, scale) {}
};

constexpr int kImageMargin = 60;  // 0.1 mm of white around a document's image

}  // namespace

int PaintDocumentPages(QPagedPaintDevice& device, const std::vector<DocumentMaker>& documents, int margin) {
  // The paper's full height in 0.1 mm, rounded: an A4 sheet of 297 mm gives 2970.
  const QRectF mm = device.pageLayout().fullRect(QPageLayout::Millimeter);
  const int paperHeight = static_cast<int>(mm.height() * 10 + 0.5);
  const double sx = QtCanvas::ScaleForDpi(device.logicalDpiX()), sy = QtCanvas::ScaleForDpi(device.logicalDpiY());
  Probe probe(sy);
  // The page height the document is split by: 2970 with a margin of 100 gives 2770. It never drops
  // below 500, even when the margins take up the paper.
  const int pageHeight = std::max(500, paperHeight - 2 * margin);
  QPainter painter;
  if (!painter.begin(&device)) return -1;
  QtCanvas canvas(painter, sx, sy, {0, 0});
  int sheets = 0;
  bool ok = true;
  for (const DocumentMaker& make : documents) {
    // Each document is laid out against the probe's canvas and not against the device's canvas.
    const std::unique_ptr<common::CPagedDocument> document = make(probe.canvas);
    const auto pages = document->Pages(pageHeight);
    for (size_t i = 0; i < pages.size() && ok; ++i) {
      // The painter begins on the first sheet, so a new page is asked for only before the second
      // and later sheets. If it fails, both loops stop and the result is -1.
      if (sheets > 0 && !device.newPage()) {
        ok = false;
        break;
      }
      document->DrawPage(canvas, static_cast<int>(i), pageHeight);
      ++sheets;
    }
    if (!ok) break;
  }
  // end() is called even after a failed sheet so that the painter is released; either failure
  // gives -1.
  if (!painter.end() || !ok) return -1;
  return sheets;
}

QImage RenderDocumentImage(const DocumentMaker& make, double scale) {
  Probe probe(scale);
  const std::unique_ptr<common::CPagedDocument> document = make(probe.canvas);
  // The 0.1 mm size plus both margins, times scale, rounded: a width of 2100 at scale 0.5 gives
  // (2100+120)*0.5+0.5 = 1110.5, so 1110 pixels; at least 1.
  const int width = std::max(1, static_cast<int>((document->Width() + 2 * kImageMargin) * scale + 0.5));
  const int height = std::max(1, static_cast<int>((document->Height() + 2 * kImageMargin) * scale + 0.5));
  QImage image(width, height, QImage::Format_RGB32);
  // A QImage that could not be allocated is null; it is returned unpainted, and WriteDocumentFile
  // treats a null image as a failure.
  if (image.isNull()) return image;
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QtCanvas canvas(painter, scale, scale, {0, 0});
  // Draws the whole height, from 0 to Height()+1, in a single call, shifted by the margin.
  document->Draw(canvas, {kImageMargin, -kImageMargin}, 0, document->Height() + 1);
  painter.end();
  return image;
}

void SetUpPdfWriter(QPdfWriter& writer, const QString& title, int dpi, const QString& creator) {
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(dpi);
  writer.setTitle(title);
  if (!creator.isEmpty()) writer.setCreator(creator);
}

QByteArray PdfBytes(const QString& title, const QString& creator, int* pages,
                    const std::function<int(QPagedPaintDevice&)>& paint) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // Nothing has been written yet, so a buffer that fails to open gives empty bytes.
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  int count = -1;
  {
    QPdfWriter writer(&buffer);
    SetUpPdfWriter(writer, title, 300, creator);
    count = paint(writer);
  }  // the writer finishes the file when it goes
  // The writer has already been destroyed and the PDF completed, so the buffer holds the whole
  // file. A negative count still discards it.
  buffer.close();
  if (count < 0) return {};
  if (pages) *pages = count;
  return bytes;
}

void ShowPrintPreview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint,
                      const QString& objectName) {
  QPrintPreviewDialog dialog(&printer, parent);
  if (!objectName.isEmpty()) dialog.setObjectName(objectName);
  // paint is captured by reference; this holds only because exec() is modal and returns before
  // this function does.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* p) { paint(p); });
  dialog.exec();
}

std::string WriteDocumentFile(const DocumentFile& file, const std::string& path, std::string* summary) {
  std::string bytes;
  std::string what;
  const std::string& name = file.what;
  if (EndsWith(path, ".txt")) {
    bytes = file.text();
    // Counts newline characters, so a last line without a trailing newline is not counted: "a\nb"
    // gives "1 lines".
    what = std::to_string(std::count(bytes.begin(), bytes.end(), '\n')) + " lines";
  } else if (EndsWith(path, ".pdf")) {
    int pages = 0;
    const QByteArray pdf = file.pdf(&pages);
    // An empty PDF is the sign that drawing failed; the pages count is then not used.
    if (pdf.isEmpty()) return "the " + name + " could not be drawn as PDF for '" + path + "'";
    bytes.assign(pdf.constData(), static_cast<size_t>(pdf.size()));
    what = std::to_string(pages) + (pages == 1 ? " page" : " pages");
  } else if (EndsWith(path, ".png")) {
    const QImage image = file.image();
    QByteArray png;
    QBuffer buffer(&png);
    // A null image, a buffer that fails to open and a failed PNG encoding all give the same
    // message.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
      return "the " + name + " could not be drawn as an image for '" + path + "'";
    bytes.assign(png.constData(), static_cast<size_t>(png.size()));
    what = std::to_string(image.width()) + "x" + std::to_string(image.height()) + " image";
  } else {
    return "the " + name + " file must end in .txt, .pdf or .png: '" + path + "'";
  }
  // A nonzero result is an errno value turned into text. The summary is written only after the
  // file was written.
  if (const int error = common::WriteFileReplacing(path, bytes); error != 0)
    return "cannot write '" + path + "': " + std::strerror(error);
  if (summary) *summary = what;
  return {};
}

}  // namespace widgets
