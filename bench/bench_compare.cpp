//
// Period comparison of the large demo company (3000 employees, a year of records each): two 30-day
// periods built from the data files in one pass (forced, no period file reused), both read back with
// their user rows and compared, against one 30-day period build. Target: the comparison costs at most twice one
// period build. Also the comparison when both period files are reused from the cache. Beside it the trend
// of twelve 30-day periods (built in one pass, forced, each read back and summed by Department), with
// the same target: at most twice one period build. The same target is measured on the whole program too:
// `flockview --trend OUT.csv --periods 12 --length 30 --by Department --force` against
// `flockview --build --force` of one 30-day period, same data, taken in turn in the same run.
//
// Usage: bench_compare [--users N] [--keep DIR] [--program PATH] [--program-runs N] [benchmark flags]
//   --keep DIR          make the company in DIR once and reuse it on later runs
//   --program PATH      the flockview program (default: ../flockview/flockview beside this benchmark)
//   --program-runs N    runs of each program command (default 5); min and median are shown
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/programrun.h"
#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/democompany.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/report_view/core/periodcomparison.h"
#include "flockview/report_view/core/periodtrend.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

using benchsupport::IsoDate;
using benchsupport::ProgramRun;
using benchsupport::RunProgram;

namespace {

using Clock = std::chrono::steady_clock;

struct Company {
  flockview::CAppConfig* config = nullptr;
  flockview::CGroupBuild* build = nullptr;
  flockview::BuildPeriod later, earlier;
  int department = -1;
};
Company g;
// Wall time and the process's CPU time (every thread, user and system) of the measured runs: on a
// shared machine the CPU time is the steadier measure of the work done.
// Index 0: the HR data already loaded (the window); 1: loaded by the measured work (a command line).
double g_buildSeconds[2] = {}, g_compareSeconds[2] = {}, g_buildCpu[2] = {}, g_compareCpu[2] = {};
int g_buildRuns[2] = {}, g_compareRuns[2] = {};
double g_trendSeconds[2] = {}, g_trendCpu[2] = {};
int g_trendRuns[2] = {};

void Load(const std::string& path, flockview::HsrRecordList& records) {
  flockview::HsrLoadOptions options;
  options.users = &g.build->Users();
  platform::ScriptedUserInteraction quiet;
  const flockview::HsrLoadResult loaded = flockview::CHSRDatabase::Load(path, records, options, quiet);
  if (!loaded.error.empty()) {
    std::fprintf(stderr, "%s\n", loaded.error.c_str());
    std::exit(1);
  }
}

void Build(const flockview::BuildPeriod& p, bool force, flockview::HsrRecordList* records) {
  platform::Progress progress;
  const flockview::BuildOutcome outcome = g.build->Run(p.from, p.to, force, progress);
  if (outcome.path.empty() || outcome.path == flockview::kLoadFailed) {
    std::fprintf(stderr, "build failed\n");
    std::exit(1);
  }
  if (records) Load(outcome.path, *records);
}

// As the callers do it: both periods built in one pass over the data files, then read.
size_t Compare(bool force) {
  flockview::HsrRecordList periods[2];
  platform::Progress progress;
  const std::vector<flockview::BuildOutcome> outcomes = g.build->RunPeriods({g.earlier, g.later}, force, progress);
  for (int p = 0; p < 2; ++p) {
    if (outcomes[p].path.empty() || outcomes[p].path == flockview::kLoadFailed) {
      std::fprintf(stderr, "build failed\n");
      std::exit(1);
    }
    Load(outcomes[p].path, periods[p]);
  }
  std::vector<const flockview::CHSRRecord*> sets[2];
  for (int p = 0; p < 2; ++p)
    for (const auto& r : periods[p]) sets[p].push_back(r.get());
  const int column = g.department;
  const auto c = flockview::reportview::ComparePeriods(sets[0], sets[1], [column](const flockview::CHSRRecord& r) {
    return r.userRow ? r.userRow->Column(column) : std::string();
  });
  return c.groups.size() + static_cast<size_t>(c.everybody.usersBoth);
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Args: the period (0 the later, 1 the earlier; one period build is the mean of both) and whether
// the HR data and rights are loaded by the work (1) or already loaded (0).
void BM_OnePeriodBuild(benchmark::State& state) {
  const int fresh = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    if (fresh) g.build->Reset();
    state.ResumeTiming();
    const auto start = Clock::now();
    const double cpu = ProcessCpuSeconds();
    Build(state.range(0) == 0 ? g.later : g.earlier, true, nullptr);
    g_buildCpu[fresh] += ProcessCpuSeconds() - cpu;
    g_buildSeconds[fresh] += std::chrono::duration<double>(Clock::now() - start).count();
    ++g_buildRuns[fresh];
  }
}

// Arg: as the second of BM_OnePeriodBuild.
void BM_ComparePeriods(benchmark::State& state) {
  const int fresh = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    if (fresh) g.build->Reset();
    state.ResumeTiming();
    const auto start = Clock::now();
    const double cpu = ProcessCpuSeconds();
    benchmark::DoNotOptimize(Compare(true));
    g_compareCpu[fresh] += ProcessCpuSeconds() - cpu;
    g_compareSeconds[fresh] += std::chrono::duration<double>(Clock::now() - start).count();
    ++g_compareRuns[fresh];
  }
}

