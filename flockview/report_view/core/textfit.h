#pragma once
// Fitting text into widths on a canvas: word wrapping and breaking by characters.
#include <string>
#include <vector>

#include "common/canvas.h"

namespace flockview::reportview {

/// Breaks the text at blanks into lines no wider than width (in the canvas's current font); a word
/// wider than the width is broken by characters. Continuation lines keep no leading blanks.
std::vector<std::string> WrapWords(common::Canvas& canvas, const std::string& text, int width);
/// Breaks the text into lines of as many characters as fit the width (at least one each).
std::vector<std::string> BreakChars(common::Canvas& canvas, const std::string& text, int width);
/// Shortens a text with "..." until it fits the width in the canvas's current font.
std::string FitText(common::Canvas& canvas, const std::string& text, int width);
/// The cells of a table row as one line of text, tab-separated (a table copied as text).
std::string JoinCells(const std::vector<std::string>& cells);

}  // namespace flockview::reportview
