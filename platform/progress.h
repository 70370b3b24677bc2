#pragma once
// Progress of long work. The work receives a Progress by reference and reports stages (a title and a
// total), its position in the stage and an optional detail text; parts of the work take a sub-range
// (a child Progress mapped onto part of the parent's stage). A cancel request can be made and read
// from any thread. Every Progress is closed by scope.
//
// Whoever shows progress implements ProgressSink: the progress window (through the job runner), the
// terminal line of the headless modes, tests. Reports to the sink are throttled: stage and text
// changes always pass, position changes at most once per interval (and when a stage reaches its end),
// so a loop may call Advance() millions of times.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

/// What a sink is shown: the innermost active stage and the overall fraction done.
struct ProgressReport {
  std::string title;        ///< title of the current stage ("Processing User Data Files")
  std::string text;         ///< detail line; empty when none
  std::int64_t done = 0;    ///< position in the current stage
  std::int64_t total = 0;   ///< size of the current stage; 0 when unknown
  double fraction = 0.0;    ///< the whole work done, 0..1 (sub-ranges mapped onto their parents)
  bool operator==(const ProgressReport&) const = default;
};

/// Receives the reports of one piece of work, on the thread that does the work (calls are
/// serialised). A sink must not call back into the Progress that reports to it, except Cancel.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Report(const ProgressReport& report) = 0;
  /// Called once when the outermost Progress closes.
  virtual void Closed() {}
};

/// A cancel flag shared between the work and whoever may stop it. Copies share one flag; reading and
/// setting are safe from any thread.
class CancelToken {
 public:
  CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void Cancel() const { flag_->store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return flag_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

class Progress {
 public:
  struct Options {
    /// Least time between two position-only reports; zero reports every change.
    std::chrono::milliseconds interval{50};
  };

  /// Outermost progress reporting to sink (not owned; may be null for silent work). The sink must
  /// outlive this object.
  explicit Progress(ProgressSink* sink = nullptr, CancelToken cancel = {});
  Progress(ProgressSink* sink, CancelToken cancel, Options options);
  /// Closes (see Close).
  ~Progress();
  Progress(Progress&& other) noexcept;
  Progress& operator=(Progress&&) = delete;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /// Starts a stage: title, size (0 when unknown); the position goes back to 0, the text is cleared.
  void Stage(std::string title, std::int64_t total);
  /// Sets the detail line of the current stage.
  void Text(std::string text);
  /// Sets the position in the current stage (clamped to 0..total when the total is known).
  void Set(std::int64_t done);
  /// Moves the position on by n. Safe to call from several threads working on one stage.
  void Advance(std::int64_t n = 1);

  /// A child mapped onto positions [from, to) of the current stage. The child's own stages report
  /// their titles and positions; when the child closes, this progress stands at `to` and its own
  /// title and text are shown again. Use the parent only after the child has closed, and do not
  /// move a progress while a child of it is open.
  [[nodiscard]] Progress Sub(std::int64_t from, std::int64_t to);

  /// Cancel requests reach the whole tree (parent, children and the token's other holders).
  void Cancel() const { cancel_.Cancel(); }
  bool Cancelled() const { return cancel_.Cancelled(); }
  const CancelToken& Token() const { return cancel_; }

  std::int64_t Done() const;
  std::int64_t Total() const;

  /// Ends this progress: a child completes its range in the parent; the outermost sends the last
  /// report and then Closed() to the sink. Later calls do nothing.
  void Close();

 private:
  struct Shared;
  Progress(std::shared_ptr<Shared> shared, Progress* parent, double lo, double hi);
  double FractionLocked() const;
  void FillLocked(ProgressReport& r) const;
  void EmitLocked(bool force);

  std::shared_ptr<Shared> shared_;
  CancelToken cancel_;
  Progress* parent_ = nullptr;
  double lo_ = 0.0, hi_ = 1.0;  // this progress's part of the whole
  std::string title_, text_;
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  std::int64_t subTo_ = -1;     // parent position to take when the open child closes
  bool closed_ = false;
};

/// For tests: keeps every report and counts Closed() calls; safe from any thread.
class RecordingProgressSink : public ProgressSink {
 public:
  void Report(const ProgressReport& report) override;
  void Closed() override;
  std::vector<ProgressReport> Reports() const;
  int ClosedCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ProgressReport> reports_;
  int closed_ = 0;
};

}  // namespace platform
