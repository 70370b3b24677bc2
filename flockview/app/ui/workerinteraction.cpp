#include "flockview/app/ui/workerinteraction.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace flockview::ui {

WorkerInteraction::WorkerInteraction(platform::UserInteraction& uiSeam, QObject* context,
                                     std::function<void(const std::string&, int, int)> report,
                                     std::function<bool()> cancelled)
    : ui_(uiSeam), context_(context), report_(std::move(report)), cancelled_(std::move(cancelled)) {}

void WorkerInteraction::OnUiThread(const std::function<void()>& fn) {
  if (!context_ || QThread::currentThread() == context_->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(context_.data(), fn, Qt::BlockingQueuedConnection);
}

platform::Answer WorkerInteraction::Message(const std::string& text, const std::string& caption,
                                            platform::Buttons buttons, platform::Icon icon) {
  platform::Answer answer = platform::Answer::Cancel;
  OnUiThread([&] { answer = ui_.Message(text, caption, buttons, icon); });
  return answer;
}

std::optional<std::string> WorkerInteraction::PromptPassword(const std::string& caption,
                                                             const std::string& prompt) {
  std::optional<std::string> entry;
  OnUiThread([&] { entry = ui_.PromptPassword(caption, prompt); });
  return entry;
}

void WorkerInteraction::Report() {
  if (report_) report_(text_, pos_ - lower_, upper_ - lower_);
}

void WorkerInteraction::ProgressOpen(const std::string& title) {
  text_ = title;
  pos_ = lower_;
  Report();
}
void WorkerInteraction::ProgressText(const std::string& text) {
  text_ = text;
  Report();
}
void WorkerInteraction::ProgressRange(int lower, int upper) {
  lower_ = std::min(lower, upper);
  upper_ = std::max(lower, upper);
  Report();
}
void WorkerInteraction::ProgressPos(int pos) {
  pos_ = pos;
  Report();
}
bool WorkerInteraction::ProgressCancelled() { return cancelled_ && cancelled_(); }

}  // namespace flockview::ui
