/*
 * Tests the shell helpers through real child processes, a temporary folder, the environment and
 * the working directory. Spawn is run both waiting (second argument true, exit code reported) and
 * not waiting. OpenWithDesktop hands a URL or file to a stub opener named by an environment
 * variable. UserName must return a single line.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "testsupport/testenv.h"

using namespace platform;
namespace fs = std::filesystem;

TEST(Shell, SpawnPassesArgumentsVerbatim) {
  std::string dir = testsupport::MakeTempDir("spawn");
  std::string out = dir + "/out";
  // Shell characters in an argument reach the program untouched and run nothing.
  SpawnResult r = Spawn({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$(touch " + dir + "/pwned)", "; x"},
                        true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(0, r.exitCode);
  EXPECT_GT(r.pid, 0);
  // In the script, $0 is the output path and "$@" holds the three remaining arguments, each
  // printed with a '|' after it. The pwned file must not exist, which shows the $(...) text was
  // never run.
  EXPECT_EQ("a b|$(touch " + dir + "/pwned)|; x|", testsupport::ReadFile(out));
  EXPECT_FALSE(fs::exists(dir + "/pwned"));

  EXPECT_EQ(3, Spawn({"sh", "-c", "exit 3"}, true).exitCode);
  // A program that cannot be started gives ok false and a non-empty error, rather than an exit
  // code.
  SpawnResult missing = Spawn({"no-such-program-tenvora"}, true);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE("", missing.error);
  EXPECT_FALSE(Spawn({}).ok);

  SpawnResult bg = Spawn({"sh", "-c", "echo done > \"$0\"", dir + "/bg"}, false);
  ASSERT_TRUE(bg.ok);
  // The background child may not have written yet, so the test polls up to 200 times at 10 ms,
  // about two seconds.
  for (int i = 0; i < 200 && testsupport::ReadFile(dir + "/bg").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ("done\n", testsupport::ReadFile(dir + "/bg"));
}

TEST(Shell, OpenWithDesktopUsesTheConfiguredOpener) {
  std::string dir = testsupport::MakeTempDir("open");
  std::string opener = dir + "/opener";
  // The stub writes each argument on its own line to "opened" and exits non-zero when its first
  // argument is literally "fail".
  testsupport::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir + "/opened\"\n[ \"$1\" != fail ]\n");
  chmod(opener.c_str(), 0755);
  setenv("TENVORA_OPENER", opener.c_str(), 1);

  EXPECT_EQ("", OpenWithDesktop("https://example.org/help?a=1&b=2"));
  EXPECT_EQ("https://example.org/help?a=1&b=2\n", testsupport::ReadFile(dir + "/opened"));

  std::string doc = dir + "/-report.pdf";
  testsupport::WriteFile(doc, "%PDF");
  // Changes the working directory for the rest of the process, so the relative names below resolve
  // inside dir.
  ASSERT_EQ(0, chdir(dir.c_str()));
  EXPECT_EQ("", OpenWithDesktop("-report.pdf"));
  // A name starting with '-' reaches the opener as "./-report.pdf", so it cannot be read as an
  // option.
  EXPECT_EQ("./-report.pdf\n", testsupport::ReadFile(dir + "/opened"));

  EXPECT_NE("", OpenWithDesktop(dir + "/missing.pdf"));
  testsupport::WriteFile(dir + "/fail", "x");
  EXPECT_NE("", OpenWithDesktop("fail"));  // the opener's failure is reported
  setenv("TENVORA_OPENER", (dir + "/nothing-here").c_str(), 1);
  EXPECT_NE("", OpenWithDesktop(doc));
  unsetenv("TENVORA_OPENER");
}

TEST(Shell, UserNameIsTheLoginName) {
  std::string name = UserName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(std::string::npos, name.find('\n'));
}
