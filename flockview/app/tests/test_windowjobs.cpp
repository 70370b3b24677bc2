// The main window's long work as the window runs it: each job body on a worker of the job runner,
// its progress reaching this thread (the window's), the window's Cancel from this thread, and the
// job's messages answered here while the worker waits. Built under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "common/tests/udftestutil.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/buildjob.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/reportsettings.h"
#include "flockview/reports/core/windowjobs.h"
#include "platform/workerinteraction.h"
#include "platform/jobrunner.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

// The window's event queue: workers post, this thread runs what was posted.
class WindowQueue {
 public:
  platform::JobRunner::PostFn Poster() {
    return [this](platform::JobRunner::Task task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      cv_.notify_all();
    };
  }
  // What the worker's seam uses to have a message answered here: post, then wait until it ran.
  platform::WorkerInteraction::RunOnUi RunOnWindow() {
    return [this](const std::function<void()>& call) {
      std::promise<void> ran;
      Poster()([&] {
        call();
        ran.set_value();
      });
      ran.get_future().wait();
    };
  }
  // Runs posted functions until pred() holds, calling meanwhile() between them (what the window
  // does while it waits: repaint the progress dialog, read its Cancel button).
  template <class Pred>
  bool RunUntil(Pred pred, const std::function<void()>& meanwhile = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!pred()) {
      if (meanwhile) meanwhile();
      platform::JobRunner::Task task;
      {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                         std::chrono::milliseconds(2)),
                            [this] { return !tasks_.empty(); })) {
          if (std::chrono::steady_clock::now() >= deadline) return false;
          continue;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<platform::JobRunner::Task> tasks_;
};

// The window's seam: records what it shows and on which thread.
class WindowSeam : public platform::ScriptedUserInteraction {
 public:
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Buttons buttons,
                           platform::Icon icon) override {
    threads.push_back(std::this_thread::get_id());
    return ScriptedUserInteraction::Message(text, caption, buttons, icon);
  }
  std::vector<std::thread::id> threads;
};

// One job as the window runs it: the body on a worker with the worker's seam, progress and outcome
// here. `meanwhile` runs on this thread between posted functions and may cancel.
template <class R>
struct JobRun {
  std::optional<R> value;
  bool cancelled = false;
  std::vector<platform::ProgressReport> seen;
  std::thread::id workerThread;
};

template <class R>
JobRun<R> RunJob(WindowQueue& window, WindowSeam& shown,
                 const std::function<R(platform::Progress&, platform::UserInteraction&)>& body,
                 const std::function<void(platform::JobRunner&, const JobRun<R>&)>& meanwhile = {}) {
  JobRun<R> run;
  bool done = false;
  platform::JobRunner runner(window.Poster(), platform::Progress::Options{std::chrono::milliseconds(0)});
  std::thread::id worker;
  EXPECT_TRUE(runner.Start(
      [&](platform::Progress& progress) {
        worker = std::this_thread::get_id();
        platform::WorkerInteraction seam(shown, window.RunOnWindow());
        return body(progress, seam);
      },
      [&](platform::JobOutcome<R> outcome) {
        EXPECT_TRUE(outcome.error.empty()) << outcome.error;
        run.value = std::move(outcome.value);
        run.cancelled = outcome.cancelled;
        done = true;
      },
      [&](const platform::ProgressReport& r) { run.seen.push_back(r); }));
  EXPECT_TRUE(window.RunUntil([&] { return done; }, [&] {
    EXPECT_TRUE(runner.Running());
    if (meanwhile) meanwhile(runner, run);
  }));
  run.workerThread = worker;  // written before the outcome was posted
  return run;
}

std::string DatabaseText(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    CHSRRecord r;
    r.recordNumber = i;
    r.SetNetworkLogin("u" + std::to_string(i % 50));
    r.endOfPeriod = 1710460800 + i;
    r.EditUsage().desktopRisk = 0.001f * static_cast<float>(i % 900);
    r.SetComments("record " + std::to_string(i));
    text += r.Encode() + "\n";
  }
  return text;
}

class WindowJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = &platform::Registry::Default();
    reg_->DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    reg_->DeleteKey(Hive::LocalMachine, "Software\\Tenvora\\Settings");
    root_ = testsupport::MakeTempDir("jobs");
    for (const char* sub : {"lms", "data", "work", "hr", "filing", "master"})
      fs::create_directories(root_ + "/" + sub);
    reg_->SetString(Hive::LocalMachine, kTenvoraMachineKey, "LMSFolder", root_ + "/lms");
    ASSERT_TRUE(testsupport::WriteFile(root_ + "/lms/MiscSettings.ini", "Tenvora\\OrganizationName|Acme\n"));
    Set("WorkFolder", root_ + "/work");
    Set("DataFolderOverride", root_ + "/data");
    Set("HRDataFile", root_ + "/hr/people.csv");
    Set("MasterDatabasePath", root_ + "/master");
    Set("ReportFilingLocation", "*N:" + root_ + "/filing");
    reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReportsEnabled", 1);
    reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "IgnoreRelInactive", 0);
    reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "DefaultAgingPeriod", 10);
    config_ = std::make_unique<CAppConfig>(store_);
    config_->LoadSharedSettings(shown_);
  }
  void Set(const std::string& name, const std::string& value) {
    reg_->SetString(Hive::CurrentUser, kFlockviewKey, name, value);
  }

  platform::Registry* reg_ = nullptr;
  std::string root_;
  common::SettingsStore store_;
  WindowSeam shown_;
  WindowQueue window_;
  std::unique_ptr<CAppConfig> config_;
};

TEST_F(WindowJobsTest, LoadReadsOnTheWorkerAndTellsAFailureOnTheWindowsThread) {
  const std::string path = root_ + "/big.hsr";
  ASSERT_TRUE(testsupport::WriteFile(path, DatabaseText(20000)));
  CUserTable users;
  users.SetHeader({"PKey=Login", "Name"});
  users.FindOrCreateRow("u7")->SetColumn(2, "Seven");
  auto run = RunJob<LoadedDatabase>(window_, shown_, [&](platform::Progress& p, platform::UserInteraction& w) {
    return RunLoadJob(path, &users, p, w);
  });
  ASSERT_TRUE(run.value);
  EXPECT_NE(run.workerThread, std::this_thread::get_id());
  EXPECT_TRUE(run.value->result.error.empty());
  ASSERT_EQ(run.value->records.size(), 20000u);
  EXPECT_EQ(run.value->records[6]->NetworkLogin(), "u7");
  ASSERT_TRUE(run.value->records[6]->userRow);
  EXPECT_EQ(CUserTable::ColumnText(run.value->records[6]->userRow.get(), 2), "Seven");
  // The read's progress, in order, over the file's bytes.
  ASSERT_FALSE(run.seen.empty());
  int64_t last = -1;
  for (const auto& r : run.seen) {
    EXPECT_EQ(r.title, "Reading User Data");
    EXPECT_GE(r.done, last);
    last = r.done;
  }
  EXPECT_EQ(last, static_cast<int64_t>(fs::file_size(path)));

  auto missing = RunJob<LoadedDatabase>(window_, shown_, [&](platform::Progress& p, platform::UserInteraction& w) {
    return RunLoadJob(root_ + "/missing.hsr", nullptr, p, w);
  });
  ASSERT_TRUE(missing.value);
  EXPECT_FALSE(missing.value->result.error.empty());
  ASSERT_EQ(shown_.messages.size(), 1u);
  EXPECT_EQ(shown_.messages[0].text.rfind("Unable to open HSR database '", 0), 0u) << shown_.messages[0].text;
  EXPECT_EQ(shown_.threads[0], std::this_thread::get_id());
}

