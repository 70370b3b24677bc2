#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/regtext.h"
#include "platform/safewrite.h"

namespace fs = std::filesystem;

namespace platform {

const char* HiveRootName(Hive hive) {
  return hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

namespace {

using regtext::Lower;

// ---------------------------------------------------------------------------------------------
// In-memory hive

struct NamedValue {
  std::string name;  // as created; "" is the key's default value (@)
  RegValue value;
};

struct RawLine {
  std::string text;       // verbatim, may span several physical lines
  std::string nameLower;  // value name when the line is a value of a type we do not handle
  bool named = false;
};

struct Key {
  std::string path;  // as created, without the hive root ("" = the root)
  std::vector<NamedValue> values;
  std::vector<RawLine> raw;
};

// Keys are stored under their lower-case path with '\x01' between segments, so that a key sorts
// directly before its subkeys and a subtree is one contiguous range of the map.
constexpr char kSep = '\x01';

std::string MapKey(const std::vector<std::string>& segments) {
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out += kSep;
    out += Lower(segments[i]);
  }
  return out;
}

bool IsInSubtree(const std::string& mapKey, const std::string& root) {
  if (root.empty()) return true;
  if (mapKey.size() < root.size() || mapKey.compare(0, root.size(), root) != 0) return false;
  return mapKey.size() == root.size() || mapKey[root.size()] == kSep;
}

struct Tree {
  std::map<std::string, Key> keys;
  std::vector<std::string> orphans;  // lines outside any key of this hive, kept verbatim

  Tree() { keys[""] = Key{}; }

  Key* Find(const std::vector<std::string>& segments) {
    auto it = keys.find(MapKey(segments));
    return it == keys.end() ? nullptr : &it->second;
  }
  const Key* Find(const std::vector<std::string>& segments) const {
    auto it = keys.find(MapKey(segments));
    return it == keys.end() ? nullptr : &it->second;
  }

  // Creates the key and its missing parents; existing keys keep their case.
  Key& Ensure(const std::vector<std::string>& segments, bool* created = nullptr) {
    Key* cur = &keys[""];
    std::string mk;
    for (size_t i = 0; i < segments.size(); ++i) {
      if (i) mk += kSep;
      mk += Lower(segments[i]);
      auto it = keys.find(mk);
      if (it == keys.end()) {
        Key k;
        k.path = cur->path.empty() ? segments[i] : cur->path + "\\" + segments[i];
        it = keys.emplace(mk, std::move(k)).first;
        if (created) *created = true;
      }
      cur = &it->second;
    }
    return *cur;
  }
};

NamedValue* FindValue(Key& key, const std::string& name) {
  for (auto& v : key.values)
    if (regtext::IEquals(v.name, name)) return &v;
  return nullptr;
}

bool SameValue(const RegValue& a, const RegValue& b) {
  if (a.type != b.type) return false;
  return a.type == ValueType::Number ? a.number == b.number : a.text == b.text;
}

// Drops the kept-verbatim lines of a value (types the registry does not hold) so a new value or a
// deletion replaces them; true when any went.
bool DropRawLines(Key& key, const std::string& name) {
  const std::string lower = Lower(name);
  const auto before = key.raw.size();
  std::erase_if(key.raw, [&](const auto& line) { return line.named && line.nameLower == lower; });
  return key.raw.size() != before;
}

// Stores a value; returns true when something changed.
bool PutValue(Key& key, const std::string& name, const RegValue& value) {
  bool changed = DropRawLines(key, name);
  if (NamedValue* v = FindValue(key, name)) {
    if (SameValue(v->value, value)) return changed;
    v->value = value;
    return true;
  }
  key.values.push_back({name, value});
  return true;
}

bool RemoveValue(Key& key, const std::string& name) {
  bool changed = DropRawLines(key, name);
  for (auto it = key.values.begin(); it != key.values.end(); ++it) {
    if (regtext::IEquals(it->name, name)) {
      key.values.erase(it);
      return true;
    }
  }
  return changed;
}

// Erases a key and its subtree; returns false when it did not exist.
bool EraseSubtree(Tree& tree, const std::string& mk) {
  auto first = tree.keys.find(mk);
  if (first == tree.keys.end()) return false;
  auto last = std::next(first);
  while (last != tree.keys.end() && IsInSubtree(last->first, mk)) ++last;
  tree.keys.erase(first, last);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Hive file text

Tree ParseHive(const std::string& bytes, Hive hive) {
  Tree tree;
  std::vector<regtext::Entry> entries = regtext::Parse(bytes);
  Key* current = nullptr;  // nullptr: outside any key of this hive
  for (auto& e : entries) {
    switch (e.kind) {
      case regtext::Entry::Header:
        break;
      case regtext::Entry::Section:
        if (e.hive && *e.hive == hive) {
          current = &tree.Ensure(e.segments);
        } else {
          current = nullptr;
          tree.orphans.push_back(e.text);
        }
        break;
      case regtext::Entry::SetValue:
        if (current)
          PutValue(*current, e.name, e.value);
        else
          tree.orphans.push_back(e.text);
        break;
      case regtext::Entry::DeleteSection:
        current = nullptr;
        tree.orphans.push_back(e.text);
        break;
      case regtext::Entry::OtherValue:
        if (current)
          current->raw.push_back({e.text, Lower(e.name), true});
        else
          tree.orphans.push_back(e.text);
        break;
      case regtext::Entry::KeyTooLong:  // kept as it stands; its values must not join another key
        current = nullptr;
        tree.orphans.push_back(e.text);
        break;
      default:  // deletions do not belong in a hive file: keep them as they stand
        if (current)
          current->raw.push_back({e.text, {}, false});
        else
          tree.orphans.push_back(e.text);
        break;
    }
  }
  return tree;
}

void AppendSection(std::string& out, Hive hive, const Key& key, bool namedRawOnly) {
  out += '[';
  out += HiveRootName(hive);
  if (!key.path.empty()) {
    out += '\\';
    out += key.path;
  }
  out += "]\n";
  for (const auto& v : key.values) out += regtext::FormatValue(v.name, v.value) + "\n";
  for (const auto& r : key.raw)
    if (r.named || !namedRawOnly) out += r.text + "\n";
  out += '\n';
}

std::string SerializeHive(const Tree& tree, Hive hive) {
  std::string out = "REGEDIT4\n\n";
  for (const auto& line : tree.orphans) out += line + "\n";
  if (!tree.orphans.empty()) out += '\n';
  for (const auto& [mk, key] : tree.keys) {
    if (mk.empty() && key.values.empty() && key.raw.empty()) continue;
    AppendSection(out, hive, key, false);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Files

struct FileSig {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileSig&) const = default;
};

FileSig SigOf(const struct stat& st) {
  FileSig s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

// Reads the whole file. Returns 0, or the errno of the failure (ENOENT when missing).
int ReadAll(const std::string& path, std::string& bytes, FileSig& sig) {
  bytes.clear();
  sig = FileSig{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  sig = SigOf(st);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      bytes.clear();
      return err;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

bool WriteAllFd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

thread_local int t_lastWriteError = 0;

int WriteFailed(int error) {
  t_lastWriteError = error ? error : EIO;
  return kRegAccessDenied;
}

// Hive temporaries of earlier versions were named "<hive>.tmp-" + six letters or digits, with no
// process id to tell whether their writer still runs. Such a file is removed once it is clearly
// stale: untouched for an hour (a hive write takes seconds), and found under the hive's lock.
constexpr const char* kLegacyTempMark = ".tmp-";
constexpr time_t kLegacyTempAgeSeconds = 3600;

bool IsLegacyTemporaryOf(const std::string& fileName, const std::string& hiveName) {
  const std::string prefix = hiveName + kLegacyTempMark;
  if (fileName.size() != prefix.size() + 6 || fileName.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < fileName.size(); ++i) {
    const char c = fileName[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void RemoveAgedLegacyTemporaries(const std::string& hivePath) {
  const fs::path path(hivePath);
  const std::string hiveName = path.filename().string();
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  const time_t now = ::time(nullptr);
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsLegacyTemporaryOf(name, hiveName)) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kLegacyTempAgeSeconds) continue;
    ::unlink(it->path().c_str());
  }
}

// Replaces the file atomically: temporary file in the folder of the file the path names (links
// followed), flush to disk, rename. Temporaries left by killed writers of the hive go first.
int ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
  const ReplaceTarget target = ResolveReplaceTarget(path);
  if (target.error) return WriteFailed(target.error);
  if (target.direct) {
    int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return WriteFailed(errno);
    bool ok = WriteAllFd(fd, bytes);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) error = errno;
    return error ? WriteFailed(error) : kRegOk;
  }
  RemoveStaleTemporaries(target.path);
  RemoveAgedLegacyTemporaries(target.path);
  std::string temp;
  int fd = CreateTemporaryBeside(target.path, mode, &temp);
  if (fd < 0) return WriteFailed(errno);
  int error = 0;
  if (::fchmod(fd, mode) != 0 || !WriteAllFd(fd, bytes) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), target.path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return WriteFailed(error);
  }
  std::string dir = fs::path(target.path).parent_path().string();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return kRegOk;
}

class FileLock {
 public:
  explicit FileLock(const std::string& path, mode_t mode) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

int LastHiveWriteError() { return t_lastWriteError; }

// ---------------------------------------------------------------------------------------------
// Registry

struct Registry::Impl {
  struct HiveState {
    std::string path;
    Tree tree;
    std::string bytes;  // the text the tree was parsed from
    FileSig sig;
    bool loaded = false;
  };
  mutable std::mutex mu;
  mutable HiveState hives[2];

  HiveState& State(Hive h) const { return hives[h == Hive::CurrentUser ? 0 : 1]; }

  void Repoint(const std::string& user, const std::string& machine) {
    std::lock_guard<std::mutex> lock(mu);
    hives[0] = HiveState{};
    hives[0].path = user;
    hives[1] = HiveState{};
    hives[1].path = machine;
  }

  // Brings the cached tree up to date with the file when its identity, size or times changed.
  const Tree& Current(Hive h) const {
    HiveState& s = State(h);
    struct stat st;
    FileSig now;
    if (::stat(s.path.c_str(), &st) == 0) now = SigOf(st);
    if (s.loaded && now == s.sig) return s.tree;
    std::string bytes;
    FileSig sig;
    ReadAll(s.path, bytes, sig);  // a missing or unreadable file reads as an empty hive
    if (!s.loaded || bytes != s.bytes) {
      s.tree = ParseHive(bytes, h);
      s.bytes = std::move(bytes);
    }
    s.sig = sig;
    s.loaded = true;
    return s.tree;
  }

  // One locked write: re-read, let fn change a copy of the tree, replace the file.
  // fn returns an error code and sets changed when the file must be written.
  template <typename Fn>
  int Transact(Hive h, Fn&& fn) {
    HiveState& s = State(h);
    mode_t mode = h == Hive::CurrentUser ? 0600 : 0644;
    std::error_code ec;
    fs::path parent = fs::path(s.path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    FileLock lock(s.path + ".lock", mode);
    if (!lock.Held()) return WriteFailed(errno);

    std::string bytes;
    FileSig sig;
    int err = ReadAll(s.path, bytes, sig);
    if (err != 0 && err != ENOENT) return WriteFailed(err);  // never overwrite what we cannot read
    if (!s.loaded || bytes != s.bytes) {
      s.tree = ParseHive(bytes, h);
      s.bytes = bytes;
    }
    s.sig = sig;
    s.loaded = true;

    struct stat st;
    if (sig.exists && ::stat(s.path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    Tree work = s.tree;
    bool changed = false;
    int rc = fn(work, changed);
    if (rc != kRegOk || !changed) return rc;

    std::string text = SerializeHive(work, h);
    rc = ReplaceFile(s.path, text, mode);
    if (rc != kRegOk) return rc;
    s.tree = std::move(work);
    s.bytes = std::move(text);
    s.sig = FileSig{};
    if (::stat(s.path.c_str(), &st) == 0) s.sig = SigOf(st);
    return kRegOk;
  }

  int SetValue(Hive hive, const std::string& keyPath, const std::string& name, const RegValue& value) {
    std::vector<std::string> seg;
    if (!regtext::SplitKeyPath(keyPath, seg) || !regtext::ValidValueName(name)) return kRegInvalid;
    std::lock_guard<std::mutex> lock(mu);
    return Transact(hive, [&](Tree& t, bool& changed) {
      Key& k = t.Ensure(seg, &changed);
      changed = PutValue(k, name, value) || changed;
      return kRegOk;
    });
  }
};

Registry::Registry(std::string userHivePath, std::string machineHivePath)
    : impl_(std::make_unique<Impl>()) {
  impl_->Repoint(userHivePath, machineHivePath);
}

Registry::~Registry() = default;

std::string Registry::DefaultHivePath(Hive hive) {
  std::string dir = EnvOr("TENVORA_REGISTRY_DIR", "");
  if (!dir.empty()) return (fs::path(dir) / (hive == Hive::CurrentUser ? "user.reg" : "machine.reg")).string();
  if (hive == Hive::LocalMachine) return "/etc/xdg/tenvora/machine.reg";
  std::string config = EnvOr("XDG_CONFIG_HOME", "");
  if (config.empty() || config[0] != '/') {
    std::string home = EnvOr("HOME", "");
    if (home.empty()) home = "/tmp";
    config = (fs::path(home) / ".config").string();
  }
  return (fs::path(config) / "tenvora" / "registry" / "user.reg").string();
}

Registry& Registry::Default() {
  static std::mutex m;
  static Registry* registry = nullptr;  // lives until the process ends; references stay valid
  std::lock_guard<std::mutex> lock(m);
  std::string user = DefaultHivePath(Hive::CurrentUser);
  std::string machine = DefaultHivePath(Hive::LocalMachine);
  if (!registry) {
    registry = new Registry(user, machine);
  } else if (registry->HivePath(Hive::CurrentUser) != user ||
             registry->HivePath(Hive::LocalMachine) != machine) {
    registry->impl_->Repoint(user, machine);
  }
  return *registry;
}

std::string Registry::HivePath(Hive hive) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->State(hive).path;
}

bool Registry::KeyExists(Hive hive, const std::string& keyPath) const {
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return false;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->Current(hive).Find(seg) != nullptr;
}

int Registry::CreateKey(Hive hive, const std::string& keyPath) {
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return kRegInvalid;
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->Current(hive).Find(seg)) return kRegOk;
  return impl_->Transact(hive, [&](Tree& t, bool& changed) {
    t.Ensure(seg, &changed);
    return kRegOk;
  });
}

int Registry::DeleteKey(Hive hive, const std::string& keyPath) {
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return kRegInvalid;
  if (seg.empty()) return kRegAccessDenied;  // the hive root cannot be deleted
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->Transact(hive, [&](Tree& t, bool& changed) {
    changed = EraseSubtree(t, MapKey(seg));
    return changed ? kRegOk : kRegNotFound;
  });
}

int Registry::CopyKey(Hive fromHive, const std::string& from, Hive toHive, const std::string& to) {
  std::vector<std::string> src, dst;
  if (!regtext::SplitKeyPath(from, src) || !regtext::SplitKeyPath(to, dst)) return kRegInvalid;
  std::lock_guard<std::mutex> lock(impl_->mu);

  // Snapshot of the source subtree as (relative segments, key) pairs.
  auto snapshot = [&](const Tree& t, std::vector<std::pair<std::vector<std::string>, Key>>& out) {
    std::string root = MapKey(src);
    auto it = t.keys.find(root);
    if (it == t.keys.end()) return false;
    size_t depth = src.size();
    for (; it != t.keys.end() && IsInSubtree(it->first, root); ++it) {
      std::vector<std::string> full;
      regtext::SplitKeyPath(it->second.path, full);
      out.emplace_back(std::vector<std::string>(full.begin() + static_cast<long>(depth), full.end()),
                       it->second);
    }
    return true;
  };
  auto apply = [&](Tree& t, const std::vector<std::pair<std::vector<std::string>, Key>>& keys,
                   bool& changed) {
    for (const auto& [rel, key] : keys) {
      std::vector<std::string> target = dst;
      target.insert(target.end(), rel.begin(), rel.end());
      Key& k = t.Ensure(target, &changed);
      for (const auto& v : key.values) changed = PutValue(k, v.name, v.value) || changed;
      for (const auto& r : key.raw) {
        if (r.named) {
          RemoveValue(k, r.nameLower);
        }
        k.raw.push_back(r);
        changed = true;
      }
    }
  };

  std::vector<std::pair<std::vector<std::string>, Key>> keys;
  if (fromHive == toHive) {
    return impl_->Transact(toHive, [&](Tree& t, bool& changed) {
      if (!snapshot(t, keys)) return static_cast<int>(kRegNotFound);
      apply(t, keys, changed);
      return static_cast<int>(kRegOk);
    });
  }
  if (!snapshot(impl_->Current(fromHive), keys)) return kRegNotFound;
  return impl_->Transact(toHive, [&](Tree& t, bool& changed) {
    apply(t, keys, changed);
    return kRegOk;
  });
}

std::optional<RegValue> Registry::Query(Hive hive, const std::string& keyPath,
                                        const std::string& name) const {
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return std::nullopt;
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Key* k = impl_->Current(hive).Find(seg);
  if (!k) return std::nullopt;
  for (const auto& v : k->values)
    if (regtext::IEquals(v.name, name)) return v.value;
  return std::nullopt;
}

int Registry::SetNumber(Hive hive, const std::string& keyPath, const std::string& name,
                        uint32_t value) {
  RegValue v;
  v.type = ValueType::Number;
  v.number = value;
  return impl_->SetValue(hive, keyPath, name, v);
}

int Registry::SetString(Hive hive, const std::string& keyPath, const std::string& name,
                        const std::string& text) {
  RegValue v;
  v.type = ValueType::String;
  v.text = text.substr(0, text.find('\0'));  // a string ends at its first zero byte
  return impl_->SetValue(hive, keyPath, name, v);
}

int Registry::DeleteValue(Hive hive, const std::string& keyPath, const std::string& name) {
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return kRegInvalid;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->Transact(hive, [&](Tree& t, bool& changed) {
    Key* k = t.Find(seg);
    if (!k) return kRegNotFound;
    changed = RemoveValue(*k, name);
    return changed ? kRegOk : kRegNotFound;
  });
}

std::vector<std::string> Registry::SubKeys(Hive hive, const std::string& keyPath) const {
  std::vector<std::string> out, seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return out;
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Tree& t = impl_->Current(hive);
  std::string root = MapKey(seg);
  auto it = t.keys.find(root);
  if (it == t.keys.end()) return out;
  size_t start = root.empty() ? 0 : root.size() + 1;
  for (++it; it != t.keys.end() && IsInSubtree(it->first, root); ++it) {
    if (it->first.find(kSep, start) != std::string::npos) continue;  // deeper than one level
    const std::string& p = it->second.path;
    size_t slash = p.rfind('\\');
    out.push_back(slash == std::string::npos ? p : p.substr(slash + 1));
  }
  return out;
}

std::vector<std::string> Registry::ValueNames(Hive hive, const std::string& keyPath) const {
  std::vector<std::string> out, seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return out;
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Key* k = impl_->Current(hive).Find(seg);
  if (k)
    for (const auto& v : k->values) out.push_back(v.name);
  return out;
}

int Registry::Import(const std::string& regText) { return Import(regText, nullptr); }

int Registry::Import(const std::string& regText, RegImportStats* stats) {
  RegImportStats local;
  RegImportStats& st = stats ? *stats : local;
  st = RegImportStats{};
  if (!regtext::StartsWithHeader(regText)) return kRegInvalid;  // before reading any further
  std::vector<regtext::Entry> entries = regtext::Parse(regText);
  if (entries.empty() || entries.front().kind != regtext::Entry::Header) return kRegInvalid;

  // A key deeper or longer than a registry holds refuses the whole file before anything changes.
  for (const auto& e : entries) {
    if (e.kind == regtext::Entry::KeyTooLong) {
      st.refusedKey = e.text.substr(0, 80);
      return kRegKeyTooLong;
    }
  }

  // Group the operations per hive, in file order, and apply each group in one locked write. The
  // values of a key share its segments.
  using Segments = std::shared_ptr<const std::vector<std::string>>;
  struct Op {
    regtext::Entry::Kind kind;
    Segments segments;
    std::string name;
    RegValue value;
  };
  std::vector<Op> ops[2];
  std::optional<Hive> current;
  Segments currentSeg;
  bool inDeleted = false;
  for (auto& e : entries) {
    switch (e.kind) {
      case regtext::Entry::Header:
        break;
      case regtext::Entry::Section:
      case regtext::Entry::DeleteSection:
        current = e.hive;
        currentSeg = std::make_shared<const std::vector<std::string>>(std::move(e.segments));
        inDeleted = e.kind == regtext::Entry::DeleteSection;
        if (!current) {
          ++st.skipped;
          break;
        }
        ops[*current == Hive::CurrentUser ? 0 : 1].push_back({e.kind, currentSeg, {}, {}});
        break;
      case regtext::Entry::SetValue:
      case regtext::Entry::DeleteValueEntry:
        if (!current || inDeleted) {
          ++st.skipped;
          break;
        }
        ops[*current == Hive::CurrentUser ? 0 : 1].push_back({e.kind, currentSeg, std::move(e.name), std::move(e.value)});
        break;
      default:
        if (e.kind != regtext::Entry::Comment) ++st.skipped;
        break;
    }
  }
  entries.clear();

  int result = kRegOk;
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (int i = 0; i < 2; ++i) {
    if (ops[i].empty()) continue;
    Hive h = i == 0 ? Hive::CurrentUser : Hive::LocalMachine;
    RegImportStats counted;
    int rc = impl_->Transact(h, [&](Tree& t, bool& changed) {
      counted = RegImportStats{};
      // The key of the last section met: its values go there without walking the path again.
      const std::vector<std::string>* cachedSeg = nullptr;
      Key* cachedKey = nullptr;
      auto keyOf = [&](const Segments& seg) -> Key& {
        if (cachedSeg != seg.get() || !cachedKey) {
          cachedKey = &t.Ensure(*seg, &changed);
          cachedSeg = seg.get();
        }
        return *cachedKey;
      };
      for (const auto& op : ops[i]) {
        switch (op.kind) {
          case regtext::Entry::Section:
            keyOf(op.segments);
            ++counted.keys;
            break;
          case regtext::Entry::DeleteSection:
            cachedKey = nullptr;
            if (!op.segments->empty() && EraseSubtree(t, MapKey(*op.segments))) {
              changed = true;
              ++counted.keysDeleted;
            }
            break;
          case regtext::Entry::SetValue:
            changed = PutValue(keyOf(op.segments), op.name, op.value) || changed;
            ++counted.values;
            break;
          case regtext::Entry::DeleteValueEntry:
            if (Key* k = t.Find(*op.segments)) {
              if (RemoveValue(*k, op.name)) {
                changed = true;
                ++counted.valuesDeleted;
              }
            }
            break;
          default:
            break;
        }
      }
      return kRegOk;
    });
    if (rc == kRegOk) {
      st.keys += counted.keys;
      st.values += counted.values;
      st.keysDeleted += counted.keysDeleted;
      st.valuesDeleted += counted.valuesDeleted;
    } else {
      result = rc;
    }
  }
  return result;
}

std::string Registry::Export(Hive hive, const std::string& keyPath) const {
  std::string out = "REGEDIT4\n\n";
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return out;
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Tree& t = impl_->Current(hive);
  std::string root = MapKey(seg);
  for (auto it = t.keys.find(root); it != t.keys.end() && IsInSubtree(it->first, root); ++it) {
    if (it->first.empty() && it->second.values.empty() && it->second.raw.empty()) continue;
    AppendSection(out, hive, it->second, true);
  }
  return out;
}

}  // namespace platform
