#pragma once
// Compares the command lines a program's --help prints with those the README documents: the same
// modes, each with the same options. Usage lines are "PROGRAM [MODE] OPERANDS [--option VALUE]...";
// in the README they stand first on a line of a code block (a short description may follow on the
// line; the options it names must be the mode's), in --help two spaces in. A mode may have several README lines (its options are
// joined); --help and --version are every program's and not compared.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace testsupport {

/// mode word ("" for the command line without one) -> option names, from usage lines of program
/// found in text; indent is the number of spaces before the program name.
inline std::map<std::string, std::set<std::string>> UsageOptions(const std::string& text,
                                                                   const std::string& program,
                                                                   size_t indent, bool codeOnly) {
  std::map<std::string, std::set<std::string>> modes;
  std::istringstream lines(text);
  bool inCode = !codeOnly;
  const std::string lead = std::string(indent, ' ') + program;
  const std::regex optionRe("(^|[ \\[|])(--?[a-z][a-z0-9-]*)");
  for (std::string line; std::getline(lines, line);) {
    if (codeOnly && line.rfind("```", 0) == 0) {
      inCode = !inCode;
      continue;
    }
    if (!inCode || line.rfind(lead, 0) != 0) continue;
    std::string usage = line.substr(indent);
    if (usage.size() > program.size() && usage[program.size()] != ' ') continue;  // another program
    std::istringstream words(usage.substr(program.size()));
    std::string first;
    words >> first;
    std::string mode;
    // A mode word: a long option right after the program, or a lower-case command word
    // (tenvora-reg query).
    if (first.rfind("--", 0) == 0 || (!first.empty() && first.find_first_of("[./|") == std::string::npos &&
                                      first.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos))
      mode = first;
    if (mode == "--help" || mode == "--version") continue;
    std::set<std::string>& options = modes[mode];
    const std::string rest = mode.empty() ? usage.substr(program.size()) : usage.substr(usage.find(mode) + mode.size());
    for (std::sregex_iterator it(rest.begin(), rest.end(), optionRe), end; it != end; ++it)
      options.insert((*it)[2].str());
  }
  return modes;
}

/// What differs between the README's usage of program and its --help text; empty when they agree.
inline std::string ReadmeDisagreesWithHelp(const std::string& readme, const std::string& program,
                                           const std::string& help) {
  const auto documented = UsageOptions(readme, program, 0, true);
  const auto helped = UsageOptions(help, program, 2, false);
  auto list = [](const std::set<std::string>& s) {
    std::string out;
    for (const std::string& o : s) out += (out.empty() ? "" : " ") + o;
    return out.empty() ? std::string("none") : out;
  };
  std::string out;
  for (const auto& [mode, options] : helped) {
    auto it = documented.find(mode);
    const std::string name = program + (mode.empty() ? "" : " " + mode);
    if (it == documented.end())
      out += name + ": in --help, not in the README\n";
    else if (it->second != options)
      out += name + ": options in --help: " + list(options) + "; in the README: " + list(it->second) + "\n";
  }
  for (const auto& [mode, options] : documented)
    if (!helped.count(mode)) out += program + (mode.empty() ? "" : " " + mode) + ": in the README, not in --help\n";
  return out;
}

/// The README of the source tree.
inline std::string ReadmeText() {
  std::ifstream in(std::string(TENVORA_TEST_SOURCE_DIR) + "/README.md");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testsupport
