// flockview --check DB.hsr: reads a report database as opening it in the window would, and prints
// its record count and how many records were given new numbers to make them unique (with --verbose
// also which).
#include <cstdio>

#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/session/periodsession.h"

namespace flockview {

int CheckMode(HeadlessIo& io) {
  const std::string& path = io.args[0];
  CAppConfig config(common::SettingsStore::Instance());
  if (!GrantDatabaseAccess(io, config)) return 1;
  HeadlessConsole console(io);
  session::CPeriodSession db(config);
  std::string why;
  {
    platform::Progress progress(&console.Sink());
    why = db.OpenStored(path, console, &progress);
  }
  if (!why.empty()) return io.Fail("cannot read '" + path + "': " + why);
  console.Line().End();
  const HsrLoadResult& load = db.LastLoad();
  // Bytes without a single record are something else (a text, binary data, another encoding).
  if (db.Records().empty() && common::FileSize(path) > 0)
    return io.Fail("'" + path + "' is not a report database: none of its " +
                   std::to_string(load.foreignLines) + (load.foreignLines == 1 ? " line is" : " lines is") +
                   " a report record");
  if (load.foreignLines > 0)
    console.Message(std::to_string(load.foreignLines) + (load.foreignLines == 1 ? " line of '" : " lines of '") +
                        path + (load.foreignLines == 1 ? "' is not a report record" : "' are not report records") +
                        " (skipped)",
                    "Flockview", platform::Buttons::Ok, platform::Icon::Warning);
  io.out << "records: " << db.Records().size() << "\n";
  // Why records got numbers: a period database stores its records without numbers (they are
  // numbered on opening, as the window does); a copied report can share an earlier record's number.
  size_t unnumbered = 0;
  for (const auto& change : db.Renumbered()) unnumbered += change.first == 0 ? 1 : 0;
  const size_t shared = db.Renumbered().size() - unnumbered;
  io.out << "renumbered: " << db.Renumbered().size();
  if (!db.Renumbered().empty()) {
    io.out << " (";
    if (unnumbered) io.out << unnumbered << " stored without a number, as period databases store their records";
    if (unnumbered && shared) io.out << "; ";
    if (shared) io.out << shared << " with the number of an earlier record";
    io.out << ")";
  }
  io.out << "\n";
  if (!io.args.Has("--verbose")) return 0;
  for (const auto& [from, to] : db.Renumbered()) {
    char line[64];
    std::snprintf(line, sizeof line, "  %05d -> %05d\n", from, to);
    io.out << line;
  }
  return 0;
}

}  // namespace flockview
