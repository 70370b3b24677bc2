/*
 * Exercises the logged file layer with gtest. LoggedOpen and LoggedClose keep a table of open
 * files and a per-thread diagnosis, and some failed opens are copied into a registry value under
 * the current user, which the tests read and clear through two helpers. Further tests cover file
 * queries, folder creation and removal, moves, copies, and whole-file replacement through a
 * temporary file beside the target. They also cover path splitting, special and shared data
 * folders, the writable-folder probe and its report, and mapping drive letters and volume labels
 * to mount points on a fake machine. Each test that reads the registry note clears it first.
 */
#include "common/fileutils.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/tests/udftestutil.h"

#include "platform/registry.h"
#include "platform/safewrite.h"
#include "platform/shell.h"
#include "platform/winpath.h"
#include "testsupport/testenv.h"

namespace {

using namespace common;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Reads the note a failed open leaves in the current user's status key; an absent value gives an
// empty string, so the tests compare with "" to mean no note was written.
std::string OpenErrResult() {
  auto v = platform::Registry::Default().Query(platform::Hive::CurrentUser, "Software\\Tenvora\\Status",
                                               "OpenErrResult");
  return v ? v->text : std::string();
}

// Deleting the value before a test means any note found afterwards comes from that test's own
// opens.
void ClearOpenErrResult() {
  platform::Registry::Default().DeleteValue(platform::Hive::CurrentUser, "Software\\Tenvora\\Status",
                                            "OpenErrResult");
}

// Each successful open adds one quoted entry per handle to the open-files table, and each close
// removes its entry. Closing null is accepted and leaves the table as it is, and an empty path
// fails without adding an entry.
TEST(LoggedOpen, SuccessIsRecordedUntilClosed) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/a.txt";
  WriteFile(path, "x");
  EXPECT_EQ(OpenFilesList(), "<No open files>");
  FILE* f = LoggedOpen(path, "rt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(LastOpenText(), "Open successful");
  EXPECT_EQ(LastOpenError(), 0);
  FILE* g = LoggedOpen(path, "rb");
  // Two handles on the same file give two entries, each written as the quoted path followed by a
  // space.
  EXPECT_EQ(OpenFilesList(), "'" + path + "' '" + path + "' ");
  LoggedClose(f);
  LoggedClose(g);
  LoggedClose(nullptr);
  EXPECT_EQ(OpenFilesList(), "<No open files>");
  EXPECT_EQ(LoggedOpen("", "rb"), nullptr);
}

// A missing file opened in text read mode is an expected case: the diagnosis names the file and
// keeps ENOENT, but no registry note is written.
TEST(LoggedOpen, MissingFileForReadingTextIsNotLogged) {
  ClearOpenErrResult();
  std::string path = MakeTempDir() + "/missing.txt";
  EXPECT_EQ(LoggedOpen(path, "rt"), nullptr);
  EXPECT_EQ(LastOpenText(), "File " + path + " doesn't exist");
  EXPECT_EQ(LastOpenError(), ENOENT);
  EXPECT_EQ(OpenErrResult(), "");
}

// Any other failure, here a missing file in binary mode, gets the longer text with path, mode, a
// location and the errno number, and that same text is copied into the registry note.
TEST(LoggedOpen, OtherFailuresAreWrittenToTheRegistry) {
  ClearOpenErrResult();
  std::string path = MakeTempDir() + "/missing.bin";
  EXPECT_EQ(LoggedOpen(path, "rb"), nullptr);
  std::string prefix = "Open '" + path + "' in 'rb' on '";
  EXPECT_EQ(LastOpenText().substr(0, prefix.size()), prefix);
  // The errno value appears as a number; on Linux ENOENT is 2.
  EXPECT_NE(LastOpenText().find("' failed with 2"), std::string::npos);
  EXPECT_EQ(OpenErrResult(), LastOpenText());

  ClearOpenErrResult();
  std::string folder = MakeTempDir();
  EXPECT_EQ(LoggedOpen(folder, "wb"), nullptr);  // a folder cannot be written as a file
  EXPECT_EQ(LastOpenError(), EISDIR);
  EXPECT_EQ(OpenErrResult(), LastOpenText());
}

// Reading a folder fails with EISDIR in both modes, so unlike a missing text file it is noted in
// the registry, and IsReadable agrees that it cannot be read.
TEST(LoggedOpen, AFolderIsNoFileToRead) {
  std::string folder = MakeTempDir();
  for (const char* mode : {"rb", "rt"}) {
    ClearOpenErrResult();
    FILE* opened = LoggedOpen(folder, mode);
    EXPECT_EQ(opened, nullptr) << mode;
    // Closing a handle that should not exist keeps the open-files check at the end meaningful even
    // when the first expectation fails.
    if (opened) LoggedClose(opened);
    EXPECT_EQ(LastOpenError(), EISDIR) << mode;
    EXPECT_NE(LastOpenText().find("' failed with " + std::to_string(EISDIR)), std::string::npos);
    EXPECT_EQ(OpenErrResult(), LastOpenText());
  }
  EXPECT_FALSE(IsReadable(folder));
  EXPECT_EQ(OpenFilesList(), "<No open files>");
}

// Two threads read user data files at once, as the group build does: each sees the diagnosis of its
// own opens, the table stays whole, and a failure seen on a worker reaches the registry only when the
// main thread writes it.
TEST(LoggedOpen, TwoThreadsReadDataFilesEachWithItsOwnDiagnosis) {
  ClearOpenErrResult();
  const std::string dir = MakeTempDir();
  // A single record makes a valid data file, so each load should give a Count() of 1.
  const std::string bytes = udftest::FileBytes({udftest::MakeRecord(udftest::LocalTime(2024, 3, 1))});
  for (int i = 0; i < 4; ++i) WriteFile(dir + "/u" + std::to_string(i) + ".tid", bytes);
  fs::create_directory(dir + "/folder.tid");  // opens with EISDIR: a failure that is noted
  // The readers count mismatches instead of calling EXPECT inside the threads, and the main thread
  // checks the total once both have joined.
  std::atomic<int> wrong{0};
  auto reader = [&](int id) {
    for (int round = 0; round < 200; ++round) {
      UserDataFile file;
      // (round + id) % 4 makes the two threads open different files in each round; for example, in
      // round 3 thread 0 reads u3 and thread 1 reads u0.
      const std::string path = dir + "/u" + std::to_string((round + id) % 4) + ".tid";
      // After a successful load the thread's last text must be "Open successful" and not the other
      // thread's failure text, which shows that the diagnosis is kept per thread.
      if (!file.Load(path).empty() || file.Count() != 1 || LastOpenText() != "Open successful") ++wrong;
      OpenDiagnosis diagnosis;
      // The OpenDiagnosis also receives the result, and the check below wants it to equal the
      // thread's own last text and error.
      FILE* f = LoggedOpen(dir + "/folder.tid", "rb", &diagnosis);
      if (f || diagnosis.error != EISDIR || LastOpenError() != EISDIR || LastOpenText() != diagnosis.text ||
          diagnosis.text.find("folder.tid' in 'rb'") == std::string::npos)
        ++wrong;
    }
  };
  std::thread a(reader, 0), b(reader, 1);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(OpenFilesList(), "<No open files>");
  EXPECT_EQ(OpenErrResult(), "");  // the workers wrote no settings
  // Flushing on the main thread writes the pending failure note, which names the folder path
  // opened in rb mode.
  FlushOpenFailureNote();
  EXPECT_NE(OpenErrResult().find("folder.tid' in 'rb'"), std::string::npos);
}

// Opening kOpenFileSlots + 1 files shows that the table lists only the first kOpenFileSlots paths
// while the extra open still succeeds. The names checked assume the constant is 32, so f31 is the
// last one listed and f32 is absent.
TEST(LoggedOpen, TableHolds32FilesAndMoreStillOpen) {
  std::string dir = MakeTempDir();
  std::vector<FILE*> files;
  for (int i = 0; i < kOpenFileSlots + 1; ++i) {
    std::string path = dir + "/f" + std::to_string(i);
    WriteFile(path, "x");
    FILE* f = LoggedOpen(path, "rb");
    ASSERT_NE(f, nullptr) << i;
    files.push_back(f);
  }
  std::string list = OpenFilesList();
  EXPECT_NE(list.find("/f31' "), std::string::npos);
  EXPECT_EQ(list.find("/f32'"), std::string::npos);
  int quoted = 0;
  // Each listed entry has two quotes, so the count of quote characters is twice the number of
  // entries.
  for (char c : list) quoted += c == '\'';
  EXPECT_EQ(quoted, 2 * kOpenFileSlots);
  LoggedClose(files[0]);  // frees a slot for the next open
  // Reopening f0 after its close shows that a freed slot is reused while the untracked f32 handle
  // is still open.
  FILE* again = LoggedOpen(dir + "/f0", "rb");
  EXPECT_NE(OpenFilesList().find("/f0' "), std::string::npos);
  LoggedClose(again);
  // Closing f32, which never had a slot, must leave the table alone, so the final list is empty.
  for (size_t i = 1; i < files.size(); ++i) LoggedClose(files[i]);
  EXPECT_EQ(OpenFilesList(), "<No open files>");
}

// A failure with EMFILE appends the open-files list to the diagnosis; here that list holds the one
// file kept open.
TEST(LoggedOpen, TooManyOpenFilesAppendsTheOpenFilesList) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/held";
  WriteFile(path, "x");
  // The held file is opened before the limit drops, so the table has exactly one entry when the
  // descriptors run out.
  FILE* held = LoggedOpen(path, "rb");
  ASSERT_NE(held, nullptr);
  ClearOpenErrResult();
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  std::vector<FILE*> extra;
  rlimit low = saved;
  // Only the soft limit is lowered, to 64, so plain fopen calls use up the remaining descriptors
  // quickly; the hard limit stays, which lets the saved limit be set back.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  FILE* f = nullptr;
  while ((f = std::fopen(path.c_str(), "rb")) != nullptr) extra.push_back(f);
  // LoggedOpen then fails with EMFILE. The extra files are closed and the limit is restored before
  // the checks, so the rest of the run has descriptors again.
  EXPECT_EQ(LoggedOpen(path, "rb"), nullptr);
  for (FILE* e : extra) std::fclose(e);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(LastOpenError(), EMFILE);
  // The text ends with ". (" followed by each quoted path with its trailing space, and then ")".
  std::string tail = ". ('" + path + "' )";
  ASSERT_GE(LastOpenText().size(), tail.size());
  EXPECT_EQ(LastOpenText().substr(LastOpenText().size() - tail.size()), tail);
  // The registry copy never gets the list (with no descriptor left it may not be written at all).
  std::string copy = OpenErrResult();
  if (!copy.empty()) {
    // When the note is written, it equals the diagnosis without the appended list.
    EXPECT_EQ(copy + tail, LastOpenText());
  }
  LoggedClose(held);
}

