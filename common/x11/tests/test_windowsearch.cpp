// The search rules without a display: which titles the list keeps and what a pattern matches.
#include <gtest/gtest.h>

#include "common/x11/windowsearch.h"

namespace common {
namespace {

WindowEntry Entry(const std::string& title, const std::string& className = "Frame") {
  WindowEntry entry;
  entry.title = title;
  entry.className = className;
  return entry;
}

TEST(WindowSearch, KeepsTitlesLongerThanThreeThatAreNotHelperWindows) {
  struct Case {
    const char* title;
    bool listed;
  } cases[] = {
      {"", false},
      {"abc", false},
      {"abcd", true},
      {"Default IME", false},
      {"Engine Window", false},
      {"VDct Notifier Window", false},
      {"Hidden window for invisible edit", false},
      {"DgnBarSinkNotifierWindow", false},
      {"MSCTFIME UI", false},
      {"default ime", true},   // the helper names are compared exactly
      {"Default IME 2", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsListedWindowTitle(c.title), c.listed) << '"' << c.title << '"';
  }
}

TEST(WindowSearch, MatchesBySubstringOrWholeTitleIgnoringCase) {
  struct Case {
    const char* title;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"TENVORA-Main", "Tenvora-", true},
      {"TENVORA-Main", "!Tenvora-", false},        // "!" asks for the whole title
      {"tenvora-main", "!TENVORA-MAIN", true},
      {"Report - Tenvora-Main", "tenvora-", true},  // anywhere in the title
      {"Tenvora", "Tenvora-", false},
      {"Anything at all", "", true},                // an empty pattern matches every title
      {"Anything at all", "!", false},              // only an empty title equals nothing
      {"Caf\xE9 list", "CAF\xC9", true},            // Latin-1 letters fold too
      {"Caf\xE9 list", "CAFE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowMatches(Entry(c.title), c.pattern), c.matches)
        << '"' << c.title << "\" / \"" << c.pattern << '"';
  }
}

TEST(WindowSearch, ClassFilterIsExactAndCaseSensitive) {
  WindowEntry entry = Entry("Tenvora-Main", "TenvoraFrame");
  EXPECT_TRUE(WindowMatches(entry, "Tenvora-", std::string("TenvoraFrame")));
  EXPECT_FALSE(WindowMatches(entry, "Tenvora-", std::string("tenvoraframe")));
  EXPECT_FALSE(WindowMatches(entry, "Tenvora-", std::string("Tenvora")));
  EXPECT_FALSE(WindowMatches(entry, "Pallwick-", std::string("TenvoraFrame")));
  EXPECT_TRUE(WindowMatches(entry, "Tenvora-", std::nullopt));
}

TEST(WindowSearch, ReturnsMatchesInSnapshotOrderUpToTheLimit) {
  std::vector<WindowEntry> snapshot;
  for (int i = 0; i < 250; ++i) {
    snapshot.push_back(Entry((i % 5 == 0 ? "Other " : "Tenvora-") + std::to_string(i)));
  }
  std::vector<WindowEntry> found = SearchWindowEntries(snapshot, "tenvora-", std::nullopt);
  ASSERT_EQ(found.size(), kWindowResultLimit);
  // 4 of every 5 entries match: the 192nd match is entry 239.
  EXPECT_EQ(found.front().title, "Tenvora-1");
  EXPECT_EQ(found.back().title, "Tenvora-239");
  for (std::size_t i = 1; i < found.size(); ++i) {
    EXPECT_LT(std::stoi(found[i - 1].title.substr(8)), std::stoi(found[i].title.substr(8)));
  }
  EXPECT_TRUE(SearchWindowEntries(snapshot, "Nothing like it", std::nullopt).empty());
}

}  // namespace
}  // namespace common
