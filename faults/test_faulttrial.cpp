// The fault trial: each kind of file is written by a helper process that is killed at a random
// moment; after every kill the target must be the old or the new version, whole, and the next
// (complete) write must leave no temporary file behind. FAULT_TRIALS sets the kills per kind (30
// by default; `make faults` runs 1000) and FAULT_SEED the random sequence. Prints the figures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "testsupport/testenv.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t Start(const std::string& action, const std::string& kind, const std::string& dir,
            const std::string& outFile = "/dev/null") {
  pid_t pid = ::fork();
  if (pid == 0) {
    FILE* out = std::fopen(outFile.c_str(), "w");
    if (out) ::dup2(::fileno(out), 1);
    ::execl(FAULT_WRITER, FAULT_WRITER, action.c_str(), kind.c_str(), dir.c_str(), nullptr);
    ::_exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Our temporaries anywhere below the folder.
int Temporaries(const std::string& dir) {
  int n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().filename().string().find(".~tmp") != std::string::npos) ++n;
  return n;
}

struct Figures {
  int trials = 0, killed = 0, finished = 0, old = 0, fresh = 0, torn = 0, tempsAfterKill = 0,
      tempsAfterNext = 0, nextFailed = 0;
};

class FaultTrial : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultTrial, KilledWritesLeaveTheOldOrTheNewFileAndNoTemporaries) {
  const std::string kind = GetParam();
  const char* trialsText = std::getenv("FAULT_TRIALS");
  const int trials = trialsText ? std::atoi(trialsText) : 30;
  const char* seedText = std::getenv("FAULT_SEED");
  std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 1u);

  const std::string dir = testsupport::MakeTempDir("fault-" + kind);
  ASSERT_EQ(Wait(Start("setup", kind, dir, dir + "/.target")), 0) << kind;
  std::string target = testsupport::ReadFile(dir + "/.target");
  while (!target.empty() && target.back() == '\n') target.pop_back();
  fs::remove(dir + "/.target");
  ASSERT_TRUE(fs::exists(target)) << target;
  std::string oldBytes = testsupport::ReadFile(target);

  // One complete write gives the new version and its duration.
  const auto begin = Clock::now();
  ASSERT_EQ(Wait(Start("write", kind, dir)), 0) << kind;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
  const std::string newBytes = testsupport::ReadFile(target);
  ASSERT_EQ(Temporaries(dir), 0);
  // A write that gives the same file again (the period build) replaces a stand-in old version.
  if (oldBytes == newBytes) oldBytes = "an older period database\n";
  ASSERT_TRUE(oldBytes != newBytes) << kind;

  Figures f;
  std::uniform_int_distribution<long> delay(0, took + took / 5);
  for (int i = 0; i < trials; ++i) {
    ASSERT_TRUE(testsupport::WriteFile(target, oldBytes));
    ++f.trials;
    pid_t pid = Start("write", kind, dir);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    if (Wait(pid) == 0)
      ++f.finished;
    else
      ++f.killed;
    const std::string now = testsupport::ReadFile(target);
    if (now == oldBytes)
      ++f.old;
    else if (now == newBytes)
      ++f.fresh;
    else
      ++f.torn;
    if (Temporaries(dir) > 0) ++f.tempsAfterKill;
    // The next write runs to its end: it must clear what the killed one left.
    if (Wait(Start("write", kind, dir)) != 0) ++f.nextFailed;
    if (Temporaries(dir) > 0) ++f.tempsAfterNext;
    if (testsupport::ReadFile(target) != newBytes) ++f.nextFailed;
  }
  std::printf("fault trial %-8s: %d kills (a write takes %.0f ms): %d killed while running, %d had finished; "
              "target old %d, new %d, torn %d; a temporary was left by %d kills, after the next write %d; "
              "next write failed %d\n",
              kind.c_str(), f.trials, took / 1000.0, f.killed, f.finished, f.old, f.fresh, f.torn,
              f.tempsAfterKill, f.tempsAfterNext, f.nextFailed);
  EXPECT_EQ(f.torn, 0);
  EXPECT_EQ(f.tempsAfterNext, 0);
  EXPECT_EQ(f.nextFailed, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, FaultTrial,
                         ::testing::Values("repair", "period", "reportdb", "hive", "csv"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
