/*
 * Forwards each message, question and password prompt from a worker thread to the user-interface
 * seam. Each method runs the call inside runOnUi_ and copies the answer out through a captured
 * reference, and it returns only after runOnUi_ has returned.
 */
#include "platform/workerinteraction.h"

namespace platform {

Answer WorkerInteraction::Message(const std::string& text, const std::string& caption, Buttons buttons,
                               Icon icon) {
  // If runOnUi_ returns without running the function, Ok is returned unchanged (and defaultAnswer
  // in Ask, an empty optional in PromptPassword).
  Answer answer = Answer::Ok;
  runOnUi_([&] { answer = shown_.Message(text, caption, buttons, icon); });
  return answer;
}

Answer WorkerInteraction::Ask(const std::string& text, const std::string& caption, Buttons buttons,
                           Icon icon, Answer defaultAnswer) {
  Answer answer = defaultAnswer;
  runOnUi_([&] { answer = shown_.Ask(text, caption, buttons, icon, defaultAnswer); });
  return answer;
}

std::optional<std::string> WorkerInteraction::PromptPassword(const std::string& caption,
                                                          const std::string& prompt) {
  std::optional<std::string> answer;
  runOnUi_([&] { answer = shown_.PromptPassword(caption, prompt); });
  return answer;
}

}  // namespace platform
