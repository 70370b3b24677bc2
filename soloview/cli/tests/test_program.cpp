// The program itself, run as a child process: what the window's command line does without a
// display, and -h.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/dailyrecord.h"
#include "common/userdatafile.h"
#include "testsupport/testenv.h"
#include "testsupport/usagecheck.h"

namespace {

// code stays -1 when popen fails.
struct Child {
  int code = -1;
  std::string output;  // standard output and standard error
};

// env -u strips every display variable, so the child sees a display only if `environment` adds
// one. Standard input is /dev/null and standard error is merged into the captured output.
Child RunProgram(const std::string& environment, const std::string& arguments) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              environment + " '" SOLOVIEW_PROGRAM "' " + arguments +
                              " </dev/null 2>&1";
  Child child;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return child;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    child.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A child killed by signal N reports 128 + N, so death by a signal never reads as exit 1.
  child.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return child;
}

}  // namespace

// Under a file-size limit the program is not killed by the signal: the failed write is named.
TEST(SoloviewProgram, AFileSizeLimitIsAFailedWriteWithItsReason) {
  const std::string dir = testsupport::MakeTempDir("fsize");
  common::UserDataFile file;
  for (int i = 0; i < 400; ++i) {
    common::DailyRecord r = common::DailyRecord::Fresh();
    r.Date = r.StartOfDay = r.EndOfDay = 1614556800 + i * 86400;
    r.WorkSecs = 1000 + i;
    file.AppendRecord(r);
  }
  const std::string in = dir + "/ann.tid", out = dir + "/days.csv";
  ASSERT_EQ(file.Save(in), "");
  // 2 blocks of 512 bytes: far less than the CSV of 400 days.
  const std::string command = "sh -c \"ulimit -f 2; exec '" SOLOVIEW_PROGRAM "' --export-csv '" + in + "' '" +
                              out + "'\" </dev/null 2>&1";
  Child child;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) child.output.append(buffer, n);
  const int status = ::pclose(pipe);
  child.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  EXPECT_EQ(child.code, 1) << child.output;
  EXPECT_EQ(child.output, "soloview: Failed to create '" + out + "' while trying to export data. (file too large)\n");
  // No partial CSV is left behind.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The .tid path is never created. With no display the program must stop at exit 2 with a single
// line before touching the file.
TEST(SoloviewProgram, TheWindowWithoutADisplaySaysSoInOneLine) {
  const std::string tid = testsupport::MakeTempDir("prog") + "/ann.tid";
  Child c = RunProgram("", "'" + tid + "'");
  EXPECT_EQ(c.code, 2) << c.output;
  EXPECT_EQ(std::count(c.output.begin(), c.output.end(), '\n'), 1) << c.output;
  EXPECT_EQ(c.output.find("Reinstalling"), std::string::npos) << c.output;
}

TEST(SoloviewProgram, ShortHelpIsHelpEvenWithADisplay) {
  // A display that is not there: opening a window would fail, help never tries.
  for (const char* option : {"-h", "--help"}) {
    // DISPLAY=:97 makes a display seem available; help must succeed without opening a window.
    Child c = RunProgram("DISPLAY=:97", option);
    EXPECT_EQ(c.code, 0) << c.output;
    EXPECT_EQ(c.output.rfind("Usage:\n  soloview [TENVORA] [FILE.tid]\n", 0), 0u) << c.output;
  }
}

TEST(SoloviewProgram, TheReadmeDocumentsTheCommandLineHelpPrints) {
#ifndef TENVORA_HAVE_UI
  // Without Qt, help lacks --render while the README documents it, so the comparison cannot pass.
  GTEST_SKIP() << "a build without Qt draws nothing: --render, which the README documents, is not in it";
#endif
  Child help = RunProgram("", "--help");
  ASSERT_EQ(help.code, 0);
  EXPECT_EQ(testsupport::ReadmeDisagreesWithHelp(testsupport::ReadmeText(), "soloview", help.output), "");
}

TEST(SoloviewProgram, VersionIsTheSuites) {
  Child c = RunProgram("", "--version");
  EXPECT_EQ(c.code, 0);
  // The output must start with "soloview " and contain the suite label on the same line.
  EXPECT_EQ(c.output.rfind("soloview ", 0), 0u) << c.output;
  EXPECT_NE(c.output.find(" (Tenvora reporting suite)\n"), std::string::npos) << c.output;
}
