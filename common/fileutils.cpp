#include "common/fileutils.h"
#include "common/openfailure.h"
#include "common/openedfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "common/asciistring.h"
#include "common/settingsstore.h"
#include "platform/safewrite.h"
#include "platform/shell.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

namespace common {

const char* const kSharedWritableTestName = "_test_9283347244420984";

namespace {

struct OpenSlot {
  FILE* file = nullptr;
  std::string path;
  std::unique_ptr<char[]> buffer;  // the stream's buffer when it was given one (freed after the close)
};

// The open-file table is shared by every thread; the last open text and error and the writable-test
// report belong to the thread that opened.
std::mutex g_slotsMutex;

std::array<OpenSlot, kOpenFileSlots>& Slots() {
  static std::array<OpenSlot, kOpenFileSlots> slots;
  return slots;
}

thread_local std::string t_lastOpenText;
// What the last successful open for reading on this thread saw of its file (see OpenedFileStat).
thread_local FILE* t_lastOpened = nullptr;
thread_local struct stat t_lastOpenedStat {};
thread_local bool t_lastOpenedHasStat = false;
thread_local int t_lastOpenError = 0;
thread_local std::string t_writableReport;

// A failure note seen on a thread other than the main thread, waiting for the main thread to write it
// to the registry (the settings store belongs to the main thread).
std::mutex g_pendingNoteMutex;
std::optional<std::string> g_pendingNote;

// Whether this thread is the process's main thread, found once per thread (two system calls), not
// at every open; the only thread of a forked child is that child's main thread.
thread_local int t_onMainThread = -1;

void ForkedChildIsMain() { t_onMainThread = 1; }

bool OnMainThread() {
  static const bool registered = ::pthread_atfork(nullptr, nullptr, ForkedChildIsMain) == 0;
  (void)registered;
  if (t_onMainThread < 0) t_onMainThread = static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid() ? 1 : 0;
  return t_onMainThread == 1;
}

void WriteOpenFailureNote(const std::string& note) {
  SettingsStore::Instance().WriteString(platform::Hive::CurrentUser, kTenvoraStatusKey, "OpenErrResult",
                                        note);
}

// bufferSize (when not 0) gives the stream a buffer of that size, kept with its slot: only a recorded
// stream gets one, so that the buffer lives exactly as long as the stream.
void Record(FILE* file, const std::string& path, size_t bufferSize = 0) {
  std::lock_guard lock(g_slotsMutex);
  for (auto& slot : Slots()) {
    if (!slot.file) {
      slot.file = file;
      slot.path = path;
      if (bufferSize > 0) {
        slot.buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
        if (std::setvbuf(file, slot.buffer.get(), _IOFBF, bufferSize) != 0) slot.buffer.reset();
      }
      return;
    }
  }
  // A full table still lets the file open; it is just not recorded.
}

// Forgets the stream; returns its buffer, which the caller keeps until the stream is closed.
[[nodiscard]] std::unique_ptr<char[]> Unrecord(FILE* file) {
  std::lock_guard lock(g_slotsMutex);
  for (auto& slot : Slots()) {
    if (slot.file == file) {
      slot.file = nullptr;
      slot.path.clear();
      return std::move(slot.buffer);
    }
  }
  return nullptr;
}

std::string Slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[128];
  if (std::strftime(buf, sizeof buf, "%A, %B %d, %Y, %H:%M:%S", &tm) == 0) return {};
  return buf;
}

int ErrorOf(const std::error_code& ec) {
  if (!ec) return 0;
  return ec.value() ? ec.value() : EIO;
}

// The mode of a new file: the existing file's mode, else 0666 less the umask (applied by open()).
mode_t ModeFor(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666;
}

// Sets the last open text and error of an open that failed, and leaves the copy for the support
// staff in the registry (not for a missing file opened with "rt").
// Off the main thread the registry copy waits for the main thread (FlushOpenFailureNote).
void NoteOpenFailure(const std::string& path, const std::string& mode, int error) {
  t_lastOpenError = error;
  if (error == ENOENT && mode == "rt") {
    t_lastOpenText = "File " + path + " doesn't exist";
    return;
  }
  t_lastOpenText = "Open '" + path + "' in '" + mode + "' on '" + LocalTimeText() + "' failed with " +
                   std::to_string(error) + " (" + platform::ErrnoWords(error) + ")";
  if (OnMainThread()) {
    {
      std::lock_guard lock(g_pendingNoteMutex);
      g_pendingNote.reset();  // this newer failure replaces a worker's older one
    }
    WriteOpenFailureNote(t_lastOpenText);
  } else {
    std::lock_guard lock(g_pendingNoteMutex);
    g_pendingNote = t_lastOpenText;
  }
  if (error == EMFILE) t_lastOpenText += ". (" + OpenFilesList() + ")";
}

}  // namespace

