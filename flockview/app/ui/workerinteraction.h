#pragma once
// Seams for work that runs off the user-interface thread: a seam that forwards to another one that
// can be switched (the group build talks to the window's seam between runs and to a worker's seam
// while it runs on a worker), and a way to run a dialog on the user-interface thread from a worker.
#include <functional>
#include <string>

#include "platform/userinteraction.h"

class QObject;

namespace flockview::ui {

/// Runs fn on the thread of context and waits for it (directly when already there). The
/// user-interface thread must be running an event loop meanwhile (a long-work dialog does).
void RunOnThreadOf(QObject* context, const std::function<void()>& fn);

class RoutedInteraction : public platform::UserInteraction {
 public:
  explicit RoutedInteraction(platform::UserInteraction& target) : target_(&target) {}
  void SetTarget(platform::UserInteraction& target) { target_ = &target; }
  platform::UserInteraction& Target() { return *target_; }

  platform::Answer Message(const std::string& text, const std::string& caption, platform::Buttons buttons,
                           platform::Icon icon) override {
    return target_->Message(text, caption, buttons, icon);
  }
  void ProgressOpen(const std::string& title) override { target_->ProgressOpen(title); }
  void ProgressText(const std::string& text) override { target_->ProgressText(text); }
  void ProgressRange(int lower, int upper) override { target_->ProgressRange(lower, upper); }
  void ProgressPos(int pos) override { target_->ProgressPos(pos); }
  void ProgressClose() override { target_->ProgressClose(); }
  bool ProgressCancelled() override { return target_->ProgressCancelled(); }
  std::optional<std::string> PromptPassword(const std::string& caption, const std::string& prompt) override {
    if (prompt_) return prompt_(caption, prompt);
    return target_->PromptPassword(caption, prompt);
  }
  /// Password prompts through this function instead of the target (empty: the target's).
  void SetPrompt(std::function<std::optional<std::string>(const std::string&, const std::string&)> prompt) {
    prompt_ = std::move(prompt);
  }

 private:
  platform::UserInteraction* target_;
  std::function<std::optional<std::string>(const std::string&, const std::string&)> prompt_;
};

}  // namespace flockview::ui
