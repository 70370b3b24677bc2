#pragma once
// Long work off the user-interface thread, through the job runner: the work runs on a worker thread
// with a Progress; its reports reach a progress dialog on the user-interface thread, which keeps
// repainting, and the dialog's Cancel sets the work's cancel flag. The work also gets a seam made for
// the worker: its messages and password prompts are answered on the user-interface thread (the
// worker waits for the answer).
#include <functional>
#include <string>

#include "platform/progress.h"
#include "platform/userinteraction.h"

class QWidget;

namespace flockview::ui {

struct LongWorkOptions {
  std::string title;        ///< dialog caption and first stage title
  bool cancellable = true;  ///< Cancel button offered
};

/// Runs work on a worker thread and returns when it has finished (true unless it was cancelled);
/// meanwhile a modal progress dialog (object name "workProgress") repaints and events are handled.
/// `shown` answers the work's messages on the user-interface thread. Call on that thread.
bool RunLongWork(QWidget* parent, platform::UserInteraction& shown, const LongWorkOptions& options,
                 const std::function<void(platform::Progress& progress,
                                          platform::UserInteraction& worker)>& work);

}  // namespace flockview::ui
