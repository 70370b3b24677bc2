/*
 * POSIX file helpers for the stores: a writer that replaces a file by rename, a whole-file reader,
 * and the rule for names the stores skip. The writer fills and flushes a new temporary in the
 * target's folder before renaming it, and unlinks the temporary on every failure path.
 */
#include "service/safefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace service {

std::string WriteFileAtomically(const std::string& path, const std::string& bytes) {
  // The process id and a process-wide atomic counter keep temporary names apart across threads and
  // processes; O_EXCL fails instead of reusing an existing file.
  static std::atomic<unsigned> counter{0};
  size_t slash = path.rfind('/');
  // The temporary sits in the target's folder so that rename stays within one file system.
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string temp = folder + "/.tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0) return "cannot create " + temp + ": " + std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a zero-byte write counts as failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return "cannot write " + temp + ": " + why;
    }
    done += static_cast<size_t>(n);
  }
  // The data reaches the disk before the new name appears.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot flush " + temp + ": " + why;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot rename to " + path + ": " + why;
  }
  return {};
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried; end of file ends the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Empty names and every name starting with '.', including the writer's ".tmp-" files.
bool IsTemporaryName(const std::string& name) { return name.empty() || name[0] == '.'; }

}  // namespace service
