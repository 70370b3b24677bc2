#pragma once
// Runs a Flockview headless command line in the test's process and keeps what it printed.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "flockview/cli/headless.h"

namespace flockview::clitest {

struct Outcome {
  std::optional<int> code;  ///< nullopt: the command line opens the window
  std::string out, err;
};

/// input is what the mode reads on standard input (a password with --password-stdin).
inline Outcome Headless(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  Outcome r;
  r.code = RunHeadless(args, in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace flockview::clitest
