/*
 * Wraps common::AccessPassword for the session: PasswordIsWrong tests a text against the stored
 * value, and AccessDenied runs CheckDatabaseAccess with the entry kept from earlier in the run and
 * keeps whatever it leaves. StorePassword replaces the password, calls ResetDatabaseAccess and
 * forgets the kept entry.
 */
#include "flockview/app/core/accessguard.h"

#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/databaseaccess.h"
#include "platform/userinteraction.h"

namespace flockview {

const char* const kPasswordPromptCaption = "Please Enter Password";
const char* const kPasswordPromptText =
    "Accessing Health Status Report Database. Please enter your access password.";
const char* const kPasswordMismatchText =
    "Your entry and reentry of the new password did not match. Password *not* changed!";
const char* const kPasswordMismatchCaption = "Warning!";
const char* const kPasswordChangedText = "Password changed";
const char* const kPasswordChangedCaption = "Notice";

CAccessGuard::CAccessGuard(CAppConfig& config)
    : config_(config), password_(config.Store(), kFlockviewKey) {}

bool CAccessGuard::PasswordIsWrong(const std::string& text, bool showMessage,
                                   platform::UserInteraction& ui) {
  if (password_.Accept(text)) return false;
  if (showMessage)
    ui.Message(common::AccessPassword::kWrongText, common::AccessPassword::kWrongCaption,
               platform::Buttons::Ok, platform::Icon::Warning);
  return true;
}

bool CAccessGuard::AccessDenied(platform::UserInteraction& ui) {
  std::string typed = entered_;
  // The copy goes in by pointer, so whatever the check leaves in typed becomes the kept entry that
  // EnteredPassword returns.
  const bool granted = CheckDatabaseAccess(config_, ui, &typed);
  entered_ = typed;
  return !granted;
}

void CAccessGuard::StorePassword(const std::string& text) {
  password_.Set(text);
  ResetDatabaseAccess();
  // Without this, EnteredPassword would still return the old password after a change.
  entered_.clear();
}

bool ChangePassword(CAccessGuard& guard, const PasswordChange& change, platform::UserInteraction& ui) {
  // The old password is checked first, so a wrong one reports only that, even when the new entries
  // also differ.
  if (guard.PasswordIsWrong(change.oldPassword, true, ui)) return false;
  if (change.newPassword != change.newPasswordAgain) {
    ui.Message(kPasswordMismatchText, kPasswordMismatchCaption, platform::Buttons::Ok,
               platform::Icon::Warning);
    return false;
  }
  guard.StorePassword(change.newPassword);
  ui.Message(kPasswordChangedText, kPasswordChangedCaption, platform::Buttons::Ok,
             platform::Icon::Information);
  return true;
}

}  // namespace flockview
