#include "platform/cli/regmodes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/fileutils.h"
#include "common/installpaths.h"
#include "platform/registry.h"
#include "platform/regtext.h"
#include "platform/safewrite.h"
#include "platform/specialfolders.h"

namespace platform {

namespace {

std::string FullKey(Hive hive, const std::string& key) {
  std::vector<std::string> seg;
  regtext::SplitKeyPath(key, seg);
  std::string out = HiveRootName(hive);
  for (const auto& s : seg) out += "\\" + s;
  return out;
}

std::string ErrorText(int rc, Registry& reg, Hive hive) {
  switch (rc) {
    case kRegNotFound:
      return "not found";
    case kRegAccessDenied: {
      const int why = platform::LastHiveWriteError();
      return "cannot write " + reg.HivePath(hive) + ": " + platform::ErrnoWords(why ? why : EACCES);
    }
    case kRegInvalid:
      return "invalid key or value name";
    case kRegKeyTooLong:
      return "key path too long (at most " + std::to_string(kMaxKeyDepth) + " levels of at most " +
             std::to_string(kMaxKeyNameLength) + " characters each)";
    default:
      return "error " + std::to_string(rc);
  }
}

bool ParseNumber(const std::string& s, uint32_t& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  if (s[0] == '-') {
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end || v < -2147483648LL) return false;
    out = static_cast<uint32_t>(static_cast<int32_t>(v));
    return true;
  }
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno || *end || v > 0xFFFFFFFFULL || s[0] == '+' || s[0] == ' ') return false;
  out = static_cast<uint32_t>(v);
  return true;
}

std::string ValueName(const std::string& arg) { return arg == "@" ? std::string() : arg; }

// A value as query shows it: a number in decimal, text as it is, each string of a multi-string on
// a line of its own, binary data as hexadecimal bytes separated by spaces.
std::string ValueText(const RegValue& v) {
  switch (v.type) {
    case ValueType::Number:
      return std::to_string(v.number) + "\n";
    case ValueType::QWord:
      return std::to_string(v.qword) + "\n";
    case ValueType::MultiString: {
      std::string out;
      for (const std::string& s : v.strings) out += s + "\n";
      return out;
    }
    case ValueType::Binary: {
      std::string out;
      char buf[4];
      for (size_t i = 0; i < v.bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(v.bytes[i]));
        out += (i ? " " : "") + std::string(buf);
      }
      return out + "\n";
    }
    default:
      return v.text + "\n";
  }
}

// Why a file that is not a regular file cannot be imported, in words.
std::string NotARegularFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "not a regular file";
}

// HIVE and KEY, the first two operands of query, set, delete and export.
struct Target {
  Hive hive;
  std::string key;
};

std::optional<Target> ReadTarget(common::CmdIo& io, int* code) {
  std::optional<Hive> hive = regtext::HiveFromRootName(io.args[0]);
  if (!hive) {
    *code = io.UsageError("unknown hive: " + io.args[0] + " (use HKCU or HKLM)");
    return std::nullopt;
  }
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(io.args[1], seg)) {
    *code = io.UsageError("invalid key: " + io.args[1]);
    return std::nullopt;
  }
  return Target{*hive, io.args[1]};
}

int QueryMode(common::CmdIo& io) {
  int code = 0;
  const auto t = ReadTarget(io, &code);
  if (!t) return code;
  Registry& reg = Registry::Default();
  if (!reg.KeyExists(t->hive, t->key)) return io.Fail("key not found: " + FullKey(t->hive, t->key));
  if (io.args.size() == 3) {
    std::optional<RegValue> v = reg.Query(t->hive, t->key, ValueName(io.args[2]));
    if (!v) return io.Fail("value not found: " + FullKey(t->hive, t->key) + " " + io.args[2]);
    io.out << ValueText(*v);
    return 0;
  }
  for (const auto& name : reg.ValueNames(t->hive, t->key))
    if (auto v = reg.Query(t->hive, t->key, name)) io.out << regtext::FormatValue(name, *v) << "\n";
  for (const auto& sub : reg.SubKeys(t->hive, t->key)) io.out << "[" << sub << "]\n";
  return 0;
}

