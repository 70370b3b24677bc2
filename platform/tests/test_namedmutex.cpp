/*
 * Tests the named mutex shared across processes: locking by name, timed waits, release on unlock,
 * destruction and process exit, and how names map to lock files. Lock files go in a folder under
 * XDG_RUNTIME_DIR, or in a private per-user folder under TMPDIR when that folder is missing.
 * LockPath exposes the mapping so the tests can check it directly.
 */
#include "platform/namedmutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using platform::NamedMutex;
namespace fs = std::filesystem;

TEST(NamedMutex, OneOwnerAtATimeAndReleasedOnDestruction) {
  NamedMutex a("RestoreTenvoraSettingsMutex");
  // IsHeldElsewhere asks about the name, not about any object: it is false while a exists unlocked
  // and turns true once a, in this same process, holds the lock.
  EXPECT_FALSE(NamedMutex::IsHeldElsewhere("RestoreTenvoraSettingsMutex"));
  ASSERT_TRUE(a.TryLock());
  EXPECT_TRUE(a.Owned());
  EXPECT_TRUE(a.TryLock());  // owning it again is harmless
  EXPECT_TRUE(NamedMutex::IsHeldElsewhere("RestoreTenvoraSettingsMutex"));
  {
    NamedMutex b("RestoreTenvoraSettingsMutex");
    auto start = std::chrono::steady_clock::now();
    // Shows that the timed TryLock waited out its timeout before failing rather than giving up at
    // once.
    EXPECT_FALSE(b.TryLock(100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_FALSE(b.Owned());
    NamedMutex other("TenvoraApplication");
    EXPECT_TRUE(other.TryLock());  // a different name is a different mutex
  }
  a.Unlock();
  EXPECT_FALSE(a.Owned());
  EXPECT_FALSE(NamedMutex::IsHeldElsewhere("RestoreTenvoraSettingsMutex"));
  {
    // A new object takes the name freely once a has unlocked, and gives it back when it leaves
    // scope.
    NamedMutex c("RestoreTenvoraSettingsMutex");
    EXPECT_TRUE(c.TryLock());
  }
  EXPECT_FALSE(NamedMutex::IsHeldElsewhere("RestoreTenvoraSettingsMutex"));
}

TEST(NamedMutex, WaitsForAnotherProcessToRelease) {
  // The pipe tells the parent when the child holds the lock, so the parent never checks before the
  // child has locked.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // In the child: lock, report the result through the pipe, hold the lock for 300 ms, then exit
  // without unlocking.
  if (child == 0) {
    NamedMutex m("Shared Across Processes");
    bool ok = m.TryLock();
    char c = ok ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    usleep(300 * 1000);
    // _exit skips atexit handlers and stdio flushing, so the child does not run the test
    // framework's shutdown; its exit status tells the parent whether TryLock succeeded.
    _exit(ok ? 0 : 1);  // the lock goes with the process
  }
  char c = 0;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  ASSERT_EQ('1', c);
  NamedMutex m("Shared Across Processes");
  EXPECT_TRUE(NamedMutex::IsHeldElsewhere("Shared Across Processes"));
  // TryLock(0) fails at once while the child holds the name; the 5 s wait then succeeds once the
  // child's exit frees it.
  EXPECT_FALSE(m.TryLock(0));
  EXPECT_TRUE(m.TryLock(5000));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(NamedMutex, NamesCannotLeaveTheLockFolder) {
  // Every lock file sits directly in the lock folder, so the parent of any lock path is the folder
  // itself.
  std::string folder = fs::path(NamedMutex::LockPath("x")).parent_path().string();
  EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/tenvora", folder);
  // Names with separators, parent references, a backslash prefix, an empty name, control
  // characters and an overlong name must each stay inside the folder, give a file name under 255
  // bytes, and still lock.
  for (const char* name : {"../../etc/passwd", "Global\\Restore", "a/b", "..", "", "x y\n",
                           "very long name that goes on and on and on and on and on and on and on and on and on and on "
                           "and on and on and on and on and on and on and on and on and on and on and on and on"}) {
    std::string path = NamedMutex::LockPath(name);
    EXPECT_EQ(folder, fs::path(path).parent_path().string()) << name;
    EXPECT_LT(fs::path(path).filename().string().size(), 255u) << name;
    NamedMutex m(name);
    EXPECT_TRUE(m.TryLock()) << name;
  }
  // Different names give different files, even where a plain replacement of the slash or a percent
  // escape would make them collide.
  EXPECT_NE(NamedMutex::LockPath("a/b"), NamedMutex::LockPath("a_b"));
  EXPECT_NE(NamedMutex::LockPath("a/b"), NamedMutex::LockPath("a%2Fb"));
}

TEST(NamedMutex, FallsBackToThePrivateTemporaryFolder) {
  std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR is pointed at a missing folder, so the lock folder has to fall back to TMPDIR.
  std::string tmp = runtime + "/tmpdir";
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (runtime + "/does-not-exist/run").c_str(), 1);
  // The fallback folder carries the effective user id in its name, so users sharing one TMPDIR get
  // separate folders.
  std::string expected = tmp + "/tenvora-" + std::to_string(geteuid());
  EXPECT_EQ(expected, fs::path(NamedMutex::LockPath("m")).parent_path().string());
  // The fallback folder is created with owner-only permissions: read, write and search for the
  // owner and nothing for anyone else.
  EXPECT_EQ(fs::perms::owner_all, fs::status(expected).permissions() & fs::perms::all);
  NamedMutex m("m");
  EXPECT_TRUE(m.TryLock());
  // The environment is put back by hand, so other tests in the process see the original folders.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  unsetenv("TMPDIR");
}
