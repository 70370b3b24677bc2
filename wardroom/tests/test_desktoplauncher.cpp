// The launcher with its real surroundings: a fake product installed in the program-files folder,
// started by the launcher or already running (holding the product's mutex), its window on a
// private X server, and the operator played by the scripted user interaction.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/x11/tests/xvfbenvironment.h"
#include "common/x11/x11connection.h"
#include "platform/namedmutex.h"
#include "platform/userinteraction.h"
#include "wardroom/consolelauncher.h"
#include "wardroom/desktoplaunchersystem.h"
#include "wardroom/launchertexts.h"
#include "wardroom/tests/fakeproductinstall.h"

namespace wardroom {
namespace {

using platform::Answer;
using platform::Buttons;
using wardroomtest::CountLines;
using wardroomtest::InstallFakeProduct;
using wardroomtest::WaitForLines;

// Registered during static initialisation, so one Xvfb server serves every test in this binary;
// SetUp checks whether it exists.
const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new testsupport::XvfbEnvironment);

testsupport::XvfbServer* Xvfb() { return testsupport::XvfbEnvironment::Server(); }

// The defaulted == compares all three fields; the operator<< below lets gtest print a mismatch,
// with buttons shown as a number.
struct Shown {
  std::string text, caption;
  Buttons buttons;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << '[' << s.caption << "] " << s.text << " (" << static_cast<int>(s.buttons) << ')';
}

class DesktopLauncherTest : public ::testing::Test {
 protected:
  // Each test gets its own X connection and report file. The report path reaches the fake product
  // processes through the environment; the title and no-window settings of an earlier case are
  // cleared, and any installed products are removed.
  void SetUp() override {
    ASSERT_TRUE(Xvfb() && Xvfb()->Ok()) << (Xvfb() ? Xvfb()->Error() : "no server");
    std::string error;
    display_ = common::X11Connection::Open(Xvfb()->DisplayName(), &error);
    ASSERT_TRUE(display_) << error;
    report_ = testsupport::MakeTempDir("product") + "/report.txt";
    setenv("FAKE_PRODUCT_REPORT", report_.c_str(), 1);
    unsetenv("FAKE_PRODUCT_TITLE");
    unsetenv("FAKE_PRODUCT_NO_WINDOW");
    wardroomtest::UninstallProducts();
  }
  void TearDown() override {
    // Stops every product that recorded itself in the report, including any started by the
    // launcher.
    wardroomtest::StopReportedProducts(report_);
    wardroomtest::UninstallProducts();
  }

  // Runs the launcher. The pause after a start waits until the started product has come up
  // (shown its window, or not) instead of sleeping 4 seconds.
  LaunchOutcome Run() {
    // Counts the "started" lines already present, such as one from a product already running, so
    // the pause waits for one more: the product this run starts.
    const int startedBefore = CountLines(report_, "started");
    DesktopLauncherSystem system(display_->Get(), [this, startedBefore](int ms) {
      pauses_.push_back(ms);
      // If no new start appears, the pause ends without waiting for "ready".
      if (WaitForLines(report_, "started", startedBefore + 1)) {
        WaitForLines(report_, "ready", startedBefore + 1);
      }
    });
    ConsoleLauncher launcher(system, ui_);
    return launcher.Run();
  }

  std::vector<Shown> Messages() const {
    std::vector<Shown> shown;
    for (const auto& m : ui_.messages) shown.push_back({m.text, m.caption, m.buttons});
    return shown;
  }

  std::unique_ptr<common::X11Connection> display_;
  std::string report_;
  platform::ScriptedUserInteraction ui_;
  std::vector<int> pauses_;
};

// The launch question expected for a product name, with Yes and No buttons.
Shown Question(const std::string& name) {
  return {name + " must be running on your computer to access the Administrator Console.\n\nLaunch " +
              name + "?",
          "Launch " + name + "?", Buttons::YesNo};
}

TEST_F(DesktopLauncherTest, ProductRunsOnlyWhileItsMutexStaysHeldThroughTheProbe) {
  // Another program that takes the mutex only for a moment (a second launcher probing at the same
  // time) lets go within the probe's wait of 100 ms; the product keeps it.
  struct Case {
    const char* what;
    int releaseAfterMs;  // -1: held throughout
    bool running;
  } cases[] = {
      {"nobody holds it", 0, false},
      {"let go after 2 ms", 2, false},
      {"held throughout", -1, true},
  };
  // One system object serves all cases; each case creates and drops its own holder of the mutex.
  DesktopLauncherSystem system(display_->Get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::NamedMutex holder(kProductMutex);
    // With a delay of 0 the mutex is never taken, so the probe finds it free.
    if (c.releaseAfterMs != 0) {
      ASSERT_TRUE(holder.TryLock());
    }
    // With a delay of -1 the thread returns at once and the mutex stays held until holder is
    // destroyed, after the join.
    std::thread release([&holder, &c] {
      if (c.releaseAfterMs <= 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMs));
      holder.Unlock();
    });
    EXPECT_EQ(system.ProductRunning(), c.running);
    release.join();
  }
}