int SetMode(common::CmdIo& io) {
  int code = 0;
  const auto t = ReadTarget(io, &code);
  if (!t) return code;
  const bool dword = io.args.Has("--dword"), text = io.args.Has("--string");
  if (dword == text) return io.UsageError("set needs --dword N or --string TEXT (one of them)");
  Registry& reg = Registry::Default();
  const std::string name = ValueName(io.args[2]);
  int rc;
  if (dword) {
    uint32_t n = 0;
    if (!ParseNumber(io.args.Value("--dword"), n))
      return io.UsageError("not a 32-bit number: " + io.args.Value("--dword"));
    rc = reg.SetNumber(t->hive, t->key, name, n);
  } else {
    rc = reg.SetString(t->hive, t->key, name, io.args.Value("--string"));
  }
  if (rc != kRegOk)
    return io.Fail("cannot set " + FullKey(t->hive, t->key) + " " + io.args[2] + ": " +
                   ErrorText(rc, reg, t->hive));
  return 0;
}

int DeleteMode(common::CmdIo& io) {
  int code = 0;
  const auto t = ReadTarget(io, &code);
  if (!t) return code;
  Registry& reg = Registry::Default();
  if (io.args.size() == 3) {
    int rc = reg.DeleteValue(t->hive, t->key, ValueName(io.args[2]));
    if (rc != kRegOk)
      return io.Fail("cannot delete " + FullKey(t->hive, t->key) + " " + io.args[2] + ": " +
                     ErrorText(rc, reg, t->hive));
    return 0;
  }
  std::vector<std::string> seg;
  regtext::SplitKeyPath(t->key, seg);
  if (seg.empty()) return io.Fail("the root of a hive cannot be deleted");
  int rc = reg.DeleteKey(t->hive, t->key);
  if (rc != kRegOk)
    return io.Fail("cannot delete " + FullKey(t->hive, t->key) + ": " +
                   ErrorText(rc, reg, t->hive));
  return 0;
}

int NotARegistryFile(common::CmdIo& io, const std::string& file) {
  return io.Fail(file +
                 " is not a registry file (it must begin with REGEDIT4 or "
                 "\"Windows Registry Editor Version 5.00\")");
}

// Longest line an import file may hold: far more than any key or value line (a key path holds at
// most 32 767 characters; long binary values continue over short lines). A longer line means the
// file is no registry file, and it is refused before the rest is read.
constexpr size_t kMaxImportLine = 16u << 20;

// Counts the length of the line in hand over bytes read in pieces; false when a line passes
// kMaxImportLine.
bool LineFits(const char* bytes, size_t n, size_t& lineLength) {
  for (size_t i = 0; i < n;) {
    const void* nl = std::memchr(bytes + i, '\n', n - i);
    const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - bytes) : n;
    lineLength += end - i;
    if (lineLength > kMaxImportLine) return false;
    if (nl) lineLength = 0;
    i = nl ? end + 1 : n;
  }
  return true;
}

// An import file read by descriptor from its start, as often as the import reads it. A file that
// changes between two readings is a failure, never a mix of two texts.
class FileSource : public regtext::TextSource {
 public:
  FileSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) first_ = st;
  }
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool Rewind() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Failed(platform::ErrnoWords(errno));
    if (st.st_size != first_.st_size || st.st_mtim.tv_sec != first_.st_mtim.tv_sec ||
        st.st_mtim.tv_nsec != first_.st_mtim.tv_nsec)
      return Failed("it changed while it was imported");
    offset_ = 0;
    return true;
  }
  long Read(char* buffer, size_t n) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer, n, offset_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        Failed(platform::ErrnoWords(errno));
        return -1;
      }
      offset_ += got;
      return static_cast<long>(got);
    }
  }
  /// Why the file could not be read ("" when it could).
  const std::string& Error() const { return error_; }

 private:
  bool Failed(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }
  int fd_;
  std::string name_;
  struct stat first_ {};
  off_t offset_ = 0;
  std::string error_;
};

