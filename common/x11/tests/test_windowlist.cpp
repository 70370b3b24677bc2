// The window list on a real (virtual) X server: what a snapshot reads, the search rules on real
// windows, and the command message a found window receives.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "common/x11/tests/xvfbenvironment.h"
#include "common/x11/windowcommand.h"
#include "common/x11/windowlist.h"
#include "common/x11/x11connection.h"

namespace common {
namespace {

// Registers the virtual server when the program starts; GoogleTest owns the environment, and the
// pointer is kept only so the call runs at static initialization.
const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new testsupport::XvfbEnvironment);

testsupport::XvfbServer* Xvfb() { return testsupport::XvfbEnvironment::Server(); }

// Every test opens its own connections; their windows vanish when they close.
class WindowListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs without a server.
    ASSERT_TRUE(Xvfb() && Xvfb()->Ok()) << (Xvfb() ? Xvfb()->Error() : "no server");
    std::string error;
    product_ = X11Connection::Open(Xvfb()->DisplayName(), &error);
    ASSERT_TRUE(product_) << error;
    // A second connection searches, so windows are read as another client sees them; the windows
    // made on product_ vanish when it closes at the end of each test.
    searcher_ = X11Connection::Open(Xvfb()->DisplayName(), &error);
    ASSERT_TRUE(searcher_) << error;
  }

  unsigned long Create(const testsupport::TestWindow& spec) {
    return testsupport::CreateTestWindow(product_->Get(), spec);
  }

  std::unique_ptr<X11Connection> product_;   // owns the windows, like the monitoring product
  std::unique_ptr<X11Connection> searcher_;  // searches and commands, like Wardroom
};

const WindowEntry* FindTitle(const std::vector<WindowEntry>& entries, const std::string& title) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const WindowEntry& e) { return e.title == title; });
  return it == entries.end() ? nullptr : &*it;
}

// Waits up to two seconds for an event the predicate accepts.
bool WaitForEvent(Display* display, XEvent* event, const std::function<bool(const XEvent&)>& accept) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    // Queued events are handled first, and every event the predicate rejects is dropped.
    while (XPending(display)) {
      XNextEvent(display, event);
      if (accept(*event)) return true;
    }
    // poll sleeps up to 50 ms for data on the connection's socket, so the loop does not spin;
    // XPending then reads what arrived.
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  return false;
}

TEST_F(WindowListTest, SnapshotReadsTitleClassAndProcessId) {
  unsigned long main = Create({"Tenvora-Main", false, "TenvoraFrame", 4242});
  Create({"Old Style Title", true, "Legacy", 77});
  Create({"No Pid Window", false, std::nullopt, std::nullopt});
  Create({"Caf\xC3\xA9 \xE2\x9C\x93 done", false, "Utf", 1});  // é keeps its byte; ✓ has none
  Create({std::string(500, 'x'), false, "Long", 2});
  Create({"abc", false, "Short", 3});
  Create({"Default IME", false, "Ime", 5});
  Create({std::nullopt, false, "Untitled", 6});

  WindowList list(searcher_->Get());
  std::vector<WindowEntry> snapshot = list.TakeSnapshot();
  // Eight windows are made but five are expected, and the five below are each found, so "abc", the
  // untitled window and "Default IME" are left out.
  ASSERT_EQ(snapshot.size(), 5u);

  const WindowEntry* entry = FindTitle(snapshot, "Tenvora-Main");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->className, "TenvoraFrame");
  EXPECT_EQ(entry->processId, 4242u);
  EXPECT_EQ(entry->window, main);

  entry = FindTitle(snapshot, "Old Style Title");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->className, "Legacy");
  EXPECT_EQ(entry->processId, 77u);

  entry = FindTitle(snapshot, "No Pid Window");
  ASSERT_TRUE(entry);
  // A window with no process id reads 0, and one with no class reads as an empty class name.
  EXPECT_EQ(entry->processId, 0u);
  EXPECT_EQ(entry->className, "");

  EXPECT_TRUE(FindTitle(snapshot, "Caf\xE9 ? done"));
  // The 500-character title comes back cut to kWindowTextLimit characters.
  EXPECT_TRUE(FindTitle(snapshot, std::string(kWindowTextLimit, 'x')));
}

