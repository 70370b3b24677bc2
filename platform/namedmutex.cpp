#include "platform/namedmutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// The folder that holds the lock files: private to the user ($XDG_RUNTIME_DIR/tenvora, else
// <temp>/tenvora-<uid>, made 0700 and refused when someone else owns it).
// Makes (or accepts) a folder that only this user can use; empty when that is not possible.
std::string PrivateFolder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return {};
  return dir;
}

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string dir = PrivateFolder(std::string(runtime) + "/tenvora");
    if (!dir.empty()) return dir;
  }
  const char* tmp = std::getenv("TMPDIR");
  return PrivateFolder(std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/tenvora-" + std::to_string(geteuid()));
}

// Encodes the name so that it is one harmless file name: letters, digits, '-', '_' and '.' stay,
// every other byte becomes %XX (so different names never share a file); long names are shortened
// with a hash of the whole name.
std::string FileNameFor(const std::string& name) {
  std::string enc;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.') {
      enc += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      enc += buf;
    }
  }
  if (enc.size() > 180) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    enc = enc.substr(0, 160) + "~" + buf;
  }
  return "mutex-" + enc + ".lock";
}

int OpenLockFile(const std::string& path, bool create) {
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  return ::open(path.c_str(), flags, 0600);
}

}  // namespace

NamedMutex::NamedMutex(std::string name) : name_(std::move(name)) {}

NamedMutex::~NamedMutex() { Unlock(); }

std::string NamedMutex::LockPath(const std::string& name) {
  std::string dir = LockFolder();
  if (dir.empty()) return {};
  return dir + "/" + FileNameFor(name);
}

bool NamedMutex::TryLock(int timeoutMs) {
  if (owned_) return true;
  if (fd_ < 0) {
    std::string path = LockPath(name_);
    if (path.empty()) return false;
    fd_ = OpenLockFile(path, true);
    if (fd_ < 0) return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      owned_ = true;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fd_);
  fd_ = -1;
  return false;
}

void NamedMutex::Unlock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);  // the lock file stays: removing it would let two holders lock different files
  }
  fd_ = -1;
  owned_ = false;
}

bool NamedMutex::IsHeldElsewhere(const std::string& name) {
  std::string path = LockPath(name);
  if (path.empty()) return false;
  int fd = OpenLockFile(path, false);
  if (fd < 0) return false;  // nobody ever created it
  bool held = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    ::flock(fd, LOCK_UN);
  else
    held = errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace platform
