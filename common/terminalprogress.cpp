/*
 * Keeps the one in-place progress line: Show rewrites it and remembers what it drew, End finishes
 * it with a newline, and the destructor calls End so no line is left open.
 */
#include "common/terminalprogress.h"

#include <unistd.h>

namespace common {

TerminalProgressLine::TerminalProgressLine(std::ostream& err, bool terminal)
    : err_(err), terminal_(terminal) {}

TerminalProgressLine::~TerminalProgressLine() { End(); }

bool TerminalProgressLine::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void TerminalProgressLine::Show(const std::string& title, const std::string& text,
                                std::int64_t done, std::int64_t total) {
  if (!terminal_ || title.empty()) return;
  // A different title starts a new stage, so the old line is finished first.
  if (open_ && title != title_) End();
  std::string line = title;
  if (total > 0) {
    // done is clamped to 0..total: 3200 of 3000 shows 3000/3000.
    line += "  " + std::to_string(done < 0 ? 0 : (done > total ? total : done)) + "/" +
            std::to_string(total);
  } else if (done > 0) {
    line += "  " + std::to_string(done);
  }
  if (!text.empty() && text != title) line += "  " + text;
  // An unchanged line is not redrawn.
  if (open_ && line == drawn_) return;
  // Back to the start of the line and clear it, so a shorter text leaves nothing behind.
  err_ << "\r\033[K" << line << std::flush;
  title_ = title;
  drawn_ = line;
  open_ = true;
}

void TerminalProgressLine::End() {
  if (!open_) return;
  err_ << "\n" << std::flush;
  open_ = false;
  drawn_.clear();
  title_.clear();
}

}  // namespace common
