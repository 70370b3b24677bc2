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

#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "platform/safewrite.h"
#include "soloview/ui/pagerender.h"

namespace soloview {

namespace {

bool EndsWith(std::string s, const std::string& tail) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const char* kUsage = "--render IN.tid OUT.pdf|OUT.png [--days N] [--size large|medium|small]";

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

int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> operands;
  int days = 0;
  std::optional<GraphSize> size;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--days" || a == "--size") {
      if (i + 1 >= args.size()) {
        err << "soloview: " << a << " needs a value (" << kUsage << ")\n";
        return 2;
      }
      const std::string v = args[++i];
      if (a == "--days") {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (end == v.c_str() || *end || n < 1 || n > 1105) {
          err << "soloview: --days takes a number of days from 1 to 1105, not '" << v << "'\n";
          return 2;
        }
        days = static_cast<int>(n);
      } else if (v == "large") {
        size = GraphSize::Large;
      } else if (v == "medium") {
        size = GraphSize::Medium;
      } else if (v == "small") {
        size = GraphSize::Small;
      } else {
        err << "soloview: --size takes large, medium or small, not '" << v << "'\n";
        return 2;
      }
    } else if (a.rfind("--", 0) == 0) {
      err << "soloview: unknown option '" << a << "' (" << kUsage << ")\n";
      return 2;
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 2) {
    err << "soloview: " << kUsage << "\n";
    return 2;
  }
  const std::string& in = operands[0];
  const std::string& outPath = operands[1];
  const bool pdf = EndsWith(outPath, ".pdf");
  if (!pdf && !EndsWith(outPath, ".png")) {
    err << "soloview: the output of --render must end in .pdf or .png: '" << outPath << "'\n";
    return 2;
  }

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
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      writer.setResolution(600);
      writer.setTitle(QString::fromLatin1(title.c_str()));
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

int RunRenderStandalone(int argc, char** argv, const std::vector<std::string>& args) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  return RunRender(args, std::cout, std::cerr);
}

}  // namespace soloview
