/*
 * Pure string rules with no display involved. Titles and patterns are compared after both are
 * upper-cased by UpperCaseLatin1, while class names are compared exactly as given.
 * SearchWindowEntries upper-cases the pattern once and walks the snapshot in order, stopping at
 * the limit. WindowMatches applies the same test to a single entry.
 */
#include "common/x11/windowsearch.h"

#include <array>

namespace common {
namespace {

// Compared exactly and case-sensitively, so "default ime" stays listed.
const std::array<const char*, 6> kHelperWindowTitles = {
    "Default IME",
    "Engine Window",
    "VDct Notifier Window",
    "Hidden window for invisible edit",
    "DgnBarSinkNotifierWindow",
    "MSCTFIME UI",
};

unsigned char UpperLatin1(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  // Latin-1 small letters with accents (except the division sign 0xF7 and 0xFF, whose capital
  // lies outside Latin-1).
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  // Every other byte is returned unchanged, including digits, punctuation and 0xDF.
  return c;
}

}  // namespace

bool IsListedWindowTitle(const std::string& title) {
  // Counts bytes: "abc" is rejected, while "abcd" is kept.
  if (title.size() <= 3) return false;
  for (const char* helper : kHelperWindowTitles) {
    if (title == helper) return false;
  }
  return true;
}

std::string UpperCaseLatin1(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(UpperLatin1(static_cast<unsigned char>(c)));
  return out;
}

namespace {

bool TitleMatches(const std::string& upperTitle, const std::string& upperPattern) {
  if (!upperPattern.empty() && upperPattern[0] == '!') {
    // Compares the whole title with the pattern after '!': "!TENVORA-MAIN" matches only
    // "TENVORA-MAIN", and "!" alone matches only an empty title.
    return upperTitle.compare(0, std::string::npos, upperPattern, 1, std::string::npos) == 0;
  }
  return upperPattern.empty() || upperTitle.find(upperPattern) != std::string::npos;
}

bool EntryMatches(const WindowEntry& entry, const std::string& upperPattern,
                  const std::optional<std::string>& className) {
  if (!TitleMatches(UpperCaseLatin1(entry.title), upperPattern)) return false;
  // No class name means any class is accepted.
  return !className || entry.className == *className;
}

}  // namespace

bool WindowMatches(const WindowEntry& entry, const std::string& pattern,
                   const std::optional<std::string>& className) {
  return EntryMatches(entry, UpperCaseLatin1(pattern), className);
}

std::vector<WindowEntry> SearchWindowEntries(const std::vector<WindowEntry>& snapshot,
                                             const std::string& pattern,
                                             const std::optional<std::string>& className,
                                             std::size_t limit) {
  const std::string upperPattern = UpperCaseLatin1(pattern);
  std::vector<WindowEntry> found;
  for (const WindowEntry& entry : snapshot) {
    // Checked before matching, so a limit of 0 returns an empty list.
    if (found.size() >= limit) break;
    if (EntryMatches(entry, upperPattern, className)) found.push_back(entry);
  }
  return found;
}

}  // namespace common
