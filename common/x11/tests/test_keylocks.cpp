// The lock indicators on a real (virtual) X server: locking the modifiers lights Caps Lock and Num
// Lock as a key press would, and the reader sees each light alone.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "common/x11/keylocks.h"
#include "common/x11/tests/xvfbenvironment.h"
#include "common/x11/x11connection.h"

namespace common {
namespace {

const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new testsupport::XvfbEnvironment);

TEST(KeyLocks, ReadsEachLockLightAsTheModifiersLock) {
  testsupport::XvfbServer* xvfb = testsupport::XvfbEnvironment::Server();
  ASSERT_TRUE(xvfb && xvfb->Ok()) << (xvfb ? xvfb->Error() : "no server");
  std::string error;
  auto keyboard = X11Connection::Open(xvfb->DisplayName(), &error);  // presses the keys
  auto window = X11Connection::Open(xvfb->DisplayName(), &error);    // reads, like the program
  ASSERT_TRUE(keyboard && window) << error;
  KeyLockIndicators reader(window->Get());
  ASSERT_TRUE(reader.Available());
  ASSERT_EQ(reader.Read(), KeyLockState{});

  Display* d = keyboard->Get();
  const unsigned numMask = XkbKeysymToModifiers(d, XK_Num_Lock);
  ASSERT_NE(numMask, 0u) << "the keymap binds Num Lock to no modifier";
  struct Case {
    unsigned mask;
    KeyLockState lit;
  } cases[] = {
      {LockMask, {true, false, false}},
      {numMask, {false, true, false}},
      {LockMask | numMask, {true, true, false}},
  };
  for (const Case& c : cases) {
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask | numMask, c.mask);
    XSync(d, False);
    EXPECT_EQ(reader.Read(), c.lit) << "mask " << c.mask;
  }
  XkbLockModifiers(d, XkbUseCoreKbd, LockMask | numMask, 0);
  XSync(d, False);
  EXPECT_EQ(reader.Read(), KeyLockState{});
}

TEST(KeyLocks, NoConnectionReadsNothing) {
  KeyLockIndicators reader(nullptr);
  EXPECT_FALSE(reader.Available());
  EXPECT_EQ(reader.Read(), std::nullopt);
}

}  // namespace
}  // namespace common
