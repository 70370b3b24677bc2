// --email DB.hsr --from ADDR --subject TEXT --body FILE [--find PRESET.hfp] [--also "a@x b@y"]
// [--dry-run]: bulk e-mail without the wizard. The recipients are the users of the database's found
// set, opened and found by the period session as the window does (with the HR data).
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/email/core/emailcommand.h"
#include "flockview/email/core/emailrecipients.h"
#include "flockview/session/periodsession.h"

namespace flockview {

int EmailMode(HeadlessIo& io) {
  email::EmailRequest request;
  request.database = io.args[0];
  request.from = io.args.Value("--from");
  request.subject = io.args.Value("--subject");
  request.bodyPath = io.args.Value("--body");
  request.also = io.args.Value("--also");
  request.dryRun = io.args.Has("--dry-run");
  const std::string presetPath = io.args.Value("--find");
  if (request.from.find('@') == std::string::npos)
    return io.UsageError("--from needs the sender's e-mail address");
  if (!io.args.Has("--subject")) return io.UsageError("--subject is needed");
  if (request.bodyPath.empty()) return io.UsageError("--body is needed");
  CAppConfig config(common::SettingsStore::Instance());
  if (!GrantDatabaseAccess(io, config)) return 1;
  HeadlessConsole console(io);
  session::CPeriodSession period(config);
  email::EmailCommandHooks hooks;
  hooks.recipients = [&](std::vector<std::string>& addresses) -> std::string {
    std::string presetText;
    if (!presetPath.empty())
      if (std::string why = session::ReadPresetFile(presetPath, presetText); !why.empty()) return why;
    platform::Progress progress(&console.Sink());
    if (std::string why = period.Open(request.database, console, progress); !why.empty()) return why;
    progress.Close();
    if (!presetPath.empty()) {
      const session::PresetFindOutcome found = period.ApplyPreset(presetText, find::FindMode::New);
      if (!found.ok) return found.error + " ('" + presetPath + "')";
      if (!found.warning.empty())
        console.Message(found.warning, "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
    }
    addresses = email::AddressesOf(period.FoundRecords(), period.hideResolved);
    return {};
  };
  return email::RunEmailCommand(request, io.out, io.err, console, hooks);
}

}  // namespace flockview
