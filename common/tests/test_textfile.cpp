/*
 * Tests common::TextFile. Reading is driven by calling ReadLine and then checking GetStatus: a
 * loop stops at the first status other than kLineRead, so the call that reaches the end adds
 * nothing. Long lines arrive in pieces, and line ends are stripped. Writing goes to a new file
 * that replaces the target only on Close or destruction. Failed opens leave a diagnosis that
 * common::LastOpenText and LastOpenError read back.
 */
#include "common/textfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/fileutils.h"
#include "testsupport/testenv.h"

namespace {

using common::TextFile;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(TextFile, ReadsLinesWithoutLineEnds) {
  std::string path = MakeTempDir() + "/in.txt";
  WriteFile(path, "first\r\nsecond\n\nlast" + std::string());
  TextFile file;
  ASSERT_TRUE(file.Open(path, TextFile::kRead));
  EXPECT_FALSE(file.Open(path, TextFile::kRead));  // refused while open
  std::vector<std::string> lines;
  // The status is checked after each ReadLine. "last" has no line end but is still returned with
  // kLineRead, and only the next call reports the end.
  for (std::string line = file.ReadLine(); file.GetStatus() == TextFile::kLineRead; line = file.ReadLine())
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last"}));
  EXPECT_EQ(file.GetStatus(), TextFile::kEndReached);
  EXPECT_EQ(file.Close(), 0);
  // Close takes the file off the module's list of open files, and an empty list reads as this
  // text.
  EXPECT_EQ(common::OpenFilesList(), "<No open files>");
}

TEST(TextFile, LongLinesComeInPieces) {
  std::string path = MakeTempDir() + "/long.txt";
  WriteFile(path, std::string(5000, 'a') + "\nb\n");
  TextFile file;
  ASSERT_TRUE(file.Open(path, TextFile::kRead));
  EXPECT_EQ(file.ReadLine().size(), 4095u);
  // The 5000-character line comes back as 4095 + 905 = 5000 characters, and its line end is
  // consumed with the second piece.
  EXPECT_EQ(file.ReadLine().size(), 905u);
  EXPECT_EQ(file.ReadLine(), "b");
  // This read reaches the end, so only the status it leaves is checked.
  file.ReadLine();
  EXPECT_EQ(file.GetStatus(), TextFile::kEndReached);
}

TEST(TextFile, ALineOfTheLongestLengthKeepsItsLineEnd) {
  // A line as long as the longest piece (its "\r" counted or not) is one line: its line end is no
  // extra empty line.
  for (size_t length : {TextFile::kMaxLineLength - 1, TextFile::kMaxLineLength}) {
    // Each of the two lengths is tried with both LF and CRLF ends, giving four files.
    for (const char* end : {"\n", "\r\n"}) {
      const std::string full(length, 'a');
      std::string path = MakeTempDir() + "/edge.txt";
      WriteFile(path, full + end + "b" + end);
      TextFile file;
      ASSERT_TRUE(file.Open(path, TextFile::kRead));
      std::vector<std::string> lines;
      for (std::string line = file.ReadLine(); file.GetStatus() == TextFile::kLineRead;
           line = file.ReadLine())
        lines.push_back(line);
      // If the line end were handed back as its own piece, the result would be {full, "", "b"}.
      EXPECT_EQ(lines, (std::vector<std::string>{full, "b"}))
          << length << (end[0] == '\r' ? " CRLF" : " LF");
    }
  }
}

TEST(TextFile, WritingReplacesTheFileOnlyWhenClosed) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/out.txt";
  WriteFile(path, "old\n");
  {
    TextFile file;
    // Opening for writing leaves the existing target untouched.
    ASSERT_TRUE(file.Open(path, TextFile::kWrite));
    EXPECT_TRUE(file.WriteLine("one"));
    EXPECT_EQ(ReadFile(path), "old\n");  // the old file stays until the new one is complete
    EXPECT_TRUE(file.Write("two"));
    EXPECT_EQ(file.Close(), 0);
  }
  // Write adds no line end, so the file ends with "two" and no newline.
  EXPECT_EQ(ReadFile(path), "one\ntwo");
  {
    TextFile file;  // the destructor puts the file in place too
    ASSERT_TRUE(file.Open(path, TextFile::kWrite));
    file.WriteLine("three");
  }
  EXPECT_EQ(ReadFile(path), "three\n");
  // The directory holds only out.txt, so neither replacement left a temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST(TextFile, AppendsAndRefusesBadRequests) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/log.txt";
  WriteFile(path, "a\n");
  TextFile file;
  ASSERT_TRUE(file.Open(path, TextFile::kAppend));
  file.WriteLine("b");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFile(path), "a\nb\n");

  // An open with mode value 4 fails and leaves the object closed.
  EXPECT_FALSE(file.Open(path, 4));
  EXPECT_FALSE(file.Open(dir + "/missing.txt", TextFile::kRead));
  EXPECT_EQ(common::LastOpenText(), "File " + dir + "/missing.txt doesn't exist");
  EXPECT_FALSE(file.Open(dir + "/no/folder/x.txt", TextFile::kWrite));
  // A failed write-open leaves its diagnosis like every other open, naming the file asked for.
  const std::string diagnosis = "Open '" + dir + "/no/folder/x.txt' in 'wt' on '";
  EXPECT_EQ(common::LastOpenText().substr(0, diagnosis.size()), diagnosis);
  // The folder does not exist, so the recorded system error is ENOENT.
  EXPECT_EQ(common::LastOpenError(), ENOENT);
  // After a failed open, ReadLine returns an empty text with kEndReached, so a read loop ends at
  // once.
  EXPECT_EQ(file.ReadLine(), "");
  EXPECT_EQ(file.GetStatus(), TextFile::kEndReached);
  ASSERT_TRUE(file.Open(path, TextFile::kRead));
  // The read open succeeds because the earlier opens failed. Write is then refused because the
  // mode is kRead.
  EXPECT_FALSE(file.Write("x"));  // not open for writing
}

}  // namespace
