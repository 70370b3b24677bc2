/*
 * Tests the user-interaction seam. The console version must answer without blocking when standard
 * input is not a terminal, and must cancel password prompts that have no preset. The scripted
 * version records calls and serves queued answers. The process-wide default can be swapped and
 * restored.
 */
#include "platform/userinteraction.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using namespace platform;

namespace {

// Runs fn with standard error (and standard input from /dev/null) captured; returns what was written.
template <typename Fn>
std::string Captured(Fn fn) {
  // Flushes first so stderr text already buffered goes to the real stream and not into the
  // capture.
  std::fflush(stderr);
  FILE* tmp = std::tmpfile();
  int savedErr = dup(STDERR_FILENO), savedIn = dup(STDIN_FILENO);
  dup2(fileno(tmp), STDERR_FILENO);
  int devnull = open("/dev/null", O_RDONLY);
  // Standard input from /dev/null makes isatty false and any read hit end of file at once, so fn
  // cannot wait on the user.
  dup2(devnull, STDIN_FILENO);
  close(devnull);
  fn();
  // Flushes again so everything fn buffered reaches tmp before descriptor 2 is pointed back.
  std::fflush(stderr);
  dup2(savedErr, STDERR_FILENO);
  dup2(savedIn, STDIN_FILENO);
  close(savedErr);
  close(savedIn);
  std::string out;
  std::rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
  std::fclose(tmp);
  return out;
}

}  // namespace

TEST(ConsoleUserInteraction, AnswersWithoutWaitingWhenNoTerminal) {
  struct Case {
    std::optional<Answer> preset;
    Buttons buttons;
    Answer expected;
  };
  // Each case traces Fit and DefaultAnswer. With no preset, Ok/OkCancel give Ok and
  // YesNo/YesNoCancel give Yes. A preset of No on OkCancel becomes Cancel. Cancel on YesNo becomes
  // No. Yes on OkCancel becomes Ok. On Ok-only buttons, Message returns Ok before it looks at the
  // preset at all.
  const Case cases[] = {
      {std::nullopt, Buttons::Ok, Answer::Ok},        {std::nullopt, Buttons::OkCancel, Answer::Ok},
      {std::nullopt, Buttons::YesNo, Answer::Yes},    {std::nullopt, Buttons::YesNoCancel, Answer::Yes},
      {Answer::No, Buttons::YesNo, Answer::No},       {Answer::No, Buttons::OkCancel, Answer::Cancel},
      {Answer::Cancel, Buttons::YesNo, Answer::No},   {Answer::Cancel, Buttons::YesNoCancel, Answer::Cancel},
      {Answer::Yes, Buttons::OkCancel, Answer::Ok},   {Answer::No, Buttons::Ok, Answer::Ok},
  };
  for (const auto& c : cases) {
    ConsoleUserInteraction::Options o;
    o.answer = c.preset;
    o.interactive = true;  // still must not block: standard input is not a terminal
    ConsoleUserInteraction ui(o);
    Answer got = Answer::Ok;
    std::string err = Captured([&] { got = ui.Message("Delete the record?", "Flockview", c.buttons, Icon::Question); });
    EXPECT_EQ(c.expected, got);
    // The printed line is "caption: text", preceded only by an icon prefix for warnings or errors.
    EXPECT_NE(std::string::npos, err.find("Flockview: Delete the record?")) << err;
  }
}

TEST(ConsoleUserInteraction, Passwords) {
  ConsoleUserInteraction::Options o;
  o.interactive = true;
  ConsoleUserInteraction none(o);
  // Starting with a value proves that the call really replaced it with nullopt.
  std::optional<std::string> pw = std::string("x");
  Captured([&] { pw = none.PromptPassword("Password", "Enter the password:"); });
  EXPECT_FALSE(pw.has_value());
  // A preset password is returned before the terminal is checked, so nothing is printed and no
  // capture is needed.
  o.password = "secret";
  ConsoleUserInteraction given(o);
  EXPECT_EQ("secret", given.PromptPassword("Password", "Enter the password:").value_or(""));
}

TEST(ScriptedUserInteraction, RecordsAndAnswersAsTold) {
  ScriptedUserInteraction ui;
  ui.answers = {Answer::No, Answer::Cancel};
  ui.passwords = {std::string("pw"), std::nullopt};
  EXPECT_EQ(Answer::No, ui.Message("Save?", "Soloview", Buttons::YesNoCancel, Icon::Question));
  EXPECT_EQ(Answer::Cancel, ui.Message("Go?", "Soloview", Buttons::OkCancel, Icon::None));
  // The answer queue is now empty, so the default for the buttons applies: Yes here, Ok on the
  // next line.
  EXPECT_EQ(Answer::Yes, ui.Message("Sure?", "Soloview", Buttons::YesNo, Icon::None));
  EXPECT_EQ(Answer::Ok, ui.Message("Done", "Soloview", Buttons::Ok, Icon::Information));
  ASSERT_EQ(4u, ui.messages.size());
  EXPECT_EQ("Save?", ui.messages[0].text);
  EXPECT_EQ(Buttons::YesNoCancel, ui.messages[0].buttons);
  EXPECT_EQ(Icon::Information, ui.messages[3].icon);

  EXPECT_EQ("pw", ui.PromptPassword("Access", "Password:").value_or(""));
  // The first call takes the queued nullopt and the second finds the queue empty; both still count
  // as prompts, giving three.
  EXPECT_FALSE(ui.PromptPassword("Access", "Password:").has_value());
  EXPECT_FALSE(ui.PromptPassword("Access", "Password:").has_value());
  EXPECT_EQ(3u, ui.prompts.size());
}

TEST(DefaultUserInteraction, ConsoleUntilAnotherIsInstalled) {
  UserInteraction& console = DefaultUserInteraction();
  EXPECT_NE(nullptr, dynamic_cast<ConsoleUserInteraction*>(&console));
  ScriptedUserInteraction scripted;
  SetDefaultUserInteraction(&scripted);
  DefaultUserInteraction().Message("hello", "cap", Buttons::Ok, Icon::None);
  EXPECT_EQ(1u, scripted.messages.size());
  // The default is process-wide while scripted is a local, so it must be reset before scripted is
  // destroyed.
  SetDefaultUserInteraction(nullptr);
  EXPECT_EQ(&console, &DefaultUserInteraction());
}
