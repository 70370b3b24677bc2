/*
 * Parses command lines against a table of modes and prints their help. A CmdTable holds the modes,
 * the options shared by modes that have a run function, and closing notes; Run calls Parse, which
 * picks the mode by its first word or falls back to the mode named "", collects options and
 * operands, and checks the operand count that OperandCounts derives from the mode's operand text.
 * Run then prints help or the version, reports an error with status 2, or hands a CmdIo to the
 * mode's function.
 */
#include "common/cmdline.h"

#include "common/textcodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <ostream>

// The suite's version, the package's (set by the build).
#ifndef TENVORA_SUITE_VERSION
#define TENVORA_SUITE_VERSION "0"
#endif

namespace common {

const char* SuiteVersion() { return TENVORA_SUITE_VERSION; }

namespace {

// A lone "-" is not an option, so it passes as an operand.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

bool IsVersion(const std::string& arg) { return arg == "--version"; }

const CmdOption* FindOption(const std::vector<CmdOption>& options, const std::string& name) {
  for (const CmdOption& o : options)
    if (name == o.name) return &o;
  return nullptr;
}

// The words of text on lines of at most 100 columns, each line after `indent` spaces.
std::string Wrapped(const std::string& text, size_t indent) {
  const size_t width = 100;
  std::string out, line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    // Greedy fill: a word that would take the line past 100 columns, indent included, starts a new
    // line; a word longer than the width still goes on a line of its own.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // Empty text still yields one line holding only the indent, so a help entry always ends in a
  // newline.
  if (!line.empty() || out.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

std::string OptionUsage(const CmdOption& o) {
  // For name "--out" and value "FILE" this gives "[--out FILE]"; an option without a value gives
  // "[--out]".
  return std::string("[") + o.name + (*o.value ? " " : "") + o.value + "]";
}

}  // namespace

bool CmdArgs::Has(std::string_view name) const {
  for (const auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

// When an option is given more than once, the last value wins.
std::string CmdArgs::Value(std::string_view name, const std::string& def) const {
  const std::string* found = nullptr;
  for (const auto& [n, v] : options)
    if (n == name) found = &v;
  return found ? *found : def;
}

// One message is one line: control characters in it (a file name, an address) are escaped.
int CmdIo::UsageError(const std::string& why) {
  // Status 2 marks a usage error, as Run also uses; Fail returns 1.
  err << program << ": " << EscapeControls(why) << " (see " << program << " --help)\n";
  return 2;
}

int CmdIo::Fail(const std::string& why) {
  err << program << ": " << EscapeControls(why) << "\n";
  return 1;
}

std::pair<size_t, size_t> OperandCounts(std::string_view operands) {
  size_t least = 0, most = 0;
  size_t pos = 0;
  while (pos < operands.size()) {
    while (pos < operands.size() && operands[pos] == ' ') ++pos;
    if (pos >= operands.size()) break;
    size_t end = operands.find(' ', pos);
    if (end == std::string_view::npos) end = operands.size();
    const std::string_view word = operands.substr(pos, end - pos);
    pos = end;
    // Worked example: "FILE [MORE...]" gives FILE (least 1, most 1) and then the optional
    // [MORE...], whose "..." is found just before the closing bracket, so the result is {1,
    // SIZE_MAX}.
    const bool optional = word.front() == '[';
    const bool repeats =
        word.size() >= 3 && word.substr(word.size() - (optional ? 4 : 3), 3) == "...";
    if (!optional) ++least;
    // Once most reaches SIZE_MAX it stays there, so later words cannot wrap it.
    most = (repeats || most == SIZE_MAX) ? SIZE_MAX : most + 1;
  }
  return {least, most};
}

CmdTable::CmdTable(std::string program, std::vector<CmdMode> modes, std::vector<CmdOption> shared,
                   std::string notes)
    : program_(std::move(program)),
      modes_(std::move(modes)),
      shared_(std::move(shared)),
      notes_(std::move(notes)) {}

const CmdMode* CmdTable::Find(const std::string& word) const {
  for (const CmdMode& m : modes_)
    if (word == m.name) return &m;
  return nullptr;
}

CmdTable::Parsed CmdTable::Parse(const std::vector<std::string>& args) const {
  Parsed p;
  // --help and --version act as the first word before any mode lookup; later in the line they also
  // discard anything parsed so far.
  if (!args.empty() && IsHelp(args[0])) {
    p.help = true;
    return p;
  }
  if (!args.empty() && IsVersion(args[0])) {
    p.version = true;
    return p;
  }
  const CmdMode* mode = args.empty() ? nullptr : Find(args[0]);
  size_t next = mode ? 1 : 0;
  // A first word that is no mode name falls to the mode named "", which then parses every word;
  // without such a mode the word is reported as an unknown option or command.
  if (!mode && !(mode = Find(""))) {
    if (args.empty())
      p.error = "no command given";
    else
      p.error =
          std::string(IsOption(args[0]) ? "unknown option '" : "unknown command '") + args[0] + "'";
    return p;
  }
  const std::string modeName = mode->name;
  // Options a row with a function takes: its own and the shared ones.
  auto lookUp = [&](const std::string& name) -> const CmdOption* {
    if (const CmdOption* o = FindOption(mode->options, name)) return o;
    // Shared options are accepted only by rows that have a run function.
    return mode->run ? FindOption(shared_, name) : nullptr;
  };
  p.args.mode = modeName;
  bool optionsEnded = false;
  for (size_t i = next; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" every word, dashes included, is an operand.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !IsOption(arg)) {
      p.args.operands.push_back(arg);
      continue;
    }
    if (IsHelp(arg)) {
      p = Parsed{};
      p.help = true;
      return p;
    }
    if (IsVersion(arg)) {
      p = Parsed{};
      p.version = true;
      return p;
    }
    std::string name = arg, value;
    const size_t eq = arg.find('=');
    // Only long options take "=value"; "-o=x" is looked up whole and so is reported unknown unless
    // such a name exists.
    const bool inlineValue = arg.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inlineValue) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const CmdOption* option = lookUp(name);
    if (!option) {
      p.error = "unknown option '" + name + "'" + (modeName.empty() ? "" : " for " + modeName);
      return p;
    }
    if (*option->value) {
      if (!inlineValue) {
        if (i + 1 >= args.size()) {
          p.error = name + " needs a value (" + option->value + ")";
          return p;
        }
        // Otherwise the next word is the value, whatever it looks like.
        value = args[++i];
      }
    } else if (inlineValue) {
      p.error = name + " takes no value";
      return p;
    }
    p.args.options.emplace_back(name, value);
  }
  const auto [least, most] = OperandCounts(mode->operands);
  const size_t count = p.args.operands.size();
  if (count < least) {
    p.error = (modeName.empty() ? std::string("missing ") : modeName + " needs ") + mode->operands;
    return p;
  }
  if (count > most) {
    // operands[most] is the first surplus word.
    p.error = "unexpected argument '" + p.args.operands[most] + "'";
    if (!modeName.empty())
      p.error += *mode->operands ? " (" + modeName + " takes " + mode->operands + ")"
                                 : " (" + modeName + " takes no operands)";
    return p;
  }
  p.mode = mode;
  return p;
}

std::optional<int> CmdTable::Run(const std::vector<std::string>& args, std::istream& in,
                                 std::ostream& out, std::ostream& err) const {
  const Parsed p = Parse(args);
  if (p.help) {
    PrintHelp(out);
    return 0;
  }
  if (p.version) {
    out << program_ << " " << SuiteVersion() << " (Tenvora reporting suite)\n";
    // Version output fails with 1 when the stream cannot be flushed.
    return out.flush() ? 0 : 1;
  }
  if (!p.error.empty()) {
    err << program_ << ": " << p.error << " (see " << program_ << " --help)\n";
    return 2;
  }
  // A mode without a function yields nullopt, leaving the caller to handle that mode.
  if (!p.mode->run) return std::nullopt;
  CmdIo io{p.args, in, out, err, program_};
  return p.mode->run(io);
}

std::string CmdTable::Usage(const CmdMode& mode) const {
  std::string line = program_;
  if (*mode.name) line += std::string(" ") + mode.name;
  if (*mode.operands) line += std::string(" ") + mode.operands;
  for (const CmdOption& o : mode.options) line += " " + OptionUsage(o);
  return line;
}

void CmdTable::PrintHelp(std::ostream& out) const {
  out << "Usage:\n";
  for (const CmdMode& m : modes_) {
    out << "  " << Usage(m) << "\n" << Wrapped(m.help, 6);
    for (const CmdOption& o : m.options) {
      if (!*o.help) continue;
      std::string left = std::string(o.name) + (*o.value ? " " : "") + o.value;
      // The left column is padded to at least 18 characters and at least two spaces past its text;
      // the help is wrapped at the full indent and that indent is cut from its first line so it
      // continues beside the column.
      left.resize(std::max<size_t>(left.size() + 2, 18), ' ');
      out << "        " << left << Wrapped(o.help, 8 + left.size()).substr(8 + left.size());
    }
  }
  out << "  " << program_ << " --help\n      list the modes (also -h)\n";
  out << "  " << program_ << " --version\n      print the version of the suite\n";
  if (!shared_.empty()) {
    out << "Options of every mode:\n";
    for (const CmdOption& o : shared_) {
      std::string left = std::string(o.name) + (*o.value ? " " : "") + o.value;
      left.resize(std::max<size_t>(left.size() + 2, 20), ' ');
      out << "  " << left << Wrapped(o.help, 2 + left.size()).substr(2 + left.size());
    }
  }
  if (!notes_.empty()) out << notes_ << (notes_.back() == '\n' ? "" : "\n");
}

std::optional<int> CheckWindowDisplay(const CmdTable& table, const std::string& window,
                                      std::ostream& err) {
  // Any of these variables set and non-empty lets the window start; otherwise the message names
  // the modes that have a function as alternatives and the status is 2.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::nullopt;
  }
  std::string modes;
  for (const CmdMode& m : table.Modes()) {
    if (!m.run) continue;
    modes += (modes.empty() ? "" : ", ") + std::string(m.name);
  }
  err << table.Program() << ": the " << window
      << " needs a display (DISPLAY is not set); without one use " << modes << " (see "
      << table.Program() << " --help)\n";
  return 2;
}

}  // namespace common
