// Long work runs on a worker thread while the dialog on the user-interface thread shows its
// progress, takes Cancel and answers the work's questions.
#include "flockview/reports/ui/longwork.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMetaObject>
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
        progress.Stage("Processing User Data Files", 1000);
        for (int i = 0; i < 1000 && !progress.Cancelled(); ++i) {
          progress.Set(i);
          reached = i;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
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

TEST(LongWork, NoKeyAndNoClickMeantForAQuestionCancels) {
  platform::ScriptedUserInteraction shown;
  std::atomic<bool> cancelledEarly{false};
  bool strayClicked = false;
  const bool finished = RunLongWork(nullptr, shown, {"Building Database", true},
      [&](platform::Progress& progress, platform::UserInteraction&) {
        // Keys reach the progress dialog: Return, Space, Escape and Enter stop nothing.
        QMetaObject::invokeMethod(qApp, [] {
          QDialog* d = ProgressDialog();
          ASSERT_NE(d, nullptr);  // a key that cancelled would have closed it
          for (int key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(d, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(d, &release);
          }
          QPushButton* cancel = d->findChild<QPushButton*>("workCancel");
          EXPECT_FALSE(cancel->autoDefault());
          EXPECT_FALSE(cancel->isDefault());
          EXPECT_EQ(cancel->focusPolicy(), Qt::NoFocus);
        }, Qt::BlockingQueuedConnection);
        cancelledEarly = cancelledEarly || progress.Cancelled();
        // A question of the work is open (the demo's size): a click that lands on Cancel meanwhile
        // was meant for the question, and so is a close of the dialog's window.
        QMetaObject::invokeMethod(qApp, [&] {
          QDialog question(nullptr);
          question.setObjectName("question");
          QTimer::singleShot(0, &question, [&] {
            if (QDialog* d = ProgressDialog()) {
              d->findChild<QPushButton*>("workCancel")->click();
              QCloseEvent close;
              QApplication::sendEvent(d, &close);
              strayClicked = true;
            }
            question.accept();
          });
          question.exec();
        }, Qt::BlockingQueuedConnection);
        cancelledEarly = cancelledEarly || progress.Cancelled();
        // Then the operator's own click on Cancel stops the work.
        QMetaObject::invokeMethod(qApp, [] {
          if (QDialog* d = ProgressDialog()) d->findChild<QPushButton*>("workCancel")->click();
        }, Qt::BlockingQueuedConnection);
        for (int i = 0; i < 500 && !progress.Cancelled(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      });
  EXPECT_TRUE(strayClicked);
  EXPECT_FALSE(cancelledEarly.load());
  EXPECT_FALSE(finished);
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
