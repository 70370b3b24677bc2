// What a group build asks of the system: the data folder is listed once, every user data file is
// looked at (stat family) fewer than twice, opened once and read in at most two calls, the settings
// hive is read a fixed number of times whatever the number of users, and so are the process id and
// the local time zone (each time-zone conversion by mktime or tzset looks at the zone file again).
// The calls of this program are counted in the program itself: it defines the C library's
// functions, which then serve every library linked into it.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "common/userdatafile.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"
#include "platform/progress.h"

namespace {
// Work that reports its progress to nobody.
platform::Progress& NoProgress() {
  static platform::Progress silent;
  return silent;
}
}  // namespace


namespace {

std::atomic<bool> g_counting{false};
std::atomic<int> g_dataFileLooks{0}, g_hiveLooks{0}, g_dataFileOpens{0};
std::atomic<int> g_dataFileReads{0}, g_processIds{0}, g_zoneLoads{0}, g_dataFolderLists{0};

bool EndsWith(const char* text, const char* tail) {
  const size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && std::strcmp(text + n - m, tail) == 0;
}

void Count(const char* path) {
  if (!g_counting || !path) return;
  if (EndsWith(path, ".tid")) ++g_dataFileLooks;
  if (EndsWith(path, ".reg")) ++g_hiveLooks;
}

// The C library declares the path arguments non-null; the calls are checked here all the same.
bool IsDataFilePath(const char* path) { return path && EndsWith(path, ".tid"); }
bool IsNamed(const char* path) { return path && *path; }
bool IsDataFile(int fd) {
  char link[64], target[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, PATH_MAX);
  if (n <= 0) return false;
  target[n] = '\0';
  return EndsWith(target, ".tid");
}

void CountFd(int fd) {
  if (!g_counting) return;
  char link[64], target[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, PATH_MAX);
  if (n <= 0) return;
  target[n] = '\0';
  Count(target);
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
int open(const char* path, int flags, ...) {
  unsigned mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, unsigned);
    va_end(ap);
  }
  if (g_counting && IsDataFilePath(path)) ++g_dataFileOpens;
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
int open64(const char* path, int flags, ...) {
  unsigned mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, unsigned);
    va_end(ap);
  }
  if (g_counting && IsDataFilePath(path)) ++g_dataFileOpens;
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
int stat(const char* path, struct stat* st) {
  Count(path);
  return static_cast<int>(::syscall(SYS_newfstatat, AT_FDCWD, path, st, 0));
}
int lstat(const char* path, struct stat* st) {
  Count(path);
  return static_cast<int>(::syscall(SYS_newfstatat, AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW));
}
int fstat(int fd, struct stat* st) {
  CountFd(fd);
  return static_cast<int>(::syscall(SYS_fstat, fd, st));
}
ssize_t read(int fd, void* buffer, size_t n) {
  if (g_counting && IsDataFile(fd)) ++g_dataFileReads;
  return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, n));
}
pid_t getpid() {
  if (g_counting) ++g_processIds;
  return static_cast<pid_t>(::syscall(SYS_getpid));
}
time_t mktime(struct tm* tm) {
  if (g_counting) ++g_zoneLoads;
  static const auto next = Next<time_t (*)(struct tm*)>("mktime");
  return next(tm);
}
void tzset() {
  if (g_counting) ++g_zoneLoads;
  static const auto next = Next<void (*)()>("tzset");
  next();
}
DIR* opendir(const char* path) {
  if (g_counting && EndsWith(path, "/data")) ++g_dataFolderLists;
  static const auto next = Next<DIR* (*)(const char*)>("opendir");
  return next(path);
}
int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  if (IsNamed(path)) Count(path);
  else CountFd(dirfd);
  return static_cast<int>(::syscall(SYS_newfstatat, dirfd, path, st, flags));
}
}

