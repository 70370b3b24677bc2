#include "flockview/reports/ui/longwork.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace flockview::ui {

namespace {

// The seam handed to the worker. Progress is state under a lock; questions run on the
// user-interface thread through a blocking queued call (the dialog's event loop answers them).
class WorkerInteraction : public platform::UserInteraction {
 public:
  WorkerInteraction(platform::UserInteraction& shown, QObject* uiObject, std::string title)
      : shown_(shown), uiObject_(uiObject) {
    state_.title = std::move(title);
  }

  struct State {
    std::string title, text;
    int lower = 0, upper = 0, pos = 0;
    bool open = false;
  };
  State Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
  }
  void Cancel() { cancelled_.store(true); }

  platform::Answer Message(const std::string& text, const std::string& caption,
                           platform::Buttons buttons, platform::Icon icon) override {
    platform::Answer answer = platform::Answer::Ok;
    OnUiThread([&] { answer = shown_.Message(text, caption, buttons, icon); });
    return answer;
  }
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override {
    std::optional<std::string> answer;
    OnUiThread([&] { answer = shown_.PromptPassword(caption, prompt); });
    return answer;
  }
  void ProgressOpen(const std::string& title) override {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.title = title;
    state_.text.clear();
    state_.lower = state_.upper = state_.pos = 0;
    state_.open = true;
  }
  void ProgressText(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.text = text;
  }
  void ProgressRange(int lower, int upper) override {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.lower = std::min(lower, upper);
    state_.upper = std::max(lower, upper);
  }
  void ProgressPos(int pos) override {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.pos = pos;
  }
  void ProgressClose() override {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.open = false;
  }
  bool ProgressCancelled() override { return cancelled_.load(); }

 private:
  void OnUiThread(const std::function<void()>& call) {
    if (QThread::currentThread() == uiObject_->thread())
      call();
    else
      QMetaObject::invokeMethod(uiObject_, call, Qt::BlockingQueuedConnection);
  }

  platform::UserInteraction& shown_;
  QObject* uiObject_;
  std::mutex mutex_;
  State state_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

void RunLongWork(QWidget* parent, platform::UserInteraction& shown, const LongWorkOptions& options,
                 const std::function<void(platform::UserInteraction& worker)>& work) {
  QDialog dialog(parent);
  dialog.setObjectName("workProgress");
  dialog.setWindowTitle(QString::fromLatin1(options.title.c_str()));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumWidth(380);
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(QString::fromLatin1(options.title.c_str()), &dialog);
  text->setObjectName("workText");
  auto* bar = new QProgressBar(&dialog);
  bar->setObjectName("workBar");
  bar->setRange(0, 0);  // busy until the work gives a range
  auto* cancel = new QPushButton(QObject::tr("Cancel"), &dialog);
  cancel->setObjectName("workCancel");
  cancel->setEnabled(options.cancellable);
  layout->addWidget(text);
  layout->addWidget(bar);
  layout->addWidget(cancel, 0, Qt::AlignRight);

  WorkerInteraction worker(shown, &dialog, options.title);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
    worker.Cancel();
    cancel->setEnabled(false);
    cancel->setText(QObject::tr("Cancelling..."));
  });
  // Closing the dialog by the window manager counts as Cancel when the work allows it.
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [&] {
    if (options.cancellable) worker.Cancel();
  });

  std::atomic<bool> done{false};
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    const WorkerInteraction::State s = worker.Snapshot();
    if (!s.title.empty()) dialog.setWindowTitle(QString::fromLatin1(s.title.c_str()));
    const std::string& line = !s.text.empty() ? s.text : s.title;
    text->setText(QString::fromLatin1(line.c_str()));
    if (s.upper > s.lower) {
      bar->setRange(s.lower, s.upper);
      bar->setValue(std::clamp(s.pos, s.lower, s.upper));
    } else {
      bar->setRange(0, 0);
    }
    if (done.load()) loop.quit();
  });

  std::thread thread([&] {
    work(worker);
    done.store(true);
  });
  poll.start();
  // Shown at once: being modal, it also keeps the operator from changing records the work reads.
  dialog.show();
  loop.exec();
  thread.join();
  poll.stop();
  dialog.hide();
}

}  // namespace flockview::ui