// FileExists is true for folders and false for an empty path. FileExistsInFolder joins folder and
// name with a single separator whichever side has one. FileSize returns 0 and sets its flag for a
// missing file.
TEST(FileQueries, ExistsReadableFolderAndSize) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/data.tid", std::string(1000, 'z'));
  EXPECT_TRUE(FileExists(dir + "/data.tid"));
  EXPECT_TRUE(FileExists(dir));
  EXPECT_FALSE(FileExists(dir + "/nope"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(FileExistsInFolder(dir, "data.tid"));
  EXPECT_TRUE(FileExistsInFolder(dir + "/", "/data.tid"));
  // A name written on Windows may start with its separator.
  EXPECT_TRUE(FileExistsInFolder(dir, "\\data.tid"));
  EXPECT_FALSE(FileExistsInFolder(dir, "nope"));
  EXPECT_TRUE(IsReadable(dir + "/data.tid"));
  EXPECT_FALSE(IsReadable(dir + "/nope"));
  EXPECT_TRUE(IsFolder(dir));
  EXPECT_FALSE(IsFolder(dir + "/data.tid"));
  // The flag starts true, so the test sees FileSize clear it on success.
  bool failed = true;
  EXPECT_EQ(FileSize(dir + "/data.tid", &failed), 1000);
  EXPECT_FALSE(failed);
  EXPECT_EQ(FileSize(dir + "/nope", &failed), 0);
  EXPECT_TRUE(failed);
}

// CreateFolder returns 1 for an empty path and 0 when the folder exists afterwards, including on a
// second call. It returns non-zero when a part of the path is a file, and a bare relative name
// returns 0 yet makes nothing.
TEST(FileChanges, CreateFolder) {
  std::string dir = MakeTempDir();
  EXPECT_EQ(CreateFolder(""), 1);
  EXPECT_EQ(CreateFolder("ab"), 0);
  EXPECT_FALSE(IsFolder("ab"));
  EXPECT_EQ(CreateFolder(dir + "/a/b/c"), 0);
  EXPECT_TRUE(IsFolder(dir + "/a/b/c"));
  EXPECT_EQ(CreateFolder(dir + "/a/b/c"), 0);
  WriteFile(dir + "/file", "x");
  EXPECT_NE(CreateFolder(dir + "/file/sub"), 0);
}

// The tree holds a name with quotes, an ampersand and a $( ) sequence, plus a symlink to a folder
// outside it. Removal must delete the link and not the folder it names, and must not read the name
// as shell text.
TEST(FileChanges, RemoveFolderTreeRemovesDirectlyAndNeverFollowsLinks) {
  std::string dir = MakeTempDir();
  std::string keep = MakeTempDir("keep");
  WriteFile(keep + "/precious", "keep me");
  WriteFile(dir + "/tree/a/b/file", "x");
  WriteFile(dir + "/tree/name with \"quotes\" & $(touch x)", "y");
  fs::create_directory_symlink(keep, dir + "/tree/link");
  EXPECT_EQ(RemoveFolderTree(dir + "/tree"), 0);
  EXPECT_FALSE(FileExists(dir + "/tree"));
  EXPECT_EQ(ReadFile(keep + "/precious"), "keep me");
  EXPECT_EQ(RemoveFolderTree(dir + "/tree"), 0);  // already gone
  // An empty path, the root and a path that reaches the root through .. are refused with EINVAL; a
  // plain file gets ENOTDIR and is kept.
  EXPECT_EQ(RemoveFolderTree(""), EINVAL);
  EXPECT_EQ(RemoveFolderTree("/"), EINVAL);
  EXPECT_EQ(RemoveFolderTree("/tmp/.."), EINVAL);
  WriteFile(dir + "/plain", "x");
  EXPECT_EQ(RemoveFolderTree(dir + "/plain"), ENOTDIR);
  EXPECT_TRUE(FileExists(dir + "/plain"));
}

TEST(FileChanges, DeleteFile) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/ro", "x");
  chmod((dir + "/ro").c_str(), 0444);
  // With the second argument true, even a file with mode 0444 is removed.
  DeleteFile(dir + "/ro", true);
  EXPECT_FALSE(FileExists(dir + "/ro"));
  DeleteFile(dir + "/never-there");  // no error
}