namespace flockview {
namespace {

using platform::Hive;

struct Looks {
  int dataFiles = 0, hive = 0, opens = 0, reads = 0, processIds = 0, zoneLoads = 0, folderLists = 0;
};

// A company of n users, each with a data file of five days in the period, built once.
Looks BuildCompany(int n) {
  platform::Registry& reg = platform::Registry::Default();
  reg.DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
  const std::string root = testsupport::MakeTempDir("looks");
  for (const char* sub : {"data", "work", "hr"}) std::filesystem::create_directories(root + "/" + sub);
  reg.SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", root + "/work");
  reg.SetString(Hive::CurrentUser, kFlockviewKey, "DataFolderOverride", root + "/data");
  reg.SetString(Hive::CurrentUser, kFlockviewKey, "HRDataFile", root + "/hr/people.csv");
  std::string hr = "PKey=Login,Name,Email,EmployeeID,Key=Location,Key=Department\n";
  for (int i = 0; i < n; ++i) {
    const std::string login = "user" + std::to_string(i);
    // Every third user has no HR row: a row made from the data file alone.
    if (i % 3 != 0) hr += login + ",Name " + std::to_string(i) + ",e@x,E,Here,There\n";
    common::UserDataFile file;
    file.SetProfileName(login);
    for (int d = 0; d < 5; ++d) {
      common::DailyRecord r = common::DailyRecord::Fresh();
      const int64_t midnight = common::LocalDate(2024, 3, 4 + d);
      r.Date = static_cast<uint32_t>(midnight + 10 * 3600);
      r.StartOfDay = static_cast<uint32_t>(midnight + 9 * 3600);
      r.EndOfDay = static_cast<uint32_t>(midnight + 17 * 3600);
      r.WorkSecs = 3600;
      r.MinsActive = 60;
      file.AppendRecord(r);
    }
    EXPECT_EQ(file.Save(root + "/data/" + login + ".tid"), "");
  }
  EXPECT_TRUE(testsupport::WriteFile(root + "/hr/people.csv", hr));
  EXPECT_TRUE(testsupport::WriteFile(root + "/hr/UMAccess.txt", platform::UserName() + ",+\n"));

  common::SettingsStore store;
  CAppConfig config(store);
  platform::ScriptedUserInteraction ui;
  CGroupBuild build(config, ui);
  build.threads = 2;
  build.clock = common::LocalDate(2024, 3, 20);
  g_dataFileLooks = g_hiveLooks = g_dataFileOpens = 0;
  g_dataFileReads = g_processIds = g_zoneLoads = g_dataFolderLists = 0;
  g_counting = true;
  const std::string path = build.Build(common::LocalDate(2024, 3, 4), common::LocalDate(2024, 3, 10), true, NoProgress());
  g_counting = false;
  EXPECT_NE(path, kLoadFailed);
  EXPECT_EQ(build.UsersWritten(), n);
  return {g_dataFileLooks.load(), g_hiveLooks.load(),   g_dataFileOpens.load(),
          g_dataFileReads.load(), g_processIds.load(), g_zoneLoads.load(), g_dataFolderLists.load()};
}

TEST(BuildFileCalls, EachDataFileIsLookedAtOnceAndTheHiveAFixedNumberOfTimes) {
  const Looks small = BuildCompany(12);
  const Looks large = BuildCompany(36);
  // The user table's look at each file serves the build: the inactive-user rule and the read.
  EXPECT_LT(small.dataFiles, 2 * 12) << small.dataFiles;
  EXPECT_LT(large.dataFiles, 2 * 36) << large.dataFiles;
  EXPECT_EQ(small.opens, 12);
  EXPECT_EQ(large.opens, 36);
  // The settings are read before the files: the hive is not read again for each further user.
  EXPECT_LT(large.hive - small.hive, 36 - 12) << small.hive << " " << large.hive;
  // A data file is read in two calls at most: its header and its records, without a further call
  // to meet the end of the file.
  EXPECT_LE(small.reads, 2 * 12) << small.reads;
  EXPECT_LE(large.reads, 2 * 36) << large.reads;
  // The data folder is listed once: the user table's listing (for users without HR rows) serves
  // the build that loaded it.
  EXPECT_EQ(small.folderLists, 1);
  EXPECT_EQ(large.folderLists, 1);
  // Neither the process id (is this the main thread?) nor the time zone is asked again per user.
  EXPECT_LT(large.processIds - small.processIds, (36 - 12) / 4) << small.processIds << " " << large.processIds;
  EXPECT_LT(large.zoneLoads - small.zoneLoads, (36 - 12) / 4) << small.zoneLoads << " " << large.zoneLoads;
}

}  // namespace
}  // namespace flockview