// ---- Logged open ----

FILE* LoggedOpen(const std::string& path, const char* mode, OpenDiagnosis* diagnosis) {
  FILE* file = LoggedOpen(path, mode);
  if (diagnosis) {
    diagnosis->error = t_lastOpenError;
    diagnosis->text = t_lastOpenText;
  }
  return file;
}

FILE* LoggedOpenLooked(const std::string& path, const struct stat& looked) {
  if (path.empty()) return nullptr;
  if (!S_ISREG(looked.st_mode)) return LoggedOpen(path, "rb");
  if (OnMainThread()) FlushOpenFailureNote();
  errno = 0;
  FILE* file = nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  t_lastOpenError = fd >= 0 ? 0 : (errno ? errno : EINVAL);
  if (fd >= 0) {
    file = ::fdopen(fd, "rb");
    if (!file) {
      t_lastOpenError = errno ? errno : EINVAL;
      ::close(fd);
    }
  }
  if (!file) {
    NoteOpenFailure(path, "rb", t_lastOpenError);
    return nullptr;
  }
  t_lastOpenText = "Open successful";
  t_lastOpened = file;
  t_lastOpenedStat = looked;
  t_lastOpenedHasStat = true;
  Record(file, path);
  return file;
}

FILE* LoggedOpen(const std::string& path, const char* mode) {
  if (path.empty() || !mode) return nullptr;
  if (OnMainThread()) FlushOpenFailureNote();
  std::string nativeMode;
  for (const char* c = mode; *c; ++c)
    if (*c != 't') nativeMode += *c;
  errno = 0;
  FILE* file = nullptr;
  struct stat st {};
  bool haveStat = false;
  if (nativeMode[0] == 'r' && nativeMode.find('+') == std::string::npos) {
    // A file to read must be a regular file: a FIFO would wait for a writer and a device may never
    // end. Opened without waiting, then looked at once through the descriptor (no second look by
    // name, which could name another file by then).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    t_lastOpenError = fd >= 0 ? 0 : (errno ? errno : EINVAL);
    if (fd >= 0) {
      if (::fstat(fd, &st) != 0) {
        t_lastOpenError = errno ? errno : EIO;
      } else if (S_ISDIR(st.st_mode)) {
        t_lastOpenError = EISDIR;  // a folder is no file: it fails as it does for writing
      } else if (!S_ISREG(st.st_mode)) {
        t_lastOpenError = S_ISFIFO(st.st_mode) ? platform::kIsAFifo : platform::kNotARegularFile;
      } else {
        haveStat = true;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        file = ::fdopen(fd, nativeMode.c_str());
        if (!file) t_lastOpenError = errno ? errno : EINVAL;
      }
      if (!file) ::close(fd);
    }
  } else {
    file = std::fopen(path.c_str(), nativeMode.c_str());
    t_lastOpenError = file ? 0 : (errno ? errno : EINVAL);
    // A folder opens for reading here, but it is no file: it fails as it does for writing.
    if (file && ::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(file);
      file = nullptr;
      t_lastOpenError = EISDIR;
    }
  }
  if (file) {
    t_lastOpenText = "Open successful";
    t_lastOpened = file;
    t_lastOpenedStat = st;
    t_lastOpenedHasStat = haveStat;
    Record(file, path);
    return file;
  }
  NoteOpenFailure(path, mode, t_lastOpenError);
  return nullptr;
}

bool OpenedFileStat(FILE* file, struct stat* st) {
  if (!file || file != t_lastOpened || !t_lastOpenedHasStat) return false;
  *st = t_lastOpenedStat;
  return true;
}

void LoggedClose(FILE* file) {
  if (!file) return;
  if (file == t_lastOpened) t_lastOpened = nullptr;
  const auto buffer = Unrecord(file);
  std::fclose(file);
}

