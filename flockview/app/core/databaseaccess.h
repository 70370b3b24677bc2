#pragma once
// The access check in front of the report database, the same for the window and the headless modes:
// no password is asked when the stored password is empty, when "ReqPass" is 0, in demo mode, or
// once one was accepted in this process; otherwise the password dialog asks ("Please Enter
// Password") and a wrong or cancelled entry shows "Incorrect password".
#include <string>

namespace platform {
class UserInteraction;
}

namespace flockview {

class CAppConfig;

/// The dialog's texts.
extern const char* const kAccessPromptCaption;  // "Please Enter Password"
extern const char* const kAccessPromptText;     // "Accessing Health Status Report Database. ..."

/// True when access is granted. entered (optional) receives the password typed, for requests that
/// send the access password in force.
bool CheckDatabaseAccess(CAppConfig& config, platform::UserInteraction& ui,
                         std::string* entered = nullptr);

/// Forgets an accepted password (tests; a new login).
void ResetDatabaseAccess();

}  // namespace flockview
