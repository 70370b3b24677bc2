// --email DB.hsr --from ADDR --subject TEXT --body FILE [--also "a@x b@y"] [--dry-run]: bulk e-mail
// without the wizard.
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/email/core/emailcommand.h"

namespace flockview {

int EmailMode(HeadlessIo& io) {
  email::EmailRequest request;
  request.database = io.args[0];
  request.from = io.args.Value("--from");
  request.subject = io.args.Value("--subject");
  request.bodyPath = io.args.Value("--body");
  request.also = io.args.Value("--also");
  request.findPreset = io.args.Value("--find");
  request.dryRun = io.args.Has("--dry-run");
  if (request.from.find('@') == std::string::npos)
    return io.UsageError("--from needs the sender's e-mail address");
  if (!io.args.Has("--subject")) return io.UsageError("--subject is needed");
  if (request.bodyPath.empty()) return io.UsageError("--body is needed");
  CAppConfig config(common::SettingsStore::Instance());
  if (!GrantDatabaseAccess(io, config)) return 1;
  HeadlessConsole console(io);
  return email::RunEmailCommand(request, io.out, io.err, console);
}

}  // namespace flockview
