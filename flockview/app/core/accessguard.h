#pragma once
// The access password of Flockview's database for the window: the access check (the one the
// headless modes run too, CheckDatabaseAccess) before the Settings dialog opens, before the start-up
// load, before a database file is opened and by other guarded commands; the password-is-wrong test;
// storing a new password; and changing it with the old one.
//
// The password is kept as a salted hash (common::AccessPassword); an older scrambled value is still
// accepted and replaced by its hash once the right password is typed. No password is built into the
// program: when "Access" is absent, the machine's "AccessDefault" applies, and when that is absent
// too there is no password. The password typed in this run is kept in memory only.
#include <optional>
#include <string>

#include "common/accesspassword.h"

namespace platform {
class UserInteraction;
}

namespace flockview {

class CAppConfig;

/// Texts of the password prompt.
extern const char* const kPasswordPromptCaption;  // "Please Enter Password"
extern const char* const kPasswordPromptText;     // "Accessing Health Status Report Database. ..."

class CAccessGuard {
 public:
  /// A guard over the configuration's store and Flockview's key (not owned; must outlive the guard).
  explicit CAccessGuard(CAppConfig& config);

  /// True when access is DENIED. No password in force, ReqPass 0, the password already typed right
  /// in this run, or demo mode: allowed without a question. Otherwise asks through ui (Cancel
  /// counts as an empty entry), keeps the entry and, when it is wrong, shows "Incorrect password".
  bool AccessDenied(platform::UserInteraction& ui);

  /// True when the text is not the password; shows "Incorrect password" when showMessage is set.
  bool PasswordIsWrong(const std::string& text, bool showMessage, platform::UserInteraction& ui);

  /// Stores a new password (as its hash; empty: no password from now on). The password accepted
  /// before is forgotten: the next guarded command asks for the new one.
  void StorePassword(const std::string& text);

  /// The password typed in this run (empty at start). Sent with report downloads.
  const std::string& EnteredPassword() const { return entered_; }

  /// A password is in force (the stored value is not empty).
  bool HasPassword() { return !password_.Stored().empty(); }

 private:
  CAppConfig& config_;
  common::AccessPassword password_;
  std::string entered_;
};

/// What the change-password dialog returned: the old password and the new one typed twice.
struct PasswordChange {
  std::string oldPassword, newPassword, newPasswordAgain;
};

/// Texts of the change-password outcome.
extern const char* const kPasswordMismatchText;  // "Your entry and reentry ... *not* changed!"
extern const char* const kPasswordMismatchCaption;  // "Warning!"
extern const char* const kPasswordChangedText;   // "Password changed"
extern const char* const kPasswordChangedCaption;  // "Notice"

/// Applies a change: a wrong old password shows "Incorrect password" and changes nothing; two new
/// entries that differ show the mismatch warning; otherwise the new password is stored and "Password
/// changed" is shown. True when the password was changed.
bool ChangePassword(CAccessGuard& guard, const PasswordChange& change, platform::UserInteraction& ui);

}  // namespace flockview
