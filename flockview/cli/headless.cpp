#include "flockview/cli/headless.h"

#include <iostream>

namespace flockview {

namespace {

int HelpMode(HeadlessIo& io);

// The modes, in the order --help lists them. A new mode is one more row.
const std::vector<HeadlessMode> kModes = {
    {"--check", "DB.hsr", "read a report database; print its record count and renumbered records",
     CheckMode},
    {"--build", "[--from YYYY-MM-DD --to YYYY-MM-DD] [--force] [--data DIR] [--work DIR] [--hr FILE]", "build (or reuse) the period database from the user data files; print its path", BuildMode},
    {"--demo", "[--users N] [--work DIR]", "make the demo company in the work folder, build its default period; print the path", DemoMode},
    {"--sync", "", "fetch the reports of the filing location into the master database; print its path", SyncMode},
    {"--export-csv", "DB.hsr OUT.csv [--records N,N,...]", "export a report database (or the numbered records) as CSV", ExportCsvMode},
    {"--email", "DB.hsr --from ADDR --subject TEXT --body FILE [--also \"a@x b@y\"] [--dry-run]",
     "send one e-mail to every user of the database through the mail gateway (--dry-run: list them)",
     EmailMode},
    {"--help", "", "list the modes", HelpMode},
};

int HelpMode(HeadlessIo& io) {
  io.out << "usage: flockview [DB.hsr | DEMO]     open the window (with a database, or the demo)\n"
            "       flockview MODE [ARGUMENTS]   work without a window\n\nmodes:\n";
  for (const HeadlessMode& m : kModes) {
    std::string left = std::string(m.option) + (*m.usage ? " " : "") + m.usage;
    // A long usage gets its help line below it.
    if (left.size() < 30)
      io.out << "  " << left << std::string(30 - left.size(), ' ') << m.help << "\n";
    else
      io.out << "  " << left << "\n" << std::string(32, ' ') << m.help << "\n";
  }
  return 0;
}

}  // namespace

const std::vector<HeadlessMode>& HeadlessModes() { return kModes; }

std::optional<int> RunHeadless(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args[0];
  if (first == "-h") return RunHeadless(std::vector<std::string>{"--help"}, out, err);
  if (first.rfind("--", 0) != 0) return std::nullopt;  // a database path or "DEMO": the window
  for (const HeadlessMode& m : kModes) {
    if (first != m.option) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    HeadlessIo io{rest, out, err};
    return m.run(io);
  }
  err << "flockview: unknown option '" << first << "'; see flockview --help\n";
  return 2;
}

std::optional<int> RunHeadless(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunHeadless(args, std::cout, std::cerr);
}

}  // namespace flockview
