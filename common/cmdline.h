#pragma once
// The command-line mode table every program parses through. A program lists its modes as rows: the
// mode's word, the operands it takes, the options it accepts, one line of help and the function
// that does the work. The same rows parse the command line, check operand counts and options, and
// print
// --help, so the usage a user reads is the usage the parser applies.
//
//   const common::CmdTable table("soloview", {
//       {"--info", "IN.tid", {}, "show the header texts and record count", Info},
//       {"", "[TENVORA] [FILE.tid]", {}, "open the viewer window"},  // no function: the caller's
//       path
//   });
//   std::optional<int> code = table.Run(args, std::cin, std::cout, std::cerr);
//
// Operands are words separated by spaces: "[WORD]" is optional, "WORD..." takes one or more,
// "[WORD...]" any number; "A|B" is one operand. Options are "--name" switches or "--name VALUE"
// ("--name=VALUE" works too); they may stand anywhere after the mode word, "--" ends them. "-h" is
// "--help"; "--version" prints the suite's version. A row named "" is the command line without a mode word. Errors in the command line
// print one line "PROGRAM: WHY (see PROGRAM --help)" on err and give exit code 2.
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

/// A parsed command line of one mode: its operands (indexable like the argument list) and options.
class CmdArgs {
 public:
  std::string mode;                   ///< the mode word ("" without one)
  std::vector<std::string> operands;  ///< in order
  std::vector<std::pair<std::string, std::string>>
      options;  ///< (name, value) in order; switches ""

  size_t size() const { return operands.size(); }
  bool empty() const { return operands.empty(); }
  const std::string& operator[](size_t i) const { return operands[i]; }
  auto begin() const { return operands.begin(); }
  auto end() const { return operands.end(); }

  /// True when the option (switch or valued) was given.
  bool Has(std::string_view name) const;
  /// The value of the option's last occurrence; def when it was not given.
  std::string Value(std::string_view name, const std::string& def = "") const;
};

/// What a mode function receives: its parsed arguments and the streams to use.
struct CmdIo {
  const CmdArgs& args;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  std::string program;  ///< "flockview": the prefix of every message

  /// A mistake in the command line the table cannot see (a bad date, a missing choice): prints
  /// "PROGRAM: WHY (see PROGRAM --help)" and returns 2.
  int UsageError(const std::string& why);
  /// A failure of the work: prints "PROGRAM: WHY" and returns 1.
  int Fail(const std::string& why);
};

/// A mode's work; returns the exit code.
using CmdModeFn = int (*)(CmdIo& io);

/// An option a mode accepts.
struct CmdOption {
  const char* name;        ///< "--from"
  const char* value = "";  ///< "YYYY-MM-DD" for an option that takes a value; "" for a switch
  const char* help = "";   ///< a short line for --help ("" lists the option in the usage only)
};

/// One row of the table.
struct CmdMode {
  const char* name;      ///< "--check", "query"; "" for the command line without a mode word
  const char* operands;  ///< "DB.hsr OUT.csv", "HIVE KEY [NAME]"; "" for none
  std::vector<CmdOption> options;  ///< the options this mode accepts
  const char* help;                ///< one line for --help
  CmdModeFn run = nullptr;         ///< nullptr: the caller takes this command line (a window)
};

class CmdTable {
 public:
  /// shared: options every mode with a function accepts (listed once in --help). notes: lines
  /// printed at the end of --help.
  CmdTable(std::string program, std::vector<CmdMode> modes, std::vector<CmdOption> shared = {},
           std::string notes = "");

  struct Parsed {
    const CmdMode* mode = nullptr;  ///< the row; nullptr on an error or for --help
    CmdArgs args;
    bool help = false;     ///< --help or -h was given
    bool version = false;  ///< --version was given
    std::string error;  ///< why the command line is wrong; empty when it is right
  };
  /// Parses arguments without the program name.
  Parsed Parse(const std::vector<std::string>& args) const;

  /// Parses and runs: --help prints the help on out (0); --version the suite's version (0); an error prints one line on err (2); a row
  /// with a function runs it. nullopt when the row has no function (the caller's own path).
  std::optional<int> Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                         std::ostream& err) const;

  /// The usage of every row, the shared options and the notes.
  void PrintHelp(std::ostream& out) const;
  /// One row's usage: "flockview --check DB.hsr [--verbose]".
  std::string Usage(const CmdMode& mode) const;

  const std::string& Program() const { return program_; }
  const std::vector<CmdMode>& Modes() const { return modes_; }

 private:
  const CmdMode* Find(const std::string& word) const;

  std::string program_;
  std::vector<CmdMode> modes_;
  std::vector<CmdOption> shared_;
  std::string notes_;
};

/// Before a program opens its window: without a display (DISPLAY, WAYLAND_DISPLAY or
/// QT_QPA_PLATFORM set and not empty) prints one line "PROGRAM: the WINDOW needs a display (DISPLAY
/// is not set); without one use MODE, MODE... (see PROGRAM --help)" and returns 2; nullopt when the
/// window can open.
std::optional<int> CheckWindowDisplay(const CmdTable& table, const std::string& window,
                                      std::ostream& err);

/// The version of the suite, the same for every program and the package ("0.1").
const char* SuiteVersion();

/// The smallest and largest operand count an operand text allows (largest SIZE_MAX for "WORD...").
std::pair<size_t, size_t> OperandCounts(std::string_view operands);

}  // namespace common
