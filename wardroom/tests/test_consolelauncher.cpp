// The launcher's decisions against a scripted machine: what is probed, started and searched, and
// the failures the real desktop cannot easily stage.
#include <gtest/gtest.h>

#include <set>

#include "platform/userinteraction.h"
#include "wardroom/consolelauncher.h"
#include "wardroom/launchertexts.h"

namespace wardroom {
namespace {

using platform::Answer;

// The fields up to commandError script the machine's answers, with an empty error string meaning
// success; the vectors after them record every call, in order, for the tests to compare.
class ScriptedSystem : public LauncherSystem {
 public:
  bool running = false;
  std::string programFiles = "/pf";
  std::set<std::string> files;
  std::string startError;
  // Left empty, every window search finds nothing.
  std::optional<common::WindowEntry> window;
  std::string commandError;

  std::vector<std::vector<std::string>> starts;
  std::vector<int> pauses;
  std::vector<std::string> searches;
  std::vector<std::pair<unsigned long, long>> commands;

  bool ProductRunning() override { return running; }
  std::string ProgramFilesFolder() override { return programFiles; }
  bool FileExists(const std::string& path) override { return files.count(path) > 0; }
  std::string Start(const std::vector<std::string>& argv) override {
    starts.push_back(argv);
    return startError;
  }
  void Pause(int ms) override { pauses.push_back(ms); }
  std::optional<common::WindowEntry> FindWindow(const std::string& pattern) override {
    searches.push_back(pattern);
    return window;
  }
  // Records the window's id together with the command number.
  std::string BringForwardAndCommand(const common::WindowEntry& w, long command) override {
    commands.emplace_back(w.window, command);
    return commandError;
  }
};

// The title starts with "Tenvora-", the prefix the launcher searches for when the product is
// Tenvora.
common::WindowEntry MainWindow() {
  common::WindowEntry entry;
  entry.title = "Tenvora-Main";
  entry.window = 0x400001;
  return entry;
}

// A path is folder/name/name.exe; a trailing slash is not doubled, and an empty folder gives no
// path to probe.
TEST(ConsoleLauncher, ProductsAreProbedBelowTheProgramFilesFolder) {
  EXPECT_EQ(ProductPaths("Tenvora", "/opt"), std::vector<std::string>{"/opt/Tenvora/Tenvora.exe"});
  EXPECT_EQ(ProductPaths("Pallwick", "/root/pf/"),
            std::vector<std::string>{"/root/pf/Pallwick/Pallwick.exe"});
  EXPECT_TRUE(ProductPaths("Tenvora", "").empty());
}

// Only the executable is started, with no arguments; the launcher pauses once for 4000 ms and then
// sends command 32825 to the window that was found, after asking a single Yes/No question.
TEST(ConsoleLauncher, StartsTheExecutableAloneThenPausesAndCommandsTheFirstWindow) {
  ScriptedSystem system;
  system.files = {"/pf/Tenvora/Tenvora.exe"};
  system.window = MainWindow();
  platform::ScriptedUserInteraction ui;
  ConsoleLauncher launcher(system, ui);

  EXPECT_EQ(launcher.Run(), LaunchOutcome::CommandSent);
  EXPECT_EQ(launcher.ProductName(), "Tenvora");
  EXPECT_EQ(system.starts, std::vector<std::vector<std::string>>{{"/pf/Tenvora/Tenvora.exe"}});
  EXPECT_EQ(system.pauses, std::vector<int>{4000});
  EXPECT_EQ(system.searches, std::vector<std::string>{"Tenvora-"});
  EXPECT_EQ(system.commands, (std::vector<std::pair<unsigned long, long>>{{0x400001, 32825}}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].buttons, platform::Buttons::YesNo);
}

// A failed start and a failed delivery end the same way: WindowNotFound, the single pause, and the
// "not running" error as the second message.
TEST(ConsoleLauncher, FailuresToStartOrToDeliverEndInTheNotRunningMessage) {
  struct Case {
    const char* what;
    std::string startError;
    bool window;
    std::string commandError;
  } cases[] = {
      {"start fails", "cannot execute", false, ""},
      {"window gone before the command", "", true, "the command cannot be delivered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSystem system;
    system.files = {"/pf/Tenvora/Tenvora.exe"};
    system.startError = c.startError;
    // For "start fails" the window is left unset, so the search finds nothing as well.
    if (c.window) system.window = MainWindow();
    system.commandError = c.commandError;
    platform::ScriptedUserInteraction ui;

    EXPECT_EQ(ConsoleLauncher(system, ui).Run(), LaunchOutcome::WindowNotFound);
    ASSERT_EQ(ui.messages.size(), 2u);  // the question, then only this
    EXPECT_EQ(ui.messages[1].text, "Tenvora is not running. Please launch Tenvora and try again.");
    EXPECT_EQ(ui.messages[1].caption, "Error");
    EXPECT_EQ(system.pauses, std::vector<int>{4000});
  }
}

// A product that is running while no known executable exists keeps the placeholder name. Nothing
// is started and no question is asked, only the error message.
TEST(ConsoleLauncher, RunningProductOutsideTheKnownFolderKeepsThePlaceholderName) {
  ScriptedSystem system;
  system.running = true;
  platform::ScriptedUserInteraction ui;
  ConsoleLauncher launcher(system, ui);

  EXPECT_EQ(launcher.Run(), LaunchOutcome::WindowNotFound);
  const std::string name = kNamePlaceholder;
  EXPECT_EQ(system.searches, std::vector<std::string>{name + "-"});
  EXPECT_TRUE(system.starts.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, name + " is not running. Please launch " + name + " and try again.");
}

TEST(ConsoleLauncher, UnknownProgramFilesFolderMeansNothingIsInstalled) {
  ScriptedSystem system;
  system.programFiles.clear();
  // Both paths that an empty folder could produce exist, yet neither is probed, so the result is
  // NotInstalled with the install message.
  system.files = {"/Tenvora/Tenvora.exe", "Tenvora/Tenvora.exe"};
  platform::ScriptedUserInteraction ui;

  EXPECT_EQ(ConsoleLauncher(system, ui).Run(), LaunchOutcome::NotInstalled);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Install Tenvora");
}

}  // namespace
}  // namespace wardroom
