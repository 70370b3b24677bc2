// flockview --check DB.hsr: reads a report database as opening it in the window would, and prints
// its record count and how many records were given new numbers to make them unique (with --verbose
// also which).
#include <cstdio>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/reports/core/hsrdatabase.h"

namespace flockview {

int CheckMode(HeadlessIo& io) {
  const std::string& path = io.args[0];
  CAppConfig config(common::SettingsStore::Instance());
  if (!GrantDatabaseAccess(io, config)) return 1;
  HeadlessConsole console(io);
  CHSRDatabase db(console);
  if (!db.Open(path, false))
    return io.Fail("cannot read '" + path + "': " + console.LastError(db.LastError()));
  console.Line().End();
  io.out << "records: " << db.Records().size() << "\n";
  io.out << "renumbered: " << db.Renumbered().size() << "\n";
  if (!io.args.Has("--verbose")) return 0;
  for (const auto& [from, to] : db.Renumbered()) {
    char line[64];
    std::snprintf(line, sizeof line, "  %05d -> %05d\n", from, to);
    io.out << line;
  }
  return 0;
}

}  // namespace flockview
