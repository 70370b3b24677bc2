#pragma once
// The user interaction seam for work that runs off the user-interface thread (the group build):
// progress goes to the caller's report function, Cancel is read from its cancelled function, and
// messages and password prompts are shown by the window's own seam on the user-interface thread
// while the worker waits for the answer. The window must keep its event loop running meanwhile (it
// does: its progress dialog runs one).
#include <QPointer>

#include <functional>
#include <mutex>
#include <string>

#include "platform/userinteraction.h"

class QObject;

namespace flockview::ui {

class WorkerInteraction : public platform::UserInteraction {
 public:
  /// uiSeam: shows messages (not owned); context: an object living on the user-interface thread.
  WorkerInteraction(platform::UserInteraction& uiSeam, QObject* context,
                    std::function<void(const std::string& text, int pos, int range)> report,
                    std::function<bool()> cancelled);

  platform::Answer Message(const std::string& text, const std::string& caption, platform::Buttons buttons,
                           platform::Icon icon) override;
  void ProgressOpen(const std::string& title) override;
  void ProgressText(const std::string& text) override;
  void ProgressRange(int lower, int upper) override;
  void ProgressPos(int pos) override;
  void ProgressClose() override {}
  bool ProgressCancelled() override;
  std::optional<std::string> PromptPassword(const std::string& caption, const std::string& prompt) override;

  /// Runs fn on the user-interface thread and waits for it (directly when already there).
  void OnUiThread(const std::function<void()>& fn);

 private:
  void Report();

  platform::UserInteraction& ui_;
  QPointer<QObject> context_;
  std::function<void(const std::string&, int, int)> report_;
  std::function<bool()> cancelled_;
  std::string text_;
  int lower_ = 0, upper_ = 100, pos_ = 0;
};

/// A seam that forwards to another one, which can be switched (the build's seam is the window's
/// between runs and a WorkerInteraction while it runs on a worker).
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
    return target_->PromptPassword(caption, prompt);
  }

 private:
  platform::UserInteraction* target_;
};

}  // namespace flockview::ui
