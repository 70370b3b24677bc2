/*
 * Adapts the core's message-box and password callbacks to a run on the terminal. HeadlessConsole
 * collects error texts for LastError and FlushErrors. It prints each warning at once unless
 * --quiet is given, and it ends the progress line before it writes anything else to standard
 * error. GrantDatabaseAccess can read a password from the first line of standard input and passes
 * it to the access check through GateSeam. GateSeam falls back to an echo-off terminal prompt and
 * keeps the refusal text for the error line. PrepareGroupBuild applies the folder options, loads
 * the shared settings and checks the data folder, and only then runs the same access check.
 */
#include "flockview/cli/headlessconsole.h"

#include <unistd.h>

#include <cstring>
#include <istream>

#include "common/accesspassword.h"
#include "common/folderlist.h"
#include "common/textcodec.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/databaseaccess.h"

namespace flockview {

// The progress line is drawn only when standard error is a terminal. findmode passes false
// instead, so that mode never draws one.
HeadlessConsole::HeadlessConsole(HeadlessIo& io)
    : HeadlessConsole(io, common::TerminalProgressLine::StderrIsTerminal()) {}

HeadlessConsole::HeadlessConsole(HeadlessIo& io, bool terminal)
    : io_(io), quiet_(io.args.Has("--quiet")), line_(io.err, terminal) {}

// Ends any progress line that is still open when the console goes away.
HeadlessConsole::~HeadlessConsole() { line_.End(); }

platform::Answer HeadlessConsole::Message(const std::string& text, const std::string& caption,
                                          platform::Buttons buttons, platform::Icon icon) {
  if (icon == platform::Icon::Error) {
    // Errors are only stored here. They reach standard error through FlushErrors, or come back to
    // the caller through LastError.
    errors_.push_back(text);
  } else if (icon == platform::Icon::Warning) {
    // "Warning: ..." texts are not prefixed twice.
    std::string shown = text;
    for (const char* lead : {"Warning: ", "Warning. "})
      if (shown.rfind(lead, 0) == 0) shown.erase(0, std::char_traits<char>::length(lead));
    // The warning is stored even under --quiet, so UnshownWarning can still return it.
    lastWarning_ = shown;
    if (!quiet_) {
      // The progress line is ended first so the warning starts on a line of its own.
      line_.End();
      io_.err << io_.program << ": warning: " << common::EscapeControls(shown) << "\n";
    }
  }
  // Ok and OkCancel get Ok, and any other button set gets Yes. No answer is ever read from the
  // user.
  return buttons == platform::Buttons::Ok || buttons == platform::Buttons::OkCancel
             ? platform::Answer::Ok
             : platform::Answer::Yes;
}

std::optional<std::string> HeadlessConsole::PromptPassword(const std::string&, const std::string&) {
  // The caption and prompt are ignored; the answer is whatever password_ holds.
  return password_;
}

std::string HeadlessConsole::LastError(const std::string& fallback) const {
  if (errors_.empty()) return fallback;
  // A message box text of several lines becomes one line of the terminal.
  std::string text;
  // Only the last error is used. For example, "Cannot open.\r\nLocked" becomes "Cannot open.
  // Locked".
  for (char c : errors_.back()) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!text.empty() && text.back() != ' ') text += ' ';
      continue;
    }
    text += c;
  }
  return text;
}

std::string HeadlessConsole::UnshownWarning(const std::string& fallback) const {
  // Returns the last warning only when --quiet kept it from being printed; otherwise it returns
  // the fallback.
  return quiet_ && !lastWarning_.empty() ? lastWarning_ : fallback;
}

void HeadlessConsole::FlushErrors() {
  line_.End();
  for (const std::string& e : errors_) io_.err << io_.program << ": " << common::EscapeControls(e) << "\n";
  // The list is cleared so a later flush does not print the same errors again.
  errors_.clear();
}

namespace {

// Asks on the terminal with the echo off; the password from an earlier prompt when given.
class GateSeam : public platform::UserInteraction {
 public:
  GateSeam(HeadlessIo& io, std::optional<std::string> password)
      : io_(io), password_(std::move(password)) {}
  platform::Answer Message(const std::string& text, const std::string&, platform::Buttons,
                           platform::Icon) override {
    message_ = text;
    return platform::Answer::Ok;
  }
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override {
    asked_ = true;
    // A password given by the caller is returned on every call, with no prompt.
    if (password_) return password_;
    // With no terminal on standard input there is nobody to ask. Returning nullopt leaves the
    // check to refuse.
    if (::isatty(STDIN_FILENO) != 1) return std::nullopt;
    platform::ConsoleUserInteraction::Options options;
    options.interactive = true;
    platform::ConsoleUserInteraction terminal(options);
    return terminal.PromptPassword(caption, prompt);
  }
  bool asked_ = false;
  std::string message_;

 private:
  HeadlessIo& io_;
  std::optional<std::string> password_;
};

}  // namespace

bool GrantDatabaseAccess(HeadlessIo& io, CAppConfig& config, std::string* password) {
  std::optional<std::string> given;
  if (io.args.Has("--password-stdin")) {
    std::string line;
    // Only the first line is read. An empty line still gives a password (the empty one), not none.
    std::getline(io.in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    given = line;
  }
  GateSeam seam(io, given);
  if (CheckDatabaseAccess(config, seam, password)) return true;
  // With no password given and no terminal, the refusal is explained as a missing password instead
  // of showing the check's own message.
  if (!given && ::isatty(STDIN_FILENO) != 1) {
    io.err << io.program
           << ": the report database is protected by the access password; type it on a terminal or "
              "give it with --password-stdin\n";
  } else {
    // Otherwise the text of the check's last message box is shown, or "access refused" when it
    // showed none.
    io.err << io.program << ": " << (seam.message_.empty() ? "access refused" : seam.message_)
           << "\n";
  }
  return false;
}

int PrepareGroupBuild(HeadlessIo& io, CAppConfig& config, HeadlessConsole& console) {
  const common::CmdArgs& a = io.args;
  config.OverrideDataFolder(a.Value("--data"));
  config.OverrideWorkFolder(a.Value("--work"));
  config.OverrideHRDataFile(a.Value("--hr"));
  config.LoadSharedSettings(console);
  const std::string data = config.DataFolder();
  // io.Fail makes this an exit code of 1.
  if (data.empty()) return io.Fail("no data folder is configured (use --data DIR)");
  // Checked without listing it: the build lists it.
  if (const int error = common::FolderReadError(data); error != 0)
    return io.Fail("cannot read the data folder '" + data + "': " + std::strerror(error));
  // The access check comes last, so a data folder that is missing or unreadable fails before
  // anyone is asked for a password.
  return GrantDatabaseAccess(io, config) ? 0 : 1;
}

}  // namespace flockview
