#pragma once
// The headless bulk e-mail: the same gateway requests as the wizard, for scripts.
//
//   flockview --email DB.hsr --from ADDR --subject TEXT --body FILE [--find PRESET.hfp]
//                             [--also "a@x b@y"] [--dry-run]
//
// Recipients are the distinct addresses of the database's records in file order (records of
// resolved status left out while HideResolved is on); --also adds further addresses. --dry-run lists
// the recipients on standard output and sends nothing. Every failed recipient is reported on
// standard error; the exit code is 1 when any failed (the log file is named). The command line is
// parsed by the headless mode table (flockview/cli/emailmode.cpp).
#include <functional>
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
  /// The addresses of the users to write to, in list order; returns "" or why not. Default: the
  /// addresses of every record of the database as it stands. The headless mode gives the found set
  /// of its period session (the database with its HR data, after a preset's find).
  std::function<std::string(std::vector<std::string>& addresses)> recipients;
};

/// What the command sends (the command line's parts, already checked for presence).
struct EmailRequest {
  std::string database;  ///< the report database whose users get the message
  std::string from;      ///< the sender's address
  std::string subject;
  std::string bodyPath;  ///< the file holding the message text
  std::string also;      ///< further addresses, separated by blanks
  bool dryRun = false;   ///< list the recipients, send nothing
};

int RunEmailCommand(const EmailRequest& request, std::ostream& out, std::ostream& err,
                    platform::UserInteraction& ui, EmailCommandHooks hooks = {});

/// Text read from a file or typed on a command line, made 8-bit: valid UTF-8 whose characters all
/// fit in 8 bits is turned into those bytes; anything else is kept as it is.
std::string ToEightBit(const std::string& text);
/// Line ends made CR LF, as the window's message field gives them.
std::string WithCrLf(const std::string& text);

}  // namespace flockview::email