// As the callers do it: twelve periods of 30 days ending yesterday, built in one pass, read and summed.
size_t Trend() {
  flockview::reportview::TrendRequest request;
  request.to = g.later.to;
  request.count = 12;
  request.days = 30;
  request.field = "Department";
  request.force = true;
  platform::Progress progress;
  platform::ScriptedUserInteraction quiet;
  const flockview::reportview::TrendRun run = flockview::reportview::RunTrend(*g.build, request, progress, quiet);
  if (!run.Ok()) {
    std::fprintf(stderr, "trend failed: %s\n", run.detail.c_str());
    std::exit(1);
  }
  return run.trend.groups.size() + static_cast<size_t>(run.trend.everybody.periods.back().users);
}

// Arg: as the second of BM_OnePeriodBuild.
void BM_Trend(benchmark::State& state) {
  const int fresh = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    if (fresh) g.build->Reset();
    state.ResumeTiming();
    const auto start = Clock::now();
    const double cpu = ProcessCpuSeconds();
    benchmark::DoNotOptimize(Trend());
    g_trendCpu[fresh] += ProcessCpuSeconds() - cpu;
    g_trendSeconds[fresh] += std::chrono::duration<double>(Clock::now() - start).count();
    ++g_trendRuns[fresh];
  }
}

void BM_ComparePeriodsCached(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Compare(false));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The trend against one period build as the command line runs them, each a new process, taken in
// turn so that both meet the same load of the machine.
void WholeProgram(const std::string& program, const std::string& company, int runs) {
  if (access(program.c_str(), X_OK) != 0) {
    std::printf("Whole program: not measured (no program at %s)\n", program.c_str());
    return;
  }
  // The demo library as the HR data file, every user shown to the one who runs it.
  platform::Registry::Default().SetString(platform::Hive::CurrentUser, flockview::kFlockviewKey, "Access", "");
  if (FILE* rights = std::fopen((company + "/UMAccess.txt").c_str(), "w")) {
    std::fprintf(rights, "%s,+\n", platform::UserName().c_str());
    std::fclose(rights);
  }
  const std::string out = testsupport::MakeTempDir("programwork");
  const std::vector<std::string> common = {"--data", company, "--work", out, "--hr", company + "/demouserlib.txt"};
  std::vector<std::string> build = {"--build", "--force", "--from", IsoDate(g.later.from), "--to", IsoDate(g.later.to),
                                    "--quiet"};
  std::vector<std::string> trend = {"--trend", out + "/trend.csv", "--periods", "12", "--length", "30",
                                    "--to", IsoDate(g.later.to), "--by", "Department", "--force"};
  build.insert(build.end(), common.begin(), common.end());
  trend.insert(trend.end(), common.begin(), common.end());
  (void)RunProgram(program, build);  // the program's own pages in the cache
  std::vector<double> buildWall, trendWall, buildCpu, trendCpu;
  for (int i = 0; i < runs; ++i) {
    const ProgramRun b = RunProgram(program, build), t = RunProgram(program, trend);
    if (b.wall < 0 || t.wall < 0) {
      std::printf("Whole program: a run failed (%s)\n", b.wall < 0 ? "--build" : "--trend");
      return;
    }
    buildWall.push_back(b.wall);
    trendWall.push_back(t.wall);
    buildCpu.push_back(b.cpu);
    trendCpu.push_back(t.cpu);
  }
  auto minOf = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("Trend, whole program (flockview --trend against flockview --build --force, %d runs each):\n", runs);
  std::printf("  one 30-day period build:        %8.1f ms wall min %8.1f median, %8.1f ms CPU median\n",
              minOf(buildWall) * 1000, Median(buildWall) * 1000, Median(buildCpu) * 1000);
  std::printf("  trend of 12 periods of 30 days: %8.1f ms wall min %8.1f median, %8.1f ms CPU median\n",
              minOf(trendWall) * 1000, Median(trendWall) * 1000, Median(trendCpu) * 1000);
  std::printf("  ratio %.2f wall (min), %.2f wall (median), %.2f CPU (median) (target <= 2)\n",
              minOf(trendWall) / minOf(buildWall), Median(trendWall) / Median(buildWall),
              Median(trendCpu) / Median(buildCpu));
}

}  // namespace

