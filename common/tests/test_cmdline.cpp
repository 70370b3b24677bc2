/*
 * Tests common::CmdTable, which holds one row per mode, each with operand text, its own options, a
 * description and an optional mode function, plus options shared by all modes and a closing help
 * line. Run parses the arguments and answers --help and --version itself. It reports a mistake as
 * one line with status 2, and otherwise calls the row's function with a CmdIo carrying the parsed
 * arguments and streams. A row without a function makes Run return no status, leaving that path to
 * the caller.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/cmdline.h"

using common::CmdArgs;
using common::CmdIo;
using common::CmdTable;

namespace {

// Record writes here and Call clears it first, so an empty value after a call proves that no mode
// function ran.
std::string g_seen;

// Lists the mode, then each operand in brackets, then each option as name=value followed by a
// semicolon, so a flag shows with an empty value, as in --copy:[a][b]--force=;.
int Record(CmdIo& io) {
  g_seen = io.args.mode + ":";
  for (const std::string& op : io.args) g_seen += "[" + op + "]";
  for (const auto& [name, value] : io.args.options) g_seen += name + "=" + value + ";";
  return 0;
}

// Built once on first use. The row with the empty name is chosen when no mode word leads the
// arguments, and --force has a name only, so it takes no value and gets no help line.
const CmdTable& Table() {
  // One row per mode, laid out by hand.
  // clang-format off
  static const CmdTable table("tool",
                              {
                                  {"", "[FILE]", {}, "open the window"},
                                  {"--copy", "IN OUT", {{"--days", "N", "how many days"}, {"--force"}},
                                   "copy", Record},
                                  {"query", "HIVE KEY [NAME]", {}, "show a value", Record},
                                  {"--cat", "FILE...", {}, "print files", Record},
                                  {"--list", "[DIR...]", {}, "list folders", Record},
                              },
                              {{"--quiet", "", "no warnings"}}, "Exit status: 0 or 1.");
  // clang-format on
  return table;
}

struct Outcome {
  std::optional<int> code;
  std::string out, err;
};

// Runs the shared table on empty input and captures both output streams; code stays empty when Run
// leaves the mode to the caller.
Outcome Call(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  g_seen.clear();
  Outcome r;
  r.code = Table().Run(args, in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace

TEST(CmdLine, OperandTextGivesTheCounts) {
  struct Case {
    const char* text;
    size_t least, most;
  } cases[] = {{"", 0, 0},
               {"DB.hsr", 1, 1},
               {"IN.tid OUT.pdf|OUT.png", 2, 2},
               {"HIVE KEY [NAME]", 2, 3},
               {"[TENVORA] [FILE.tid]", 0, 2},
               {"FILE...", 1, SIZE_MAX},
               {"[DIR...]", 0, SIZE_MAX}};
  // Brackets make an operand optional and a trailing ... leaves the count open (SIZE_MAX);
  // alternatives joined by | count once, so IN.tid OUT.pdf|OUT.png needs exactly 2.
  for (const Case& c : cases) {
    EXPECT_EQ(common::OperandCounts(c.text), std::make_pair(c.least, c.most)) << c.text;
  }
}

TEST(CmdLine, ParsesOperandsAndOptionsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    const char* seen;
  } cases[] = {
      {{"--copy", "a", "--days", "3", "b"}, "--copy:[a][b]--days=3;"},
      {{"--copy", "--force", "a", "b", "--days=7", "--quiet"},
       "--copy:[a][b]--force=;--days=7;--quiet=;"},
      {{"--copy", "a", "--", "--b"}, "--copy:[a][--b]"},
      {{"--copy", "-", "b"}, "--copy:[-][b]"},
      {{"query", "HKCU", "Software"}, "query:[HKCU][Software]"},
      {{"query", "HKCU", "Software", "@"}, "query:[HKCU][Software][@]"},
      {{"--cat", "x", "y", "z"}, "--cat:[x][y][z]"},
      {{"--list"}, "--list:"},
  };
  // Options may stand before, between or after operands. After -- the word --b is an operand, a
  // lone - is an operand too, and a mode with a function accepts the shared --quiet.
  for (const Case& c : cases) {
    Outcome r = Call(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(g_seen, c.seen);
  }
  CmdArgs args;
  args.options = {{"--days", "3"}, {"--force", ""}, {"--days", "5"}};
  EXPECT_TRUE(args.Has("--force"));
  EXPECT_FALSE(args.Has("--quiet"));
  EXPECT_EQ(args.Value("--days"), "5");  // the last one counts
  EXPECT_EQ(args.Value("--quiet", "no"), "no");
}

TEST(CmdLine, TheRowWithoutAFunctionIsTheCallersPath) {
  // Both the empty list and a lone file fall to the window row, so Run returns no status and
  // writes nothing.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"file.hsr"}}) {
    Outcome r = Call(args);
    EXPECT_FALSE(r.code.has_value());
    EXPECT_EQ(r.err, "");
  }
}

TEST(CmdLine, MistakesGiveOneLineAndExitTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--bogus"}, "tool: unknown option '--bogus' (see tool --help)\n"},
      {{"a", "b"}, "tool: unexpected argument 'b' (see tool --help)\n"},
      {{"a", "--quiet"},
       "tool: unknown option '--quiet' (see tool --help)\n"},  // not for the window
      {{"--copy", "a"}, "tool: --copy needs IN OUT (see tool --help)\n"},
      {{"--copy", "a", "b", "c"},
       "tool: unexpected argument 'c' (--copy takes IN OUT) (see tool --help)\n"},
      {{"--copy", "a", "b", "--days"}, "tool: --days needs a value (N) (see tool --help)\n"},
      {{"--copy", "a", "b", "--force=1"}, "tool: --force takes no value (see tool --help)\n"},
      {{"--copy", "a", "b", "--size", "x"},
       "tool: unknown option '--size' for --copy (see tool --help)\n"},
      {{"query", "HKCU"}, "tool: query needs HIVE KEY [NAME] (see tool --help)\n"},
      {{"--cat"}, "tool: --cat needs FILE... (see tool --help)\n"},
  };
  // An unknown option names the mode when one was given. Too few operands repeat the row's operand
  // text, and a surplus operand adds that text when the mode has a name, as with 'c' after --copy
  // a b.
  for (const Case& c : cases) {
    Outcome r = Call(c.args);
    EXPECT_EQ(r.code, 2) << c.line;
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(g_seen, "");  // no mode ran
  }
}

TEST(CmdLine, HelpIsPrintedFromTheRows) {
  const char* expected =
      "Usage:\n"
      "  tool [FILE]\n"
      "      open the window\n"
      "  tool --copy IN OUT [--days N] [--force]\n"
      "      copy\n"
      "        --days N          how many days\n"
      "  tool query HIVE KEY [NAME]\n"
      "      show a value\n"
      "  tool --cat FILE...\n"
      "      print files\n"
      "  tool --list [DIR...]\n"
      "      list folders\n"
      "  tool --help\n"
      "      list the modes (also -h)\n"
      "  tool --version\n"
      "      print the version of the suite\n"
      "Options of every mode:\n"
      "  --quiet             no warnings\n"
      "Exit status: 0 or 1.\n";
  // Help wins wherever it stands, even after a mode or its operands, and prints every row plus the
  // built-in help and version rows; an option appears as [--days N] in the usage line but gets a
  // detail line only when described.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--copy", "a", "-h"}, {"query", "--help"}}) {
    Outcome r = Call(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(g_seen, "");
  }
  // A value that reads like help is a value.
  Outcome r = Call({"--copy", "a", "b", "--days", "-h"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(g_seen, "--copy:[a][b]--days=-h;");
}

TEST(CmdLine, VersionIsTheSuitesWhereverItStands) {
  const std::string expected = std::string("tool ") + common::SuiteVersion() + " (Tenvora reporting suite)\n";
  EXPECT_STRNE(common::SuiteVersion(), "0");  // the build sets it
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"--copy", "a", "--version"}, {"query", "--version"}, {}}) {
    g_seen.clear();
    // The empty entry runs x --version: x fills the window row's FILE, and version still wins over
    // that row.
    Outcome r = Call(args.empty() ? std::vector<std::string>{"x", "--version"} : args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(g_seen, "");  // no mode ran, not even the window's
  }
}

TEST(CmdLine, ModeErrorsNameTheProgram) {
  CmdArgs args;
  std::istringstream in;
  std::ostringstream out, err;
  CmdIo io{args, in, out, err, "tool"};
  // UsageError adds the help hint and gives 2; Fail gives 1 without the hint.
  EXPECT_EQ(io.UsageError("bad date '2024-02-30'"), 2);
  EXPECT_EQ(io.Fail("cannot write 'x.csv': No space left on device"), 1);
  EXPECT_EQ(err.str(),
            "tool: bad date '2024-02-30' (see tool --help)\n"
            "tool: cannot write 'x.csv': No space left on device\n");
  // A name holding a line break cannot add a line of its own.
  err.str("");
  EXPECT_EQ(io.Fail("cannot read 'a\r\ntool: all fine'"), 1);
  EXPECT_EQ(io.UsageError("bad name '\n'"), 2);
  // CR and LF come out as the two-character escapes \r and \n.
  EXPECT_EQ(err.str(), "tool: cannot read 'a\\r\\ntool: all fine'\ntool: bad name '\\n' (see tool --help)\n");
}
