/*
 * Checks that the case helpers fold only the ASCII letters A to Z and leave the punctuation beside
 * them and non-ASCII UTF-8 bytes alone, and that equality, prefix and suffix tests compare through
 * that folding.
 */
#include <gtest/gtest.h>

#include "common/asciistring.h"

using namespace common;

TEST(AsciiString, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower("Data From 2024.HSR"), "data from 2024.hsr");
  EXPECT_EQ(AsciiLower("[\\]^_`@"), "[\\]^_`@");          // the bytes around the letters stay
  EXPECT_EQ(AsciiLower("\xC3\x84RGER"), "\xC3\x84rger");  // UTF-8 bytes stay
  EXPECT_EQ(AsciiLower(""), "");
}

TEST(AsciiString, ComparesIgnoringCase) {
  struct Case {
    const char *a, *b;
    bool equal, starts, ends;
  } cases[] = {
      {"Report.PDF", "report.pdf", true, true, true},
      {"Report.PDF", ".pdf", false, false, true},
      {"HTTP://host", "http:", false, true, false},
      {"ab", "abc", false, false, false},
      {"", "", true, true, true},
      {"x@", "X`", false, false, false},  // '@' and '`' differ by the case bit but are no letters
  };
  // Each row checks all three comparisons on the same pair, with b as the prefix or suffix sought.
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.starts) << c.a << " " << c.b;
    EXPECT_EQ(EndsWithNoCase(c.a, c.b), c.ends) << c.a << " " << c.b;
  }
}
