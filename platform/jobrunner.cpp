#include "platform/jobrunner.h"

#include <mutex>

namespace platform {

// Shared by the runner, its worker and every function posted to the UI thread, so that a posted
// function run after the runner is gone finds "not alive" and does nothing.
struct JobRunner::State {
  std::mutex mutex;
  PostFn post;
  Progress::Options options;
  bool alive = true;
  bool running = false;
  CancelToken cancel;
  ProgressFn onProgress;
  std::optional<ProgressReport> pending;  // newest report not yet delivered
  bool progressPosted = false;            // a delivery of `pending` is queued
};

// Hands the worker's reports to the UI thread, keeping at most one delivery queued.
class JobRunner::PostingSink : public ProgressSink {
 public:
  explicit PostingSink(std::shared_ptr<JobRunner::State> state) : state_(std::move(state)) {}
  void Report(const ProgressReport& report) override;

 private:
  std::shared_ptr<JobRunner::State> state_;
};

void JobRunner::PostingSink::Report(const ProgressReport& report) {
  bool post = false;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->alive || !state_->onProgress) return;
    state_->pending = report;
    if (!state_->progressPosted) post = state_->progressPosted = true;
  }
  if (!post) return;
  state_->post([state = state_] {
    std::optional<ProgressReport> r;
    ProgressFn fn;
    {
      std::lock_guard lock(state->mutex);
      state->progressPosted = false;
      if (!state->alive || !state->pending) return;
      r = std::move(state->pending);
      state->pending.reset();
      fn = state->onProgress;
    }
    fn(*r);
  });
}

JobRunner::JobRunner(PostFn postToUi, Progress::Options progressOptions)
    : state_(std::make_shared<State>()) {
  state_->post = std::move(postToUi);
  state_->options = progressOptions;
}

JobRunner::~JobRunner() {
  {
    std::lock_guard lock(state_->mutex);
    state_->alive = false;
    state_->cancel.Cancel();
  }
  if (worker_.joinable()) worker_.join();
}

void JobRunner::Cancel() {
  std::lock_guard lock(state_->mutex);
  state_->cancel.Cancel();
}

bool JobRunner::Running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

bool JobRunner::StartErased(std::function<void(Progress&)> work,
                            std::function<void(bool, std::string)> done, ProgressFn onProgress) {
  CancelToken token;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running) return false;
    state_->running = true;
    state_->cancel = token;
    state_->onProgress = std::move(onProgress);
    state_->pending.reset();
  }
  // The previous worker has posted its outcome and is ending.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([state = state_, token, work = std::move(work), done = std::move(done)]() mutable {
    std::string error;
    {
      PostingSink sink(state);
      Progress progress(&sink, token, state->options);
      try {
        work(progress);
      } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "unknown error";
      } catch (...) {
        error = "unknown error";
      }
    }
    bool cancelled = token.Cancelled();
    state->post([state, cancelled, error = std::move(error), done = std::move(done)]() mutable {
      {
        std::lock_guard lock(state->mutex);
        if (!state->alive) return;
        state->running = false;
      }
      done(cancelled, std::move(error));
    });
  });
  return true;
}

}  // namespace platform
