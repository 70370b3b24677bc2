#pragma once
// Small ASCII string helpers: lower case and case-insensitive comparisons. Only A-Z and a-z are
// folded; every other byte (UTF-8 included) compares as it is, whatever the locale.
#include <string>
#include <string_view>

namespace common {

/// 'A'..'Z' to 'a'..'z'; any other byte unchanged.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
/// The text with 'A'..'Z' lowered.
std::string AsciiLower(std::string_view text);
/// True when a and b are equal ignoring ASCII case.
bool EqualsNoCase(std::string_view a, std::string_view b);
/// True when text begins / ends with affix, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

}  // namespace common
