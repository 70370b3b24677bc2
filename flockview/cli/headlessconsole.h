#pragma once
// The seam the headless modes hand to the core. Messages become lines on standard error: errors are
// kept for the mode's one failure line, warnings are printed ("flockview: warning: ...") unless
// --quiet was given, information is dropped; questions take their default answer. The progress of
// work (a platform::Progress over Sink()) is one updating line per stage on a terminal and nothing
// otherwise. Password prompts are answered with
// the password the access gate obtained.
#include <optional>
#include <string>
#include <vector>

#include "common/terminalprogress.h"
#include "flockview/cli/headless.h"
#include "platform/userinteraction.h"

namespace flockview {

class CAppConfig;

class HeadlessConsole : public platform::UserInteraction {
 public:
  /// Quiet from --quiet; the progress line when standard error is a terminal.
  explicit HeadlessConsole(HeadlessIo& io);
  HeadlessConsole(HeadlessIo& io, bool terminal);
  ~HeadlessConsole() override;

  platform::Answer Message(const std::string& text, const std::string& caption,
                           platform::Buttons buttons, platform::Icon icon) override;
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;

  /// The errors the core reported, in order.
  const std::vector<std::string>& Errors() const { return errors_; }
  /// The last error, else fallback.
  std::string LastError(const std::string& fallback) const;
  /// Why work stopped that reported its cause as a warning: under --quiet (nothing printed) the
  /// last warning, else fallback (the warning is already on the screen).
  std::string UnshownWarning(const std::string& fallback) const;
  /// Prints the kept errors as lines (for work that succeeded in spite of them).
  void FlushErrors();
  /// The answer to password prompts (set by the access gate).
  void SetPassword(std::optional<std::string> password) { password_ = std::move(password); }

  common::TerminalProgressLine& Line() { return line_; }
  /// The sink for work that reports through a platform::Progress: the same terminal line.
  platform::ProgressSink& Sink() { return sink_; }

 private:
  HeadlessIo& io_;
  bool quiet_;
  common::TerminalProgressLine line_;
  common::TerminalProgressSink sink_{line_};
  std::vector<std::string> errors_;
  std::string lastWarning_;
  std::optional<std::string> password_;
};

/// The window's access check before a mode opens a report database. The password is the first line
/// of io.in with --password-stdin, else typed at a prompt when standard input is a terminal. On
/// refusal prints one line on io.err and returns false (the mode exits 1). password (optional)
/// receives the accepted password.
bool GrantDatabaseAccess(HeadlessIo& io, CAppConfig& config, std::string* password = nullptr);

/// What a mode that builds periods of the group does before the build: takes --data, --work and --hr,
/// loads the shared settings, checks that a data folder is set and can be read (an unreadable folder
/// would give an empty period database that looks like a real one) and asks for access. Returns 0, or
/// the exit code with the reason printed. The data folder is config.DataFolder() afterwards.
int PrepareGroupBuild(HeadlessIo& io, CAppConfig& config, HeadlessConsole& console);

}  // namespace flockview
