// Loading a year-long user data file against reading the same bytes from the page cache.
// Prints both times and the ratio raw-read time / load time (1.0 = loading is as fast as reading
// the bytes; the target is at least 0.5). Times are the thread's CPU time (user + system), so that
// other work on a busy machine does not enter them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/localdays.h"
#include "common/userdatafile.h"
#include "testsupport/testenv.h"

namespace {

double CpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

std::string MakeYearFile(const std::string& folder) {
  common::UserDataFile file;
  file.SetProfileName("Bench User");
  file.SetVersionText("v5.0.17");
  // Dated in the middle of each day (12:00 UTC), not at midnight: loading moves each to its local
  // midnight.
  const uint32_t today = static_cast<uint32_t>(std::time(nullptr)) / 86400u * 86400u + 12 * 3600;
  for (int i = 364; i >= 0; --i) {
    common::DailyRecord r = common::DailyRecord::Fresh();
    r.Date = today - static_cast<uint32_t>(i) * 86400u;
    r.StartOfDay = r.Date - 9 * 3600;
    r.EndOfDay = r.Date;
    r.WorkSecs = 20000 + i;
    file.AppendRecord(r);
  }
  const std::string path = folder + "/year.tid";
  if (!file.Save(path).empty()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

size_t RawRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  struct stat st {};
  ::fstat(fd, &st);
  const size_t size = static_cast<size_t>(st.st_size);
  std::unique_ptr<char[]> buffer(new char[size + 1]);
  size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get() + total, size + 1 - total);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  ::close(fd);
  return total + static_cast<size_t>(buffer[0]);
}

size_t Load(const std::string& path, bool coldZoneCache) {
  if (coldZoneCache) common::LocalDays::ResetCache();
  common::UserDataFile file;
  if (!file.Load(path).empty()) std::abort();
  return file.Count();
}

// Times raw reads and loads in alternating batches (so that a busy machine slows both alike) and
// gives the median time per call of each and the median of the per-batch ratios raw / load.
struct Timing {
  double raw = 0, load = 0, ratio = 0;
};

template <typename F>
double TimeBatch(F&& f, int calls, size_t& sink) {
  const double start = CpuMicros();
  for (int i = 0; i < calls; ++i) sink += f();
  return (CpuMicros() - start) / calls;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

Timing Compare(const std::string& path, bool coldZoneCache) {
  constexpr int kBatches = 41;
  constexpr int kCalls = 100;
  std::vector<double> raws, loads, ratios;
  size_t sink = 0;
  for (int b = 0; b < kBatches; ++b) {
    const double raw = TimeBatch([&] { return RawRead(path); }, kCalls, sink);
    const double load = TimeBatch([&] { return Load(path, coldZoneCache); }, kCalls, sink);
    raws.push_back(raw);
    loads.push_back(load);
    ratios.push_back(raw / load);
  }
  if (sink == 42) std::puts("");
  return {Median(raws), Median(loads), Median(ratios)};
}

void Report(const char* zone, const std::string& path) {
  if (zone) {
    setenv("TZ", zone, 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  for (int i = 0; i < 50; ++i) {  // warm the page cache and the allocator
    RawRead(path);
    Load(path, false);
  }
  const Timing warm = Compare(path, false);
  const Timing cold = Compare(path, true);
  std::printf("zone %-16s raw read %6.2f us, load %6.2f us: ratio %.2f | first load in this zone: "
              "raw %6.2f us, load %6.2f us: ratio %.2f\n",
              zone ? zone : "(system)", warm.raw, warm.load, warm.ratio, cold.raw, cold.load,
              cold.ratio);
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::SetUpPrivateEnvironment();
  const std::string path = MakeYearFile(testsupport::MakeTempDir("bench"));
  std::printf("user data file of 365 daily records (%zu bytes); CPU time per call; ratio = raw read "
              "time / load time, target >= 0.50\n",
              static_cast<size_t>(2048 + 365 * 512));
  // Zones may be named on the command line (options starting with "-" are ignored).
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    Report(argv[i], path);
    named = true;
  }
  if (!named) {
    Report(nullptr, path);
    Report("Europe/Berlin", path);
    Report("America/New_York", path);
  }
  return 0;
}
