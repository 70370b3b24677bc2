#pragma once
// tenvora-reg's commands (query, set, delete, import, export, paths) on the registry hives. The
// table in regmodes.cpp is the one place they are declared; it also prints --help.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/cmdline.h"

namespace platform {

const common::CmdTable& RegToolModes();

/// Runs the command line (without the program name); the exit code (0, 1 failed, 2 bad command
/// line).
int RunRegTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace platform
