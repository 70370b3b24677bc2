/*
 * Exercises LineFile, a list of text lines tied to a path, read when it is constructed, edited in
 * memory and written back by Save. A line's key is the text before "|". FindKey matches by prefix,
 * while Value, Number and SetValue need the whole key followed by "|". Reading keeps at most 128
 * lines of at most 511 characters, adding stops at 127 lines, and edits set a dirty flag that a
 * successful Save clears. When a sibling file with "Alt" before the extension exists, that file is
 * loaded and saved instead.
 */
#include "common/linefile.h"

#include <gtest/gtest.h>

#include "common/fileutils.h"
#include "testsupport/testenv.h"

namespace {

using common::LineFile;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(LineFile, LoadsThePathOrNotesItsAbsence) {
  std::string dir = MakeTempDir();
  // The text mixes CRLF and LF endings and has no final newline; five lines with "Name|Ann" first
  // show both endings are stripped and the unterminated last line is kept.
  WriteFile(dir + "/List.txt", "Name|Ann\r\nCount|42 items\nCountX|7\nEmpty|\nLast");
  LineFile file(dir + "/List.txt");
  EXPECT_TRUE(file.Loaded());
  EXPECT_EQ(file.LoadStatus(), dir + "/List.txt");
  EXPECT_EQ(file.Count(), 5);
  EXPECT_EQ(file.Lines()[0], "Name|Ann");
  EXPECT_EQ(file.Lines()[4], "Last");

  LineFile none(dir + "/None.txt");
  EXPECT_FALSE(none.Loaded());
  // A missing file is not an error: LoadStatus gives the path behind "NotExistYet:" and the list
  // starts empty.
  EXPECT_EQ(none.LoadStatus(), "NotExistYet:" + dir + "/None.txt");
  EXPECT_EQ(none.Count(), 0);
}

TEST(LineFile, ValuesAndNumbers) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/List.txt", "CountX|7\nCount|42 items\nName|Ann\nEmpty|\nWord|abc\n");
  LineFile file(dir + "/List.txt");
  // Prefix match, so "CountX" at index 0 is found for "Count".
  EXPECT_EQ(file.FindKey("Count"), 0);  // any line that begins with the key
  EXPECT_EQ(file.FindKey("Nope"), -1);
  EXPECT_EQ(file.Value("Count", "d"), "42 items");  // only key + "|"
  EXPECT_EQ(file.Value("Name", "d"), "Ann");
  EXPECT_EQ(file.Value("Empty", "d"), "");
  EXPECT_EQ(file.Value("Nam", "d"), "d");
  // Number reads the leading digits of the value: "42 items" gives 42, "abc" gives 0, and only a
  // key that is absent yields the default.
  EXPECT_EQ(file.Number("Count", -1), 42);
  EXPECT_EQ(file.Number("CountX", -1), 7);
  EXPECT_EQ(file.Number("Word", -1), 0);
  EXPECT_EQ(file.Number("Missing", -1), -1);
}

TEST(LineFile, LimitsLinesWhenReadingAndAdding) {
  std::string dir = MakeTempDir();
  std::string text;
  // Line k0 is 2 + 1 + 600 = 603 characters, over the 511-character read limit, and the 130 lines
  // are over the 128-line limit.
  for (int i = 0; i < 130; ++i) text += "k" + std::to_string(i) + "|" + std::string(i == 0 ? 600 : 1, 'v') + "\n";
  WriteFile(dir + "/Big.txt", text);
  LineFile big(dir + "/Big.txt");
  EXPECT_EQ(big.Count(), 128);
  EXPECT_EQ(big.Lines()[0].size(), 511u);
  EXPECT_EQ(big.Lines()[127], "k127|v");
  // AddLine answers true when it refuses; the loaded file already holds 128 lines.
  EXPECT_TRUE(big.AddLine("more"));  // 127 lines at most may be held when adding

  LineFile fresh(dir + "/Fresh.txt");
  // Each accepted add answers false; the 128th is refused, so the count stays 127.
  for (int i = 0; i < 127; ++i) ASSERT_FALSE(fresh.AddLine("l" + std::to_string(i)));
  EXPECT_TRUE(fresh.AddLine("one too many"));
  EXPECT_EQ(fresh.Count(), 127);
}

TEST(LineFile, EditsMarkTheFileDirty) {
  LineFile file(MakeTempDir() + "/Edit.txt");
  EXPECT_FALSE(file.Dirty());
  file.AddLine("a|1");
  file.AddLine("b|2");
  file.AddLine("c|3");
  EXPECT_TRUE(file.Dirty());
  file.RemoveLine(0);  // the last line takes the removed one's place
  EXPECT_EQ(file.Lines(), (std::vector<std::string>{"c|3", "b|2"}));
  // An index past the end changes nothing.
  file.RemoveLine(9);
  EXPECT_EQ(file.Count(), 2);
  file.ReplaceLine(1, "b|20");
  EXPECT_EQ(file.Value("b", ""), "20");
  // SetValue rewrites an existing key's line in place and appends "d|4" for a new key; false means
  // it was done.
  EXPECT_FALSE(file.SetValue("c", "30"));
  EXPECT_FALSE(file.SetValue("d", "4"));
  EXPECT_EQ(file.Lines(), (std::vector<std::string>{"c|30", "b|20", "d|4"}));
  // Once edits are disallowed, AddLine, SetValue and Save all answer true, the same refusal result
  // seen for a full list.
  file.SetAllowed(false);
  EXPECT_TRUE(file.AddLine("e|5"));
  EXPECT_TRUE(file.SetValue("e", "5"));
  EXPECT_TRUE(file.Save());
}

TEST(LineFile, SavesToThePathCreatingTheFolder) {
  std::string dir = MakeTempDir() + "/sub/folder";
  LineFile file(dir + "/Keys.txt");
  EXPECT_FALSE(file.Save());  // nothing changed: nothing to do
  EXPECT_FALSE(common::FileExists(dir + "/Keys.txt"));
  // Save creates the missing "sub/folder" folders, writes every line followed by "\n", answers
  // false on success and clears Dirty.
  file.SetValue("Key", "value");
  file.AddLine("plain");
  EXPECT_FALSE(file.Save());
  EXPECT_FALSE(file.Dirty());
  EXPECT_EQ(ReadFile(dir + "/Keys.txt"), "Key|value\nplain\n");
  LineFile again(dir + "/Keys.txt");
  EXPECT_EQ(again.Value("Key", ""), "value");
}

TEST(LineFile, AlternativeFileIsLoadedAndSaved) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/List.txt", "Who|main\n");
  WriteFile(dir + "/ListAlt.txt", "Who|alt\n");
  LineFile file(dir + "/List.txt");
  // The sibling name puts "Alt" before the extension; because that file exists, it is the one
  // loaded and the one written, and the main file stays as it was.
  EXPECT_EQ(file.AltPath(), dir + "/ListAlt.txt");
  EXPECT_EQ(file.LoadStatus(), dir + "/ListAlt.txt");
  EXPECT_EQ(file.Value("Who", ""), "alt");
  file.SetValue("Who", "changed");
  EXPECT_FALSE(file.Save());
  EXPECT_EQ(ReadFile(dir + "/ListAlt.txt"), "Who|changed\n");
  EXPECT_EQ(ReadFile(dir + "/List.txt"), "Who|main\n");
}

}  // namespace