const std::string& LastOpenText() { return t_lastOpenText; }

int LastOpenError() { return t_lastOpenError; }

std::string LastOpenWords() {
  if (t_lastOpenError == platform::kNotARegularFile) return "not a regular file (a FIFO, socket or device)";
  return platform::ErrnoWords(t_lastOpenError);
}

void FlushOpenFailureNote() {
  if (!OnMainThread()) return;
  std::optional<std::string> note;
  {
    std::lock_guard lock(g_pendingNoteMutex);
    note.swap(g_pendingNote);
  }
  if (note) WriteOpenFailureNote(*note);
}

std::string OpenFilesList() {
  std::lock_guard lock(g_slotsMutex);
  std::string list;
  for (const auto& slot : Slots())
    if (slot.file) list += "'" + slot.path + "' ";
  return list.empty() ? "<No open files>" : list;
}

// ---- Queries ----

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool FileExistsInFolder(const std::string& folder, const std::string& name) {
  std::string path = Slashes(folder);
  if (name.empty() || (name[0] != '/' && name[0] != '\\')) path += "/";
  return FileExists(path + Slashes(name));
}

bool IsReadable(const std::string& path) {
  FILE* file = LoggedOpen(path, "rb");
  if (!file) return false;
  LoggedClose(file);
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& path, bool* failed) {
  struct stat st {};
  bool bad = path.empty() || ::stat(path.c_str(), &st) != 0;
  if (failed) *failed = bad;
  return bad ? 0 : static_cast<int64_t>(st.st_size);
}

// ---- Changes ----

int CreateFolder(const std::string& path) {
  if (path.empty()) return 1;
  if (path.size() < 3 || IsFolder(path)) return 0;
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return ErrorOf(ec);
  return IsFolder(path) ? 0 : ENOTDIR;
}

int RemoveFolderTree(const std::string& path) {
  if (path.empty()) return EINVAL;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return ErrorOf(ec);
  if (p.lexically_normal() == p.root_path()) return EINVAL;
  auto status = fs::symlink_status(p, ec);
  if (ec) return ec == std::errc::no_such_file_or_directory ? 0 : ErrorOf(ec);
  if (status.type() != fs::file_type::directory) return ENOTDIR;
  fs::remove_all(p, ec);
  return ErrorOf(ec);
}

void DeleteFile(const std::string& path, bool clearReadOnly) {
  if (!FileExists(path)) return;
  if (clearReadOnly) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
  ::unlink(path.c_str());
}

FILE* OpenReplacement(const std::string& path, std::string* tempPath, int* error,
                      const char* openMode) {
  const std::string shownMode = openMode ? openMode : "wb";
  auto fail = [&](int e) -> FILE* {
    NoteOpenFailure(path, shownMode, e);
    if (error) *error = e;
    return nullptr;
  };
  if (path.empty()) return fail(ENOENT);
  // "-" is standard output, as command lines name it: written as it is, like a device.
  if (path == "-") {
    const int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    FILE* file = out < 0 ? nullptr : ::fdopen(out, "wb");
    if (!file) {
      const int e = errno;
      if (out >= 0) ::close(out);
      return fail(e);
    }
    Record(file, "(standard output)");
    t_lastOpenText = "Open successful";
    t_lastOpenError = 0;
    if (tempPath) tempPath->clear();
    if (error) *error = 0;
    return file;
  }
  const platform::ReplaceTarget target = platform::ResolveReplaceTarget(path);
  if (target.error) return fail(target.error);
  int fd = -1;
  std::string temp;  // stays empty for a device or FIFO, which is written as it is
  if (target.direct) {
    fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
  } else {
    platform::RemoveStaleTemporaries(target.path);
    mode_t mode = ModeFor(target.path);
    fd = platform::CreateTemporaryBeside(target.path, mode, &temp);
    if (fd < 0) return fail(errno);
    if (mode != 0666) ::fchmod(fd, mode);
  }
  FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    int e = errno;
    ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    return fail(e);
  }
  // A file written whole goes out in large writes (the stream's own buffer is a few KiB).
  Record(file, temp.empty() ? target.path : temp, temp.empty() ? 0 : size_t{256} << 10);
  t_lastOpenText = "Open successful";
  t_lastOpenError = 0;
  if (tempPath) *tempPath = temp;
  if (error) *error = 0;
  return file;
}