TEST_F(WindowListTest, SearchRulesOnRealWindows) {
  Create({"abc", false, "Short", 1});
  Create({"TENVORA-Main", false, "TenvoraFrame", 2});
  Create({"Tenvora-Settings", false, "TenvoraDialog", 3});
  Create({"Pallwick-Main", false, "PallwickFrame", 4});

  WindowList list(searcher_->Get());
  struct Case {
    const char* pattern;
    std::optional<std::string> className;
    std::vector<std::string> titles;
  } cases[] = {
      {"abc", std::nullopt, {}},  // three characters are never listed,
      {"!abc", std::nullopt, {}},  // not even for an exact pattern
      {"Tenvora-", std::nullopt, {"TENVORA-Main", "Tenvora-Settings"}},
      {"!Tenvora-", std::nullopt, {}},
      {"!tenvora-main", std::nullopt, {"TENVORA-Main"}},
      {"Tenvora-", std::string("TenvoraDialog"), {"Tenvora-Settings"}},
      {"Tenvora-", std::string("tenvoradialog"), {}},
      {"", std::string("PallwickFrame"), {"Pallwick-Main"}},
  };
  for (const Case& c : cases) {
    // FindWindows returns the count and keeps the matches in the list, where Results() and
    // ResultCount() read them.
    std::size_t count = list.FindWindows(c.pattern, c.className);
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < count; ++i) titles.push_back(list.Results()[i].title);
    EXPECT_EQ(titles, c.titles) << c.pattern;
    EXPECT_EQ(list.ResultCount(), count);
    // Results() is null exactly when nothing was found.
    EXPECT_EQ(list.Results() == nullptr, count == 0) << c.pattern;
  }
}

TEST_F(WindowListTest, ReturnsTheFirst192MatchesInCreationOrder) {
  std::vector<unsigned long> windows;
  for (int i = 0; i < 200; ++i) {
    // Process ids start at 1, so none of the windows reads as having no id.
    windows.push_back(Create({"Tenvora-Window " + std::to_string(i), false, "Frame", i + 1}));
  }
  WindowList list(searcher_->Get());
  // All 200 titles match, but only kWindowResultLimit come back, in the order the windows were
  // made; index 191 is the last of them.
  ASSERT_EQ(list.FindWindows("tenvora-"), kWindowResultLimit);
  for (std::size_t i = 0; i < kWindowResultLimit; ++i) {
    ASSERT_EQ(list.Results()[i].window, windows[i]) << i;
  }
  EXPECT_EQ(list.Results()[191].title, "Tenvora-Window 191");
}

TEST_F(WindowListTest, SnapshotKeepsAtMost1024Windows) {
  // 1031 windows are made; the snapshot stops at kWindowSnapshotLimit in creation order, so the
  // last window is never searched.
  for (int i = 0; i < 1030; ++i) Create({"Window " + std::to_string(i), false, "Frame", 1});
  Create({"Tenvora-Late", false, "Frame", 1});
  WindowList list(searcher_->Get());
  std::vector<WindowEntry> snapshot = list.TakeSnapshot();
  ASSERT_EQ(snapshot.size(), kWindowSnapshotLimit);
  EXPECT_EQ(snapshot.back().title, "Window 1023");
  EXPECT_EQ(list.FindWindows("Tenvora-Late"), 0u);  // past the snapshot's end
}

TEST_F(WindowListTest, FollowsTheWindowManagersClientListWhenThereIsOne) {
  unsigned long first = Create({"First Window", false, "Frame", 1});
  Create({"Not A Client", false, "Frame", 1});
  unsigned long second = Create({"Second Window", false, "Frame", 1});
  Display* display = product_->Get();
  Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
  // The client list names second before first and leaves "Not A Client" out; the snapshot must
  // follow both the order and the membership.
  long clients[] = {static_cast<long>(second), static_cast<long>(first)};
  XChangeProperty(display, DefaultRootWindow(display), clientList, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(clients), 2);
  XSync(display, False);

  std::vector<WindowEntry> snapshot = WindowList(searcher_->Get()).TakeSnapshot();
  // The property is removed at once because the server is shared by every test, and later
  // snapshots would otherwise be limited to this list.
  XDeleteProperty(display, DefaultRootWindow(display), clientList);
  XSync(display, False);

  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot[0].title, "Second Window");
  EXPECT_EQ(snapshot[1].title, "First Window");
}

