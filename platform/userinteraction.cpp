/*
 * Implements the console and scripted user-interaction seams and the process-wide default. The
 * console prints every message to standard error. A question's answer comes from the preset in
 * Options, fitted to the buttons, or from the buttons' default. A line is read and parsed only
 * when interactive is set and standard input is a terminal. The scripted version records each call
 * and takes answers and passwords from the front of its public vectors. DefaultUserInteraction
 * returns the installed pointer when there is one, otherwise a function-local console.
 */
#include "platform/userinteraction.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>

namespace platform {

namespace {

// Not owned: whoever installs it must keep it alive until it is replaced or reset to nullptr.
UserInteraction* g_default = nullptr;

bool Allowed(Buttons buttons, Answer a) {
  switch (buttons) {
    case Buttons::Ok: return a == Answer::Ok;
    case Buttons::OkCancel: return a == Answer::Ok || a == Answer::Cancel;
    case Buttons::YesNo: return a == Answer::Yes || a == Answer::No;
    case Buttons::YesNoCancel: return a == Answer::Yes || a == Answer::No || a == Answer::Cancel;
  }
  // Reached only for a value outside the four enumerators.
  return false;
}

Answer DefaultAnswer(Buttons buttons) {
  return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
}

// A preset answer fitted to the buttons shown: Yes/Ok and No/Cancel stand for each other.
Answer Fit(Buttons buttons, Answer a) {
  if (Allowed(buttons, a)) return a;
  // Swaps to the counterpart answer: Yes and Ok stand for each other, and No and Cancel do. For
  // example, Cancel on YesNo tries No, which is allowed.
  Answer alt = a == Answer::Yes ? Answer::Ok
               : a == Answer::Ok ? Answer::Yes
               : a == Answer::No ? Answer::Cancel
                                 : Answer::No;
  // When the counterpart is not shown either, as with Cancel on Ok (counterpart No), the buttons'
  // default is used, here Ok.
  return Allowed(buttons, alt) ? alt : DefaultAnswer(buttons);
}

const char* AnswerText(Answer a) {
  switch (a) {
    case Answer::Ok: return "OK";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
  }
  return "";
}

const char* Choices(Buttons b) {
  switch (b) {
    case Buttons::Ok: return "[OK]";
    case Buttons::OkCancel: return "[o]k/[c]ancel";
    case Buttons::YesNo: return "[y]es/[n]o";
    case Buttons::YesNoCancel: return "[y]es/[n]o/[c]ancel";
  }
  return "";
}

bool ParseAnswer(const std::string& line, Buttons buttons, Answer& out) {
  if (line.empty()) return false;
  // Only the first character counts, case-insensitively, so "Cancel" and "c" match alike. The
  // unsigned cast keeps tolower defined for bytes above 127.
  char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
  Answer a;
  if (c == 'o') a = Answer::Ok;
  else if (c == 'c') a = Answer::Cancel;
  else if (c == 'y') a = Answer::Yes;
  else if (c == 'n') a = Answer::No;
  else return false;
  // A letter for a button that is not shown, such as 'c' on YesNo, is rejected so the caller asks
  // again.
  if (!Allowed(buttons, a)) return false;
  out = a;
  return true;
}

const char* IconPrefix(Icon icon) {
  switch (icon) {
    case Icon::Warning: return "warning: ";
    case Icon::Error: return "error: ";
    default: return "";
  }
}

}  // namespace

UserInteraction& DefaultUserInteraction() {
  // Built on first use with default Options, so it is non-interactive.
  static ConsoleUserInteraction console;
  return g_default ? *g_default : console;
}

void SetDefaultUserInteraction(UserInteraction* ui) { g_default = ui; }

// ---------------------------------------------------------------------------------------------

ConsoleUserInteraction::ConsoleUserInteraction() : ConsoleUserInteraction(Options{}) {}

ConsoleUserInteraction::ConsoleUserInteraction(Options options)
    : options_(std::move(options)) {}

Answer ConsoleUserInteraction::Message(const std::string& text, const std::string& caption, Buttons buttons,
                                       Icon icon) {
  // With Icon::Warning, caption "cap" and text "hello", this prints "warning: cap: hello". An
  // empty caption drops the ": ".
  std::fprintf(stderr, "%s%s%s%s\n", IconPrefix(icon), caption.c_str(), caption.empty() ? "" : ": ",
               text.c_str());
  // Ok-only messages return at once: the preset is ignored and nothing is read.
  if (buttons == Buttons::Ok) return Answer::Ok;
  Answer answer = options_.answer ? Fit(buttons, *options_.answer) : DefaultAnswer(buttons);
  if (options_.interactive && ::isatty(STDIN_FILENO) == 1) {
    for (;;) {
      std::fprintf(stderr, "%s? ", Choices(buttons));
      std::fflush(stderr);
      std::string line;
      // On end of file or a read error, the stream state is cleared so later reads can try again.
      // The answer is Cancel when that button is shown, otherwise No.
      if (!std::getline(std::cin, line)) {
        std::cin.clear();
        answer = Allowed(buttons, Answer::Cancel) ? Answer::Cancel : Answer::No;
        break;
      }
      // ParseAnswer writes answer only on success, so an invalid line just repeats the prompt.
      if (ParseAnswer(line, buttons, answer)) break;
    }
    return answer;
  }
  // Without a terminal, the chosen answer is echoed so logs show what was decided.
  std::fprintf(stderr, "  -> %s\n", AnswerText(answer));
  return answer;
}

std::optional<std::string> ConsoleUserInteraction::PromptPassword(const std::string& caption,
                                                                  const std::string& prompt) {
  // A preset password wins even when interactive is off or there is no terminal.
  if (options_.password) return options_.password;
  if (!options_.interactive || ::isatty(STDIN_FILENO) != 1) {
    std::fprintf(stderr, "%s%s%s (no password given; cancelled)\n", caption.c_str(), caption.empty() ? "" : ": ",
                 prompt.c_str());
    return std::nullopt;
  }
  std::fprintf(stderr, "%s%s%s ", caption.c_str(), caption.empty() ? "" : ": ", prompt.c_str());
  std::fflush(stderr);
  termios old{};
  // If the terminal settings cannot be read, echo is left alone and the password is read visibly.
  bool restore = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (restore) {
    termios quiet = old;
    // Clears ECHO so typing is hidden. TCSAFLUSH also discards input typed before the prompt.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  bool got = static_cast<bool>(std::getline(std::cin, line));
  // Echo is restored before the result is checked, so it comes back even when the read failed.
  if (restore) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  // Ends the prompt line, because the user's Enter was not echoed.
  std::fputc('\n', stderr);
  if (!got) {
    std::cin.clear();
    return std::nullopt;
  }
  return line;
}

// ---------------------------------------------------------------------------------------------

Answer ScriptedUserInteraction::Message(const std::string& text, const std::string& caption, Buttons buttons,
                                        Icon icon) {
  // Recorded before the queue is consulted, so calls made with an empty queue still appear in
  // messages.
  messages.push_back({text, caption, buttons, icon, std::nullopt});
  if (answers.empty()) return DefaultAnswer(buttons);
  Answer a = answers.front();
  // Queued answers are returned as scripted and are not fitted to the buttons.
  answers.erase(answers.begin());
  return a;
}

Answer ScriptedUserInteraction::Ask(const std::string& text, const std::string& caption, Buttons buttons,
                                    Icon icon, Answer defaultAnswer) {
  messages.push_back({text, caption, buttons, icon, defaultAnswer});
  // With the queue empty, the requested default is fitted to the buttons, as in Fit.
  if (answers.empty()) return Fit(buttons, defaultAnswer);
  Answer a = answers.front();
  answers.erase(answers.begin());
  return a;
}

std::optional<std::string> ScriptedUserInteraction::PromptPassword(const std::string& caption,
                                                                   const std::string& prompt) {
  prompts.emplace_back(caption, prompt);
  if (passwords.empty()) return std::nullopt;
  // A queued nullopt is consumed and returned as a cancelled prompt.
  std::optional<std::string> p = passwords.front();
  passwords.erase(passwords.begin());
  return p;
}

}  // namespace platform