// A private file for standard input, which an import reads more than once: unnamed in the
// temporary folder where the system allows it, else named and removed at once. -1 with errno set.
int PrivateSpoolFile(std::string& folder) {
  folder = platform::GetSpecialFolder(platform::SpecialFolder::Temp);
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = folder + "/tenvora-reg-import-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

int ImportMode(common::CmdIo& io) {
  const std::string& file = io.args[0];
  size_t lineLength = 0;
  auto tooLong = [&] {
    return io.Fail("cannot import " + file + ": a line is longer than " +
                   std::to_string(kMaxImportLine >> 20) + " MiB (not a registry file)");
  };
  // The file is read in pieces, never held whole: first through here, checking its lines' lengths
  // and its start, then by the import, which reads it again for each hive it changes.
  std::vector<char> buffer(65536);
  int fd = -1;
  if (file == "-") {
    // Standard input cannot be read twice: it goes to a private file first.
    std::string folder;
    fd = PrivateSpoolFile(folder);
    if (fd < 0)
      return io.Fail("cannot import " + file + ": cannot make a temporary file in " + folder + ": " +
                     platform::ErrnoWords(errno));
    while (io.in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || io.in.gcount() > 0) {
      const size_t n = static_cast<size_t>(io.in.gcount());
      if (!LineFits(buffer.data(), n, lineLength)) {
        ::close(fd);
        return tooLong();
      }
      for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, buffer.data() + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          const int error = w < 0 ? errno : ENOSPC;
          ::close(fd);
          return io.Fail("cannot import " + file + ": cannot keep standard input in " + folder + ": " +
                         platform::ErrnoWords(error));
        }
        done += static_cast<size_t>(w);
      }
    }
  } else {
    // Only a regular file is read by name: a FIFO without a writer would wait for ever, a device
    // may never end (a pipe is read through "-": tenvora-reg import - < FIFO). Opened without
    // waiting, so that a FIFO is refused and not waited on.
    fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return io.Fail("cannot read " + file + ": " + platform::ErrnoWords(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int error = errno;
      ::close(fd);
      if (S_ISDIR(st.st_mode)) return io.Fail("cannot read " + file + ": is a folder");
      return io.Fail("cannot read " + file + ": " +
                     (st.st_mode ? NotARegularFile(st.st_mode) : platform::ErrnoWords(error)) +
                     " (only a regular file is imported; - reads standard input)");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string start;  // the first 4 KiB decide whether this can be a registry file
    bool checkedStart = false;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        return io.Fail("cannot read " + file + ": " + platform::ErrnoWords(error));
      }
      if (n == 0) break;
      if (!LineFits(buffer.data(), static_cast<size_t>(n), lineLength)) {
        ::close(fd);
        return tooLong();
      }
      // The start decides whether this can be a registry file before the rest is read.
      if (!checkedStart) {
        start.append(buffer.data(), std::min(static_cast<size_t>(n), 4096 - start.size()));
        if (start.size() >= 4096) {
          checkedStart = true;
          if (!regtext::StartsWithHeader(start)) {
            ::close(fd);
            return NotARegistryFile(io, file);
          }
        }
      }
    }
  }
  FileSource source(fd, file);
  Registry& reg = Registry::Default();
  RegImportStats stats;
  int rc = reg.Import(source, &stats);
  if (rc == kRegReadFailed || !source.Error().empty())
    return io.Fail("cannot read " + file + ": " + (source.Error().empty() ? "read error" : source.Error()));
  if (rc == kRegInvalid) return NotARegistryFile(io, file);
  if (rc == kRegKeyTooLong)
    return io.Fail("cannot import " + file + ": " + ErrorText(rc, reg, Hive::CurrentUser) + ": " +
                   stats.refusedKey + (stats.refusedKey.size() >= 80 ? "..." : ""));
  // Each line not imported is named with its number and the reason.
  const std::string shown = file == "-" ? std::string("(standard input)") : file;
  if (!io.args.Has("--quiet")) {
    for (const auto& n : stats.notImported)
      io.err << io.program << ": " << shown << ":" << n.line << ": not imported: " << n.why << ": " << n.text
             << "\n";
    if (stats.skipped > static_cast<int>(stats.notImported.size()))
      io.err << io.program << ": " << shown << ": " << (stats.skipped - static_cast<int>(stats.notImported.size()))
             << " more lines not imported\n";
  }
  if (rc != kRegOk)
    return io.Fail("cannot import " + file + ": " + ErrorText(rc, reg, Hive::CurrentUser));
  if (!io.args.Has("--quiet")) {
    io.err << io.program << ": imported " << stats.values << " values in " << stats.keys << " keys";
    if (stats.valuesDeleted || stats.keysDeleted)
      io.err << ", deleted " << stats.valuesDeleted << " values and " << stats.keysDeleted << " keys";
    if (stats.skipped) io.err << ", " << stats.skipped << " lines not imported";
    io.err << "\n";
  }
  return 0;
}

