// Long work runs on a worker thread while the dialog on the user-interface thread shows its
// progress, takes Cancel and answers the work's questions.
#include "flockview/reports/ui/longwork.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace flockview::ui;

namespace {

QDialog* ProgressDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "workProgress" && w->isVisible()) return static_cast<QDialog*>(w);
  return nullptr;
}

TEST(LongWork, RunsOffTheUiThreadShowsProgressAndCancels) {
  platform::ScriptedUserInteraction shown;
  shown.answers = {platform::Answer::No};
  QThread* uiThread = QThread::currentThread();
  std::atomic<bool> onWorker{false};
  std::atomic<int> reached{0};
  std::string barSeen, textSeen;
  platform::Answer answered = platform::Answer::Ok;

  // While the work runs, the dialog shows its stage; then Cancel is pressed.
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QDialog* d = ProgressDialog();
    if (!d || reached.load() < 50) return;
    auto* bar = d->findChild<QProgressBar*>("workBar");
    textSeen = d->findChild<QLabel*>("workText")->text().toStdString();
    if (bar->maximum() > 0 && bar->value() > 0) barSeen = "moving";
    d->findChild<QPushButton*>("workCancel")->click();
    watch.stop();
  });
  watch.start();

  const bool finished = RunLongWork(nullptr, shown, {"Building Database", true},
      [&](platform::Progress& progress, platform::UserInteraction& worker) {
        onWorker = QThread::currentThread() != uiThread;
        answered = worker.Message("Go on?", "Question", platform::Buttons::YesNo,
                                  platform::Icon::Question);
        worker.ProgressOpen("Processing User Data Files");
        worker.ProgressRange(0, 1000);
        for (int i = 0; i < 1000 && !worker.ProgressCancelled(); ++i) {
          worker.ProgressPos(i);
          reached = i;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        (void)progress;
      });
  EXPECT_FALSE(finished);
  EXPECT_TRUE(onWorker.load());
  EXPECT_LT(reached.load(), 999);  // stopped early by Cancel
  ASSERT_EQ(shown.messages.size(), 1u);
  EXPECT_EQ(shown.messages[0].text, "Go on?");
  EXPECT_EQ(answered, platform::Answer::No);
  EXPECT_EQ(textSeen, "Processing User Data Files");
  EXPECT_EQ(barSeen, "moving");
  EXPECT_EQ(ProgressDialog(), nullptr);
}

TEST(LongWork, WorkThatEndsAtOnceReportsFinished) {
  platform::ScriptedUserInteraction shown;
  int runs = 0;
  EXPECT_TRUE(RunLongWork(nullptr, shown, {"Exporting Records", false},
                          [&](platform::Progress&, platform::UserInteraction&) { ++runs; }));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(shown.messages.empty());
}

}  // namespace
