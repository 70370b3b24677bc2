/*
 * Guards the report database with a password that, once accepted, is cached for the whole process
 * under a mutex until ResetDatabaseAccess clears it. CheckDatabaseAccess first answers from that
 * cache, then grants access without asking when the stored password, the configuration or demo
 * mode needs none, and otherwise prompts and either caches the entry or warns.
 */
#include "flockview/app/core/databaseaccess.h"

#include <mutex>
#include <optional>

#include "common/accesspassword.h"
#include "flockview/app/core/appconfig.h"
#include "platform/userinteraction.h"

namespace flockview {

const char* const kAccessPromptCaption = "Please Enter Password";
const char* const kAccessPromptText =
    "Accessing Health Status Report Database. Please enter your access password.";

namespace {

// The password accepted in this process; asked again only after a reset.
std::mutex g_mutex;
std::optional<std::string> g_accepted;

}  // namespace

bool CheckDatabaseAccess(CAppConfig& config, platform::UserInteraction& ui, std::string* entered) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_accepted) {
      // A cached grant still hands back the password, so callers can send it without prompting
      // again.
      if (entered) *entered = *g_accepted;
      return true;
    }
  }
  common::AccessPassword password(config.Store(), kFlockviewKey);
  // On these early grants entered is left untouched.
  if (!password.Required() || !config.PasswordRequired() || config.IsDemo()) return true;
  // A cancelled prompt becomes an empty string, which the check below refuses, so cancelling also
  // shows the warning.
  const std::string typed = ui.PromptPassword(kAccessPromptCaption, kAccessPromptText).value_or("");
  if (entered) *entered = typed;
  if (!typed.empty() && password.Accept(typed)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_accepted = typed;
    return true;
  }
  ui.Message(common::AccessPassword::kWrongText, common::AccessPassword::kWrongCaption,
             platform::Buttons::Ok, platform::Icon::Warning);
  return false;
}

void ResetDatabaseAccess() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_accepted.reset();
}

}  // namespace flockview
