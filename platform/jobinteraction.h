#pragma once
// Seams for work that runs on a worker thread of the job runner.
//
// JobInteraction is the seam handed to such work when the code it runs still reports through the
// interaction seam: its progress calls feed the work's Progress (so they reach the progress window
// through the runner), its cancel check reads the same cancel flag, and its messages and password
// prompts are answered on the user-interface thread through `runOnUi`, which runs a function there
// and waits for it (the Qt side: a blocking queued call; tests: their own queue). The worker waits
// for the answer; the user-interface thread must keep handling posted functions meanwhile.
//
// RoutedInteraction forwards to a seam that can be switched: the group build talks to the window's
// seam between runs and to a worker's seam while it runs on a worker.
#include <functional>
#include <optional>
#include <string>

#include "platform/progress.h"
#include "platform/userinteraction.h"

namespace platform {

class JobInteraction : public UserInteraction {
 public:
  /// Runs a function on the user-interface thread and returns once it has run there.
  using RunOnUi = std::function<void(const std::function<void()>&)>;

  /// shown: the user-interface thread's seam (answers messages); progress: the work's.
  JobInteraction(UserInteraction& shown, RunOnUi runOnUi, Progress& progress)
      : shown_(shown), runOnUi_(std::move(runOnUi)), progress_(progress) {}

  Answer Message(const std::string& text, const std::string& caption, Buttons buttons,
                 Icon icon) override;
  Answer Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
             Answer defaultAnswer) override;
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;
  /// A progress window opened by the work is a stage of the work's progress, its range the
  /// stage's size.
  void ProgressOpen(const std::string& title) override;
  void ProgressText(const std::string& text) override;
  void ProgressRange(int lower, int upper) override;
  void ProgressPos(int pos) override;
  void ProgressClose() override {}
  bool ProgressCancelled() override { return progress_.Cancelled(); }

 private:
  UserInteraction& shown_;
  RunOnUi runOnUi_;
  Progress& progress_;
  std::string title_;
  int lower_ = 0;
};

class RoutedInteraction : public UserInteraction {
 public:
  explicit RoutedInteraction(UserInteraction& target) : target_(&target) {}
  /// Switches the target; only while no call is being forwarded.
  void SetTarget(UserInteraction& target) { target_ = &target; }
  UserInteraction& Target() { return *target_; }

  Answer Message(const std::string& text, const std::string& caption, Buttons buttons,
                 Icon icon) override {
    return target_->Message(text, caption, buttons, icon);
  }
  Answer Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
             Answer defaultAnswer) override {
    return target_->Ask(text, caption, buttons, icon, defaultAnswer);
  }
  void ProgressOpen(const std::string& title) override { target_->ProgressOpen(title); }
  void ProgressText(const std::string& text) override { target_->ProgressText(text); }
  void ProgressRange(int lower, int upper) override { target_->ProgressRange(lower, upper); }
  void ProgressPos(int pos) override { target_->ProgressPos(pos); }
  void ProgressClose() override { target_->ProgressClose(); }
  bool ProgressCancelled() override { return target_->ProgressCancelled(); }
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override {
    if (prompt_) return prompt_(caption, prompt);
    return target_->PromptPassword(caption, prompt);
  }
  /// Password prompts through this function instead of the target (empty: the target's).
  void SetPrompt(std::function<std::optional<std::string>(const std::string&, const std::string&)> prompt) {
    prompt_ = std::move(prompt);
  }

 private:
  UserInteraction* target_;
  std::function<std::optional<std::string>(const std::string&, const std::string&)> prompt_;
};

}  // namespace platform
