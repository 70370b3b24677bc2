#pragma once
// Runs long work on a worker thread and hands its progress and its outcome to the UI thread.
//
// The caller gives a "post" function that queues a function to run on the UI thread (the Qt side
// wraps QMetaObject::invokeMethod with a queued connection; tests use a plain queue they drain).
// Posted functions must run in the order they were posted. The work receives a Progress; its reports
// reach the UI thread coalesced (only the newest waiting report is delivered, never an older one
// after a newer), then the outcome arrives exactly once, after the last report. Cancel() sets the
// work's cancel flag; the work reads it and stops at its next check.
//
// Destroying the runner cancels the running work and joins the worker; what was posted but not yet
// run is then dropped (the callbacks are never called after the runner is gone). The work must not
// wait on the UI thread.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/progress.h"

namespace platform {

/// What the UI thread receives when the work ends.
template <class R>
struct JobOutcome {
  std::optional<R> value;   ///< the work's result; empty when the work threw
  std::string error;        ///< the escaped exception's text, when it threw
  bool cancelled = false;   ///< cancel had been requested when the work ended
};

class JobRunner {
 public:
  using Task = std::function<void()>;
  using PostFn = std::function<void(Task)>;
  using ProgressFn = std::function<void(const ProgressReport&)>;

  explicit JobRunner(PostFn postToUi, Progress::Options progressOptions = {});
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  /// Starts work(Progress&) -> R on a worker thread; onProgress (may be empty) and done(JobOutcome<R>)
  /// run on the UI thread. Returns false (and starts nothing) while an earlier job's outcome has not
  /// been delivered yet. Call from the UI thread.
  template <class Work, class Done>
  bool Start(Work work, Done done, ProgressFn onProgress = {}) {
    using R = std::invoke_result_t<Work&, Progress&>;
    auto outcome = std::make_shared<JobOutcome<R>>();
    return StartErased(
        [work = std::move(work), outcome](Progress& progress) mutable {
          outcome->value.emplace(work(progress));
        },
        [done = std::move(done), outcome](bool cancelled, std::string error) mutable {
          outcome->cancelled = cancelled;
          outcome->error = std::move(error);
          done(std::move(*outcome));
        },
        std::move(onProgress));
  }

  /// Asks the running work to stop (any thread).
  void Cancel();
  /// True from Start until the outcome has been delivered on the UI thread.
  bool Running() const;

 private:
  struct State;
  class PostingSink;
  bool StartErased(std::function<void(Progress&)> work,
                   std::function<void(bool cancelled, std::string error)> done, ProgressFn onProgress);

  std::shared_ptr<State> state_;
  std::thread worker_;
};

}  // namespace platform
