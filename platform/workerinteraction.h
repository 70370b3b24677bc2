#pragma once
// The seam handed to work that runs on a worker thread of the job runner: its messages and password
// prompts are answered on the user-interface thread through `runOnUi`, which runs a function there
// and waits for it (the Qt side: a blocking queued call; tests: their own queue). The worker waits
// for the answer; the user-interface thread must keep handling posted functions meanwhile. The
// work's progress goes to the platform::Progress it was given, not through this seam.
#include <functional>
#include <optional>
#include <string>

#include "platform/userinteraction.h"

namespace platform {

class WorkerInteraction : public UserInteraction {
 public:
  /// Runs a function on the user-interface thread and returns once it has run there.
  using RunOnUi = std::function<void(const std::function<void()>&)>;

  /// shown: the user-interface thread's seam (answers messages; not owned).
  WorkerInteraction(UserInteraction& shown, RunOnUi runOnUi) : shown_(shown), runOnUi_(std::move(runOnUi)) {}

  Answer Message(const std::string& text, const std::string& caption, Buttons buttons,
                 Icon icon) override;
  Answer Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
             Answer defaultAnswer) override;
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;

 private:
  UserInteraction& shown_;
  RunOnUi runOnUi_;
};

}  // namespace platform
