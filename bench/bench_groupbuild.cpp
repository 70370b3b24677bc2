//
// Group database build of the large demo company (3000 employees, a year of records each) for its
// default period, against reading the same data files with `cat` into /dev/null and with a plain
// read on two threads in the same run (all from the page cache), plus the whole program
// (`flockview --build --force`, target: at most 2 x the two-thread read), the reuse of the cached
// period file and the peak memory.
//
// Usage: bench_groupbuild [--users N] [--keep DIR] [--program PATH] [--other-program PATH]
//   --keep DIR      make the company in DIR once and reuse it on later runs
//   --program PATH  the flockview program (default: ../flockview/flockview beside this benchmark)
//   --other-program PATH  another flockview (say, of an earlier commit) measured in the same run,
//                   each program's run taken in turn, the fastest of three
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/programrun.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/democompany.h"
#include "flockview/app/core/groupbuild.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"
#include "platform/progress.h"

using benchsupport::IsoDate;
using benchsupport::RunProgram;

namespace {
// Work that reports its progress to nobody.
platform::Progress& NoProgress() {
  static platform::Progress silent;
  return silent;
}
}  // namespace


namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs `cat` over every data file of the folder into /dev/null; seconds taken.
double CatSeconds(const std::string& folder) {
  const std::string script = "cat -- \"$0\"/*.tid > /dev/null";
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return Seconds(start);
}

// Reads every data file of the folder once into a reused buffer, on one thread; seconds taken.
double ReadSeconds(const std::string& folder, long long* bytes) {
  std::vector<char> buffer(1 << 20);
  const auto start = Clock::now();
  *bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".tid") continue;
    FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (!f) continue;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) *bytes += static_cast<long long>(n);
    std::fclose(f);
  }
  return Seconds(start);
}

// The same read split over two threads (files taken in turn); seconds taken.
double ReadSecondsTwoThreads(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".tid") files.push_back(entry.path());
  std::atomic<size_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(1 << 20);
    for (size_t i = next++; i < files.size(); i = next++) {
      FILE* f = std::fopen(files[i].c_str(), "rb");
      if (!f) continue;
      while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
      }
      std::fclose(f);
    }
  };
  const auto start = Clock::now();
  std::thread helper(work);
  work();
  helper.join();
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  int users = 3000;
  std::string keep;
  std::string program = std::filesystem::path(argv[0]).parent_path().string() + "/../flockview/flockview";
  std::string other;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--users") users = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--keep") keep = argv[i + 1];
    if (std::string(argv[i]) == "--program") program = argv[i + 1];
    if (std::string(argv[i]) == "--other-program") other = argv[i + 1];
  }
  testsupport::SetUpPrivateEnvironment();
  const std::string work = keep.empty() ? testsupport::MakeTempDir("company") : keep;
  std::filesystem::create_directories(work);
  platform::Registry::Default().SetString(platform::Hive::CurrentUser, flockview::kFlockviewKey,
                                          "WorkFolder", work);
  common::SettingsStore store;
  flockview::CAppConfig config(store, true);
  platform::ScriptedUserInteraction ui;

  flockview::CDemoCompany demo(config, ui);
  ui.answers = {platform::Answer::Yes};  // a company of today in --keep DIR is reused
  demo.chooseSize = [users] { return users; };
  auto made = Clock::now();
  demo.Prepare();
  std::printf("company: %d employees in %s (prepared in %.1f s)\n", users, work.c_str(), Seconds(made));

  // Both readers start from the page cache.
  CatSeconds(work);
  const double cat = CatSeconds(work);
  long long bytes = 0;
  const double plainRead = ReadSeconds(work, &bytes);
  const double twoThreads = ReadSecondsTwoThreads(work);
  const long rssBefore = PeakRssKb();

  flockview::CGroupBuild build(config, ui);
  build.GetHooks().prepareDemo = [] {};
  const int64_t now = std::time(nullptr);
  flockview::BuildPeriod period = flockview::CGroupBuild::DefaultPeriod(now, config.DefaultSearchPeriod());
  build.Build(period.from, period.to, true, NoProgress());  // loads the user table once
  auto start = Clock::now();
  const std::string path = build.Build(period.from, period.to, true, NoProgress());
  const double full = Seconds(start);
  const long rssAfter = PeakRssKb();

  build.threads = 1;
  start = Clock::now();
  build.Build(period.from, period.to, true, NoProgress());
  const double single = Seconds(start);

  const int reuses = 20;
  start = Clock::now();
  for (int i = 0; i < reuses; ++i) build.Build(period.from, period.to, false, NoProgress());
  const double reuse = Seconds(start) / reuses;

  // The whole program on the same company: the demo library as the HR data file, every user shown.
  double whole = -1, otherWhole = -1;
  if (access(program.c_str(), X_OK) == 0) {
    platform::Registry::Default().SetString(platform::Hive::CurrentUser, flockview::kFlockviewKey, "Access", "");
    FILE* rights = std::fopen((work + "/UMAccess.txt").c_str(), "w");
    if (rights) {
      std::fprintf(rights, "%s,+\n", platform::UserName().c_str());
      std::fclose(rights);
    }
    const std::string out = testsupport::MakeTempDir("programwork");
    const std::vector<std::string> args = {"--build", "--force", "--data", work, "--work", out,
                                           "--hr", work + "/demouserlib.txt", "--from", IsoDate(period.from),
                                           "--to", IsoDate(period.to), "--quiet"};
    (void)RunProgram(program, args);  // the program's own pages in the cache too
    if (other.empty()) {
      whole = RunProgram(program, args).wall;
    } else {
      // In turn, so that both meet the same load; the fastest of three each.
      (void)RunProgram(other, args);
      for (int i = 0; i < 3; ++i) {
        const double a = RunProgram(program, args).wall, b = RunProgram(other, args).wall;
        if (a >= 0 && (whole < 0 || a < whole)) whole = a;
        if (b >= 0 && (otherWhole < 0 || b < otherWhole)) otherWhole = b;
      }
    }
  }

  std::printf("period file: %s (%d users written, %d files read)\n", path.c_str(), build.UsersWritten(),
              users);
  std::printf("cat of the data files:        %8.1f ms\n", cat * 1000);
  std::printf("plain read of the same files:  %8.1f ms   (%.0f MB, one thread)\n", plainRead * 1000,
              bytes / 1e6);
  std::printf("plain read, two threads:       %8.1f ms\n", twoThreads * 1000);
  std::printf("build, all cores:             %8.1f ms   ratio to cat %.2f, to the two-thread read %.2f\n",
              full * 1000, full / cat, full / twoThreads);
  if (whole >= 0)
    std::printf("flockview --build --force:    %8.1f ms   ratio to the two-thread read %.2f (target <= 2)\n",
                whole * 1000, whole / twoThreads);
  else
    std::printf("flockview --build --force:    not measured (no program at %s, or it failed)\n", program.c_str());
  if (otherWhole >= 0)
    std::printf("other program (%s): %8.1f ms   ratio to the two-thread read %.2f\n", other.c_str(),
                otherWhole * 1000, otherWhole / twoThreads);
  std::printf("build, one thread:            %8.1f ms   ratio to cat %.2f\n", single * 1000, single / cat);
  std::printf("reuse of the period file:     %8.3f ms   (target < 50 ms)\n", reuse * 1000);
  std::printf("peak memory: %ld KiB before the builds, %ld KiB after (growth %ld KiB)\n", rssBefore,
              rssAfter, rssAfter - rssBefore);
  return 0;
}
