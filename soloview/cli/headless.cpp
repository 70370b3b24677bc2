/*
 * Runs the viewer's command-line modes that need no window. A table lists each mode with its
 * arguments, options and function, and every RunHeadless overload passes the arguments to that
 * table's Run. Each mode that opens a user data file goes through LoadUserData, which calls
 * GrantFileAccess first. GrantFileAccess takes the access password from standard input when
 * --password-stdin is given, otherwise lets PasswordOnly ask on the terminal, and prints one error
 * line when access is refused. The modes here return 0 on success and 1 on failure.
 */
#include "soloview/cli/headless.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "common/dailycsv.h"
#include "common/fileutils.h"
#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "common/userdatafile.h"
#include "platform/safewrite.h"
#include "soloview/core/fileaccess.h"

namespace soloview {

namespace {

// Formats a record time as a local calendar date, year, month and day joined by slashes.
std::string DateText(uint32_t t) { return common::FormatLocal(t, "%Y/%m/%d"); }

// Every mode opens its user data file here (the place for checks that must come before a file is
// shown, such as the access password).
bool LoadUserData(const std::string& path, bool repair, common::UserDataFile& file, HeadlessIo& io,
                  const char* doing) {
  // Access is checked before Load, so a protected file is not read without its password. The doing
  // word goes into the message, as in "soloview: cannot repair 'x.tid': <error>".
  if (!GrantFileAccess(io, path)) return false;
  const std::string error = file.Load(path, repair);
  if (error.empty()) return true;
  io.err << "soloview: cannot " << doing << " '" << path << "': " << error << "\n";
  return false;
}

int ExportCsv(HeadlessIo& io) {
  const std::string& in = io.args[0];
  const std::string& outPath = io.args[1];
  common::UserDataFile file;
  if (!LoadUserData(in, false, file, io, "read")) return 1;
  // A file with no records gives exit code 1, and no output file is written.
  if (file.Count() == 0) {
    io.err << "soloview: There are no records loaded to export.\n";
    return 1;
  }
  const int error = common::DailyCsv::WriteFile(outPath, file.Records(), common::DailyCsv::kDailyMode);
  // A nonzero result from WriteFile is turned into words by ErrnoWords and gives exit code 1.
  if (error) {
    io.err << "soloview: Failed to create '" << outPath << "' while trying to export data. ("
           << platform::ErrnoWords(error) << ")\n";
    return 1;
  }
  // With "-" the CSV has gone to standard output, so no confirmation line is added to it.
  if (outPath != "-") io.out << "Exported " << file.Count() << " records to " << outPath << "\n";
  return 0;
}

int Info(HeadlessIo& io) {
  common::UserDataFile file;
  if (!LoadUserData(io.args[0], false, file, io, "read")) return 1;
  // The first and last dates read records 0 and Count()-1, so they are looked up only when a
  // record exists; otherwise "none" is printed.
  const bool any = file.Count() > 0;
  io.out << "Profile name: " << file.ProfileName() << "\n"
         << "Windows user name: " << file.WindowsUserName() << "\n"
         << "Employee ID: " << file.EmployeeId() << "\n"
         << "Department: " << file.Department() << "\n"
         << "Location: " << file.Location() << "\n"
         << "Organization: " << file.Organization() << "\n"
         << "Version: " << file.VersionText() << "\n"
         << "Records: " << file.Count() << "\n"
         << "First date: " << (any ? DateText(file.Record(0).Date) : "none") << "\n"
         << "Last date: " << (any ? DateText(file.Record(file.Count() - 1).Date) : "none") << "\n"
         << "Portable: " << (file.IsPortable() ? "yes" : "no") << "\n"
         << "Damaged records: " << (file.FoundCorruption() ? "yes" : "no") << "\n";
  return 0;
}

int Repair(HeadlessIo& io) {
  common::UserDataFile file;
  // Loading with repair set drops damaged records. Repaired() decides which of the two messages is
  // printed, and both end with exit code 0.
  if (!LoadUserData(io.args[0], true, file, io, "repair")) return 1;
  if (file.Repaired()) {
    io.out << "Repaired " << io.args[0] << ": damaged records removed, " << file.Count()
           << " records kept\n";
  } else {
    io.out << "No damaged records in " << io.args[0] << " (" << file.Count() << " records)\n";
  }
  return 0;
}

}  // namespace

// The modes, in the order --help lists them. A new mode is one more row.
const common::CmdTable& HeadlessModes() {
  // One row per mode, laid out by hand.
  // clang-format off
  static const common::CmdTable table(
      "soloview",
      {
          {"", "[TENVORA] [FILE.tid]", {},
           "open the viewer window (\"Z:\\ChooseReportToView\" asks for a file); needs a display"},
          {"--info", "IN.tid", {}, "show the header texts, record count, first and last date, portable flag",
           Info},
          {"--export-csv", "IN.tid OUT.csv", {}, "write the daily records of IN.tid as CSV (daily format)",
           ExportCsv},
          {"--repair", "IN.tid", {}, "rewrite IN.tid without its damaged records", Repair},
#ifdef TENVORA_HAVE_UI
          {"--render", "IN.tid OUT.pdf|OUT.png", {{"--days", "N"}, {"--size", "large|medium|small"}},
           "write the printed pages (PDF) or the screen page (PNG); needs no display", RenderMode},
#endif
      },
      {{"--quiet", "", "print errors only, no warnings"},
       {"--password-stdin", "", "read the access password from the first line of standard input"}},
      "Modes that open a file ask for the access password on the terminal when one is set.\n"
      "OUT.csv may be - for standard output.");
  // clang-format on
  return table;
}

// The exit code, or an empty result, comes straight from the mode table's Run.
std::optional<int> RunHeadless(const std::vector<std::string>& args, std::istream& in,
                               std::ostream& out, std::ostream& err) {
  return HeadlessModes().Run(args, in, out, err);
}

std::optional<int> RunHeadless(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err) {
  return RunHeadless(args, std::cin, out, err);
}

// argv[0], the program name, is skipped, so args holds only the mode and its operands.
std::optional<int> RunHeadless(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunHeadless(args, std::cin, std::cout, std::cerr);
}

// Runs the shared window check against the same mode table, naming the window "viewer window".
std::optional<int> CheckDisplay(std::ostream& err) {
  return common::CheckWindowDisplay(HeadlessModes(), "viewer window", err);
}

namespace {

// The access check's seam without a window: the password given, else typed on the terminal with the
// echo off; its messages give way to the one line GrantFileAccess prints.
class PasswordOnly : public platform::UserInteraction {
 public:
  explicit PasswordOnly(std::optional<std::string> given) : given_(std::move(given)) {}
  // Answers Ok to every message without showing anything.
  platform::Answer Message(const std::string&, const std::string&, platform::Buttons,
                           platform::Icon) override {
    return platform::Answer::Ok;
  }
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override {
    // A given password, even an empty one, is returned without prompting. With no password and
    // standard input that is not a terminal, nullopt comes back, so a piped run never waits on a
    // prompt.
    if (given_ || isatty(STDIN_FILENO) != 1) return given_;
    platform::ConsoleUserInteraction::Options options;
    options.interactive = true;
    // Otherwise the console prompt asks once, in interactive mode.
    return platform::ConsoleUserInteraction(options).PromptPassword(caption, prompt);
  }

 private:
  std::optional<std::string> given_;
};

}  // namespace

bool GrantFileAccess(HeadlessIo& io, const std::string& path) {
  if (!common::FileExists(path)) return true;  // the mode reports the missing file itself
  std::optional<std::string> given;
  // With --password-stdin, the first line of standard input is the password, and a trailing CR is
  // dropped, so "pw\r\n" gives "pw". An empty line still counts as a password given.
  if (io.args.Has("--password-stdin")) {
    std::string line;
    std::getline(io.in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    given = line;
  }
  PasswordOnly ui(given);
  if (FileAccess::Instance().Check(path, ui, common::SettingsStore::Instance())) return true;
  // The hint about --password-stdin appears only when no password was given and there was no
  // terminal to ask on; otherwise the message says the password was not accepted.
  if (!given && isatty(STDIN_FILENO) != 1)
    io.err << "soloview: '" << path
           << "' is protected by the access password; type it on a terminal "
              "or give it with --password-stdin\n";
  else
    io.err << "soloview: access to '" << path << "' refused: the password was not accepted\n";
  return false;
}

}  // namespace soloview