TEST_F(WindowJobsTest, ExportWritesTheChosenRecordsOnTheWorker) {
  HsrRecordList records;
  ASSERT_TRUE(CHSRDatabase::LoadBytes(DatabaseText(3000), records, {}).error.empty());
  ExportJob job;
  job.path = root_ + "/out.csv";
  job.records = &records;
  job.selectedOnly = true;
  for (size_t i = 0; i < records.size(); i += 3) job.chosen.insert(records[i].get());
  auto run = RunJob<std::string>(window_, shown_, [&](platform::Progress& p, platform::UserInteraction&) {
    return RunExportJob(job, p);
  });
  ASSERT_TRUE(run.value);
  EXPECT_EQ(*run.value, "");
  const std::string csv = testsupport::ReadFile(job.path);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 1000);
  EXPECT_NE(csv.find("\"record 1\""), std::string::npos);
  EXPECT_EQ(csv.find("\"record 2\""), std::string::npos);

  // A folder that cannot be written: the job says why and leaves nothing behind.
  job.path = root_ + "/no such folder/out.csv";
  auto failed = RunJob<std::string>(window_, shown_, [&](platform::Progress& p, platform::UserInteraction&) {
    return RunExportJob(job, p);
  });
  ASSERT_TRUE(failed.value);
  EXPECT_NE(*failed.value, "");
  EXPECT_FALSE(fs::exists(job.path));
}

TEST_F(WindowJobsTest, SynchronisationAppendsOnTheWorkerAndAsksNothingOfItsThread) {
  std::string batch;
  for (const char* login : {"ann", "bob"}) {
    CHSRRecord r;
    r.SetNetworkLogin(login);
    r.endOfPeriod = 1710460800;
    r.SetComments(std::string("from ") + login);
    batch += r.Encode() + "\n";
  }
  ASSERT_TRUE(testsupport::WriteFile(root_ + "/filing/SubmittedHSRs.hsr", batch));
  auto run = RunJob<SyncResult>(window_, shown_, [&](platform::Progress&, platform::UserInteraction& w) {
    return RunSyncJob(*config_, "", true, w);
  });
  ASSERT_TRUE(run.value);
  EXPECT_EQ(*run.value, SyncResult::Appended);
  const std::string master = testsupport::ReadFile(config_->MasterDatabaseFile());
  EXPECT_NE(master.find("from%20ann"), std::string::npos);
  EXPECT_NE(master.find("from%20bob"), std::string::npos);

  // Nothing waiting: the operator is told, on the window's thread, while the worker waits.
  shown_.messages.clear();
  shown_.threads.clear();
  auto again = RunJob<SyncResult>(window_, shown_, [&](platform::Progress&, platform::UserInteraction& w) {
    return RunSyncJob(*config_, "", true, w);
  });
  ASSERT_TRUE(again.value);
  EXPECT_EQ(*again.value, SyncResult::NothingNew);
  ASSERT_EQ(shown_.messages.size(), 1u);
  EXPECT_EQ(shown_.messages[0].text,
            "No new Health Status Reports were found during synchronization with filing location.");
  EXPECT_EQ(shown_.threads[0], std::this_thread::get_id());
}

class BuildJobTest : public WindowJobsTest {
 protected:
  void MakeCompany(int users) {
    reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReportsEnabled", 0);
    std::string hr = "PKey=Login,Name\n";
    for (int i = 0; i < users; ++i) hr += "u" + std::to_string(i) + ",User " + std::to_string(i) + "\n";
    ASSERT_TRUE(testsupport::WriteFile(root_ + "/hr/people.csv", hr));
    ASSERT_TRUE(testsupport::WriteFile(root_ + "/hr/UMAccess.txt", platform::UserName() + ",+\n"));
    for (int i = 0; i < users; ++i) {
      common::DailyRecord day = common::DailyRecord::Fresh();
      const int64_t midnight = common::LocalDate(2024, 3, 4 + i % 3);
      day.Date = static_cast<uint32_t>(midnight + 10 * 3600);
      day.StartOfDay = static_cast<uint32_t>(midnight + 9 * 3600);
      day.EndOfDay = static_cast<uint32_t>(midnight + 17 * 3600);
      day.WorkSecs = 3600;
      std::ofstream(root_ + "/data/u" + std::to_string(i) + ".tid", std::ios::binary)
          << udftest::FileBytes({day});
    }
  }
  // "Now" for the build: the default period of 10 days ends on 10 March.
  const int64_t now_ = common::LocalDate(2024, 3, 11) + 12 * 3600;
};

