// A find with one criterion on every page over 100 000 records, against loading the same database
// from its file, measured in one run. Every criterion passes most records, so nearly every record
// is tested by every page. Prints both times and the ratio find / load (target: at most 0.1, and
// the find at most 20 ms) for two databases: period records as the group build writes them, and
// sparse records that hold only what the criteria read (a cheaper load, the same find).

#include "flockview/app/core/usertable.h"
#include "flockview/find/core/findrun.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/userinteraction.h"
#include "bench/benchrecords.h"
#include "common/fileutils.h"
#include "testsupport/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace flockview;
constexpr int kRecords = 100000;
constexpr int64_t kNow = 1712000000;

std::unique_ptr<CHSRRecord> Record(int i) {
  auto r = std::make_unique<CHSRRecord>();
  r->recordNumber = i + 1;
  r->endOfPeriod = static_cast<int32_t>(kNow - (i % 60) * 86400);
  r->SetNetworkLogin("user" + std::to_string(i));
  r->SetName("Given Family " + std::to_string(i));
  r->SetEmployeeId("E" + std::to_string(100000 + i));
  r->EditUsage().activeHours = 2 + (i % 70) / 10.0f;
  r->EditUsage().rightClicks = i % 300;
  r->EditUsage().keypresses = 1000 + i % 9000;
  r->EditSurvey().normalDiscomfort = static_cast<uint8_t>(i % 5);
  r->EditSurvey().bodyAreas[i % 29] = true;
  r->EditUsage().desktopRisk = (i % 100) / 200.0f;
  r->reportStatus = static_cast<uint8_t>(i % 4);
  r->EditUsage().basicBreakCompliance = 0.5f;
  r->EditUsage().microBreakCompliance = 0.5f;
  return r;
}

// One criterion per page, each passing (nearly) every record.
void OnEveryPage(find::CFindCriteria& c) {
  using P = find::CFindCriteria;
  auto box = [&](int page, const std::string& letters, const std::string& v) {
    c.Page(page).SetChecked("B" + letters, true);
    c.Page(page).SetText("T" + letters, v);
  };
  box(P::kID, "NM", "given");
  box(P::kHR, find::CSearchHR::Letters(0), "boston");
  box(P::kWorktime, "THO", "1");
  box(P::kMouse, "RC", "-1");
  box(P::kKbd, "KC", "10");
  c.Page(P::kBreakTimer).SetChecked("BBED", true);
  c.Page(P::kNDG).SetChecked("BFED", true);
  c.Page(P::kDisLevel).SetChecked("BNP", true);
  c.Page(P::kDisLevel).SetChecked("BNPOW", true);
  c.Page(P::kDisLocation).SetChecked("BCPDL", true);
  c.Page(P::kDisLocation).SetNumber("ICPLT", find::CSearchDisLocation::kAnyArea);
  c.Time().SetChecked("BDT", true);
  c.Time().SetText("TDTN", "365");
  c.Page(P::kMisc).SetChecked("BOK", true);
  c.Page(P::kMisc).SetNumber("COK", 4);  // "Average or Lower"
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Median wall time of several runs, in seconds; cpu receives the median processor time (all
// threads), which a busy machine inflates less.
template <typename F>
double Median(int runs, F&& f, double* cpu) {
  std::vector<double> times, cpus;
  size_t sink = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const double c0 = CpuSeconds();
    sink += f();
    cpus.push_back(CpuSeconds() - c0);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (sink == 42) std::puts("");
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  std::nth_element(cpus.begin(), cpus.begin() + runs / 2, cpus.end());
  *cpu = cpus[runs / 2];
  return times[runs / 2];
}

// Measures the find against the load of one database and prints the figures; true when both targets
// are met. full: every summary field set, as the group build writes period records (the databases
// operators open); otherwise only the fields the criteria read.
bool Measure(const char* title, bool full) {
  const std::string path = testsupport::MakeTempDir("bench") + "/find.hsr";
  {
    HsrRecordList records;
    for (int i = 0; i < kRecords; ++i) {
      records.push_back(Record(i));
      if (full) {
        benchtools::FillPeriodFields(*records.back(), i);
        // The criteria look for users with breaks and reminders switched off.
        records.back()->EditUsage().timedBreaksEnabled = 0;
        records.back()->EditUsage().remindersEnabled = 0;
      }
    }
    const std::string error = CHSRDatabase::WriteFile(path, records);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
  }
  HsrLoadOptions options;
  double loadCpu = 0, findCpu = 0;
  const double load = Median(5, [&] {
    platform::ScriptedUserInteraction ui;
    HsrRecordList records;
    CHSRDatabase::Load(path, records, options, ui);
    return records.size();
  }, &loadCpu);

  platform::ScriptedUserInteraction ui;
  HsrRecordList records;
  CHSRDatabase::Load(path, records, options, ui);
  // Every user in an HR row with a key column, as the group build links them.
  CUserTable users;
  users.SetHeader({"PKey=Login", "Name", "Key=Location"});
  for (auto& r : records) {
    r->userRow = std::make_shared<CUserRow>(std::string(r->NetworkLogin()));
    r->userRow->SetColumn(3, r->recordNumber % 10 ? "Boston" : "Denver");
  }
  find::FindSetup setup;
  setup.hrHeader = users.Header();
  find::CFindCriteria criteria(setup);
  OnEveryPage(criteria);
  find::FindSession session;
  find::FindRunOptions run;
  run.now = kNow;
  const std::vector<uint32_t> all = find::AllRecords(records);
  size_t found = 0;
  const int findRuns = std::getenv("BENCH_FIND_RUNS") ? std::atoi(std::getenv("BENCH_FIND_RUNS")) : 15;
  const double findTime = Median(findRuns, [&] {
    find::FindResult r = find::RunFind(criteria, session, run, records, all);
    if (!r.start.description.Valid()) std::abort();
    found = r.found.size();
    return found;
  }, &findCpu);
  std::printf("%s\n", title);
  std::printf("  records              %d (file %.1f MB)\n", kRecords,
              static_cast<double>(common::FileSize(path)) / 1e6);
  std::printf("  found                %zu\n", found);
  std::printf("  load database        %.1f ms\n", load * 1e3);
  std::printf("  find, every page     %.2f ms   (target <= 20 ms)\n", findTime * 1e3);
  std::printf("  find / load          %.3f     (target <= 0.1)\n", findTime / load);
  std::printf("  processor time       load %.1f ms, find %.1f ms (all threads), ratio %.3f\n",
              loadCpu * 1e3, findCpu * 1e3, findCpu / loadCpu);
  const bool met = findTime <= 0.020 && findTime / load <= 0.1;
  std::printf("  targets              %s\n", met ? "met" : "MISSED (on this machine, in this run)");
  return met;
}

}  // namespace

int main() {
  testsupport::SetUpPrivateEnvironment();
  setenv("TZ", "UTC0", 1);
  tzset();
  // The find reads the same records either way; only the load's work differs.
  Measure("period records as the group build writes them (every summary field set)", true);
  Measure("sparse records (only the fields the criteria read)", false);
  return 0;
}
