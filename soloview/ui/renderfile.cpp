#include "soloview/ui/renderfile.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <cstdlib>
#include <iostream>

#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "soloview/ui/pagerender.h"

namespace soloview {

namespace {

bool EndsWith(std::string s, const std::string& tail) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const char* kUsage = "--render IN.tid OUT.pdf|OUT.png [--days N] [--size large|medium|small]";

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
  const std::string error = doc.Load(in);
  if (!error.empty()) {
    err << "soloview: Error reading data file '" << in << "': " << error << "\n";
    return 1;
  }
  RenderOptions options = settings.ReadRenderOptions(pdf, kDefaultSmoothing);
  if (size) options.size = *size;
  const std::string title = common::FileNameOfPath(in) + " - Soloview";

  if (pdf) {
    // Written beside the target and renamed into place once complete.
    std::string temp = outPath + ".part";
    int pages = 0;
    {
      QPdfWriter writer(QString::fromLocal8Bit(temp.c_str()));
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      writer.setResolution(600);
      writer.setTitle(QString::fromLatin1(title.c_str()));
      pages = PrintReportPages(doc, writer, options, title);
    }
    if (!common::FileExists(temp) || common::MoveFile(temp, outPath)) {  // MoveFile: true on failure
      common::DeleteFile(temp);
      err << "soloview: cannot write '" << outPath << "'\n";
      return 1;
    }
    out << "Wrote " << pages << " page" << (pages == 1 ? "" : "s") << " to " << outPath << "\n";
    return 0;
  }
  QImage image = RenderScreenPage(doc, options, title, UnitsScale(127.0));
  std::string temp = outPath + ".part";
  if (!image.save(QString::fromLocal8Bit(temp.c_str()), "PNG") || common::MoveFile(temp, outPath)) {
    common::DeleteFile(temp);
    err << "soloview: cannot write '" << outPath << "'\n";
    return 1;
  }
  out << "Wrote " << image.width() << "x" << image.height() << " image to " << outPath << "\n";
  return 0;
}

int RunRenderStandalone(int argc, char** argv, const std::vector<std::string>& args) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  return RunRender(args, std::cout, std::cerr);
}

}  // namespace soloview