// MoveFile returns false on success and true on failure. It replaces an existing target, and when
// the source is gone the target keeps its contents.
TEST(FileChanges, MoveFileReplacesTheTargetAndKeepsItOnFailure) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/from", "new");
  WriteFile(dir + "/to", "old");
  EXPECT_FALSE(MoveFile(dir + "/from", dir + "/to"));
  EXPECT_EQ(ReadFile(dir + "/to"), "new");
  EXPECT_FALSE(FileExists(dir + "/from"));
  EXPECT_TRUE(MoveFile(dir + "/from", dir + "/to"));  // source gone: failure, target untouched
  EXPECT_EQ(ReadFile(dir + "/to"), "new");
}

TEST(FileChanges, CopyFile) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/src", "content");
  chmod((dir + "/src").c_str(), 0640);
  // CopyFile returns 0 or an errno value. It keeps the source's permission bits and refuses with
  // EEXIST to overwrite unless the third argument is true. It returns ENOENT for a missing source
  // or a missing target folder.
  EXPECT_EQ(CopyFile(dir + "/src", dir + "/dst", false), 0);
  EXPECT_EQ(ReadFile(dir + "/dst"), "content");
  struct stat st {};
  stat((dir + "/dst").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  WriteFile(dir + "/src", "changed");
  EXPECT_EQ(CopyFile(dir + "/src", dir + "/dst", false), EEXIST);
  EXPECT_EQ(ReadFile(dir + "/dst"), "content");
  EXPECT_EQ(CopyFile(dir + "/src", dir + "/dst", true), 0);
  EXPECT_EQ(ReadFile(dir + "/dst"), "changed");
  EXPECT_EQ(CopyFile(dir + "/missing", dir + "/dst2", true), ENOENT);
  EXPECT_EQ(CopyFile(dir + "/src", dir + "/no/such/folder/dst", true), ENOENT);
  for (const auto& e : fs::directory_iterator(dir))  // no temporary files left behind
    EXPECT_EQ(e.path().filename().string().find(".~tmp"), std::string::npos) << e.path();
}