int CommitReplacement(FILE* file, const std::string& tempPath, const std::string& path) {
  if (!file) return EINVAL;
  int error = 0;
  errno = 0;
  if (std::fflush(file) != 0 || std::ferror(file)) error = errno ? errno : EIO;
  // A device or FIFO (no temporary file) cannot be synced or renamed: it was written as it is.
  if (!error && !tempPath.empty() && ::fsync(::fileno(file)) != 0) error = errno;
  const auto buffer = Unrecord(file);
  if (std::fclose(file) != 0 && !error) error = errno ? errno : EIO;
  if (tempPath.empty()) return error;
  // The temporary file's name is the replaced file's name (links followed) plus a suffix.
  const size_t mark = tempPath.rfind(".~tmp");
  const std::string target = mark == std::string::npos ? path : tempPath.substr(0, mark);
  if (!error && ::rename(tempPath.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(tempPath.c_str());
    return error;
  }
  const std::string folder = FolderOfPath(target);
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

void AbandonReplacement(FILE* file, const std::string& tempPath) {
  if (file) {
    const auto buffer = Unrecord(file);
    std::fclose(file);
  }
  if (!tempPath.empty()) ::unlink(tempPath.c_str());
}

int WriteFileReplacing(const std::string& path, const std::string& bytes) {
  std::string temp;
  int error = 0;
  FILE* file = OpenReplacement(path, &temp, &error);
  if (!file) return error;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    error = errno ? errno : EIO;
    AbandonReplacement(file, temp);
    return error;
  }
  return CommitReplacement(file, temp, path);
}

namespace {

// Copies from into a temporary file beside to. On success *tempPath holds the finished copy.
int CopyToTemp(const std::string& from, const std::string& to, std::string* tempPath) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  FILE* in = LoggedOpen(from, "rb");
  if (!in) return LastOpenError();
  int error = 0;
  FILE* out = OpenReplacement(to, tempPath, &error);
  if (!out) {
    LoggedClose(in);
    return error;
  }
  ::fchmod(::fileno(out), st.st_mode & 07777);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (std::fwrite(buf, 1, n, out) != n) {
      error = errno ? errno : EIO;
      break;
    }
  }
  if (!error && std::ferror(in)) error = EIO;
  LoggedClose(in);
  if (error) {
    AbandonReplacement(out, *tempPath);
    return error;
  }
  if (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0) error = errno ? errno : EIO;
  const auto buffer = Unrecord(out);
  if (std::fclose(out) != 0 && !error) error = errno ? errno : EIO;
  if (error) ::unlink(tempPath->c_str());
  return error;
}

}  // namespace

bool MoveFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return true;
  if (::rename(from.c_str(), to.c_str()) == 0) return false;
  if (errno != EXDEV) return true;
  // Another file system: copy beside the target, put it in place, then remove the source.
  std::string temp;
  if (CopyToTemp(from, to, &temp) != 0) return true;
  if (::rename(temp.c_str(), to.c_str()) != 0) {
    ::unlink(temp.c_str());
    return true;
  }
  ::unlink(from.c_str());
  return false;
}

int CopyFile(const std::string& from, const std::string& to, bool overwrite) {
  if (from.empty() || to.empty()) return ENOENT;
  if (!overwrite && FileExists(to)) return EEXIST;
  std::string temp;
  int error = CopyToTemp(from, to, &temp);
  if (error) return error;
  if (overwrite) {
    if (::rename(temp.c_str(), to.c_str()) != 0) error = errno;
  } else if (::link(temp.c_str(), to.c_str()) != 0) {  // fails when the target appeared meanwhile
    error = errno;
  }
  ::unlink(temp.c_str());
  return error;
}

int CopyFolderFiles(const std::string& fromFolder, const std::string& toFolder,
                    const std::string& pattern) {
  std::string glob = (pattern.empty() || pattern == "*.*") ? "*" : pattern;
  std::error_code ec;
  fs::directory_iterator it(fromFolder, ec);
  if (ec) return ErrorOf(ec);
  int made = CreateFolder(toFolder);
  if (made != 0) return made;
  int result = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name == "." || name == "..") continue;
    if (::fnmatch(glob.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    result |= CopyFile(it->path().string(), (fs::path(toFolder) / name).string(), true);
  }
  if (ec) result |= ErrorOf(ec);
  return result;
}

