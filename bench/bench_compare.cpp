// bench-libs: tenvora_flockview_core tenvora_flockview_report_view
//
// Period comparison of the large demo company (3000 employees, a year of records each): two 30-day
// periods built from the data files (forced, no period file reused), both read back with their user
// rows and compared, against one 30-day period build. Target: the comparison costs at most twice one
// period build. Also the comparison when both period files are reused from the cache.
//
// Usage: bench_compare [--users N] [--keep DIR] [benchmark flags]
//   --keep DIR   make the company in DIR once and reuse it on later runs
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/democompany.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/report_view/core/periodcomparison.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Company {
  flockview::CAppConfig* config = nullptr;
  flockview::CGroupBuild* build = nullptr;
  flockview::BuildPeriod later, earlier;
  int department = -1;
};
Company g;
double g_buildSeconds = 0, g_compareSeconds = 0;
int g_buildRuns = 0, g_compareRuns = 0;

void Build(const flockview::BuildPeriod& p, bool force, flockview::HsrRecordList* records) {
  platform::Progress progress;
  const flockview::BuildOutcome outcome = g.build->Run(p.from, p.to, force, progress);
  if (outcome.path.empty() || outcome.path == flockview::kLoadFailed) {
    std::fprintf(stderr, "build failed\n");
    std::exit(1);
  }
  if (!records) return;
  flockview::HsrLoadOptions options;
  options.showProgress = false;
  options.users = &g.build->Users();
  platform::ScriptedUserInteraction quiet;
  const flockview::HsrLoadResult loaded = flockview::CHSRDatabase::Load(outcome.path, *records, options, quiet);
  if (!loaded.error.empty()) {
    std::fprintf(stderr, "%s\n", loaded.error.c_str());
    std::exit(1);
  }
}

size_t Compare(bool force) {
  flockview::HsrRecordList periods[2];
  Build(g.earlier, force, &periods[0]);
  Build(g.later, force, &periods[1]);
  std::vector<const flockview::CHSRRecord*> sets[2];
  for (int p = 0; p < 2; ++p)
    for (const auto& r : periods[p]) sets[p].push_back(r.get());
  const int column = g.department;
  const auto c = flockview::reportview::ComparePeriods(sets[0], sets[1], [column](const flockview::CHSRRecord& r) {
    return r.userRow ? r.userRow->Column(column) : std::string();
  });
  return c.groups.size() + static_cast<size_t>(c.everybody.usersBoth);
}

void BM_OnePeriodBuild(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    Build(g.later, true, nullptr);
    g_buildSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++g_buildRuns;
  }
}

void BM_ComparePeriods(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(Compare(true));
    g_compareSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++g_compareRuns;
  }
}

void BM_ComparePeriodsCached(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Compare(false));
}

}  // namespace

BENCHMARK(BM_OnePeriodBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComparePeriods)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComparePeriodsCached)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  int users = 3000;
  std::string keep;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--users" && i + 1 < argc) {
      users = std::atoi(argv[++i]);
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());

  testsupport::SetUpPrivateEnvironment();
  const std::string work = keep.empty() ? testsupport::MakeTempDir("company") : keep;
  std::filesystem::create_directories(work);
  platform::Registry::Default().SetString(platform::Hive::CurrentUser, flockview::kFlockviewKey, "WorkFolder", work);
  common::SettingsStore store;
  flockview::CAppConfig config(store, true);
  platform::ScriptedUserInteraction ui;
  flockview::CDemoCompany demo(config, ui);
  ui.answers = {platform::Answer::Yes};  // a company of today in --keep DIR is reused
  demo.chooseSize = [users] { return users; };
  const auto made = Clock::now();
  demo.Prepare();
  std::printf("company: %d employees in %s (prepared in %.1f s)\n", users, work.c_str(),
              std::chrono::duration<double>(Clock::now() - made).count());

  flockview::CGroupBuild build(config, ui);
  build.GetHooks().prepareDemo = [] {};
  g.config = &config;
  g.build = &build;
  // The later period: the 30 days that end yesterday; the earlier: the 30 days before.
  g.later = flockview::CGroupBuild::DefaultPeriod(std::time(nullptr), 30);
  g.earlier = {common::AddLocalDays(g.later.from, -30), common::AddLocalDays(g.later.from, -1)};
  Build(g.later, true, nullptr);  // loads the user table once, as the window has it loaded
  const auto field = flockview::reportview::ReportContext::CompareFieldOf(build.Users().Header(), "Department");
  g.department = field.rowColumn;

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_buildRuns > 0 && g_compareRuns > 0) {
    const double one = g_buildSeconds / g_buildRuns, both = g_compareSeconds / g_compareRuns;
    std::printf("one 30-day period build: %8.1f ms\ncomparison of two periods: %8.1f ms\nratio %.2f (target <= 2)\n",
                one * 1000, both * 1000, both / one);
  }
  return 0;
}