TEST_F(BuildJobTest, BuildRunsOnTheWorkerAndConcludesOnTheWindowsThread) {
  MakeCompany(600);
  CGroupBuild build(*config_, shown_);  // the build's seam: the window's
  build.threads = 2;
  auto run = RunJob<BuildOutcome>(window_, shown_, [&](platform::Progress& p, platform::UserInteraction&) {
    return RunBuildJob(build, *config_, true, now_, p);
  });
  ASSERT_TRUE(run.value);
  // The build showed nothing from the worker; its outcome is concluded here.
  EXPECT_TRUE(shown_.messages.empty());
  build.Conclude(*run.value);
  const std::string path = run.value->path;
  EXPECT_EQ(build.DatabasePath(), path);
  EXPECT_NE(path.find("Data From 03-01-2024 to 03-10-2024"), std::string::npos) << path;
  std::ifstream in(path);
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(in), {}, '\n'), 600);
  // Its bar (the build's stages, each from 0 to its end) went up to the end.
  ASSERT_FALSE(run.seen.empty());
  double most = 0;
  for (const auto& r : run.seen) most = std::max(most, r.fraction);
  EXPECT_DOUBLE_EQ(most, 1.0);
  EXPECT_EQ(build.FilesCounted(), 600);
  EXPECT_TRUE(shown_.messages.empty());
}

TEST_F(BuildJobTest, TheWindowsCancelStopsTheBuildAndAMissingHRFileIsToldOnItsThread) {
  MakeCompany(1500);
  CGroupBuild build(*config_, shown_);
  build.threads = 2;
  auto run = RunJob<BuildOutcome>(
      window_, shown_,
      [&](platform::Progress& p, platform::UserInteraction&) { return RunBuildJob(build, *config_, true, now_, p); },
      [](platform::JobRunner& runner, const JobRun<BuildOutcome>& sofar) {
        // The operator presses Cancel as soon as the progress dialog shows the build.
        if (!sofar.seen.empty()) runner.Cancel();
      });
  ASSERT_TRUE(run.value);
  EXPECT_TRUE(run.cancelled);
  EXPECT_TRUE(run.value->cancelled);
  EXPECT_EQ(run.value->path, "");
  for (const auto& e : fs::directory_iterator(root_ + "/work"))
    EXPECT_NE(e.path().filename().string().rfind("Data From", 0), 0u) << e.path() << ": written after a cancel";

  // Without its HR file the build fails; the warning comes up on the window's thread, when the
  // outcome is concluded there.
  fs::remove(root_ + "/hr/people.csv");
  build.Reset();
  shown_.messages.clear();
  shown_.threads.clear();
  auto failed = RunJob<BuildOutcome>(window_, shown_, [&](platform::Progress& p, platform::UserInteraction&) {
    return RunBuildJob(build, *config_, true, now_, p);
  });
  ASSERT_TRUE(failed.value);
  EXPECT_EQ(failed.value->path, kLoadFailed);
  EXPECT_TRUE(shown_.messages.empty());
  build.Conclude(*failed.value);
  ASSERT_FALSE(shown_.messages.empty());
  for (std::thread::id t : shown_.threads) EXPECT_EQ(t, std::this_thread::get_id());
}

}  // namespace
}  // namespace flockview