// Only plain files at the top of the source that match the pattern are copied, and they replace
// files of the same name. An empty pattern and "*.*" both copy every file, including README, which
// has no dot, and the subfolder is not copied.
TEST(FileChanges, CopyFolderFilesByPattern) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/from/a.hsr", "1");
  WriteFile(dir + "/from/b.hsr", "2");
  WriteFile(dir + "/from/c.txt", "3");
  WriteFile(dir + "/from/README", "4");
  WriteFile(dir + "/from/sub/d.hsr", "5");
  WriteFile(dir + "/to/a.hsr", "old");
  EXPECT_EQ(CopyFolderFiles(dir + "/from", dir + "/to", "*.hsr"), 0);
  EXPECT_EQ(ReadFile(dir + "/to/a.hsr"), "1");
  EXPECT_EQ(ReadFile(dir + "/to/b.hsr"), "2");
  EXPECT_FALSE(FileExists(dir + "/to/c.txt"));
  EXPECT_FALSE(FileExists(dir + "/to/sub"));
  for (const char* every : {"", "*.*"}) {
    // An empty pattern writes into all1 and "*.*" into all2, so each run starts with a fresh
    // target folder.
    std::string to = dir + "/all" + (every[0] ? "2" : "1");
    EXPECT_EQ(CopyFolderFiles(dir + "/from", to, every), 0);
    EXPECT_TRUE(FileExists(to + "/c.txt"));
    EXPECT_TRUE(FileExists(to + "/README"));
  }
  // A missing source folder gives ENOENT.
  EXPECT_EQ(CopyFolderFiles(dir + "/nope", dir + "/to", ""), ENOENT);
}

