#include "flockview/reports/ui/longwork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

#include "platform/workerinteraction.h"
#include "platform/jobrunner.h"

namespace flockview::ui {

namespace {

// Runs a call on the thread of uiObject and waits for it (the dialog's event loop answers it).
platform::WorkerInteraction::RunOnUi OnThreadOf(QObject* uiObject) {
  return [uiObject](const std::function<void()>& call) {
    if (QThread::currentThread() == uiObject->thread())
      call();
    else
      QMetaObject::invokeMethod(uiObject, call, Qt::BlockingQueuedConnection);
  };
}

// The progress dialog. Long work stops only on the operator's own request: a click on Cancel, or
// closing the dialog's window, and only while the dialog is the one in front. No key stops it (a
// Return, Space or Escape meant for a question of the work, or typed into another program, must
// not reach Cancel), and a click that lands on it while a question of the work is open is ignored.
class WorkDialog : public QDialog {
 public:
  explicit WorkDialog(QWidget* parent) : QDialog(parent) {}
  std::function<void()> onClose;

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->accept(); }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (onClose) onClose();
  }
  void reject() override {}
};

}  // namespace

bool RunLongWork(QWidget* parent, platform::UserInteraction& shown, const LongWorkOptions& options,
                 const std::function<void(platform::Progress& progress,
                                          platform::UserInteraction& worker)>& work) {
  WorkDialog dialog(parent);
  dialog.setObjectName("workProgress");
  dialog.setWindowTitle(QString::fromLatin1(options.title.c_str()));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumWidth(380);
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(QString::fromLatin1(options.title.c_str()), &dialog);
  text->setObjectName("workText");
  auto* bar = new QProgressBar(&dialog);
  bar->setObjectName("workBar");
  bar->setRange(0, 0);  // busy until the work gives a size
  auto* cancel = new QPushButton(QObject::tr("Cancel"), &dialog);
  cancel->setObjectName("workCancel");
  cancel->setEnabled(options.cancellable);
  cancel->setAutoDefault(false);
  cancel->setDefault(false);
  cancel->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(text);
  layout->addWidget(bar);
  layout->addWidget(cancel, 0, Qt::AlignRight);

  QEventLoop loop;
  bool cancelled = false;
  QPointer<QDialog> guard(&dialog);
  platform::JobRunner runner([guard](platform::JobRunner::Task task) {
    if (guard) QMetaObject::invokeMethod(guard.data(), std::move(task), Qt::QueuedConnection);
  });
  // A question of the work (a message, the demo's size) stands in front of the dialog while it is
  // open; what reaches the dialog meanwhile was meant for the question.
  auto inFront = [&dialog] {
    QWidget* modal = QApplication::activeModalWidget();
    return modal == nullptr || modal == &dialog;
  };
  auto requestCancel = [&] {
    if (!options.cancellable || !cancel->isEnabled() || !inFront()) return;
    runner.Cancel();
    cancel->setEnabled(false);
    cancel->setText(QObject::tr("Cancelling..."));
  };
  QObject::connect(cancel, &QPushButton::clicked, &dialog, requestCancel);
  // Closing the dialog's window counts as Cancel when the work allows it.
  dialog.onClose = requestCancel;

  QObject* uiObject = &dialog;
  const std::string firstTitle = options.title;
  const bool started = runner.Start(
      [&work, &shown, uiObject, firstTitle](platform::Progress& progress) {
        progress.Stage(firstTitle, 0);
        platform::WorkerInteraction worker(shown, OnThreadOf(uiObject));
        work(progress, worker);
        return true;
      },
      [&](platform::JobOutcome<bool> outcome) {
        cancelled = outcome.cancelled;
        if (!outcome.value && !outcome.error.empty())
          shown.Message(options.title + " failed: " + outcome.error, "Flockview",
                        platform::Buttons::Ok, platform::Icon::Error);
        loop.quit();
      },
      [&](const platform::ProgressReport& r) {
        dialog.setWindowTitle(QString::fromLatin1(r.title.c_str()));
        const std::string& line = r.text.empty() ? r.title : r.text;
        text->setText(QString::fromLatin1(line.c_str()));
        if (r.total > 0) {
          bar->setRange(0, 1000);
          bar->setValue(static_cast<int>(std::clamp(r.fraction, 0.0, 1.0) * 1000));
        } else {
          bar->setRange(0, 0);
        }
      });
  if (!started) return false;
  // Shown at once: being modal, it also keeps the operator from changing records the work reads.
  dialog.show();
  loop.exec();
  dialog.hide();
  return !cancelled;
}

}  // namespace flockview::ui
