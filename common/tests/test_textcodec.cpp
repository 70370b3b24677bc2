// Text as people write it: UTF-8 or Windows-1252 in, UTF-8 inside; log lines stay one line.
#include "common/textcodec.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "testsupport/testenv.h"

namespace {

TEST(TextCodec, Utf8IsToldFromOtherBytes) {
  struct Case {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xE6\x9D\xB1 \xF0\x9F\x98\x80", true},
      {"caf\xE9", false},              // Windows-1252
      {"\xC0\xAF", false},             // overlong
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {"\xE2\x82", false},             // cut short
      {"\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(common::IsUtf8(c.bytes), c.utf8) << c.bytes;
  // A character may cross from one piece into the next.
  common::Utf8Check check;
  check.Feed("\xE2\x82");
  EXPECT_FALSE(check.Valid());
  check.Feed("\xAC!");
  EXPECT_TRUE(check.Valid());
}

TEST(TextCodec, PersonTextComesOutAsWritten) {
  const std::string want = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 5 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xA0";
  EXPECT_EQ(common::PersonText(want), want);
  EXPECT_EQ(common::PersonText("\xEF\xBB\xBF" + want), want);  // the mark is dropped
  EXPECT_EQ(common::PersonText("Gr\xFC\xDF" "e \x96 5 \x80 \x93q\x94 \x8A"), want);
  EXPECT_EQ(common::Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  // A whole file, checked in pieces and left at its start.
  const std::string path = testsupport::MakeTempDir("codec") + "/f.txt";
  for (const auto& [bytes, utf8] : {std::pair<std::string, bool>{std::string(70000, 'a') + "\xC3\xA9", true},
                                    {std::string(65535, 'a') + "\xC3\xA9", true},
                                    {std::string(70000, 'a') + "\xE9", false}}) {
    testsupport::WriteFile(path, bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(common::FileIsUtf8(f), utf8);
    EXPECT_EQ(std::fgetc(f), 'a');
    std::fclose(f);
  }
}

TEST(TextCodec, ControlCharactersAreEscapedForOneLine) {
  EXPECT_EQ(common::EscapeControls("a@x.org\r\nBcc: spy1@evil.example\t\x01\x7F caf\xC3\xA9"),
            "a@x.org\\r\\nBcc: spy1@evil.example\\t\\x01\\x7f caf\xC3\xA9");
  EXPECT_EQ(common::Utf8Prefix("ab\xE2\x82\xAC", 3), "ab");
  EXPECT_EQ(common::Utf8Prefix("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
}

}  // namespace
