// The wardroom program as the administrator starts it: its command line, no display, and a
// running product that receives the console command without any message box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "common/x11/tests/xvfbserver.h"
#include "testsupport/testenv.h"
#include "wardroom/tests/fakeproductinstall.h"

namespace {

// exitCode keeps -1 until the child has been waited for; out and err hold everything the program
// wrote.
struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Runs the program with the arguments; DISPLAY is left out of its environment when `display` is
// empty.
Result RunWardroom(std::vector<std::string> args, const std::string& display) {
  // Output goes to files rather than pipes, so the parent can wait for the child before reading
  // without a full pipe blocking the child.
  const std::string dir = testsupport::MakeTempDir("run");
  const std::string out = dir + "/out", err = dir + "/err";
  pid_t pid = fork();
  if (pid == 0) {
    // In the child, stdout and stderr are pointed at the files before exec, so the program writes
    // into them.
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
    // Removed so an inherited platform setting cannot change how the program starts; only DISPLAY
    // differs between the tests.
    unsetenv("QT_QPA_PLATFORM");
    // The strings come from args, which was copied by value, so the pointers stay valid until
    // execv replaces the process.
    std::vector<char*> argv{const_cast<char*>(WARDROOM_PROGRAM)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(WARDROOM_PROGRAM, argv.data());
    // Reached only when execv fails; 127 is the shell's code for a command that could not be run.
    _exit(127);
  }
  Result result;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 128 plus the signal number, e.g. 139 for signal 11, so a
  // crash never equals an expected code.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = testsupport::ReadFile(out);
  result.err = testsupport::ReadFile(err);
  return result;
}

// The product is installed, so the failure can come only from the missing display; exactly one
// newline means a single line of error.
TEST(WardroomProgram, WithoutADisplayItSaysSoOnceAndFails) {
  wardroomtest::InstallFakeProduct("Tenvora");
  Result r = RunWardroom({}, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("X display"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.out, "");
  wardroomtest::UninstallProducts();
}

// Both help options print the same usage and exit 0; an unknown option and an extra argument both
// exit 2 with one error line naming them.
TEST(WardroomProgram, CommandLine) {
  Result help = RunWardroom({"--help"}, "");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage:\n  wardroom\n", 0), 0u) << help.out;
  EXPECT_EQ(RunWardroom({"-h"}, "").out, help.out);

  for (const char* wrong : {"--console", "extra"}) {
    Result bad = RunWardroom({wrong}, "");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find(wrong), std::string::npos) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  }
}

TEST(WardroomProgram, RunningProductReceivesTheConsoleCommand) {
  testsupport::XvfbServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  wardroomtest::InstallFakeProduct("Tenvora");
  const std::string report = testsupport::MakeTempDir("product") + "/report.txt";
  {
    wardroomtest::RunningProduct product(report);
    ASSERT_TRUE(product.Ready());

    Result r = RunWardroom({}, server.DisplayName());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(wardroomtest::WaitForLines(report, "command 32825 0"));
  }
  wardroomtest::UninstallProducts();
}

}  // namespace
