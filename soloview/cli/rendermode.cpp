// soloview --render IN.tid OUT.pdf|OUT.png [--days N] [--size large|medium|small]: the printed
// pages as PDF or the screen page as PNG, without a display (Qt's offscreen platform when none is
// set).
#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "common/asciistring.h"
#include "soloview/cli/headless.h"
#include "soloview/ui/renderfile.h"

namespace soloview {

// IN and OUT are the first two positional arguments, read before any option is checked.
int RenderMode(HeadlessIo& io) {
  RenderRequest request;
  request.in = io.args[0];
  request.out = io.args[1];
  if (io.args.Has("--days")) {
    const std::string v = io.args.Value("--days");
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // The end pointer check rejects trailing text such as "3x". Together with the bounds, "0", ""
    // and "1106" all end as a usage error with exit 2.
    if (v.empty() || *end || n < 1 || n > 1105)
      return io.UsageError("--days takes a number of days from 1 to 1105, not '" + v + "'");
    request.days = static_cast<int>(n);
  }
  if (io.args.Has("--size")) {
    const std::string v = io.args.Value("--size");
    if (v == "large")
      request.size = GraphSize::Large;
    else if (v == "medium")
      request.size = GraphSize::Medium;
    else if (v == "small")
      request.size = GraphSize::Small;
    else
      return io.UsageError("--size takes large, medium or small, not '" + v + "'");
  }
  // The extension check is case-insensitive and runs before GrantFileAccess, so a bad output name
  // fails with exit 2 without asking for a password.
  if (!common::EndsWithNoCase(request.out, ".pdf") && !common::EndsWithNoCase(request.out, ".png"))
    return io.UsageError("the output of --render must end in .pdf or .png: '" + request.out + "'");
  if (!GrantFileAccess(io, request.in)) return 1;

  std::unique_ptr<QGuiApplication> app;
  // An application is created only when none exists. The unique_ptr destroys it on return, after
  // RenderToFile has drawn. With no display variable set, Qt is pointed at its offscreen platform.
  if (!QGuiApplication::instance()) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // These are static because QGuiApplication requires argc and argv to stay valid for as long as
    // the application object lives.
    static int argc = 1;
    static char name[] = "soloview";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  return RenderToFile(request, io.out, io.err);
}

}  // namespace soloview
