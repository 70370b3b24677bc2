/*
 * Tracks nested progress as a tree of Progress objects that share one lock, one sink and one
 * throttle. Sub hands out a child that owns a slice [lo, hi] of its parent's fraction. Every
 * change fills a report from the progress that changed and makes it the shown one. Closing a child
 * moves the parent to the end of that child's slice and shows the parent again. Closing the root
 * sends a final report and then Closed to the sink.
 */
#include "platform/progress.h"

#include <algorithm>
#include <utility>

namespace platform {

// One per tree of progresses: the sink, the lock that serialises every report, the throttle clock
// and the progress whose stage is shown.
struct Progress::Shared {
  std::mutex mutex;
  ProgressSink* sink = nullptr;
  Progress::Options options;
  // Time of the last report sent, used by the throttle in EmitLocked.
  std::chrono::steady_clock::time_point lastEmit{};
  // False until the first report, so the first report always passes.
  bool emitted = false;
  // Copy of the last report sent; an equal new report is dropped.
  ProgressReport last;
  // The progress whose stage the sink last saw.
  const Progress* current = nullptr;
};

Progress::Progress(ProgressSink* sink, CancelToken cancel) : Progress(sink, std::move(cancel), Options{}) {}

Progress::Progress(ProgressSink* sink, CancelToken cancel, Options options)
    : shared_(std::make_shared<Shared>()), cancel_(std::move(cancel)) {
  shared_->sink = sink;
  shared_->options = options;
  shared_->current = this;
}

Progress::Progress(std::shared_ptr<Shared> shared, Progress* parent, double lo, double hi)
    : shared_(std::move(shared)), cancel_(parent->cancel_), parent_(parent), lo_(lo), hi_(hi) {}

// Takes the other's lock and marks it closed, so its destructor sends no report and does not move
// a parent.
Progress::Progress(Progress&& other) noexcept : cancel_(other.cancel_) {
  std::lock_guard lock(other.shared_->mutex);
  shared_ = other.shared_;
  parent_ = other.parent_;
  lo_ = other.lo_;
  hi_ = other.hi_;
  title_ = std::move(other.title_);
  text_ = std::move(other.text_);
  total_ = other.total_;
  done_ = other.done_;
  subTo_ = other.subTo_;
  closed_ = other.closed_;
  other.closed_ = true;
  if (shared_->current == &other) shared_->current = this;
}

Progress::~Progress() { Close(); }

double Progress::FractionLocked() const {
  // With no total the fraction stays at the start of the slice. With lo 0.2, hi 0.6, done 3 and
  // total 4 it is 0.2 + 0.4 * 3/4 = 0.5.
  if (total_ <= 0) return lo_;
  return lo_ + (hi_ - lo_) * static_cast<double>(done_) / static_cast<double>(total_);
}

void Progress::FillLocked(ProgressReport& r) const {
  r.title = title_;
  r.text = text_;
  r.done = done_;
  r.total = total_;
  r.fraction = std::clamp(FractionLocked(), 0.0, 1.0);
}

// Sends the shown progress's state to the sink. Position-only changes (force false) pass at most
// once per interval, or when the stage reaches its end.
void Progress::EmitLocked(bool force) {
  Shared& s = *shared_;
  s.current = this;
  if (!s.sink) return;
  ProgressReport r;
  FillLocked(r);
  // Drops a report equal to the last one before the throttle is even checked.
  if (s.emitted && r == s.last) return;
  auto now = std::chrono::steady_clock::now();
  bool atEnd = total_ > 0 && done_ >= total_;
  // Reports are forced or reach the stage's end, or else come at least one interval after the
  // previous report.
  if (!force && !atEnd && s.emitted && now - s.lastEmit < s.options.interval) return;
  s.last = r;
  s.emitted = true;
  s.lastEmit = now;
  s.sink->Report(r);
}

void Progress::Stage(std::string title, std::int64_t total) {
  std::lock_guard lock(shared_->mutex);
  if (closed_) return;
  title_ = std::move(title);
  text_.clear();
  // A negative total becomes 0, a stage without a known size.
  total_ = std::max<std::int64_t>(0, total);
  done_ = 0;
  EmitLocked(true);
}

void Progress::Text(std::string text) {
  std::lock_guard lock(shared_->mutex);
  if (closed_) return;
  text_ = std::move(text);
  EmitLocked(true);
}

void Progress::Set(std::int64_t done) {
  std::lock_guard lock(shared_->mutex);
  if (closed_) return;
  done_ = std::max<std::int64_t>(0, done);
  // Done is capped at the total only when a total is known.
  if (total_ > 0) done_ = std::min(done_, total_);
  EmitLocked(false);
}

void Progress::Advance(std::int64_t n) {
  std::lock_guard lock(shared_->mutex);
  if (closed_) return;
  done_ = std::max<std::int64_t>(0, done_ + n);
  if (total_ > 0) done_ = std::min(done_, total_);
  EmitLocked(false);
}

// Maps parent steps to a fraction range. With lo 0, hi 1 and total 10, Sub(2, 5) gives a child for
// 0.2 to 0.5. When the total is 0, the child's range collapses to lo_.
Progress Progress::Sub(std::int64_t from, std::int64_t to) {
  double lo, hi;
  {
    std::lock_guard lock(shared_->mutex);
    double f0 = lo_, f1 = lo_;
    if (total_ > 0) {
      from = std::clamp<std::int64_t>(from, 0, total_);
      to = std::clamp<std::int64_t>(to, from, total_);
      double span = (hi_ - lo_) / static_cast<double>(total_);
      f0 = lo_ + span * static_cast<double>(from);
      f1 = lo_ + span * static_cast<double>(to);
    }
    lo = f0;
    hi = f1;
    // Kept so the child's Close can move this progress to `to`.
    subTo_ = to;
  }
  return Progress(shared_, this, lo, hi);
}

std::int64_t Progress::Done() const {
  std::lock_guard lock(shared_->mutex);
  return done_;
}

std::int64_t Progress::Total() const {
  std::lock_guard lock(shared_->mutex);
  return total_;
}

void Progress::Close() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  if (closed_) return;
  closed_ = true;
  // parent_ is a raw pointer, so the parent must outlive every child it hands out.
  if (parent_) {
    // The parent takes up where this child's range ends and is shown again.
    Progress& p = *parent_;
    if (p.subTo_ >= 0) {
      // max keeps the parent from moving backward; -1 marks that no child end is waiting.
      p.done_ = std::max(p.done_, p.subTo_);
      p.subTo_ = -1;
    }
    if (!p.closed_) p.EmitLocked(true);
    return;
  }
  if (shared_->sink) {
    EmitLocked(true);
    shared_->sink->Closed();
  }
}

// Keeps every report in order under its own lock; Reports returns a copy.
void RecordingProgressSink::Report(const ProgressReport& report) {
  std::lock_guard lock(mutex_);
  reports_.push_back(report);
}

void RecordingProgressSink::Closed() {
  std::lock_guard lock(mutex_);
  ++closed_;
}

std::vector<ProgressReport> RecordingProgressSink::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

int RecordingProgressSink::ClosedCount() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace platform
