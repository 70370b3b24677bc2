// Loading a report database of 100 000 period records against reading the same bytes from the page
// cache, on every core and on one thread. Prints records per second and the ratio raw-read time / load time (1.0 = loading is as fast
// as reading the bytes). Then the memory a loaded database holds, measured in a fresh process of this
// program (resident memory after the load less before it, and the peak), for the benchmark database
// (target: at most 1.5 x its file) and for a database of 10 MB of small records (target: at most
// 4 x its file + 64 MB).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/userrow.h"
#include "platform/userinteraction.h"
#include "bench/benchrecords.h"
#include "testsupport/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 100000;

// A period record as the group build writes them: identity, survey and most summary fields set.
std::unique_ptr<flockview::CHSRRecord> PeriodRecord(int i) {
  auto r = std::make_unique<flockview::CHSRRecord>();
  r->recordNumber = i + 1;
  r->surveyIncluded = 1;
  r->EditSurvey().reason = 9;
  r->endOfPeriod = 1710460800 + (i % 90) * 86400;
  r->SetNetworkLogin("user" + std::to_string(i));
  r->SetEmailAddress(std::string(r->NetworkLogin()) + "@example.org");
  r->SetName("Given Family " + std::to_string(i));
  r->SetEmployeeId("E" + std::to_string(100000 + i));
  benchtools::FillPeriodFields(*r, i);
  r->EditUsage().basicBreakCompliance = 0.75f;
  r->EditUsage().overallBreakCompliance = 0.6543f;
  r->EditUsage().microBreakCompliance = 0.5f;
  return r;
}

size_t RawRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::vector<char> buffer(1 << 16);  // the loader reads in pieces of the same size
  size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    total += static_cast<size_t>(n) + static_cast<unsigned char>(buffer[0]);
  }
  ::close(fd);
  return total;
}

// The records of the last load: they are freed before the next load starts, outside the timed span
// (freeing them is the cost of closing the database, measured on its own).
flockview::HsrRecordList records;

void FreeRecords() {
  records.clear();
  records.shrink_to_fit();
}

size_t Load(const std::string& path, const flockview::HsrLoadOptions& options) {
  platform::ScriptedUserInteraction ui;
  records.reserve(kRecords);
  flockview::HsrLoadResult result = flockview::CHSRDatabase::Load(path, records, options, ui);
  if (!result.error.empty() || records.size() + result.dropped != static_cast<size_t>(kRecords))
    std::abort();
  return records.size();
}

// Median of several runs, in seconds.
template <typename F>
double Measure(int runs, F&& f) {
  std::vector<double> times;
  size_t sink = 0;
  for (int i = 0; i < runs; ++i) {
    FreeRecords();
    const auto start = Clock::now();
    sink += f();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  FreeRecords();
  if (sink == 42) std::puts("");
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[runs / 2];
}

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// In a fresh process: loads the database and prints the records, the resident memory the load added
// and the peak it reached above the start, in bytes.
int Hold(const char* path) {
  const long before = StatusKb("VmRSS:");
  flockview::HsrRecordList held;
  platform::ScriptedUserInteraction ui;
  flockview::HsrLoadOptions options;
  const flockview::HsrLoadResult result = flockview::CHSRDatabase::Load(path, held, options, ui);
  if (!result.error.empty()) return 1;
  const long after = StatusKb("VmRSS:"), peak = StatusKb("VmHWM:");
  std::printf("%zu %ld %ld\n", held.size(), (after - before) * 1024, (peak - before) * 1024);
  return 0;
}

struct Held {
  size_t records = 0;
  double bytes = 0, peak = 0;
};

Held MeasureHeld(const std::string& path) {
  char self[4096] = "";
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) std::abort();
  self[n] = '\0';
  const std::string command = std::string("'") + self + "' --hold '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  Held held;
  if (!pipe || std::fscanf(pipe, "%zu %lf %lf", &held.records, &held.bytes, &held.peak) != 3) std::abort();
  ::pclose(pipe);
  return held;
}

