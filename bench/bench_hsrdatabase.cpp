// Loading a report database of 100 000 period records against reading the same bytes from the page
// cache, on every core and on one thread. Prints records per second and the ratio raw-read time / load time (1.0 = loading is as fast
// as reading the bytes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
  r->reason = 9;
  r->endOfPeriod = 1710460800 + (i % 90) * 86400;
  r->networkLogin = "user" + std::to_string(i);
  r->emailAddress = r->networkLogin + "@example.org";
  r->name = "Given Family " + std::to_string(i);
  r->employeeId = "E" + std::to_string(100000 + i);
  benchtools::FillPeriodFields(*r, i);
  r->basicBreakCompliance = 0.75f;
  r->overallBreakCompliance = 0.6543f;
  r->microBreakCompliance = 0.5f;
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

}  // namespace

int main() {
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
  plain.showProgress = false;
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
  return 0;
}