int ExportMode(common::CmdIo& io) {
  int code = 0;
  const auto t = ReadTarget(io, &code);
  if (!t) return code;
  Registry& reg = Registry::Default();
  if (!reg.KeyExists(t->hive, t->key)) return io.Fail("key not found: " + FullKey(t->hive, t->key));
  // The text goes out a key at a time: an export of deep keys is many times the hive's size.
  if (io.args.size() == 2 || io.args[2] == "-") {
    const bool ok = reg.Export(t->hive, t->key, [&](const std::string& piece) {
      return io.out.write(piece.data(), static_cast<std::streamsize>(piece.size())).good();
    });
    return ok && io.out.flush().good() ? 0 : io.Fail("cannot write the export");
  }
  // The replacing writer: a link's file is replaced, a device or FIFO written into, a folder refused.
  const std::string& target = io.args[2];
  std::string temp;
  int error = 0;
  FILE* file = common::OpenReplacement(target, &temp, &error);
  if (!file) return io.Fail("cannot write " + target + ": " + platform::ErrnoWords(error));
  const bool written = reg.Export(t->hive, t->key, [&](const std::string& piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), file) == piece.size()) return true;
    error = errno ? errno : EIO;
    return false;
  });
  if (!written) {
    common::AbandonReplacement(file, temp);
    return io.Fail("cannot write " + target + ": " + platform::ErrnoWords(error));
  }
  if ((error = common::CommitReplacement(file, temp, target)) != 0)
    return io.Fail("cannot write " + target + ": " + platform::ErrnoWords(error));
  return 0;
}

int PathsMode(common::CmdIo& io) {
  Registry& reg = Registry::Default();
  io.out << "HKEY_CURRENT_USER  " << reg.HivePath(Hive::CurrentUser) << "\n"
         << "HKEY_LOCAL_MACHINE " << reg.HivePath(Hive::LocalMachine) << "\n";
  // The help pages the programs installed beside this one open (F1, the help menus).
  const std::string help = common::HelpRoot();
  io.out << "help pages         " << (help.empty() ? "none here (the maker's web pages)" : help) << "\n";
  return 0;
}

}  // namespace

const common::CmdTable& RegToolModes() {
  // One row per mode, laid out by hand.
  // clang-format off
  static const common::CmdTable table(
      "tenvora-reg",
      {
          {"query", "HIVE KEY [NAME]", {}, "show a value, or a key's values and subkeys", QueryMode},
          {"set", "HIVE KEY NAME",
           {{"--dword", "N", "a 32-bit number (decimal, 0x hex or negative)"}, {"--string", "TEXT", "a string"}},
           "store a value: one of --dword and --string", SetMode},
          {"delete", "HIVE KEY [NAME]", {}, "delete a value, or a key with all its subkeys", DeleteMode},
          {"import", "FILE.reg", {}, "apply a REGEDIT4 or version 5.00 .reg file (- reads standard input)",
           ImportMode},
          {"export", "HIVE KEY [FILE]", {}, "write a key and its subkeys as REGEDIT4 text", ExportMode},
          {"paths", "", {}, "show the hive files and the help pages in use", PathsMode},
      },
      {{"--quiet", "", "print errors only, no warnings (import: no list of the lines not imported)"}},
      "HIVE is HKCU or HKEY_CURRENT_USER, HKLM or HKEY_LOCAL_MACHINE. KEY uses backslashes\n"
      "(Software\\Tenvora\\Settings). NAME @ stands for the key's default value.\n"
      "\n"
      "Hive files: $TENVORA_REGISTRY_DIR/user.reg and machine.reg when TENVORA_REGISTRY_DIR is set;\n"
      "otherwise ${XDG_CONFIG_HOME:-~/.config}/tenvora/registry/user.reg and\n"
      "/etc/xdg/tenvora/machine.reg (writing the machine hive needs write access to that folder).\n"
      "\n"
      "Exit status: 0 success, 1 the operation failed, 2 bad command line.");
  // clang-format on
  return table;
}

int RunRegTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err) {
  return RegToolModes().Run(args, in, out, err).value_or(2);
}

}  // namespace platform
