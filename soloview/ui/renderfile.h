#pragma once
// The headless render: "--render IN.tid OUT.pdf|OUT.png [--days N] [--size large|medium|small]"
// writes the printed pages into a PDF (A4) or the screen page into one PNG, using the display
// settings of the current user (the options override the report length and graph size for this
// render only). Needs a GUI application object (offscreen when there is no display).
#include <ostream>
#include <string>
#include <vector>

namespace soloview {

/// Runs the render for args without the program name (args[0] == "--render"); the exit code.
int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The same when no application object exists yet: creates a QGuiApplication (offscreen platform
/// when no display is set) around the render.
int RunRenderStandalone(int argc, char** argv, const std::vector<std::string>& args);

}  // namespace soloview
