#pragma once
// Soloview's headless modes: command-line options that do their work without a window and exit.
// `soloview --help` lists them; the table in headless.cpp is the one place they are declared (a new
// mode is one row and one function taking HeadlessIo&).
//
// Results go to standard output, messages to standard error; a failure exits non-zero with one line
// saying why (1 the work failed, 2 the command line is wrong). A command line without a mode (a
// file path, "TENVORA", nothing) opens the viewer window, which needs a display.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/cmdline.h"

namespace soloview {

using HeadlessIo = common::CmdIo;

/// The mode table (also prints --help).
const common::CmdTable& HeadlessModes();

/// Runs the headless mode the command line asks for and returns its exit code; nullopt when the
/// command line opens the window.
std::optional<int> RunHeadless(int argc, char** argv);
/// The same on explicit arguments (without the program name) and streams.
std::optional<int> RunHeadless(const std::vector<std::string>& args, std::istream& in,
                               std::ostream& out, std::ostream& err);
std::optional<int> RunHeadless(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err);

/// Before the window opens: without a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) prints
/// one line naming the headless modes and returns 2; nullopt when the window can open.
std::optional<int> CheckDisplay(std::ostream& err);

/// The access check for a file a mode opens, as in the window: the password from the first line of
/// io.in with --password-stdin, else typed on the terminal. False after one line on io.err.
bool GrantFileAccess(HeadlessIo& io, const std::string& path);

/// --render IN.tid OUT.pdf|OUT.png [--days N] [--size large|medium|small] (rendermode.cpp; only in
/// builds with the Qt library).
int RenderMode(HeadlessIo& io);

}  // namespace soloview