// WriteFileReplacing keeps the existing file's permission bits and returns an errno such as ENOENT
// when the folder is missing. OpenReplacement hands out the temporary beside the target, and
// AbandonReplacement closes and deletes it, leaving the target unchanged.
TEST(FileChanges, WriteFileReplacingKeepsTheModeAndLeavesNoTemporaryFile) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/f", "old");
  chmod((dir + "/f").c_str(), 0600);
  EXPECT_EQ(WriteFileReplacing(dir + "/f", "new"), 0);
  EXPECT_EQ(ReadFile(dir + "/f"), "new");
  struct stat st {};
  stat((dir + "/f").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(WriteFileReplacing(dir + "/missing/f", "x"), ENOENT);
  std::string temp;
  FILE* f = OpenReplacement(dir + "/f", &temp);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FolderOfPath(temp), dir);
  std::fputs("abandoned", f);
  AbandonReplacement(f, temp);
  EXPECT_EQ(ReadFile(dir + "/f"), "new");
  EXPECT_FALSE(FileExists(temp));
  // Only f remains, so neither the finished replacement nor the abandoned one left a temporary
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The pid of a process that has ended (a child that exited and was reaped).
pid_t DeadPid() {
  pid_t child = ::fork();
  // The child leaves at once through _exit, which skips the exit handlers of the copied test
  // process.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Replacing through a symlink writes the file it names, whether the link is relative or its target
// does not exist yet, and the link stays a link. A folder is refused with EISDIR and a diagnosis
// text, while devices and FIFOs are written in place.
TEST(FileChanges, ReplacingFollowsLinksWritesDevicesAndRefusesFolders) {
  std::string dir = MakeTempDir();
  fs::create_directories(dir + "/real");
  WriteFile(dir + "/real/data.csv", "old");
  fs::create_symlink("real/data.csv", dir + "/link.csv");          // relative link
  fs::create_symlink(dir + "/real/new.csv", dir + "/dangling.csv");  // names a file not made yet
  fs::create_directories(dir + "/folder");

  EXPECT_EQ(WriteFileReplacing(dir + "/link.csv", "new"), 0);
  EXPECT_TRUE(fs::is_symlink(dir + "/link.csv"));
  EXPECT_EQ(ReadFile(dir + "/real/data.csv"), "new");
  // A dangling link has its target file created.
  EXPECT_EQ(WriteFileReplacing(dir + "/dangling.csv", "made"), 0);
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling.csv"));
  EXPECT_EQ(ReadFile(dir + "/real/new.csv"), "made");

  // The temporary file is made beside the file the link names.
  std::string temp;
  FILE* f = OpenReplacement(dir + "/link.csv", &temp);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FolderOfPath(temp), dir + "/real");
  AbandonReplacement(f, temp);

  // The refusal puts the errno words into LastOpenText, for example "(is a folder)" for EISDIR,
  // matching what ErrnoWords returns.
  EXPECT_EQ(WriteFileReplacing(dir + "/folder", "x"), EISDIR);
  EXPECT_TRUE(IsFolder(dir + "/folder"));
  EXPECT_NE(LastOpenText().find("(is a folder)"), std::string::npos) << LastOpenText();

  // A character device is written into, not replaced; a full one reports it. Private copies of the
  // null and full devices stand in for the system's (making them needs root).
  const std::string null = dir + "/null", full = dir + "/full";
  // mknod fails without privileges, so the device cases run only when both nodes can be made.
  if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
      ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0) {
    EXPECT_EQ(WriteFileReplacing(null, "gone"), 0);
    struct stat st {};
    ASSERT_EQ(::stat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Writing 70000 bytes into the full device must report ENOSPC rather than succeed.
    EXPECT_EQ(WriteFileReplacing(full, std::string(70000, 'x')), ENOSPC);
  }

  // A FIFO: the reader gets the bytes and the FIFO stays.
  std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader runs on its own
  // thread and the write can complete.
  std::thread reader([&] { received = ReadFile(fifo); });
  EXPECT_EQ(WriteFileReplacing(fifo, "through the pipe"), 0);
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));

  // Nothing else was left in either folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/real"), fs::directory_iterator()), 2);
}

