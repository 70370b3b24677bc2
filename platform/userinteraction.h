#pragma once
// The seam through which core code talks to the operator: message boxes with fixed texts and
// captions, a modeless progress window, and a password prompt. Core code receives it by reference;
// each program installs one default (console for headless modes, Qt for windows, scripted in tests).
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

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

  /// Progress window: open with a title, a text line, a bar with a range and a position.
  virtual void ProgressOpen(const std::string& title) = 0;
  virtual void ProgressText(const std::string& text) = 0;
  virtual void ProgressRange(int lower, int upper) = 0;
  virtual void ProgressPos(int pos) = 0;
  virtual void ProgressClose() = 0;
  /// True when the operator asked to stop the long operation.
  virtual bool ProgressCancelled() { return false; }

  /// Asks for a password; nullopt when cancelled.
  virtual std::optional<std::string> PromptPassword(const std::string& caption,
                                                    const std::string& prompt) = 0;
};

/// The program's default seam (console until a program installs another). Not owned.
UserInteraction& DefaultUserInteraction();
void SetDefaultUserInteraction(UserInteraction* ui);

/// Headless: messages to standard error; questions answered by the preset answer (or the first
/// non-cancel default: Ok/Yes); never waits on a terminal unless interactive is set; progress as a
/// bar on a terminal, plain lines otherwise.
class ConsoleUserInteraction : public UserInteraction {
 public:
  struct Options {
    std::optional<Answer> answer;        ///< answer to every question (nullopt: Ok / Yes)
    std::optional<std::string> password; ///< answer to password prompts
    bool interactive = false;            ///< read answers and passwords from the terminal
    bool quiet = false;                  ///< no progress output
  };
  ConsoleUserInteraction();
  explicit ConsoleUserInteraction(Options options);
  Answer Message(const std::string& text, const std::string& caption, Buttons buttons,
                 Icon icon) override;
  void ProgressOpen(const std::string& title) override;
  void ProgressText(const std::string& text) override;
  void ProgressRange(int lower, int upper) override;
  void ProgressPos(int pos) override;
  void ProgressClose() override;
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;

 private:
  Options options_;
  std::string title_;
  int lower_ = 0, upper_ = 100, pos_ = 0, lastPercent_ = -1;
  bool open_ = false;
  bool tty_ = false;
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
  std::vector<std::string> progressLog;    ///< "open:T", "text:X", "range:L-U", "pos:N", "close"
  std::vector<Answer> answers;             ///< answers taken from the front; empty: Ok / Yes
  std::vector<std::optional<std::string>> passwords;  ///< prompt answers from the front; empty: nullopt
  std::vector<std::pair<std::string, std::string>> prompts;  ///< (caption, prompt) of every password prompt
  int cancelAfterPos = -1;                 ///< ProgressCancelled() true once pos reaches this

  Answer Message(const std::string& text, const std::string& caption, Buttons buttons,
                 Icon icon) override;
  /// Recorded with its default; with no scripted answer left the default is the answer.
  Answer Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
             Answer defaultAnswer) override;
  void ProgressOpen(const std::string& title) override;
  void ProgressText(const std::string& text) override;
  void ProgressRange(int lower, int upper) override;
  void ProgressPos(int pos) override;
  void ProgressClose() override;
  bool ProgressCancelled() override;
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& prompt) override;

 private:
  int lastPos_ = 0;
};

}  // namespace platform
