/*
 * Holds the one mode table and the entry points that send a command line through it. The table is
 * a function-local static, built on the first call and shared by every caller after that. Each
 * RunHeadless overload ends in CmdTable::Run on that table. NeedsDrawing only parses the arguments
 * and runs nothing, so it can decide early whether the program built with Qt is needed.
 * CheckDisplay hands the same table to the shared display check, so the modes it names are the
 * ones --help lists.
 */
#include "flockview/cli/headless.h"

#include <cctype>
#include <iostream>

namespace flockview {

// The modes, in the order --help lists them. A new mode is one more row.
const common::CmdTable& HeadlessModes() {
  // One row per mode, laid out by hand.
  // clang-format off
  static const common::CmdTable table(
      "flockview",
      {
          {"", "[DB.hsr|DEMO]", {{"-t", "TIME", "with a database: that user's records of the day of TIME (seconds since 1970)"}},
           "open the window (with a database, or the demo company)"},
          {"--check", "DB.hsr", {{"--verbose", "", "also list the records renumbered on opening"}},
           "read a report database; print its record count and how many records were renumbered, and why",
           CheckMode},
          {"--build", "",
           {{"--from", "YYYY-MM-DD"}, {"--to", "YYYY-MM-DD"}, {"--force"}, {"--data", "DIR"},
            {"--work", "DIR"}, {"--hr", "FILE"}},
           "build (or reuse) the period database from the user data files; print its path", BuildMode},
          {"--demo", "", {{"--users", "N"}, {"--work", "DIR"}, {"--seed", "N", "the same seed makes the same company"}},
           "make the demo company in the work folder, build its default period; print the path",
           DemoMode},
          {"--sync", "", {},
           "fetch the reports of the filing location into the master database; print its path and "
           "how many reports were added",
           SyncMode},
          {"--export-csv", "DB.hsr OUT.csv",
           {{"--records", "N,N,..."},
            {"--pseudonymise", "", "login, name, e-mail and employee number as the organisation's keyed pseudonyms"}},
           "export a report database (or the numbered records) as CSV", ExportCsvMode},
          {"--find", "PRESET.hfp DB.hsr",
           {{"--mode", "new|and|or", "new find (default), refine (and) or add to (or) the found set"},
            {"--within", "FOUND.txt", "the found set for and/or: record numbers as printed before"},
            {"--hr", "FILE", "the HR data file for HR criteria"}},
           "find records by a preset; print the description and the found record numbers",
           FindRecordsMode},
          {"--compare", "OUT.csv|OUT.pdf",
           {{"--from", "YYYY-MM-DD", "first day of the later period"}, {"--to", "YYYY-MM-DD"},
            {"--vs-from", "YYYY-MM-DD", "first day of the earlier period"}, {"--vs-to", "YYYY-MM-DD"},
            {"--by", "COLUMN", "the HR column to group by (e.g. Department)"}, {"--force"},
            {"--min-group", "K", "hide groups of fewer than K users (0-1000; a locked setting is never lowered)"},
            {"--data", "DIR"}, {"--work", "DIR"}, {"--hr", "FILE"}},
           "compare two periods of the group: per group and for everybody, users, risk, break "
           "compliance, hours, strains and risk bands before, after and their change, as CSV or as "
           "the comparison page in PDF (charts, table, users whose risk band rose)",
           CompareMode},
          {"--trend", "OUT.csv|OUT.pdf",
           {{"--periods", "N", "how many periods (2 to 60)"},
            {"--length", "DAYS", "days in each period (1 to 366)"},
            {"--to", "YYYY-MM-DD", "the last day of the latest period (default: yesterday)"},
            {"--by", "COLUMN", "the HR column to group by (e.g. Department)"}, {"--force"},
            {"--min-group", "K", "hide groups of fewer than K users (0-1000; a locked setting is never lowered)"},
            {"--data", "DIR"}, {"--work", "DIR"}, {"--hr", "FILE"}},
           "the trend of the group over N consecutive periods of the same length, oldest first: per "
           "group and for everybody, users, risk, break compliance, hours, strains and the share of "
           "users in each risk band, as CSV or as the trend page in PDF (a line chart per figure, "
           "table)",
           TrendMode},
          {"--email", "DB.hsr",
           {{"--from", "ADDR"}, {"--subject", "TEXT"}, {"--body", "FILE"},
            {"--find", "PRESET.hfp", "only the users of the records the preset finds"},
            {"--also", "\"a@x b@y\""},
            {"--dry-run", "", "list the recipients, send nothing"}},
           "send one e-mail to every user of the database through the mail gateway (--from, --subject "
           "and --body are needed)",
           EmailMode},
          {"--report", "DB.hsr OUT.txt|OUT.pdf|OUT.png",
           {{"--records", "N,N,...", "only the numbered records"},
            {"--find", "PRESET.hfp", "the records a find preset finds"},
            {"--compare", "COL1,COL2",
             "the HR columns the bar charts compare by (default: the window's compare fields)"},
            {"--by", "COLUMN", "a report book: OUT is a folder that receives one PDF per value of the "
             "HR column, one for everybody and a contents page"},
            {"--trend-periods", "N", "with --by: each group's PDF ends with its trend over N periods of the "
             "database's length ending on its last day (2 to 60)"},
            {"--min-group", "K", "hide groups of fewer than K users (0-1000; a locked setting is never lowered)"}},
           "write the report of the records (default: all, averaged, with its charts) as text, PDF or "
           "PNG",
           ReportMode},
      },
      {{"--quiet", "", "print errors only, no warnings"},
       {"--password-stdin", "", "read the access password from the first line of standard input"}},
      "Modes that open a report database ask for the access password on the terminal when one is set.\n"
      "On a terminal, long modes show their progress on one line of standard error.\n"
      "OUT.csv and OUT.txt may be - for standard output.");
  // clang-format on
  return table;
}

// Dispatches on the table. The header gives the contract: an exit code, or nullopt when the
// command line opens the window.
std::optional<int> RunHeadless(const std::vector<std::string>& args, std::istream& in,
                               std::ostream& out, std::ostream& err) {
  return HeadlessModes().Run(args, in, out, err);
}

std::optional<int> RunHeadless(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err) {
  // This overload reads its input from std::cin, so --password-stdin takes the process's standard
  // input.
  return RunHeadless(args, std::cin, out, err);
}

std::optional<int> CheckDisplay(std::ostream& err) {
  // The table is passed so the one-line message printed without a display names the headless modes
  // from this table.
  return common::CheckWindowDisplay(HeadlessModes(), "window", err);
}

bool NeedsDrawing(const std::vector<std::string>& args) {
  // Only parsing happens here, so no mode's work is started just to answer the question.
  const common::CmdTable::Parsed parsed = HeadlessModes().Parse(args);
  // A parse error, --help, --version or a command line without a mode all return false, since none
  // of them need Qt.
  if (!parsed.error.empty() || parsed.help || parsed.version || !parsed.mode) return false;
  const std::string name = parsed.mode->name;
  // A row without a run function is the window row (name ""), and it needs drawing. --report needs
  // drawing for any output, including text.
  if (!parsed.mode->run || name == "--report") return true;
  // Every mode other than --compare and --trend draws nothing.
  if (name != "--compare" && name != "--trend") return false;
  // A comparison or a trend draws only into a PDF; its CSV is the same text in either program.
  std::string out = parsed.args.size() > 0 ? parsed.args[0] : std::string();
  // The name is lowercased so the check ignores case, e.g. "Out.PDF" becomes "out.pdf" and
  // matches.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The name must have at least four characters: "x.pdf" gives true, while "-", "a.csv" or an
  // empty string (no operand) give false.
  return out.size() >= 4 && out.compare(out.size() - 4, 4, ".pdf") == 0;
}

std::optional<int> RunHeadless(int argc, char** argv) {
  std::vector<std::string> args;
  // argv[0] is the program name and is skipped, so args holds only what follows it.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // This overload uses the real process streams.
  return RunHeadless(args, std::cin, std::cout, std::cerr);
}

}  // namespace flockview
