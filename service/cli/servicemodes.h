#pragma once
// tenvora-service's command line: serving (the command line without a mode), --hash-password and
// --check-config. The table in servicemodes.cpp is the one place the modes are declared.
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/cmdline.h"

namespace service {

/// The mode table (also prints --help).
const common::CmdTable& ServiceModes();

/// Runs the command line (without the program name); the exit code.
int RunServiceCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err);

}  // namespace service
