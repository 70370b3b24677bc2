#pragma once
// The seam through which core code talks to the operator: message boxes with fixed texts and
// captions, and a password prompt. Long work reports its progress through the platform::Progress it
// is given, never through this seam. Core code receives it by reference;
// each program installs one default (console for headless modes, Qt for windows, scripted in tests).
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/progress.h"

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };

class UserInteraction {
 public:
  virtual ~UserInteraction() = default;

  /// Shows a message and returns the button chosen.
  virtual Answer Message(const std::string& text, const std::string& caption,
                         Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;
  /// Shows a question whose default button (the one Enter presses) gives defaultAnswer. A seam that
  /// knows no default buttons shows it as Message does.
  virtual Answer Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                     Answer defaultAnswer) {
    (void)defaultAnswer;
    return Message(text, caption, buttons, icon);
  }

  /// Asks for a password; nullopt when cancelled.
  virtual std::optional<std::string> PromptPassword(const std::string& caption,
                                                    const std::string& prompt) = 0;
};

/// The program's default seam (console until a program installs another). Not owned.
UserInteraction& DefaultUserInteraction();
void SetDefaultUserInteraction(UserInteraction* ui);

/// Headless: messages to standard error; questions answered by the preset answer (or the first
/// non-cancel default: Ok/Yes); never waits on a terminal unless interactive is set.
class ConsoleUserInteraction : public UserInteraction {
 public:
  struct Options {
    std::optional<Answer> answer;        ///< answer to every question (nullopt: Ok / Yes)
    std::optional<std::string> password; ///< answer to password prompts
    bool interactive = false;            ///< read answers and passwords from the terminal
  };
  ConsoleUserInteraction();
  explicit ConsoleUserInteraction(Options options);
  Answer Message(const std::string& text, const std::string& caption, Buttons buttons,
                 Icon icon) override;
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;

 private:
  Options options_;
};

/// For tests: records every call and answers from a queue (default Ok/Yes, no password).
class ScriptedUserInteraction : public UserInteraction {
 public:
  struct Shown {
    std::string text, caption;
    Buttons buttons;
    Icon icon;
    std::optional<Answer> defaultAnswer;  ///< set for Ask
  };
  std::vector<Shown> messages;             ///< every message shown, in order
  std::vector<Answer> answers;             ///< answers taken from the front; empty: Ok / Yes
  std::vector<std::optional<std::string>> passwords;  ///< prompt answers from the front; empty: nullopt
  std::vector<std::pair<std::string, std::string>> prompts;  ///< (caption, prompt) of every password prompt

  Answer Message(const std::string& text, const std::string& caption, Buttons buttons,
                 Icon icon) override;
  /// Recorded with its default; with no scripted answer left the default is the answer.
  Answer Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
             Answer defaultAnswer) override;
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;
};

}  // namespace platform