TEST_F(WindowListTest, FoundWindowReceivesTheCommandMessage) {
  Create({"Some Other Window", false, "Frame", 1});
  unsigned long main = Create({"TENVORA-Main", false, "TenvoraFrame", 2});

  WindowList list(searcher_->Get());
  ASSERT_EQ(list.FindWindows("Tenvora-"), 1u);
  ASSERT_EQ(list.Results()[0].window, main);
  // An empty result means the message was sent.
  EXPECT_EQ(PostWindowCommand(searcher_->Get(), list.Results()[0].window, 32825), "");

  Display* display = product_->Get();
  XEvent event{};
  ASSERT_TRUE(WaitForEvent(display, &event, [](const XEvent& e) { return e.type == ClientMessage; }));
  char* atomName = XGetAtomName(display, event.xclient.message_type);
  ASSERT_TRUE(atomName);
  EXPECT_STREQ(atomName, kWindowCommandAtom);
  XFree(atomName);
  EXPECT_EQ(event.xclient.window, main);
  EXPECT_EQ(event.xclient.format, 32);
  EXPECT_EQ(event.xclient.data.l[0], 32825);
  EXPECT_EQ(event.xclient.data.l[1], 0);
  // send_event is set because the message came through a SendEvent request rather than from the
  // server itself.
  EXPECT_TRUE(event.xclient.send_event);
}

TEST_F(WindowListTest, BringingForwardAsksTheWindowManager) {
  unsigned long main = Create({"Tenvora-Main", false, "TenvoraFrame", 2});
  // A third connection plays the window manager: it redirects the root's substructure requests.
  std::string error;
  auto manager = X11Connection::Open(Xvfb()->DisplayName(), &error);
  ASSERT_TRUE(manager) << error;
  Display* wm = manager->Get();
  // Only one client may select substructure redirection on the root, and client messages sent to
  // the root with that mask reach it, as they would reach a real window manager.
  XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask);
  XSync(wm, False);

  EXPECT_EQ(BringWindowForward(searcher_->Get(), main), "");
  XEvent event{};
  ASSERT_TRUE(WaitForEvent(wm, &event, [](const XEvent& e) { return e.type == ClientMessage; }));
  EXPECT_EQ(event.xclient.message_type, XInternAtom(wm, "_NET_ACTIVE_WINDOW", False));
  EXPECT_EQ(event.xclient.window, main);
  // A first data value of 1 marks the request as coming from an application.
  EXPECT_EQ(event.xclient.data.l[0], 1);
}

TEST_F(WindowListTest, CommandToAVanishedWindowFailsWithoutEndingTheProcess) {
  unsigned long gone = Create({"Tenvora-Main", false, "TenvoraFrame", 2});
  XDestroyWindow(product_->Get(), gone);
  // Syncing makes the server forget the window before any command names it.
  XSync(product_->Get(), False);
  EXPECT_NE(PostWindowCommand(searcher_->Get(), gone, 32825), "");
  // Both calls must return an error text; Xlib's default error handler would end the process on
  // the bad window.
  EXPECT_NE(BringWindowForward(searcher_->Get(), gone), "");
  // The connection still works afterwards.
  Create({"Tenvora-Again", false, "TenvoraFrame", 2});
  EXPECT_EQ(WindowList(searcher_->Get()).FindWindows("Tenvora-Again"), 1u);
}

TEST(X11ConnectionTest, NoDisplayIsAClearError) {
  std::string error;
  // No server runs on this display, and the error text must name the display asked for.
  EXPECT_FALSE(X11Connection::Open(":98765", &error));
  EXPECT_NE(error.find(":98765"), std::string::npos) << error;
}

}  // namespace
}  // namespace common
