// Keyed pseudonyms: HMAC-SHA-256 of the kind and the value, the same for the same key, another for
// another key; keys from the random source.
#include "common/pseudonym.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Pseudonym, IsTheKeyedHashOfKindAndValue) {
  const std::string zeros(64, '0');
  std::string counting;  // bytes 00 01 02 ... 1f
  for (int i = 0; i < 32; ++i) counting += std::string(1, "0123456789abcdef"[i / 16]) + "0123456789abcdef"[i % 16];
  struct Case {
    std::string key, kind, value, pseudonym;
  };
  // Expected values computed apart from this code (HMAC-SHA-256, first 16 bytes).
  const Case cases[] = {
      {zeros, "login", "ann", "e1dca94066e83164ba93b851fe887387"},
      {counting, "name", "Zo\xC3\xAB M\xC3\xBCller", "fde78d656041c708ded3f051b862b648"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pseudonym(c.key, c.kind, c.value), c.pseudonym) << c.value;
  EXPECT_EQ(Pseudonym(zeros, "login", "ann"), Pseudonym(zeros, "login", "ann"));
  EXPECT_NE(Pseudonym(zeros, "login", "ann"), Pseudonym(counting, "login", "ann"));
  EXPECT_NE(Pseudonym(zeros, "login", "ann"), Pseudonym(zeros, "name", "ann"));
  EXPECT_EQ(Pseudonym(zeros, "login", ""), "");
  EXPECT_EQ(Pseudonym("short", "login", "ann"), "");
  EXPECT_EQ(Pseudonym(std::string(63, '0') + "g", "login", "ann"), "");
}

TEST(Pseudonym, NewKeysAreRandomAndWellFormed) {
  const std::string a = NewPseudonymKey(), b = NewPseudonymKey();
  EXPECT_TRUE(IsPseudonymKey(a)) << a;
  EXPECT_TRUE(IsPseudonymKey(b)) << b;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace common
