/*
 * Tests shortcuts kept as desktop launcher files. CreateShortcut writes a launcher, and a ".lnk"
 * name is turned into ".desktop". ReadLauncher parses the file back, and LauncherArguments builds
 * the command line from its exec fields and the given parameters. OpenFileOrShortcut runs a
 * program or a launcher, and passes a document to an opener program instead. SplitParameters turns
 * a parameter string into separate arguments with no shell involved, so characters a shell would
 * treat specially stay plain text. A small shell script records the arguments it receives, so each
 * test can see what was actually started.
 */
#include "common/shortcut.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/testenv.h"

namespace fs = std::filesystem;

namespace {

// Programs are started without waiting, so the record is polled every 20 ms for up to 250 tries,
// about 5 seconds; empty text means it was never written.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 250; ++i) {
    std::string text = testsupport::ReadFile(path);
    if (!text.empty()) return text;
    usleep(20000);
  }
  return {};
}

// A program that writes its arguments, one per line, to a record file.
std::string MakeRecorder(const std::string& dir, const std::string& name, const std::string& record) {
  std::string path = dir + "/" + name;
  // The script writes a temporary file and renames it, so a poll never reads half-written output.
  testsupport::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp' && mv '" +
                                   record + ".tmp' '" + record + "'\n");
  // owner_all gives the owner read, write and execute, which the script needs to run.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Blanks split words; double quotes group text that holds blanks, may sit inside a word, and as an
// empty pair give an empty argument.
TEST(SplitParameters, BlanksSeparateQuotesGroup) {
  struct Case {
    std::string text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  one   two ", {"one", "two"}},
      {"TENVORA \"C:\\Data Files\\u1.tid\"", {"TENVORA", "C:\\Data Files\\u1.tid"}},
      {"a\"b c\"d \"\"", {"ab cd", ""}},
      {"$(rm -rf x) ;|&", {"$(rm", "-rf", "x)", ";|&"}},  // nothing is special: these are plain words
  };
  for (const Case& c : cases) EXPECT_EQ(common::SplitParameters(c.text), c.args) << c.text;
}

// %F expands to every parameter, %u to the first only, %f to nothing when there are none, %c to
// the launcher's name, empty %i and %k vanish, and %% is a literal %. With no field code, given
// parameters replace the launcher's own arguments.
TEST(LauncherArguments, FieldCodesTakeTheParameters) {
  common::Launcher launcher;
  launcher.name = "Viewer";
  struct Case {
    std::vector<std::string> exec, params, argv;
  } cases[] = {
      {{"/bin/v", "--x", "%F"}, {"a", "b"}, {"/bin/v", "--x", "a", "b"}},
      {{"/bin/v", "%u", "--y"}, {"a", "b"}, {"/bin/v", "a", "--y"}},
      {{"/bin/v", "%f"}, {}, {"/bin/v"}},
      {{"/bin/v", "--own"}, {}, {"/bin/v", "--own"}},
      {{"/bin/v", "--own"}, {"p"}, {"/bin/v", "p"}},  // given parameters replace the launcher's
      {{"/bin/v", "%c", "%i", "100%%", "-x%k"}, {}, {"/bin/v", "Viewer", "100%", "-x"}},
  };
  for (const Case& c : cases) {
    launcher.exec = c.exec;
    EXPECT_EQ(common::LauncherArguments(launcher, c.params), c.argv);
  }
}

