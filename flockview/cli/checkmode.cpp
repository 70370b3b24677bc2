// flockview --check DB.hsr: reads a report database as opening it in the window would, and prints
// its record count and the records whose numbers were changed to make them unique.
#include <cstdio>

#include "flockview/cli/headless.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/userinteraction.h"

namespace flockview {

int CheckMode(HeadlessIo& io) {
  if (io.args.size() != 1) {
    io.err << "flockview: --check takes one database file: flockview --check DB.hsr\n";
    return 2;
  }
  const std::string& path = io.args[0];
  // Messages are collected and reported as one line; no progress on the terminal.
  platform::ScriptedUserInteraction quiet;
  CHSRDatabase db(quiet);
  if (!db.Open(path, false)) {
    io.err << "flockview: cannot read '" << path << "': "
           << (db.LastError().empty() ? "unknown error" : db.LastError()) << "\n";
    return 1;
  }
  io.out << "records: " << db.Records().size() << "\n";
  io.out << "renumbered: " << db.Renumbered().size() << "\n";
  for (const auto& [from, to] : db.Renumbered()) {
    char line[64];
    std::snprintf(line, sizeof line, "  %05d -> %05d\n", from, to);
    io.out << line;
  }
  return 0;
}

}  // namespace flockview
