// bench-libs: tenvora_flockview_core
//
// Group database build of the large demo company (3000 employees, a year of records each) for its
// default period, against reading the same data files with `cat` into /dev/null in the same run
// (both from the page cache), plus the reuse of the cached period file and the peak memory.
//
// Usage: bench_groupbuild [--users N] [--keep DIR]
//   --keep DIR   make the company in DIR once and reuse it on later runs
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/democompany.h"
#include "flockview/app/core/groupbuild.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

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

}  // namespace

int main(int argc, char** argv) {
  int users = 3000;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--users") users = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--keep") keep = argv[i + 1];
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
  const long rssBefore = PeakRssKb();

  flockview::CGroupBuild build(config, ui);
  build.GetHooks().prepareDemo = [] {};
  const int64_t now = std::time(nullptr);
  flockview::BuildPeriod period = flockview::CGroupBuild::DefaultPeriod(now, config.DefaultSearchPeriod());
  build.Build(period.from, period.to, true);  // loads the user table once
  auto start = Clock::now();
  const std::string path = build.Build(period.from, period.to, true);
  const double full = Seconds(start);
  const long rssAfter = PeakRssKb();

  build.threads = 1;
  start = Clock::now();
  build.Build(period.from, period.to, true);
  const double single = Seconds(start);

  const int reuses = 20;
  start = Clock::now();
  for (int i = 0; i < reuses; ++i) build.Build(period.from, period.to, false);
  const double reuse = Seconds(start) / reuses;

  std::printf("period file: %s (%d users written, %d files read)\n", path.c_str(), build.UsersWritten(),
              users);
  std::printf("cat of the data files:        %8.1f ms\n", cat * 1000);
  std::printf("plain read of the same files:  %8.1f ms   (%.0f MB, one thread)\n", plainRead * 1000,
              bytes / 1e6);
  std::printf("build, all cores:             %8.1f ms   ratio to cat %.2f\n", full * 1000, full / cat);
  std::printf("build, one thread:            %8.1f ms   ratio to cat %.2f\n", single * 1000, single / cat);
  std::printf("reuse of the period file:     %8.3f ms   (target < 50 ms)\n", reuse * 1000);
  std::printf("peak memory: %ld KiB before the builds, %ld KiB after (growth %ld KiB)\n", rssBefore,
              rssAfter, rssAfter - rssBefore);
  return 0;
}
