#pragma once
// Seams for work that runs off the user-interface thread: a seam that forwards to another one that
// can be switched (the group build talks to the window's seam between runs and to a worker's seam
// while it runs on a worker), and a way to run a dialog on the user-interface thread from a worker.
#include <functional>
#include <string>

#include "platform/jobinteraction.h"
#include "platform/userinteraction.h"

class QObject;

namespace flockview::ui {

/// Runs fn on the thread of context and waits for it (directly when already there). The
/// user-interface thread must be running an event loop meanwhile (a long-work dialog does).
void RunOnThreadOf(QObject* context, const std::function<void()>& fn);

/// The switchable seam (see platform/jobinteraction.h).
using RoutedInteraction = platform::RoutedInteraction;

}  // namespace flockview::ui