BENCHMARK(BM_OnePeriodBuild)
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComparePeriods)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Trend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ComparePeriodsCached)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  int users = 3000;
  std::string keep;
  std::string program = std::filesystem::path(argv[0]).parent_path().string() + "/../flockview/flockview";
  int programRuns = 5;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--users" && i + 1 < argc) {
      users = std::atoi(argv[++i]);
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (a == "--program-runs" && i + 1 < argc) {
      programRuns = std::max(1, std::atoi(argv[++i]));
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
  for (int fresh = 0; fresh < 2; ++fresh) {
    if (g_buildRuns[fresh] == 0 || g_trendRuns[fresh] == 0) continue;
    const double one = g_buildSeconds[fresh] / g_buildRuns[fresh], trend = g_trendSeconds[fresh] / g_trendRuns[fresh];
    const double oneCpu = g_buildCpu[fresh] / g_buildRuns[fresh], trendCpu = g_trendCpu[fresh] / g_trendRuns[fresh];
    std::printf("%s\n", fresh ? "Trend, HR data and rights loaded by the work (as a command line runs it):"
                               : "Trend, HR data and rights already loaded (as in the window):");
    std::printf("  one 30-day period build:      %8.1f ms wall %8.1f ms CPU (all threads)\n", one * 1000, oneCpu * 1000);
    std::printf("  trend of 12 periods of 30 days: %8.1f ms wall %8.1f ms CPU (all threads)\n", trend * 1000,
                trendCpu * 1000);
    std::printf("  ratio %.2f wall, %.2f CPU (target <= 2)\n", trend / one, trendCpu / oneCpu);
  }
  WholeProgram(program, work, programRuns);
  for (int fresh = 0; fresh < 2; ++fresh) {
    if (g_buildRuns[fresh] == 0 || g_compareRuns[fresh] == 0) continue;
    const double one = g_buildSeconds[fresh] / g_buildRuns[fresh], both = g_compareSeconds[fresh] / g_compareRuns[fresh];
    const double oneCpu = g_buildCpu[fresh] / g_buildRuns[fresh], bothCpu = g_compareCpu[fresh] / g_compareRuns[fresh];
    std::printf("%s\n", fresh ? "HR data and rights loaded by the work (as a command line runs it):"
                               : "HR data and rights already loaded (as in the window):");
    std::printf("  one 30-day period build:   %8.1f ms wall %8.1f ms CPU (all threads)\n", one * 1000, oneCpu * 1000);
    std::printf("  comparison of two periods: %8.1f ms wall %8.1f ms CPU (all threads)\n", both * 1000,
                bothCpu * 1000);
    std::printf("  ratio %.2f wall, %.2f CPU (target <= 2)\n", both / one, bothCpu / oneCpu);
  }
  return 0;
}
