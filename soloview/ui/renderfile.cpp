#include "soloview/ui/renderfile.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QBuffer>
#include <QIODevice>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "platform/safewrite.h"
#include "soloview/ui/pagerender.h"
#include "widgets/pagedoutput.h"

namespace soloview {

namespace {

// Hands Qt's writers a stream opened by the replacing writer and keeps the errno of the first write
// that failed; later writes are refused at once.
class CheckedFileDevice : public QIODevice {
 public:
  explicit CheckedFileDevice(FILE* file) : file_(file) { open(QIODevice::WriteOnly); }
  int Error() const { return error_; }
  void Fail(int error) {
    if (!error_) error_ = error;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 length) override {
    if (error_) return -1;
    errno = 0;
    if (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), file_) != static_cast<size_t>(length)) {
      Fail(errno ? errno : EIO);
      return -1;
    }
    return length;
  }

 private:
  FILE* file_;
  int error_ = 0;
};

}  // namespace

int RenderToFile(const RenderRequest& request, std::ostream& out, std::ostream& err) {
  const std::string& in = request.in;
  const std::string& outPath = request.out;
  const bool pdf = common::EndsWithNoCase(outPath, ".pdf");
  const int days = request.days;
  const std::optional<GraphSize>& size = request.size;

  SoloviewSettings settings(common::SettingsStore::Instance());
  ReportDocument doc(settings);
  if (days > 0) doc.SetLengthOverride(days);
  const std::string loadError = doc.Load(in);
  if (!loadError.empty()) {
    err << "soloview: Error reading data file '" << in << "': " << loadError << "\n";
    return 1;
  }
  RenderOptions options = settings.ReadRenderOptions(pdf, kDefaultSmoothing);
  if (size) options.size = *size;
  const std::string title = common::FileNameOfPath(in) + " - Soloview";

  // The target is checked (and its temporary file made) before anything is painted: a path that
  // cannot be written stops here with one line.
  std::string temp;
  int error = 0;
  FILE* file = common::OpenReplacement(outPath, &temp, &error);
  if (!file) {
    err << "soloview: cannot write '" << outPath << "': " << platform::ErrnoWords(error) << "\n";
    return 1;
  }
  CheckedFileDevice device(file);
  std::string done;
  if (pdf) {
    int pages = 0;
    {
      QPdfWriter writer(&device);
      widgets::SetUpPdfWriter(writer, QString::fromLatin1(title.c_str()), 600);
      pages = PrintReportPages(doc, writer, options, title);
    }  // the writer finishes the file when it goes
    done = "Wrote " + std::to_string(pages) + " page" + (pages == 1 ? "" : "s") + " to " + outPath;
  } else {
    QImage image = RenderScreenPage(doc, options, title, UnitsScale(127.0));
    // Encoded in memory first: the PNG coder would report a failed write once more on its own.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
      device.Fail(EIO);
    else if (device.write(png) != png.size())
      device.Fail(EIO);
    done = "Wrote " + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
           " image to " + outPath;
  }
  // Qt's writers do not report every failed write: the device kept the first one.
  device.close();
  if (device.Error()) {
    common::AbandonReplacement(file, temp);
    error = device.Error();
  } else {
    error = common::CommitReplacement(file, temp, outPath);
  }
  if (error) {
    err << "soloview: cannot write '" << outPath << "': " << platform::ErrnoWords(error) << "\n";
    return 1;
  }
  out << done << "\n";
  return 0;
}

}  // namespace soloview
