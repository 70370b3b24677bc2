/*
 * Fits text into widths measured with the canvas's current font: wrapping at blanks and falling
 * back to character breaks for over-wide words, shortening with an ellipsis, and joining table
 * cells with tabs. Every width test goes through MeasureText, so the caller must set the font
 * first.
 */
#include "flockview/report_view/core/textfit.h"

namespace flockview::reportview {

std::vector<std::string> BreakChars(common::Canvas& canvas, const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t n = 1;
    while (start + n < text.size() && canvas.MeasureText(text.substr(start, n + 1)).width <= width) ++n;
    lines.push_back(text.substr(start, n));
    start += n;
  }
  return lines;
}

std::vector<std::string> WrapWords(common::Canvas& canvas, const std::string& text, int width) {
  if (canvas.MeasureText(text).width <= width) return {text};
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    // The next word with the blanks before it.
    size_t end = i;
    while (end < text.size() && text[end] == ' ') ++end;
    while (end < text.size() && text[end] != ' ') ++end;
    std::string piece = text.substr(i, end - i);
    // Only continuation lines drop the blanks in front of a word; the first line keeps its leading
    // blanks as the indent.
    if (line.empty() && !lines.empty()) piece.erase(0, piece.find_first_not_of(' '));
    if (!line.empty() && canvas.MeasureText(line + piece).width > width) {
      lines.push_back(line);
      line.clear();
      piece.erase(0, piece.find_first_not_of(' '));
    }
    // A word too wide on its own is broken by characters: every part but the last becomes a line,
    // and the last part starts the next line.
    if (line.empty() && canvas.MeasureText(piece).width > width) {
      std::vector<std::string> parts = BreakChars(canvas, piece, width);
      for (size_t k = 0; k + 1 < parts.size(); ++k) lines.push_back(parts[k]);
      line = parts.empty() ? std::string() : parts.back();
    } else {
      line += piece;
    }
    i = end;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string FitText(common::Canvas& canvas, const std::string& text, int width) {
  if (canvas.MeasureText(text).width <= width) return text;
  std::string t = text;
  while (!t.empty() && canvas.MeasureText(t + "...").width > width) t.pop_back();
  return t + "...";
}

std::string JoinCells(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
  return line;
}

}  // namespace flockview::reportview