// After the Yes answer, one pause of 4000 ms; "started 0" in the report means the product was
// started with no arguments.
TEST_F(DesktopLauncherTest, StartsTheInstalledProductAndSendsItTheCommand) {
  InstallFakeProduct("Tenvora");
  ui_.answers = {Answer::Yes};

  EXPECT_EQ(Run(), LaunchOutcome::CommandSent);

  EXPECT_EQ(Messages(), std::vector<Shown>{Question("Tenvora")});
  EXPECT_EQ(pauses_, std::vector<int>{4000});
  ASSERT_TRUE(WaitForLines(report_, "command"));
  EXPECT_EQ(CountLines(report_, "started 0"), 1);  // started once, with no arguments
  EXPECT_EQ(CountLines(report_, "command 32825 0"), 1);
}

// A product that is already running gets the command directly: no question, no pause, and the only
// "started" line is its own.
TEST_F(DesktopLauncherTest, RunningProductGetsTheCommandWithoutAQuestion) {
  InstallFakeProduct("Tenvora");
  wardroomtest::RunningProduct product(report_);
  ASSERT_TRUE(product.Ready());

  EXPECT_EQ(Run(), LaunchOutcome::CommandSent);

  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(pauses_.empty());
  ASSERT_TRUE(WaitForLines(report_, "command"));
  EXPECT_EQ(CountLines(report_, "command 32825 0"), 1);
  EXPECT_EQ(CountLines(report_, "started"), 1);  // not started a second time
}

// Each case shows the messages for one ending and counts the products the launcher started; both
// installed is reported even while one of them runs.
TEST_F(DesktopLauncherTest, EveryWayOfEndingWithAMessage) {
  const Shown install{
      "Tenvora (or Pallwick) must be installed and running on your computer to launch the "
      "Administrator Console. Please install your organization's Tenvora installation package.",
      "Install Tenvora", Buttons::Ok};
  const Shown twice{
      "You appear to have both Tenvora and Pallwick installed. You should uninstall one of them.",
      "Double Installation", Buttons::Ok};
  auto declined = [](const std::string& name) {
    return Shown{"Administrator Console can't be launched because " + name + " is not running.",
                 "Exiting", Buttons::Ok};
  };
  auto notRunning = [](const std::string& name) {
    return Shown{name + " is not running. Please launch " + name + " and try again.", "Error",
                 Buttons::Ok};
  };

  struct Case {
    const char* what;
    bool tenvora, pallwick, running;
    std::vector<Answer> answers;
    // "Tenvora-Main" on a started Pallwick gives a window that exists but has the wrong prefix.
    const char* startedTitle;  // the started product's window title; null: no window
    LaunchOutcome outcome;
    std::vector<Shown> messages;
    int starts;  // products the launcher started
  } cases[] = {
      {"nothing installed", false, false, false, {}, nullptr, LaunchOutcome::NotInstalled,
       {install}, 0},
      {"both installed", true, true, false, {}, nullptr, LaunchOutcome::DoubleInstallation,
       {twice}, 0},
      {"both installed, one running", true, true, true, {}, nullptr,
       LaunchOutcome::DoubleInstallation, {twice}, 0},
      {"launch declined", true, false, false, {Answer::No}, nullptr, LaunchOutcome::LaunchDeclined,
       {Question("Tenvora"), declined("Tenvora")}, 0},
      {"started product shows no window", false, true, false, {Answer::Yes}, nullptr,
       LaunchOutcome::WindowNotFound, {Question("Pallwick"), notRunning("Pallwick")}, 1},
      {"started product's window is not the product's", false, true, false, {Answer::Yes},
       "Tenvora-Main", LaunchOutcome::WindowNotFound, {Question("Pallwick"), notRunning("Pallwick")},
       1},
      {"Pallwick started and commanded", false, true, false, {Answer::Yes}, "Pallwick-Main",
       LaunchOutcome::CommandSent, {Question("Pallwick")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs SetUp again for each case, so each case gets a fresh report file, cleared settings and
    // no installed products.
    SetUp();
    if (c.tenvora) InstallFakeProduct("Tenvora");
    if (c.pallwick) InstallFakeProduct("Pallwick");
    std::unique_ptr<wardroomtest::RunningProduct> running;
    if (c.running) {
      // The already running product takes its title from its own environment, before
      // FAKE_PRODUCT_TITLE is set below for products the launcher starts.
      running = std::make_unique<wardroomtest::RunningProduct>(
          report_, std::vector<std::string>{"FAKE_PRODUCT_TITLE=Tenvora-Main"});
      ASSERT_TRUE(running->Ready());
    }
    if (c.startedTitle) {
      setenv("FAKE_PRODUCT_TITLE", c.startedTitle, 1);
    } else {
      setenv("FAKE_PRODUCT_NO_WINDOW", "1", 1);
    }
    ui_ = platform::ScriptedUserInteraction();
    ui_.answers = c.answers;
    pauses_.clear();

    EXPECT_EQ(Run(), c.outcome);

    EXPECT_EQ(Messages(), c.messages);
    // A product that was already running wrote its own "started" line, which is not counted as a
    // start by the launcher.
    EXPECT_EQ(CountLines(report_, "started") - (c.running ? 1 : 0), c.starts);
    EXPECT_EQ(pauses_, c.starts ? std::vector<int>{4000} : std::vector<int>{});
    if (c.outcome == LaunchOutcome::CommandSent) {
      EXPECT_TRUE(WaitForLines(report_, "command 32825 0"));
    }
    // Stops the already running product before TearDown removes the installs.
    running.reset();
    TearDown();
  }
}

}  // namespace
}  // namespace wardroom