// A temporary belongs to a file when its name is that file's name, then .~tmp, a pid, a dash and a
// number. Those whose pid is dead are removed when that file is replaced; ones from this process,
// a live pid, another file or another pattern are kept.
TEST(FileChanges, ReplacingRemovesOnlyStaleTemporariesOfTheSameFile) {
  std::string dir = MakeTempDir();
  // The reaped child's pid names a writer that no longer runs, while pid 1 names a running
  // process.
  const std::string dead = std::to_string(DeadPid());
  const std::string mine = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {"f.csv.~tmp" + dead + "-0", true},          // its writer was killed
      {"f.csv.~tmp" + dead + "-17", true},
      {"f.csv.~tmp" + mine + "-9", false},         // this process may be writing it now
      {"f.csv.~tmp1-0", false},                    // a running process
      {"g.csv.~tmp" + dead + "-0", false},         // another file's
      {"f.csv.~tmp" + dead, false},                // not our pattern
      {"f.csv.~tmpx-1", false},
      {"f.csv.part", false},
  };
  // Each case file holds "half", and afterwards only whether it still exists is checked.
  for (const Case& c : cases) WriteFile(dir + "/" + c.name, "half");
  ASSERT_EQ(WriteFileReplacing(dir + "/f.csv", "whole"), 0);
  for (const Case& c : cases) EXPECT_EQ(FileExists(dir + "/" + c.name), !c.removed) << c.name;
  EXPECT_EQ(ReadFile(dir + "/f.csv"), "whole");
  // A folder-wide clean takes every stale one, whatever file it belonged to.
  EXPECT_EQ(platform::RemoveStaleTemporariesIn(dir), 1);
  // Of the kept cases only g.csv's temporary has a dead pid and the full pattern, so the count is
  // 1 and that file is gone.
  EXPECT_FALSE(FileExists(dir + "/g.csv.~tmp" + dead + "-0"));
}

// A child process with a 4096-byte file-size limit writes 100000 bytes. The write fails with
// EFBIG, which becomes the exit status, and the old file keeps its contents with no temporary
// left.
TEST(FileChanges, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/f", "old");
  // A file-size limit makes the write fail part-way, like a full disk.
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored just above, so a write past this limit returns EFBIG instead of killing
    // the child.
    struct rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(WriteFileReplacing(dir + "/f", std::string(100000, 'n')));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // The exit status carries the errno value returned by WriteFileReplacing.
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(ReadFile(dir + "/f"), "old");
  // ErrnoWords gives the lower-case wording used inside diagnosis texts.
  EXPECT_EQ(platform::ErrnoWords(ENOSPC), "no space left on device");
  EXPECT_EQ(platform::ErrnoWords(EISDIR), "is a folder");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Backslashes and slashes both count as separators, and the folder comes back with slashes. The
// folder of a root-level file is "/", that of a bare name is empty, and a trailing separator gives
// an empty name.
TEST(PathText, NameAndFolder) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  } cases[] = {
      {"/data/users/ann.tid", "ann.tid", "/data/users"},
      {"N:\\Tenvora\\Data\\ann.tid", "ann.tid", "N:/Tenvora/Data"},
      {"/data\\mixed/ann.tid", "ann.tid", "/data/mixed"},
      {"ann.tid", "ann.tid", ""},
      {"/ann.tid", "ann.tid", "/"},
      {"/data/", "", "/data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
  }
}

// SpecialFolderPath returns a folder that exists after the call.
TEST(Folders, SpecialFolderPathIsCreated) {
  std::string docs = SpecialFolderPath(platform::SpecialFolder::UserDocuments);
  ASSERT_FALSE(docs.empty());
  EXPECT_TRUE(IsFolder(docs));
}

// WritableTest creates the missing folder, writes and then removes its probe file, and records
// each step in WritableTestReport as lines such as "Already exists=No" and "Writeable=Yes".
TEST(WritableTest, NewTestFileIsRemoved) {
  std::string dir = MakeTempDir() + "/new/folder";
  EXPECT_TRUE(WritableTest(dir, "probe.txt"));
  EXPECT_TRUE(IsFolder(dir));
  EXPECT_FALSE(FileExists(dir + "/probe.txt"));
  const std::string& report = WritableTestReport();
  EXPECT_NE(report.find("Folder didn't exist\n"), std::string::npos);
  EXPECT_NE(report.find("Already exists=No\n"), std::string::npos);
  EXPECT_NE(report.find("Writeable=Yes\n"), std::string::npos);
  EXPECT_NE(report.find("Removing test file " + dir + "/probe.txt\n"), std::string::npos);
}

