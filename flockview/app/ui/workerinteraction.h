#pragma once
// Work that runs off the user-interface thread: a way to run a dialog on the user-interface thread
// from a worker, and a seam whose messages are answered there.
#include <functional>
#include <string>

#include "platform/workerinteraction.h"
#include "platform/userinteraction.h"

class QObject;

namespace flockview::ui {

/// Runs fn on the thread of context and waits for it (directly when already there). The
/// user-interface thread must be running an event loop meanwhile (a long-work dialog does).
void RunOnThreadOf(QObject* context, const std::function<void()>& fn);

/// A seam for work on any thread whose messages and prompts are answered by `shown` on the thread
/// of context (directly when already there).
platform::WorkerInteraction OnThreadOf(QObject* context, platform::UserInteraction& shown);

}  // namespace flockview::ui