void PrintHeld(const char* what, const std::string& path, double limit) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  const double file = static_cast<double>(st.st_size);
  const Held held = MeasureHeld(path);
  std::printf("%-22s file %7.1f MB, %7zu records: holds %7.1f MB (%5.2f x file, %6.0f bytes a record), "
              "peak %7.1f MB; target %7.1f MB\n",
              what, file / 1e6, held.records, held.bytes / 1e6, held.bytes / file, held.bytes / held.records,
              held.peak / 1e6, limit / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) return Hold(argv[2]);
  testsupport::SetUpPrivateEnvironment();
  setenv("TZ", "America/New_York", 1);
  tzset();
  const std::string path = testsupport::MakeTempDir("bench") + "/period.hsr";
  {
    flockview::HsrRecordList records;
    for (int i = 0; i < kRecords; ++i) records.push_back(PeriodRecord(i));
    const std::string error = flockview::CHSRDatabase::WriteFile(path, records);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  struct stat st {};
  ::stat(path.c_str(), &st);
  const double mb = st.st_size / 1e6;

  flockview::HsrLoadOptions plain;
  flockview::HsrLoadOptions serial = plain;
  serial.threads = 1;
  // Linking to the user rows of a group database that knows every login already.
  flockview::CUserRows rows;
  flockview::HsrLoadOptions linked = plain;
  linked.users = &rows;
  flockview::HsrLoadOptions ranged = plain;
  ranged.from = 1710460800;
  ranged.to = 1710460800 + 45 * 86400;

  RawRead(path);
  Load(path, plain);  // warm the page cache and the allocator
  const double raw = Measure(9, [&] { return RawRead(path); });
  const double load = Measure(5, [&] { return Load(path, plain); });
  const double loadSerial = Measure(5, [&] { return Load(path, serial); });
  const double loadRanged = Measure(5, [&] { return Load(path, ranged); });
  // Freeing 100 000 loaded records (closing the database).
  std::vector<double> frees;
  for (int i = 0; i < 5; ++i) {
    Load(path, plain);
    const auto start = Clock::now();
    FreeRecords();
    frees.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::nth_element(frees.begin(), frees.begin() + 2, frees.end());
  const double freeing = frees[2];
  Load(path, linked);  // makes the rows
  const double loadLinked = Measure(5, [&] { return Load(path, linked); });

  std::printf("report database of %d records, %.1f MB\n", kRecords, mb);
  std::printf("raw read          %8.2f ms  (%7.0f MB/s)\n", raw * 1e3, mb / raw);
  std::printf("load              %8.2f ms  (%7.0f records/s, %5.0f MB/s)  ratio raw/load %.3f\n",
              load * 1e3, kRecords / load, mb / load, raw / load);
  std::printf("load on one thread %8.2f ms  (%7.0f records/s)  parallel speed-up %.2f\n", loadSerial * 1e3,
              kRecords / loadSerial, loadSerial / load);
  std::printf("load with a range %8.2f ms  (%7.0f records/s)  ratio raw/load %.3f\n",
              loadRanged * 1e3, kRecords / loadRanged, raw / loadRanged);
  std::printf("freeing the records %7.2f ms  (not part of the load times above)\n", freeing * 1e3);
  std::printf("load linking rows %8.2f ms  (%7.0f records/s)  ratio raw/load %.3f\n",
              loadLinked * 1e3, kRecords / loadLinked, raw / loadLinked);

  // Memory held: the benchmark database, and 10 MB of small records (a number and a login each).
  const std::string small = testsupport::MakeTempDir("bench") + "/small.hsr";
  {
    std::ofstream out(small, std::ios::binary);
    for (int i = 0; out.tellp() < 10000000; ++i)
      out << "RN" << i + 1 << '\xFF' << "RUu" << i << '\xFF' << '\n';
    if (!out) return 1;
  }
  struct stat smallSt {};
  ::stat(small.c_str(), &smallSt);
  PrintHeld("benchmark database", path, 1.5 * static_cast<double>(st.st_size));
  PrintHeld("small records", small, 4.0 * static_cast<double>(smallSt.st_size) + 64e6);
  return 0;
}
