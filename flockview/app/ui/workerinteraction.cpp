/*
 * Runs work on a QObject's thread, blocking the caller, and wraps this in a WorkerInteraction so a
 * worker's messages are shown there.
 */
#include "flockview/app/ui/workerinteraction.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace flockview::ui {

void RunOnThreadOf(QObject* context, const std::function<void()>& fn) {
  // Runs directly when already on that thread, since a blocking queued call from the target thread
  // itself would deadlock.
  if (!context || QThread::currentThread() == context->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

platform::WorkerInteraction OnThreadOf(QObject* context, platform::UserInteraction& shown) {
  return platform::WorkerInteraction(shown, [context](const std::function<void()>& fn) { RunOnThreadOf(context, fn); });
}

}  // namespace flockview::ui
