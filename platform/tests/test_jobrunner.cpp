/*
 * Exercises the background job runner against FakeUiQueue, which stands in for an event loop: the
 * runner hands callbacks to the queue's post function, and the test thread runs them, so every
 * outcome and progress callback can be checked for the thread it ran on. The tests check that work
 * runs off that thread and that only one job runs at a time. They also check that progress reports
 * come before the single outcome, that cancel and escaped exceptions show in the outcome, and that
 * destroying a running runner cancels, joins and silences it.
 */
#include "platform/jobrunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace platform;

namespace {

// Stands in for the UI thread's event queue: workers post, the test thread runs what was posted.
class FakeUiQueue {
 public:
  // The returned function captures this, so the queue must outlive every runner posting through
  // it; notify_all wakes a RunUntil waiting on the test thread.
  JobRunner::PostFn Poster() {
    return [this](JobRunner::Task task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      cv_.notify_all();
    };
  }
  // Runs posted tasks on this thread until pred() holds; false after a 20 s timeout.
  template <class Pred>
  bool RunUntil(Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
      JobRunner::Task task;
      {
        std::unique_lock lock(mutex_);
        // Returns false only when the deadline passes with nothing queued; the predicate form
        // re-checks after a spurious wake-up.
        if (!cv_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs outside the lock, because a task may itself post, which takes mutex_ again.
      task();
    }
    return true;
  }
  // Runs whatever is queued now.
  void Drain() {
    // Stops the first time the queue is found empty; anything a task posts while running is picked
    // up by the same loop.
    for (;;) {
      JobRunner::Task task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<JobRunner::Task> tasks_;
};

// A zero throttle interval lets every change of position through, so the tests can count and order
// the reports.
const Progress::Options kEveryChange{std::chrono::milliseconds(0)};

}  // namespace

TEST(JobRunner, WorkRunsOffTheUiThreadAndTheOutcomeArrivesOnceAfterItsProgress) {
  FakeUiQueue ui;
  JobRunner runner(ui.Poster(), kEveryChange);
  const auto uiThread = std::this_thread::get_id();
  std::thread::id workThread;
  std::vector<ProgressReport> seen;
  int outcomes = 0;
  int result = 0;
  // Start takes the work, the outcome callback and an optional progress callback, which later
  // calls leave out, and returns whether it accepted the job.
  ASSERT_TRUE(runner.Start(
      [&workThread](Progress& p) {
        workThread = std::this_thread::get_id();
        p.Stage("Counting", 50);
        for (int i = 1; i <= 50; ++i) p.Set(i);
        return 42;
      },
      [&](JobOutcome<int> o) {
        ++outcomes;
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        ASSERT_TRUE(o.value);
        result = *o.value;
        EXPECT_FALSE(o.cancelled);
        EXPECT_TRUE(o.error.empty());
      },
      [&](const ProgressReport& r) {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        // Every progress report has to reach the UI side before the outcome does.
        EXPECT_EQ(outcomes, 0);
        seen.push_back(r);
      }));
  EXPECT_TRUE(runner.Running());
  // A second job is refused while the first one is still running.
  EXPECT_FALSE(runner.Start([](Progress&) { return 0; }, [](JobOutcome<int>) {}));
  // Runs the posted callbacks on this thread until the outcome arrives; both callbacks check that
  // they run on uiThread.
  ASSERT_TRUE(ui.RunUntil([&] { return outcomes > 0; }));
  EXPECT_NE(workThread, uiThread);
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(runner.Running());
  ASSERT_FALSE(seen.empty());
  // done never decreases from one report to the next, and the last report shows all 50 steps.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].done, seen[i].done);
  EXPECT_EQ(seen.back().done, 50);
  // Running whatever is still queued shows that the outcome was posted only once.
  ui.Drain();
  EXPECT_EQ(outcomes, 1);
}

TEST(JobRunner, CancelStopsTheWorkAndTheOutcomeSaysSo) {
  FakeUiQueue ui;
  JobRunner runner(ui.Poster(), kEveryChange);
  std::optional<JobOutcome<long>> outcome;
  bool askedToStop = false;
  ASSERT_TRUE(runner.Start(
      [](Progress& p) {
        // A total of 0 leaves the stage open-ended. The loop stops on cancel, or after two billion
        // steps, so a lost cancel cannot hang the test.
        p.Stage("Endless", 0);
        long steps = 0;
        while (!p.Cancelled() && steps < 2'000'000'000L) {
          p.Advance();
          ++steps;
        }
        return steps;
      },
      [&](JobOutcome<long> o) { outcome = std::move(o); },
      [&](const ProgressReport& r) {
        // Cancel is requested from the progress callback, on the UI thread, once at least 100
        // steps are reported; askedToStop limits it to one call.
        if (r.done >= 100 && !askedToStop) {
          askedToStop = true;
          runner.Cancel();
        }
      }));
  ASSERT_TRUE(ui.RunUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(askedToStop);
  // A cancelled job still delivers the value its work returned, flagged as cancelled.
  EXPECT_TRUE(outcome->cancelled);
  ASSERT_TRUE(outcome->value);
  EXPECT_LT(*outcome->value, 2'000'000'000L);
}

TEST(JobRunner, AnEscapedExceptionBecomesTheOutcomesError) {
  FakeUiQueue ui;
  JobRunner runner(ui.Poster());
  std::optional<JobOutcome<int>> outcome;
  // The exception's message becomes the outcome's error, and value stays empty.
  ASSERT_TRUE(runner.Start([](Progress&) -> int { throw std::runtime_error("disk gone"); },
                           [&](JobOutcome<int> o) { outcome = std::move(o); }));
  ASSERT_TRUE(ui.RunUntil([&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->value);
  EXPECT_EQ(outcome->error, "disk gone");
  // The runner takes the next job once the outcome is in.
  std::optional<JobOutcome<int>> second;
  ASSERT_TRUE(runner.Start([](Progress&) { return 7; }, [&](JobOutcome<int> o) { second = std::move(o); }));
  ASSERT_TRUE(ui.RunUntil([&] { return second.has_value(); }));
  EXPECT_EQ(second->value, 7);
}

TEST(JobRunner, DestroyingARunningJobCancelsJoinsAndDropsItsCallbacks) {
  FakeUiQueue ui;
  // Counts calls to both the outcome and the progress callbacks, which must stay at zero after the
  // runner is destroyed.
  int calls = 0;
  bool sawCancel = false;
  {
    JobRunner runner(ui.Poster(), kEveryChange);
    // Destruction has to wait until the worker is inside its wait loop; otherwise the test would
    // not show that the loop was cancelled.
    std::atomic<bool> started{false};
    ASSERT_TRUE(runner.Start(
        [&](Progress& p) {
          p.Stage("Waiting", 0);
          started = true;
          while (!p.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          sawCancel = true;
          return 0;
        },
        [&](JobOutcome<int>) { ++calls; }, [&](const ProgressReport&) { ++calls; }));
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(sawCancel);  // the destructor joined the worker after cancelling it
  ui.Drain();              // what the worker posted is dropped
  EXPECT_EQ(calls, 0);
}