// ---- Path text ----

std::string FileNameOfPath(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOfPath(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  if (cut == 0) return "/";
  return Slashes(path.substr(0, cut));
}

// ---- Folders of the machine ----

std::string SpecialFolderPath(platform::SpecialFolder folder) {
  return platform::GetSpecialFolder(folder, true);
}

namespace {

// Undoes the octal escapes (\040 for a space) of the mount table and of udev's \x20 label names.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' &&
               text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  return ec ? fs::path(path).lexically_normal().string() : p.string();
}

struct Mount {
  std::string device;  // canonical
  std::string folder;  // canonical
};

std::vector<Mount> ReadMounts(const std::string& mountsFile) {
  std::vector<Mount> mounts;
  std::ifstream in(mountsFile);
  std::string line;
  while (std::getline(in, line)) {
    size_t a = line.find(' ');
    if (a == std::string::npos) continue;
    size_t b = line.find(' ', a + 1);
    std::string device = Unescape(line.substr(0, a));
    std::string folder = Unescape(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
    if (device.empty() || device[0] != '/') continue;
    mounts.push_back({Canonical(device), Canonical(folder)});
  }
  return mounts;
}

// Label by canonical device path.
std::map<std::string, std::string> ReadLabels(const std::string& byLabelDir) {
  std::map<std::string, std::string> labels;
  std::error_code ec;
  for (fs::directory_iterator it(byLabelDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code linkEc;
    fs::path target = fs::read_symlink(it->path(), linkEc);
    if (linkEc) continue;
    if (target.is_relative()) target = fs::path(byLabelDir) / target;
    labels[Canonical(target.string())] = Unescape(it->path().filename().string());
  }
  return labels;
}

bool IsUnder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

}  // namespace

std::vector<DriveVolume> KnownDrives(const std::string& byLabelDir, const std::string& mountsFile) {
  std::vector<Mount> mounts = ReadMounts(mountsFile);
  std::map<std::string, std::string> labels = ReadLabels(byLabelDir);
  auto labelOf = [&](const std::string& folder) -> std::string {
    std::string canon = Canonical(folder);
    const Mount* best = nullptr;
    for (const auto& m : mounts)
      if (IsUnder(canon, m.folder) && (!best || m.folder.size() >= best->folder.size())) best = &m;
    if (!best) return {};
    auto it = labels.find(best->device);
    return it == labels.end() ? std::string() : it->second;
  };

  std::vector<DriveVolume> drives;
  SettingsStore& store = SettingsStore::Instance();
  for (const std::string& name : store.ValueNames(platform::Hive::LocalMachine, platform::kDriveTableKey)) {
    if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
    std::string root =
        store.ReadString(platform::Hive::LocalMachine, platform::kDriveTableKey, name, "");
    if (root.empty()) continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    drives.push_back({letter, root, labelOf(root)});
  }
  std::sort(drives.begin(), drives.end(),
            [](const DriveVolume& a, const DriveVolume& b) { return a.letter < b.letter; });

  std::vector<DriveVolume> volumes;
  for (const auto& m : mounts) {
    auto it = labels.find(m.device);
    if (it == labels.end()) continue;
    bool listed = std::any_of(drives.begin(), drives.end(),
                              [&](const DriveVolume& d) { return Canonical(d.root) == m.folder; }) ||
                  std::any_of(volumes.begin(), volumes.end(),
                              [&](const DriveVolume& d) { return d.root == m.folder; });
    if (!listed) volumes.push_back({0, m.folder, it->second});
  }
  std::sort(volumes.begin(), volumes.end(),
            [](const DriveVolume& a, const DriveVolume& b) { return a.label < b.label; });
  drives.insert(drives.end(), volumes.begin(), volumes.end());
  return drives;
}

std::string FindDrive(const std::string& relativePath, const std::string& labelPrefix,
                      char firstLetter, const std::vector<DriveVolume>& drives) {
  char first = static_cast<char>(std::toupper(static_cast<unsigned char>(firstLetter)));
  if (first < 'A' || first > 'Z') first = 'A';
  std::string rel = Slashes(relativePath);
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  auto labelMatches = [&](const std::string& label) {
    return StartsWithNoCase(label, labelPrefix);
  };
  auto tryDrive = [&](const DriveVolume& d) -> std::string {
    if (!IsFolder(d.root) || !labelMatches(d.label)) return {};
    std::string path = d.root;
    if (!rel.empty()) {
      if (path.back() != '/') path += '/';
      path += rel;
    }
    return FileExists(path) ? path : std::string();
  };
  std::vector<const DriveVolume*> order;
  for (const auto& d : drives)
    if (d.letter >= first && d.letter <= 'Z') order.push_back(&d);
  std::stable_sort(order.begin(), order.end(),
                   [](const DriveVolume* a, const DriveVolume* b) { return a->letter < b->letter; });
  for (const auto& d : drives)
    if (d.letter == 0) order.push_back(&d);
  for (const DriveVolume* d : order) {
    std::string found = tryDrive(*d);
    if (!found.empty()) return found;
  }
  return {};
}

std::string FindDrive(const std::string& relativePath, const std::string& labelPrefix,
                      char firstLetter) {
  return FindDrive(relativePath, labelPrefix, firstLetter, KnownDrives());
}

// ---- Writable test and the programs' folders ----

bool WritableTest(const std::string& folderIn, const std::string& testName) {
  std::string& report = t_writableReport;
  report.clear();
  try {
    report += "IW got " + folderIn + "," + testName + "\n";
    std::string folder = Slashes(folderIn);
    report += "Folder set to " + folder + "\n";
    if (!IsFolder(folder)) {
      report += "Folder didn't exist\n";
      int error = CreateFolder(folder);
      if (error != 0 || !IsFolder(folder)) {
        report += "FFolder[" + folder + "]-" + std::to_string(error ? error : ENOENT);
        return false;
      }
    }
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += "/";
    if (testName == kSharedWritableTestName) {
      std::string user = platform::UserName();
      path += (user.empty() ? std::string("UndefinedUser") : user) + "_iswr_tst_.txt";
    } else {
      path += testName;
    }
    report += "Path=" + path + "\n";
    // Whether the test file is there is a look, not an open: a missing test file is the usual case
    // and no failure to note in the settings (each note is a write of the settings hive). A file
    // that is there but unreadable counts as there, so it is appended to, never truncated or removed.
    struct stat there {};
    const bool existed = ::lstat(path.c_str(), &there) == 0;
    report += std::string("Already exists=") + (existed ? "Yes" : "No") + "\n";
    FILE* file = LoggedOpen(path, existed ? "ab" : "wb");
    bool writable = file != nullptr;
    if (file) {
      LoggedClose(file);
    } else {
      report += "Couldn't write to " + path + " (AE=" + (existed ? "1" : "0") + "). " + LastOpenText();
    }
    report += std::string("Writeable=") + (writable ? "Yes" : "No") + "\n";
    if (!existed && writable) {
      report += "Removing test file " + path + "\n";
      DeleteFile(path);
    }
    return writable;
  } catch (...) {
    report += ":Trapped Error";
    return false;
  }
}

bool WritableTestForFile(const std::string& filePath) {
  size_t cut = filePath.find_last_of("/\\");
  if (cut == std::string::npos) return false;
  return WritableTest(filePath.substr(0, cut), filePath.substr(cut + 1));
}

const std::string& WritableTestReport() { return t_writableReport; }

std::string SharedDataFolder() {
  std::string chosen;
  for (auto which : {platform::SpecialFolder::CommonDocuments, platform::SpecialFolder::CommonAppData,
                     platform::SpecialFolder::UserAppData}) {
    std::string folder = SpecialFolderPath(which);
    if (!folder.empty() && WritableTest(folder, kSharedWritableTestName)) {
      if (folder.back() == '/') folder.pop_back();
      chosen = folder + "/Tenvora";
      break;
    }
  }
  if (chosen.empty()) chosen = platform::ToNativePath("c:\\Program Files\\Tenvora\\Data");
  CreateFolder(chosen);
  return chosen;
}

std::string UserFolder() {
  std::string folder = SpecialFolderPath(platform::SpecialFolder::UserAppData);
  if (folder.empty()) return {};
  if (folder.back() == '/') folder.pop_back();
  folder += "/Tenvora";
  WritableTest(folder, kSharedWritableTestName);  // creates the folder
  return folder;
}

}  // namespace common