// kSharedWritableTestName resolves to the user's name, or UndefinedUser when that is empty,
// followed by _iswr_tst_.txt, and an existing probe keeps its contents. WritableTestForFile tests
// the folder of a path and fails for a path without a separator.
TEST(WritableTest, ExistingTestFileIsLeftInPlace) {
  std::string dir = MakeTempDir();
  std::string user = platform::UserName();
  std::string mine = dir + "/" + (user.empty() ? "UndefinedUser" : user) + "_iswr_tst_.txt";
  WriteFile(mine, "keep");
  EXPECT_TRUE(WritableTest(dir, kSharedWritableTestName));
  EXPECT_EQ(ReadFile(mine), "keep");
  EXPECT_NE(WritableTestReport().find("Already exists=Yes\n"), std::string::npos);
  EXPECT_TRUE(WritableTestForFile(dir + "/other.txt"));
  EXPECT_FALSE(FileExists(dir + "/other.txt"));
  EXPECT_FALSE(WritableTestForFile("no-separator"));
}

// The test of a writable folder leaves no failure note in the settings: its test file is usually
// missing, and a note would write the settings hive on every start.
TEST(WritableTest, MissingTestFileLeavesNoNote) {
  ClearOpenErrResult();
  std::string dir = MakeTempDir();
  EXPECT_TRUE(WritableTest(dir, kSharedWritableTestName));
  EXPECT_EQ(OpenErrResult(), "");
  // The report still records that the probe was missing before the test.
  EXPECT_NE(WritableTestReport().find("Already exists=No\n"), std::string::npos);
}

// A test file that is there but cannot be read is someone's file: it is kept as it is.
TEST(WritableTest, UnreadableTestFileIsKept) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  std::string dir = MakeTempDir();
  WriteFile(dir + "/probe.txt", "keep");
  // Mode 0200 makes the probe writable but not readable; the mode is set back before its contents
  // are read.
  chmod((dir + "/probe.txt").c_str(), 0200);
  EXPECT_TRUE(WritableTest(dir, "probe.txt"));
  chmod((dir + "/probe.txt").c_str(), 0600);
  EXPECT_EQ(ReadFile(dir + "/probe.txt"), "keep");
  EXPECT_NE(WritableTestReport().find("Already exists=Yes\n"), std::string::npos);
}

// A regular file in the path makes folder creation fail with ENOTDIR, which the report records as
// "FFolder[path]-" followed by the errno number.
TEST(WritableTest, FolderThatCannotBeCreatedIsNotWritable) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/blocker", "x");
  EXPECT_FALSE(WritableTest(dir + "/blocker/sub", "probe.txt"));
  EXPECT_NE(WritableTestReport().find("FFolder[" + dir + "/blocker/sub]-" + std::to_string(ENOTDIR)),
            std::string::npos);
}

// In a 0555 folder the probe cannot be created. The report gives the path, "AE=0" and the
// LoggedOpen diagnosis, and the mode is set back afterwards.
TEST(WritableTest, ReadOnlyFolderIsNotWritable) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  std::string dir = MakeTempDir();
  chmod(dir.c_str(), 0555);
  EXPECT_FALSE(WritableTest(dir, "probe.txt"));
  EXPECT_NE(WritableTestReport().find("Couldn't write to " + dir + "/probe.txt (AE=0). Open '"),
            std::string::npos);
  EXPECT_NE(WritableTestReport().find("Writeable=No\n"), std::string::npos);
  chmod(dir.c_str(), 0755);
}

TEST(Folders, SharedDataFolderAndUserFolder) {
  std::string shared = SharedDataFolder();
  // The shared data folder and the user folder are subfolders of the common documents and user
  // application data folders, and both exist after the calls.
  EXPECT_EQ(shared, SpecialFolderPath(platform::SpecialFolder::CommonDocuments) + "/Tenvora");
  EXPECT_TRUE(IsFolder(shared));
  std::string user = UserFolder();
  EXPECT_EQ(user, SpecialFolderPath(platform::SpecialFolder::UserAppData) + "/Tenvora");
  EXPECT_TRUE(IsFolder(user));
}

