#pragma once
// The headless bulk e-mail: the same gateway requests as the wizard, for scripts.
//
//   flockview --email DB.hsr --from ADDR --subject TEXT --body FILE [--also "a@x b@y"] [--dry-run]
//
// Recipients are the distinct addresses of the database's records in file order (records of
// resolved status left out while HideResolved is on); --also adds further addresses. --dry-run lists
// the recipients on standard output and sends nothing. Every failed recipient is reported on
// standard error; the exit code is 1 when any failed (the log file is named), 2 for a bad command
// line.
#include <ostream>
#include <string>
#include <vector>

#include "flockview/email/core/emailrun.h"

namespace platform {
class UserInteraction;
}

namespace flockview::email {

struct EmailCommandHooks {
  GatewayPost post;       ///< default: the maker's mail gateway
  std::string logFolder;  ///< default: EmailLogFolder()
};

int RunEmailCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    platform::UserInteraction& ui, EmailCommandHooks hooks = {});

/// Text read from a file or typed on a command line, made 8-bit: valid UTF-8 whose characters all
/// fit in 8 bits is turned into those bytes; anything else is kept as it is.
std::string ToEightBit(const std::string& text);
/// Line ends made CR LF, as the window's message field gives them.
std::string WithCrLf(const std::string& text);

}  // namespace flockview::email
