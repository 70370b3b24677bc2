/*
 * Process-wide password gate for opening data files. The single instance carries the command-line
 * token flag and the accepted state between calls to Check.
 */
#include "soloview/core/fileaccess.h"


#include "common/accesspassword.h"
#include "platform/shell.h"
#include "soloview/core/reportdocument.h"
#include "soloview/core/soloviewsettings.h"

namespace soloview {

FileAccess& FileAccess::Instance() {
  static FileAccess access;
  return access;
}

// The flag is read and cleared before the password test. The token therefore covers only the first
// Check, even when that file needed no password. Once any check accepts, acceptance is remembered
// and passed to every later check.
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

}  // namespace soloview