TEST(Folders, SharedDataFolderFallsBackWhenNothingIsWritable) {
  // Each candidate folder is replaced by a plain file, so no writable test can pass.
  std::vector<std::string> folders;
  for (auto which : {platform::SpecialFolder::CommonDocuments, platform::SpecialFolder::CommonAppData,
                     platform::SpecialFolder::UserAppData})
    folders.push_back(SpecialFolderPath(which));
  for (const auto& f : folders) {
    // Each candidate is moved aside and a plain file is put in its place; all are restored right
    // after the call, before any expectation can end the test.
    fs::rename(f, f + ".saved");
    WriteFile(f, "in the way");
  }
  std::string shared = SharedDataFolder();
  for (const auto& f : folders) {
    fs::remove(f);
    fs::rename(f + ".saved", f);
  }
  // With all three candidates blocked, the fixed path converted by ToNativePath is returned and
  // created.
  EXPECT_EQ(shared, platform::ToNativePath("c:\\Program Files\\Tenvora\\Data"));
  EXPECT_TRUE(IsFolder(shared));
}

// A fake machine: device files, a by-label folder of links to them and a mount table.
struct FakeVolumes {
  // Everything lives under one temporary root, so the device files, label links and mount table
  // are private to the test.
  std::string root = MakeTempDir("vol");
  std::string byLabel = root + "/by-label";
  std::string mounts = root + "/mounts";
  std::string table;
  // Makes an empty device file, a relative by-label link when the label is not empty, and the
  // mount point folder. It then appends a mount table line with spaces in the mount point written
  // as \040 and rewrites the whole table file each time.
  void Add(const std::string& device, const std::string& label, const std::string& mountPoint) {
    WriteFile(root + "/dev/" + device, "");
    fs::create_directories(byLabel);
    if (!label.empty()) fs::create_symlink("../dev/" + device, byLabel + "/" + label);
    fs::create_directories(mountPoint);
    std::string escaped;
    for (char c : mountPoint) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    table += root + "/dev/" + device + " " + escaped + " ext4 rw 0 0\n";
    WriteFile(mounts, table);
  }
};

// Only the registry's letter entries give lettered drives: Q: and n: come back upper-cased as N
// before Q, and the \\server\share entry gives no drive. The labelled volume without a letter
// follows with letter 0 and its \x20 read as a space.
TEST(FindDrive, LettersThenLabelledVolumes) {
  FakeVolumes v;
  std::string n = v.root + "/mnt/n", q = v.root + "/mnt/q", usb = v.root + "/media/USB STICK";
  v.Add("sdb1", "DATA_N", n);
  v.Add("sdc1", "", q);
  v.Add("sdd1", "USB\\x20STICK", usb);
  WriteFile(n + "/Tenvora/Data/x", "");
  WriteFile(q + "/Tenvora/Data/x", "");
  WriteFile(usb + "/Tenvora/Data/x", "");
  auto& reg = platform::Registry::Default();
  // Deleting the drive table key first keeps earlier entries out of the list; the key is deleted
  // again at the end.
  reg.DeleteKey(platform::Hive::LocalMachine, platform::kDriveTableKey);
  reg.SetString(platform::Hive::LocalMachine, platform::kDriveTableKey, "Q:", q);
  reg.SetString(platform::Hive::LocalMachine, platform::kDriveTableKey, "n:", n);
  reg.SetString(platform::Hive::LocalMachine, platform::kDriveTableKey, "\\\\server\\share", "/mnt/x");

  std::vector<DriveVolume> drives = KnownDrives(v.byLabel, v.mounts);
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'N');
  EXPECT_EQ(drives[0].label, "DATA_N");
  EXPECT_EQ(drives[1].letter, 'Q');
  EXPECT_EQ(drives[1].label, "");
  EXPECT_EQ(drives[2].letter, 0);
  EXPECT_EQ(drives[2].label, "USB STICK");

  // With an empty prefix, the lettered drives are searched from the given letter on, so 'c' finds
  // N and 'O' skips N to find Q. A prefix matches labels from their start regardless of case, so
  // "data" picks DATA_N and "USB S" the stick, and no match gives "".
  struct Case {
    const char* rel;
    const char* prefix;
    char first;
    std::string expected;
  } cases[] = {
      {"Tenvora\\Data", "", 'c', n + "/Tenvora/Data"},
      {"Tenvora\\Data", "", 'O', q + "/Tenvora/Data"},
      {"Tenvora\\Data", "data", 'A', n + "/Tenvora/Data"},
      {"Tenvora\\Data", "usb", 'A', usb + "/Tenvora/Data"},
      {"\\Tenvora/Data\\x", "USB S", 'Z', usb + "/Tenvora/Data/x"},
      {"Tenvora\\Missing", "", 'A', ""},
      {"Tenvora\\Data", "NOLABEL", 'A', ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindDrive(c.rel, c.prefix, c.first, drives), c.expected) << c.rel << " " << c.prefix;
  reg.DeleteKey(platform::Hive::LocalMachine, platform::kDriveTableKey);
}

}  // namespace
