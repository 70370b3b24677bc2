#pragma once
// The progress line of the headless modes: on a terminal, one line per stage that is redrawn in
// place ("Building Database  1834/3000"), ended when the next stage starts or the work closes; when
// standard error is not a terminal it prints nothing, so logs and pipes hold only warnings and
// errors.
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/progress.h"

namespace common {

class TerminalProgressLine {
 public:
  /// Draws on err when terminal is true; otherwise every call does nothing.
  TerminalProgressLine(std::ostream& err, bool terminal);
  /// Whether standard error is a terminal (the usual second argument).
  static bool StderrIsTerminal();
  ~TerminalProgressLine();

  /// Shows the state of the current stage: a new title ends the line of the previous stage. total 0
  /// when the size is unknown; text is shown after the count when not empty.
  void Show(const std::string& title, const std::string& text, std::int64_t done,
            std::int64_t total);
  /// Ends the current line (before a message, or when the work is done).
  void End();
  bool Terminal() const { return terminal_; }

 private:
  std::ostream& err_;
  bool terminal_;
  bool open_ = false;
  std::string title_, drawn_;
};

/// The line as the sink of a platform::Progress: each report redraws the line of its stage (title,
/// position of total, detail text); closing the work ends the line.
class TerminalProgressSink : public platform::ProgressSink {
 public:
  explicit TerminalProgressSink(TerminalProgressLine& line) : line_(line) {}
  void Report(const platform::ProgressReport& report) override {
    line_.Show(report.title, report.text, report.done, report.total);
  }
  void Closed() override { line_.End(); }

 private:
  TerminalProgressLine& line_;
};

}  // namespace common