TEST(CreateShortcut, WritesALauncherThatReadsBack) {
  std::string dir = testsupport::MakeTempDir("lnk");
  std::string record = dir + "/args.txt";
  // Quotes, "$HOME" and "%" in the program name test the launcher's escaping on writing and on
  // reading back.
  std::string program = MakeRecorder(dir, "odd \"name\" $HOME 100%.sh", record);
  EXPECT_EQ(common::CreateShortcut(program, dir + "/Viewer.lnk", "Tenvora Viewer\nsecond line"), "");
  std::string launcherPath = dir + "/Viewer.desktop";
  // The extension is swapped whatever its letter case.
  EXPECT_EQ(common::LauncherPath(dir + "/Viewer.LNK"), dir + "/Viewer.desktop");
  ASSERT_TRUE(fs::exists(launcherPath));
  EXPECT_FALSE(fs::exists(dir + "/Viewer.lnk"));
  common::Launcher launcher;
  ASSERT_TRUE(common::ReadLauncher(launcherPath, launcher));
  EXPECT_EQ(launcher.type, "Application");
  EXPECT_EQ(launcher.comment, "Tenvora Viewer\nsecond line");
  // The exec line reads back as the single program path, so escaping added no extra arguments.
  EXPECT_EQ(common::LauncherArguments(launcher, {}), std::vector<std::string>{program});

  // Opening the launcher starts the program with the parameters as separate arguments.
  EXPECT_EQ(common::OpenFileOrShortcut(launcherPath, "TENVORA \"/data/user one.tid\""), "");
  EXPECT_EQ(WaitForFile(record), "TENVORA\n/data/user one.tid\n");
}

TEST(CreateShortcut, ADocumentGetsALinkOpenedByTheDesktop) {
  std::string dir = testsupport::MakeTempDir("doc");
  std::string record = dir + "/opened.txt";
  std::string opener = MakeRecorder(dir, "opener.sh", record);
  // The environment variable names the opener to use, so the test can record what gets opened.
  setenv("TENVORA_OPENER", opener.c_str(), 1);
  std::string document = dir + "/log #1.txt";
  testsupport::WriteFile(document, "log");
  EXPECT_EQ(common::CreateShortcut(document, dir + "/log.desktop", ""), "");
  common::Launcher launcher;
  ASSERT_TRUE(common::ReadLauncher(dir + "/log.desktop", launcher));
  EXPECT_EQ(launcher.type, "Link");
  EXPECT_EQ(launcher.name, "log #1.txt");
  // The link's name is the file name; its URL is a file URL with the space and '#'
  // percent-encoded.
  EXPECT_EQ(launcher.url, "file://" + dir + "/log%20%231.txt");
  EXPECT_EQ(common::OpenFileOrShortcut(dir + "/log.desktop"), "");
  EXPECT_EQ(WaitForFile(record), launcher.url + "\n");
  unsetenv("TENVORA_OPENER");
}

TEST(OpenFileOrShortcut, ProgramsRunDocumentsOpen) {
  std::string dir = testsupport::MakeTempDir("open");
  std::string opened = dir + "/opened.txt";
  setenv("TENVORA_OPENER", MakeRecorder(dir, "opener.sh", opened).c_str(), 1);

  // A text file with the executable bit (as on some mounted disks) is opened, never run.
  std::string document = dir + "/notes.txt";
  std::string marker = dir + "/ran";
  testsupport::WriteFile(document, "touch '" + marker + "'\n");
  // Setting the execute bit on a text file checks that being executable alone does not make it
  // run.
  fs::permissions(document, fs::perms::owner_all);
  EXPECT_EQ(common::OpenFileOrShortcut(document, "x"), "");
  EXPECT_EQ(WaitForFile(opened), document + "\n");
  EXPECT_FALSE(fs::exists(marker));

  std::string record = dir + "/args.txt";
  std::string program = MakeRecorder(dir, "prog.sh", record);
  EXPECT_EQ(common::OpenFileOrShortcut(program, "a \"b c\""), "");
  EXPECT_EQ(WaitForFile(record), "a\nb c\n");

  // A missing file, an empty path and a file that is not a launcher each yield a non-empty error
  // text.
  EXPECT_NE(common::OpenFileOrShortcut(dir + "/missing.txt"), "");
  EXPECT_NE(common::OpenFileOrShortcut(""), "");
  testsupport::WriteFile(dir + "/broken.desktop", "not a launcher\n");
  EXPECT_NE(common::OpenFileOrShortcut(dir + "/broken.desktop"), "");
  unsetenv("TENVORA_OPENER");
}

}  // namespace
