/*
 * Routes dialog calls to the user-interface thread and turns progress-window calls into stages of
 * the work's Progress. Message, Ask and PromptPassword each run the shown seam's call inside
 * runOnUi_ and carry the answer back through a captured local. The progress calls keep the
 * window's title and lower bound, so a window range becomes a stage that counts from zero.
 */
#include "platform/jobinteraction.h"

#include <algorithm>

namespace platform {

Answer JobInteraction::Message(const std::string& text, const std::string& caption, Buttons buttons,
                               Icon icon) {
  // This preset is returned only if the posted function never runs; Ask presets the caller's
  // default answer the same way.
  Answer answer = Answer::Ok;
  runOnUi_([&] { answer = shown_.Message(text, caption, buttons, icon); });
  return answer;
}

Answer JobInteraction::Ask(const std::string& text, const std::string& caption, Buttons buttons,
                           Icon icon, Answer defaultAnswer) {
  Answer answer = defaultAnswer;
  runOnUi_([&] { answer = shown_.Ask(text, caption, buttons, icon, defaultAnswer); });
  return answer;
}

std::optional<std::string> JobInteraction::PromptPassword(const std::string& caption,
                                                          const std::string& prompt) {
  std::optional<std::string> answer;
  runOnUi_([&] { answer = shown_.PromptPassword(caption, prompt); });
  return answer;
}

void JobInteraction::ProgressOpen(const std::string& title) {
  title_ = title;
  // The stage has no size until ProgressRange sets one, and the reset keeps an earlier window's
  // bound from shifting positions.
  lower_ = 0;
  progress_.Stage(title_, 0);
}

void JobInteraction::ProgressText(const std::string& text) { progress_.Text(text); }

void JobInteraction::ProgressRange(int lower, int upper) {
  // Bounds may come in either order: (100, 20) gives lower_ 20 and a stage of 80, so
  // ProgressPos(50) sets 30.
  lower_ = std::min(lower, upper);
  progress_.Stage(title_, std::max(lower, upper) - lower_);
}

void JobInteraction::ProgressPos(int pos) { progress_.Set(pos - lower_); }

}  // namespace platform
