#include "flockview/cli/headlessconsole.h"

#include <unistd.h>

#include <istream>

#include "common/accesspassword.h"
#include "common/textcodec.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/databaseaccess.h"

namespace flockview {

HeadlessConsole::HeadlessConsole(HeadlessIo& io)
    : HeadlessConsole(io, common::TerminalProgressLine::StderrIsTerminal()) {}

HeadlessConsole::HeadlessConsole(HeadlessIo& io, bool terminal)
    : io_(io), quiet_(io.args.Has("--quiet")), line_(io.err, terminal) {}

HeadlessConsole::~HeadlessConsole() { line_.End(); }

platform::Answer HeadlessConsole::Message(const std::string& text, const std::string& caption,
                                          platform::Buttons buttons, platform::Icon icon) {
  if (icon == platform::Icon::Error) {
    errors_.push_back(text);
  } else if (icon == platform::Icon::Warning) {
    // "Warning: ..." texts are not prefixed twice.
    std::string shown = text;
    for (const char* lead : {"Warning: ", "Warning. "})
      if (shown.rfind(lead, 0) == 0) shown.erase(0, std::char_traits<char>::length(lead));
    lastWarning_ = shown;
    if (!quiet_) {
      line_.End();
      io_.err << io_.program << ": warning: " << common::EscapeControls(shown) << "\n";
    }
  }
  return buttons == platform::Buttons::Ok || buttons == platform::Buttons::OkCancel
             ? platform::Answer::Ok
             : platform::Answer::Yes;
}

void HeadlessConsole::ProgressOpen(const std::string& title) {
  stage_ = title;
  detail_.clear();
  lower_ = upper_ = pos_ = 0;
}

void HeadlessConsole::ProgressText(const std::string& text) {
  // "Building Database: 120 users processed" is a detail of the stage under way; any other text
  // starts a stage.
  const size_t colon = text.find(": ");
  if (colon != std::string::npos && !stage_.empty()) {
    detail_ = text.substr(colon + 2);
  } else {
    stage_ = text;
    detail_.clear();
    lower_ = upper_ = pos_ = 0;
  }
  Draw();
}

void HeadlessConsole::ProgressRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  pos_ = lower;
}

void HeadlessConsole::ProgressPos(int pos) {
  pos_ = pos;
  Draw();
}

void HeadlessConsole::ProgressClose() { line_.End(); }

void HeadlessConsole::Draw() {
  line_.Show(stage_, detail_, pos_ - lower_, upper_ > lower_ ? upper_ - lower_ : 0);
}

std::optional<std::string> HeadlessConsole::PromptPassword(const std::string&, const std::string&) {
  return password_;
}

std::string HeadlessConsole::LastError(const std::string& fallback) const {
  if (errors_.empty()) return fallback;
  // A message box text of several lines becomes one line of the terminal.
  std::string text;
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
  return quiet_ && !lastWarning_.empty() ? lastWarning_ : fallback;
}

void HeadlessConsole::FlushErrors() {
  line_.End();
  for (const std::string& e : errors_) io_.err << io_.program << ": " << common::EscapeControls(e) << "\n";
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
  void ProgressOpen(const std::string&) override {}
  void ProgressText(const std::string&) override {}
  void ProgressRange(int, int) override {}
  void ProgressPos(int) override {}
  void ProgressClose() override {}
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override {
    asked_ = true;
    if (password_) return password_;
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
    std::getline(io.in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    given = line;
  }
  GateSeam seam(io, given);
  if (CheckDatabaseAccess(config, seam, password)) return true;
  if (!given && ::isatty(STDIN_FILENO) != 1) {
    io.err << io.program
           << ": the report database is protected by the access password; type it on a terminal or "
              "give it with --password-stdin\n";
  } else {
    io.err << io.program << ": " << (seam.message_.empty() ? "access refused" : seam.message_)
           << "\n";
  }
  return false;
}

}  // namespace flockview
