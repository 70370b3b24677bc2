/*
 * Implements the groundwork for writes that replace a file. ResolveReplaceTarget follows symbolic
 * links with lstat and readlink to reach the real file and sort it into replace, write directly or
 * refuse. CreateTemporaryBeside makes an exclusive temporary whose name joins the target, the
 * process id and a counter. IsStaleTemporaryName parses such a name back and uses kill(pid, 0) to
 * check whether its writer is gone. The two removal functions scan one folder with that test and
 * unlink only regular files, and ErrnoWords turns errno values into lower-case phrases.
 */
#include "platform/safewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

constexpr const char* kTempMark = ".~tmp";

std::string FolderPart(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return {};
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::string NamePart(const std::string& path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Parses the digits of text from pos up to stop (exclusive of stop); false when there are none or
// something else stands there.
bool Digits(const std::string& text, size_t pos, size_t stop, long long* value) {
  // An empty range (pos == stop) fails, so a dash right after the mark is rejected; the 18-digit
  // cap keeps v below 10^18, so v * 10 never overflows long long.
  if (pos >= stop || stop - pos > 18) return false;
  long long v = 0;
  for (size_t i = pos; i < stop; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

bool ProcessGone(long long pid) {
  // A number outside 1..INT_MAX cannot be a live pid_t, so its temporary counts as stale.
  if (pid <= 0 || pid > INT_MAX) return true;
  if (pid == ::getpid()) return false;
  // Signal 0 only tests whether the process exists: only ESRCH counts as gone, so a process of
  // another user (EPERM) keeps its temporaries; the caller's own pid never counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

ReplaceTarget ResolveReplaceTarget(const std::string& path) {
  ReplaceTarget target;
  std::string current = path;
  // At most 40 links are followed; past that the result is ELOOP with the last path reached.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      // ENOENT is no error here: the name is free and becomes the new file, with error left 0.
      if (errno != ENOENT) target.error = errno;
      target.path = current;  // a new file (its folder is checked when the temporary is made)
      return target;
    }
    if (S_ISLNK(st.st_mode)) {
      char buf[PATH_MAX];
      ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
      // An empty link target (n == 0) is treated as ENOENT; n > 0 also keeps link[0] below in
      // range.
      if (n <= 0) {
        target.error = n < 0 ? errno : ENOENT;
        target.path = current;
        return target;
      }
      std::string link(buf, static_cast<size_t>(n));
      std::string folder = FolderPart(current);
      // A relative link is resolved against the folder holding the link: "/v/hive" linking to
      // "d/hive" gives "/v/d/hive", and a link in "/" gives "/x" rather than "//x".
      if (link[0] == '/' || folder.empty())
        current = link;
      else
        current = (folder == "/" ? std::string() : folder) + "/" + link;
      continue;
    }
    target.path = current;
    if (S_ISDIR(st.st_mode))
      target.error = EISDIR;
    else if (!S_ISREG(st.st_mode))
      target.direct = true;
    return target;
  }
  target.path = current;
  target.error = ELOOP;
  return target;
}

int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string* tempPath) {
  // The atomic counter keeps threads of one process from choosing the same name, e.g. target
  // "/v/hive", pid 42, counter 3 gives "/v/hive.~tmp42-3".
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = target + kTempMark + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      // O_EXCL makes an existing name fail with EEXIST, and the next counter value is tried; any
      // other open error returns -1 with open's errno.
      if (errno == EEXIST) continue;
      return -1;
    }
    if (tempPath) *tempPath = temp;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool IsStaleTemporaryName(const std::string& fileName, std::string* targetName) {
  size_t mark = fileName.rfind(kTempMark);
  // rfind takes the last mark; a mark at position 0 leaves no target name and is rejected.
  if (mark == std::string::npos || mark == 0) return false;
  size_t pidStart = mark + std::strlen(kTempMark);
  size_t dash = fileName.find('-', pidStart);
  if (dash == std::string::npos) return false;
  long long pid = 0, serial = 0;
  // For "hive.~tmp42-3": the pid runs from 9 to the dash at 11 (42), the serial from 12 to the end
  // (3), and the target is "hive"; both must be all digits.
  if (!Digits(fileName, pidStart, dash, &pid) || !Digits(fileName, dash + 1, fileName.size(), &serial))
    return false;
  if (!ProcessGone(pid)) return false;
  if (targetName) *targetName = fileName.substr(0, mark);
  return true;
}

namespace {

int RemoveMatching(const std::string& folder, const std::string* onlyTarget) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  // An empty folder means the current directory with bare names; "/" gets no second slash.
  const std::string prefix = folder.empty() ? std::string() : (folder == "/" ? "/" : folder + "/");
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name, target;
    if (!IsStaleTemporaryName(name, &target)) continue;
    if (onlyTarget && target != *onlyTarget) continue;
    struct stat st {};
    std::string full = prefix + name;
    // lstat, not stat, so a symbolic link or folder carrying a temporary's name is never unlinked.
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(full.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& target) {
  // "/v/hive" scans "/v" for temporaries of "hive"; a bare name scans ".".
  const std::string name = NamePart(target);
  return RemoveMatching(FolderPart(target), &name);
}

int RemoveStaleTemporariesIn(const std::string& folder) { return RemoveMatching(folder, nullptr); }

std::string ErrnoWords(int error) {
  switch (error) {
    case 0: return "no error";
    case ENOSPC: return "no space left on device";
    case EDQUOT: return "disk quota exceeded";
    case EFBIG: return "file too large";
    case EISDIR: return "is a folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case ENOENT: return "no such file or folder";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    case EIO: return "input/output error";
    case ELOOP: return "too many symbolic links";
    case ENAMETOOLONG: return "file name too long";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EEXIST: return "file exists";
    case EXDEV: return "on another file system";
    case ETXTBSY: return "file busy";
    case kNotARegularFile: return "not a regular file";
    case kIsAFifo: return "is a FIFO";
    default: break;
  }
  std::string text = std::strerror(error);
  // Unlisted codes fall back to strerror with the first letter lowered, unless the second is also
  // upper case: "Xy..." becomes "xy...", "XY..." stays.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace platform
