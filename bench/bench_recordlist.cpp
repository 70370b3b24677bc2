// The record list over 100 000 records, in one run:
//  - opening a database and showing the filled, sorted list, against loading the same file alone
//    (target: at most 1.5 x);
//  - re-sorting every column (target: the slowest at most 150 ms);
//  - refilling after a find that keeps every other record (target: at most 100 ms);
//  - the memory of records and list together against the records' own (target: at most 2 x; the
//    list keeps no cell texts, only a row index and a row number per record).
#include <QApplication>
#include <QImage>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/settingsstore.h"
#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/listcolumns.h"
#include "flockview/reports/core/recordlist.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 100000;
const std::vector<std::string> kHr = {"Login", "Name", "Location", "Department", "Manager"};

std::unique_ptr<flockview::CHSRRecord> PeriodRecord(int i) {
  auto r = std::make_unique<flockview::CHSRRecord>();
  r->recordNumber = i + 1;
  r->reportStatus = static_cast<uint8_t>(i % 5);
  r->endOfPeriod = 1710460800 + (i * 7919 % 90) * 86400;
  r->SetNetworkLogin("user" + std::to_string(i * 7919 % kRecords));
  r->SetProductUserId("P" + std::to_string(i));
  r->SetName("Given Family " + std::to_string(i));
  r->SetDepartment(i % 3 ? "Sales & Support" : "Engineering");
  r->SetLocation(i % 2 ? "Boston" : "Denver");
  int n = 0;
  for (const flockview::HsrFieldInfo& f : flockview::HsrFields()) {
    ++n;
    if (f.kind == flockview::FieldKind::Int && !r->NumberField(f.code).value_or(1))
      r->SetNumberField(f.code, (i * 7 + n * 13) % 5000 + 1);
    else if (f.kind == flockview::FieldKind::Real && !r->NumberField(f.code).value_or(1))
      r->SetNumberField(f.code, ((i * 31 + n) % 1000) / 100.0 + 0.25);
  }
  r->EditUsage().desktopRisk = static_cast<float>((i * 37) % 100) / 100.0f;
  r->EditUsage().overallBreakCompliance = 0.6543f;
  r->EditUsage().microBreakCompliance = 0.5f;
  return r;
}

