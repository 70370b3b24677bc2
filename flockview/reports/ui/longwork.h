#pragma once
// Long work off the user-interface thread. The work runs on a worker thread and talks to the
// operator through a seam made for that thread: its progress calls only record the state, which a
// progress dialog on the user-interface thread shows every 50 ms (the window keeps repainting), its
// cancel check reads a flag the dialog's Cancel button sets, and its messages and password prompts
// are carried over to the user-interface thread and answered there.
#include <functional>
#include <string>

#include "platform/userinteraction.h"

class QWidget;

namespace flockview::ui {

struct LongWorkOptions {
  std::string title;        ///< dialog caption until the work opens its own progress
  bool cancellable = true;  ///< Cancel button offered
};

/// Runs work on a worker thread and returns when it has finished; meanwhile a modal progress dialog
/// (object name "workProgress") repaints and events are handled. `shown` answers the work's
/// messages on the user-interface thread. Must be called on the user-interface thread.
void RunLongWork(QWidget* parent, platform::UserInteraction& shown, const LongWorkOptions& options,
                 const std::function<void(platform::UserInteraction& worker)>& work);

}  // namespace flockview::ui
