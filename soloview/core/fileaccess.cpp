#include "soloview/core/fileaccess.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "common/accesspassword.h"
#include "common/fileutils.h"
#include "platform/shell.h"
#include "soloview/core/reportdocument.h"
#include "soloview/core/soloviewsettings.h"

namespace soloview {

FileAccess& FileAccess::Instance() {
  static FileAccess access;
  return access;
}

bool FileAccess::Check(const std::string& path, platform::UserInteraction& ui,
                       common::SettingsStore& store) {
  const bool flag = commandLineFlag_;
  commandLineFlag_ = false;
  if (!PasswordNeeded(path, platform::UserName(), flag)) return true;
  common::AccessPassword password(store, kSettingsKey);
  password.SetAccepted(accepted_);
  const bool ok = password.Check(ui);
  accepted_ = accepted_ || password.Accepted();
  return ok;
}

bool HeadlessFileAccess(std::vector<std::string>& args, std::ostream& err) {
  auto it = std::find(args.begin(), args.end(), "--password-stdin");
  const bool fromStdin = it != args.end();
  if (fromStdin) args.erase(it);
  if (args.size() < 2 || args[0].rfind("--", 0) != 0 || args[0] == "--help") return true;
  const std::string& path = args[1];
  if (!common::FileExists(path)) return true;  // the mode reports the missing file itself

  platform::ConsoleUserInteraction::Options options;
  options.quiet = true;
  if (fromStdin) {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    options.password = line;
  } else {
    options.interactive = isatty(STDIN_FILENO) != 0;
  }
  platform::ConsoleUserInteraction ui(options);
  if (FileAccess::Instance().Check(path, ui, common::SettingsStore::Instance())) return true;
  err << "soloview: access to '" << path << "' refused: the password was not accepted\n";
  return false;
}

}  // namespace soloview