// The user table of the group database: one row per login with a few HR columns.
std::unique_ptr<flockview::CUserTable> Users() {
  auto users = std::make_unique<flockview::CUserTable>();
  users->SetHeader({"PKey=Login", "Name", "Key=Location", "Key=Department", "Manager"});
  for (int i = 0; i < kRecords; ++i) {
    auto row = users->FindOrCreateRow("user" + std::to_string(i));
    row->SetColumn(1, "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10));
    row->SetColumn(2, "Person " + std::to_string(i * 13 % kRecords));
    row->SetColumn(3, i % 7 ? "Boston" : "Austin");
    row->SetColumn(4, "Dept " + std::to_string(i % 40));
    row->SetColumn(5, "Manager " + std::to_string(i % 300));
  }
  return users;
}

// The quickest of several runs, in seconds: on a machine shared with other work the slower runs
// measure that work.
template <typename F>
double Best(int runs, F&& f, double* cpu = nullptr) {
  double best = 1e9, bestCpu = 1e9;
  for (int i = 0; i < runs; ++i) {
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    bestCpu = std::min(bestCpu, (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9);
  }
  if (cpu) *cpu = bestCpu;
  return best;
}

// The records' own memory: the objects and the texts they hold on the heap.
size_t RecordBytes(const flockview::HsrRecordList& records) {
  size_t bytes = records.capacity() * sizeof(records[0]);
  for (const auto& r : records) {
    bytes += sizeof(flockview::CHSRRecord) + r->PartBytes();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::SetUpPrivateEnvironment();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TZ", "America/New_York", 1);
  tzset();
  QApplication app(argc, argv);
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
  auto users = Users();
  platform::ScriptedUserInteraction ui;
  flockview::HsrLoadOptions options;
  options.users = users.get();

  // Both measurements start from the same state: no database open, the last records freed outside
  // the timing; loading alone keeps its records (freed after the timing) as an open database would.
  const auto table = flockview::BuildColumnTable(kHr, "1", false);
  flockview::CHSRDatabase db(ui);
  flockview::ui::CHSRListView::Hooks hooks;
  flockview::ui::CHSRListView view(common::SettingsStore::Instance(), ui, hooks);
  view.resize(900, 700);
  view.SetSource(&db.Records(), &db.FoundSet());
  flockview::HsrRecordList kept;
  auto reset = [&] {
    view.ClearRows();
    if (!db.Close()) std::abort();
    kept.clear();
  };
  auto loadOnly = [&] {
    flockview::HsrLoadResult r = flockview::CHSRDatabase::Load(path, kept, options, ui);
    if (!r.error.empty() || kept.size() != static_cast<size_t>(kRecords)) std::abort();
  };
  // Opening: load, number, found set, then the list filled, sorted and painted once.
  auto open = [&] {
    flockview::HsrRecordList records;
    flockview::HsrLoadResult r = flockview::CHSRDatabase::Load(path, records, options, ui);
    if (!r.error.empty()) std::abort();
    db.Adopt(path, std::move(records), false);
    view.Configure(table, false, {});
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    if (view.Model().rowCount() != kRecords) std::abort();
  };
  loadOnly();  // warm the page cache and the allocator
  reset();

  // Load alone and open alternate, so both see the same machine.
  double load = 1e9, opened = 1e9, loadCpu = 1e9, openCpu = 1e9;
  for (int i = 0; i < 7; ++i) {
    double cpu = 0;
    load = std::min(load, Best(1, loadOnly, &cpu));
    loadCpu = std::min(loadCpu, cpu);
    reset();
    opened = std::min(opened, Best(1, open, &cpu));
    openCpu = std::min(openCpu, cpu);
    if (i < 6) reset();
  }

  // Re-sorting by every column; the slowest counts.
  flockview::ui::CRecordListModel& model = view.Model();
  double slowest = 0, slowestCpu = 0;
  std::string slowestTitle;
  for (int c = 0; c < model.columnCount(); ++c) {
    bool ascending = true;
    double cpu = 0;
    const double t = Best(3, [&] {
      model.SortRows(c, ascending);
      ascending = !ascending;
    }, &cpu);
    slowestCpu = std::max(slowestCpu, cpu);
    if (t > slowest) {
      slowest = t;
      slowestTitle = model.Columns()[static_cast<size_t>(c)].title;
    }
  }

  // A find that keeps every other record, then the refill (sorted by the risk score).
  const int riskColumn = model.ColumnOf(flockview::ColumnId::Summary(flockview::SummaryColumn::RiskScore));
  bool half = true;
  double refillCpu = 0;
  const double refill = Best(5, [&] {
    flockview::CFoundSet& found = db.FoundSet();
    found.Clear();
    for (size_t i = 0; i < db.Records().size(); i += half ? 2 : 1) found.Set(i, true);
    half = !half;
    model.Fill({}, riskColumn, true);
  }, &refillCpu);

  model.Fill({}, 0, true);
  const size_t recordBytes = RecordBytes(db.Records());
  const size_t listBytes = model.MemoryBytes() + db.FoundSet().Size();

  std::printf("record list of %d records, %d columns\n", kRecords, model.columnCount());
  std::printf("load alone             %8.2f ms  (thread CPU %.2f ms)\n", load * 1e3, loadCpu * 1e3);
  std::printf("open + filled list     %8.2f ms  (thread CPU %.2f ms)  ratio %.2f, CPU ratio %.2f "
              "(target <= 1.5)\n",
              opened * 1e3, openCpu * 1e3, opened / load, openCpu / loadCpu);
  std::printf("slowest re-sort        %8.2f ms  (%s; thread CPU %.2f ms; target <= 150)\n",
              slowest * 1e3, slowestTitle.c_str(), slowestCpu * 1e3);
  std::printf("refill after a find    %8.2f ms  (thread CPU %.2f ms; target <= 100)\n", refill * 1e3,
              refillCpu * 1e3);
  std::printf("records' own memory    %8.2f MB\n", recordBytes / 1e6);
  std::printf("list memory            %8.2f MB  (%.3f of the records'; records + list %.3f x, "
              "target <= 2)\n",
              listBytes / 1e6, static_cast<double>(listBytes) / recordBytes,
              static_cast<double>(recordBytes + listBytes) / recordBytes);
  return 0;
}
