// Importing registry files that are as deep, as long or as wide as a registry holds: each
// benchmark grows the file and reports the fitted growth of the time (Google Benchmark's BigO).
// The cost must grow in proportion to the file (O(N)); each import writes into a new hive.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "testsupport/testenv.h"

namespace {

using platform::Hive;
using platform::Registry;

// N key paths of 512 levels and 32767 characters each.
std::string DeepChains(int n) {
  std::string text = "REGEDIT4\n\n";
  for (int chain = 0; chain < n; ++chain) {
    text += "[HKEY_CURRENT_USER";
    for (int level = 0; level < 512; ++level) {
      std::string name = "c" + std::to_string(chain) + "l" + std::to_string(level) + "_";
      name.resize(63, 'x');
      text += "\\" + name;
    }
    text += "]\n";
  }
  return text;
}

// N chains 512 levels deep of one-letter names: the most keys per byte of file.
std::string ShortChains(int n) {
  std::string text = "REGEDIT4\n\n";
  for (int chain = 0; chain < n; ++chain) {
    text += "[HKEY_CURRENT_USER\\c" + std::to_string(chain);
    for (int level = 1; level < 512; ++level) text += "\\x";
    text += "]\n";
  }
  return text;
}

// One key with N values.
std::string ManyValues(int n) {
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Many]\n";
  for (int i = 0; i < n; ++i) text += "\"value" + std::to_string(i) + "\"=\"text " + std::to_string(i) + "\"\n";
  return text;
}

void RunImport(benchmark::State& state, std::string (*make)(int)) {
  const std::string text = make(static_cast<int>(state.range(0)));
  const std::string dir = testsupport::MakeTempDir("bench-reg");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = dir + "/" + std::to_string(round++);
    std::filesystem::create_directories(folder);
    Registry reg(folder + "/user.reg", folder + "/machine.reg");
    state.ResumeTiming();
    if (reg.Import(text) != platform::kRegOk) state.SkipWithError("import failed");
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
  std::filesystem::remove_all(dir);
}

void BM_ImportDeepChains(benchmark::State& state) { RunImport(state, DeepChains); }
void BM_ImportShortChains(benchmark::State& state) { RunImport(state, ShortChains); }
void BM_ImportManyValues(benchmark::State& state) { RunImport(state, ManyValues); }

#ifdef TENVORA_REG_TOOL
// tenvora-reg import of N MiB that set one value again and again: the hive keeps one value, so the
// tool's peak memory must stay within 64 MiB + the hive's size (counters peak_MiB and limit_MiB),
// and the time must grow in proportion to the file.
void BM_ToolImportOneValueRepeated(benchmark::State& state) {
  const std::string dir = testsupport::MakeTempDir("bench-reg-repeat");
  const std::string file = dir + "/repeat.reg";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Repeat]\n", f);
    const std::string line = "\"Value\"=\"the same text every time\"\n";
    for (int64_t written = 0; written < state.range(0) << 20; written += static_cast<int64_t>(line.size()))
      std::fputs(line.c_str(), f);
    std::fclose(f);
  }
  long peakKb = 0;
  for (auto _ : state) {
    const std::string registry = dir + "/registry";
    std::filesystem::remove_all(registry);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("TENVORA_REGISTRY_DIR", registry.c_str(), 1);
      if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
      execl(TENVORA_REG_TOOL, "tenvora-reg", "import", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("import failed");
    peakKb = std::max(peakKb, usage.ru_maxrss);
  }
  const double kept = static_cast<double>(std::filesystem::file_size(dir + "/registry/user.reg")) / (1 << 20);
  state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024;
  state.counters["limit_MiB"] = 64 + kept;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (state.range(0) << 20));
  state.SetComplexityN(state.range(0));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ToolImportOneValueRepeated)->RangeMultiplier(2)->Range(8, 32)->Complexity()->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

BENCHMARK(BM_ImportDeepChains)->RangeMultiplier(2)->Range(4, 32)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportShortChains)->RangeMultiplier(2)->Range(32, 256)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportManyValues)->RangeMultiplier(2)->Range(5000, 40000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
