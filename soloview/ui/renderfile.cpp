#include "soloview/ui/renderfile.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <cstdlib>
#include <iostream>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "soloview/ui/pagerender.h"

namespace soloview {

int RenderToFile(const RenderRequest& request, std::ostream& out, std::ostream& err) {
  const std::string& in = request.in;
  const std::string& outPath = request.out;
  const bool pdf = common::EndsWithNoCase(outPath, ".pdf");
  const int days = request.days;
  const std::optional<GraphSize>& size = request.size;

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

}  // namespace soloview
