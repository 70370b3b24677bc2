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
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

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
  bool gone = false;  // removed (dropped when its list is compacted)

  bool Named() const { return true; }
  std::string LowerName() const { return Lower(name); }
  bool Matches(const std::string& lower) const { return regtext::IEquals(name, lower); }
};

struct RawLine {
  std::string text;       // verbatim, may span several physical lines
  std::string nameLower;  // value name when the line is a value of a type we do not handle
  bool named = false;
  bool gone = false;

  bool Named() const { return named; }
  std::string LowerName() const { return nameLower; }
  bool Matches(const std::string& lower) const { return named && nameLower == lower; }
};

// Items in the order they were added, found by their lower-case name. A removed item is marked
// gone and the list is compacted once more than half of it is gone; a long list keeps an index by
// name. Adding, finding or removing one item of a key with many costs what it costs with few.
template <typename Item>
class ItemList {
 public:
  ItemList() = default;
  ItemList(const ItemList& other)
      : items_(other.items_),
        index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr),
        live_(other.live_) {}
  ItemList& operator=(const ItemList& other) {
    if (this != &other) {
      ItemList copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ItemList(ItemList&&) = default;
  ItemList& operator=(ItemList&&) = default;

  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const Item& item : items_)
      if (!item.gone) fn(item);
  }
  bool Empty() const { return live_ == 0; }

  Item* Find(const std::string& lower) {
    return const_cast<Item*>(static_cast<const ItemList*>(this)->Find(lower));
  }
  const Item* Find(const std::string& lower) const {
    if (index_) {
      auto it = index_->find(lower);
      if (it != index_->end())
        for (uint32_t pos : it->second)
          if (!items_[pos].gone) return &items_[pos];
      return nullptr;
    }
    for (const Item& item : items_)
      if (!item.gone && item.Matches(lower)) return &item;
    return nullptr;
  }

  void Add(Item item) {
    item.gone = false;
    items_.push_back(std::move(item));
    ++live_;
    if (index_)
      Enter(items_.size() - 1);
    else if (items_.size() > kIndexFrom)
      BuildIndex();
  }

  // Removes every item of that name; true when there was one.
  bool RemoveAll(const std::string& lower) {
    bool any = false;
    auto drop = [&](Item& item) {
      item.gone = true;
      --live_;
      any = true;
    };
    if (index_) {
      auto it = index_->find(lower);
      if (it == index_->end()) return false;
      for (uint32_t pos : it->second)
        if (!items_[pos].gone) drop(items_[pos]);
      index_->erase(it);
    } else {
      for (Item& item : items_)
        if (!item.gone && item.Matches(lower)) drop(item);
    }
    if (items_.size() - live_ > std::max(live_, kIndexFrom)) Compact();
    return any;
  }

 private:
  static constexpr size_t kIndexFrom = 16;

  void Enter(size_t pos) {
    if (items_[pos].Named()) (*index_)[items_[pos].LowerName()].push_back(static_cast<uint32_t>(pos));
  }
  void BuildIndex() {
    index_ = std::make_unique<Index>();
    for (size_t pos = 0; pos < items_.size(); ++pos)
      if (!items_[pos].gone) Enter(pos);
  }
  void Compact() {
    std::erase_if(items_, [](const Item& item) { return item.gone; });
    if (items_.size() > kIndexFrom) {
      BuildIndex();
    } else {
      index_.reset();
    }
  }

  using Index = std::unordered_map<std::string, std::vector<uint32_t>>;
  std::vector<Item> items_;
  std::unique_ptr<Index> index_;  // lower-case name -> positions, for long lists only
  size_t live_ = 0;
};

struct Key;

// Orders keys by name as the registry compares names (ASCII case ignored), bytes unsigned; finds
// a key by a name of any case.
struct ByName {
  using is_transparent = void;
  static bool Less(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
  bool operator()(const std::unique_ptr<Key>& a, const std::unique_ptr<Key>& b) const;
  bool operator()(const std::unique_ptr<Key>& a, const std::string& b) const;
  bool operator()(const std::string& a, const std::unique_ptr<Key>& b) const;
};

// A key holds its own name only; its path is the names from the root down. Subkeys list in name
// order (case ignored) and a key's subtree is the key's own. Values are held apart, so that the
// many keys that only lead to others stay small.
struct Key {
  std::string name;  // as created ("" for the hive root)
  std::set<std::unique_ptr<Key>, ByName> children;

  Key() = default;
  Key(const Key& other)
      : name(other.name), contents_(other.contents_ ? std::make_unique<Contents>(*other.contents_) : nullptr) {
    for (const auto& child : other.children) children.insert(children.end(), std::make_unique<Key>(*child));
  }
  Key& operator=(const Key& other) {
    if (this != &other) {
      Key copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Key(Key&&) = default;
  Key& operator=(Key&&) = default;

  const ItemList<NamedValue>& Values() const { return contents_ ? contents_->values : NoContents().values; }
  const ItemList<RawLine>& Raw() const { return contents_ ? contents_->raw : NoContents().raw; }
  ItemList<NamedValue>& Values() { return Filled().values; }
  ItemList<RawLine>& Raw() { return Filled().raw; }
  bool Bare() const { return Values().Empty() && Raw().Empty(); }

  // The subkey of that name (any case), created with this spelling when missing.
  Key& Child(const std::string& childName, bool* created) {
    auto it = children.find(childName);
    if (it == children.end()) {
      auto key = std::make_unique<Key>();
      key->name = childName;
      it = children.insert(std::move(key)).first;
      if (created) *created = true;
    }
    return **it;
  }

 private:
  struct Contents {
    ItemList<NamedValue> values;
    ItemList<RawLine> raw;  // lines kept as they stand
  };
  static const Contents& NoContents() {
    static const Contents none;
    return none;
  }
  Contents& Filled() {
    if (!contents_) contents_ = std::make_unique<Contents>();
    return *contents_;
  }
  std::unique_ptr<Contents> contents_;
};

inline bool ByName::operator()(const std::unique_ptr<Key>& a, const std::unique_ptr<Key>& b) const {
  return Less(a->name, b->name);
}
inline bool ByName::operator()(const std::unique_ptr<Key>& a, const std::string& b) const { return Less(a->name, b); }
inline bool ByName::operator()(const std::string& a, const std::unique_ptr<Key>& b) const { return Less(a, b->name); }

// Calls visit(key, path) for the key and every key below it, each key before its subkeys; path is
// the key's path below the hive root as created (path holds the key's own path on entry).
template <typename Visit>
void Walk(const Key& key, std::string& path, Visit&& visit) {
  visit(key, path);
  for (const auto& child : key.children) {
    const size_t length = path.size();
    if (!path.empty()) path += '\\';
    path += child->name;
    Walk(*child, path, visit);
    path.resize(length);
  }
}

struct Tree {
  Key root;
  std::vector<std::string> orphans;  // lines outside any key of this hive, kept verbatim

  const Key* Find(const std::vector<std::string>& segments, std::string* path = nullptr) const {
    const Key* key = &root;
    if (path) path->clear();
    for (const auto& segment : segments) {
      auto it = key->children.find(segment);
      if (it == key->children.end()) return nullptr;
      key = it->get();
      if (path) {
        if (!path->empty()) *path += '\\';
        *path += key->name;
      }
    }
    return key;
  }
  Key* Find(const std::vector<std::string>& segments) {
    return const_cast<Key*>(static_cast<const Tree*>(this)->Find(segments));
  }

  // Creates the key and its missing parents; existing keys keep their case.
  Key& Ensure(const std::vector<std::string>& segments, bool* created = nullptr) {
    Key* key = &root;
    for (const auto& segment : segments) key = &key->Child(segment, created);
    return *key;
  }

  // Erases a key and its subtree; false when it did not exist (or is the root).
  bool Erase(const std::vector<std::string>& segments) {
    if (segments.empty()) return false;
    Key* parent = Find(std::vector<std::string>(segments.begin(), segments.end() - 1));
    if (!parent) return false;
    auto it = parent->children.find(segments.back());
    if (it == parent->children.end()) return false;
    parent->children.erase(it);
    return true;
  }
};

bool SameValue(const RegValue& a, const RegValue& b) { return a == b; }

// Drops the kept-verbatim lines of a value (types the registry does not hold) so a new value or a
// deletion replaces them; true when any went.
bool DropRawLines(Key& key, const std::string& name) {
  return !std::as_const(key).Raw().Empty() && key.Raw().RemoveAll(Lower(name));
}

// Stores a value; returns true when something changed.
bool PutValue(Key& key, const std::string& name, const RegValue& value) {
  bool changed = DropRawLines(key, name);
  if (NamedValue* v = key.Values().Find(Lower(name))) {
    if (SameValue(v->value, value)) return changed;
    v->value = value;
    return true;
  }
  key.Values().Add({name, value});
  return true;
}

bool RemoveValue(Key& key, const std::string& name) {
  bool changed = DropRawLines(key, name);
  if (std::as_const(key).Values().Empty()) return changed;
  return key.Values().RemoveAll(Lower(name)) || changed;
}

// ---------------------------------------------------------------------------------------------
// Hive file text

Tree ParseHive(const std::string& bytes, Hive hive) {
  Tree tree;
  Key* current = nullptr;  // nullptr: outside any key of this hive
  regtext::ForEachEntry(bytes, [&](regtext::Entry& e) {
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
          current->Raw().Add({e.text, Lower(e.name), true});
        else
          tree.orphans.push_back(e.text);
        break;
      case regtext::Entry::KeyTooLong:  // kept as it stands; its values must not join another key
        current = nullptr;
        tree.orphans.push_back(e.text);
        break;
      default:  // deletions do not belong in a hive file: keep them as they stand
        if (current)
          current->Raw().Add({e.text, {}, false});
        else
          tree.orphans.push_back(e.text);
        break;
    }
    return true;
  });
  return tree;
}

void AppendSection(std::string& out, Hive hive, const std::string& path, const Key& key, bool namedRawOnly) {
  out += '[';
  out += HiveRootName(hive);
  if (!path.empty()) {
    out += '\\';
    out += path;
  }
  out += "]\n";
  key.Values().ForEach([&](const NamedValue& v) { out += regtext::FormatValue(v.name, v.value) + "\n"; });
  key.Raw().ForEach([&](const RawLine& r) {
    if (r.named || !namedRawOnly) out += r.text + "\n";
  });
  out += '\n';
}

// The hive file lists each key that holds something and each key without subkeys; a key that only
// leads to its subkeys is not written on its own, since reading a subkey's section creates it
// again (its name as written in that section). So every key's path is written about once and a
// deep key does not repeat its long path once per level above it.
std::string SerializeHive(const Tree& tree, Hive hive) {
  std::string out = "REGEDIT4\n\n";
  for (const auto& line : tree.orphans) out += line + "\n";
  if (!tree.orphans.empty()) out += '\n';
  std::string path;
  Walk(tree.root, path, [&](const Key& key, const std::string& keyPath) {
    if (key.Bare() && (&key == &tree.root || !key.children.empty())) return;
    AppendSection(out, hive, keyPath, key, false);
  });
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
    // A folder that cannot be made (a read-only home) is the reason, not the lock file missing in it.
    if (!parent.empty() && !fs::create_directories(parent, ec) && ec) return WriteFailed(ec.value());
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
    changed = t.Erase(seg);
    return changed ? kRegOk : kRegNotFound;
  });
}

int Registry::CopyKey(Hive fromHive, const std::string& from, Hive toHive, const std::string& to) {
  std::vector<std::string> src, dst;
  if (!regtext::SplitKeyPath(from, src) || !regtext::SplitKeyPath(to, dst)) return kRegInvalid;
  std::lock_guard<std::mutex> lock(impl_->mu);

  // A copy of the source subtree is taken first (the destination may lie inside it), then merged:
  // new keys take the source's names, existing ones keep theirs; values are overwritten.
  auto snapshot = [&](const Tree& t, Key& out) {
    const Key* key = t.Find(src);
    if (!key) return false;
    out = *key;
    return true;
  };
  // What the copy adds below the destination must fit in a key path.
  auto fits = [&](const Key& copy) {
    size_t destLength = 0;
    for (const auto& segment : dst) destLength += segment.size() + 1;
    bool ok = true;
    std::string path;
    Walk(copy, path, [&](const Key&, const std::string& rel) {
      const size_t depth = rel.empty() ? 0 : static_cast<size_t>(std::count(rel.begin(), rel.end(), '\\')) + 1;
      if (dst.size() + depth > kMaxKeyDepth || destLength + rel.size() > kMaxKeyPathLength + 1) ok = false;
    });
    return ok;
  };
  std::function<void(Key&, const Key&, bool&)> merge = [&](Key& into, const Key& from, bool& changed) {
    from.Values().ForEach([&](const NamedValue& v) { changed = PutValue(into, v.name, v.value) || changed; });
    from.Raw().ForEach([&](const RawLine& r) {
      if (r.named) RemoveValue(into, r.nameLower);
      into.Raw().Add(r);
      changed = true;
    });
    for (const auto& child : from.children) merge(into.Child(child->name, &changed), *child, changed);
  };
  auto apply = [&](Tree& t, const Key& copy, bool& changed) {
    if (!fits(copy)) return static_cast<int>(kRegKeyTooLong);
    merge(t.Ensure(dst, &changed), copy, changed);
    return static_cast<int>(kRegOk);
  };

  Key copy;
  if (fromHive == toHive) {
    return impl_->Transact(toHive, [&](Tree& t, bool& changed) {
      if (!snapshot(t, copy)) return static_cast<int>(kRegNotFound);
      return apply(t, copy, changed);
    });
  }
  if (!snapshot(impl_->Current(fromHive), copy)) return kRegNotFound;
  return impl_->Transact(toHive, [&](Tree& t, bool& changed) { return apply(t, copy, changed); });
}

std::optional<RegValue> Registry::Query(Hive hive, const std::string& keyPath,
                                        const std::string& name) const {
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return std::nullopt;
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Key* k = impl_->Current(hive).Find(seg);
  if (!k) return std::nullopt;
  if (const NamedValue* v = k->Values().Find(Lower(name))) return v->value;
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
  const Key* key = impl_->Current(hive).Find(seg);
  if (key)
    for (const auto& child : key->children) out.push_back(child->name);
  return out;
}

std::vector<std::string> Registry::ValueNames(Hive hive, const std::string& keyPath) const {
  std::vector<std::string> out, seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return out;
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Key* k = impl_->Current(hive).Find(seg);
  if (k) k->Values().ForEach([&](const NamedValue& v) { out.push_back(v.name); });
  return out;
}

namespace {

// A text in memory as a source.
class StringSource : public regtext::TextSource {
 public:
  explicit StringSource(const std::string& text) : text_(text) {}
  bool Rewind() override {
    pos_ = 0;
    return true;
  }
  long Read(char* buffer, size_t n) override {
    n = std::min(n, text_.size() - pos_);
    std::memcpy(buffer, text_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

int Registry::Import(const std::string& regText) { return Import(regText, nullptr); }

int Registry::Import(const std::string& regText, RegImportStats* stats) {
  StringSource source(regText);
  return Import(source, stats);
}

int Registry::Import(regtext::TextSource& source, RegImportStats* stats) {
  RegImportStats local;
  RegImportStats& st = stats ? *stats : local;
  st = RegImportStats{};
  bool unread = false;
  if (!regtext::StartsWithHeader(source, &unread)) return unread ? kRegReadFailed : kRegInvalid;  // before reading any further

  // The text is read one entry at a time, never held, parsed or whole: once to check it and to
  // name the lines that are not imported, then once per hive it changes, inside that hive's locked
  // write. So an import holds the hive, one piece of the text and one entry, however long the
  // text is.
  bool touched[2] = {false, false};
  bool header = false, first = true, tooLong = false;
  auto notImported = [&](const regtext::Entry& e, std::string why) {
    ++st.skipped;
    if (st.notImported.size() >= RegImportStats::kMaxListed) return;
    std::string text = e.text.substr(0, e.text.find('\n'));
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    st.notImported.push_back({e.line, std::move(text), std::move(why)});
  };
  {
    std::optional<Hive> current;
    bool inDeleted = false, inSection = false;
    size_t sectionLine = 0;
    std::string sectionRoot;
    const bool read = regtext::ForEachEntry(source, [&](regtext::Entry& e) {
      if (first) {
        first = false;
        header = e.kind == regtext::Entry::Header;
        if (!header) return false;
      }
      switch (e.kind) {
        case regtext::Entry::Header:
        case regtext::Entry::Comment:
          break;
        case regtext::Entry::KeyTooLong:
          st.refusedKey = e.text.substr(0, 80);
          tooLong = true;
          return false;
        case regtext::Entry::Section:
        case regtext::Entry::DeleteSection: {
          current = e.hive;
          inSection = true;
          sectionLine = e.line;
          inDeleted = e.kind == regtext::Entry::DeleteSection;
          const size_t open = e.text.find('[');
          sectionRoot = e.text.substr(open + (inDeleted ? 2 : 1));
          sectionRoot = sectionRoot.substr(0, sectionRoot.find_first_of("\\]"));
          if (current)
            touched[*current == Hive::CurrentUser ? 0 : 1] = true;
          else
            notImported(e, "a key under " + sectionRoot +
                               ": only HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are kept here");
          break;
        }
        case regtext::Entry::SetValue:
        case regtext::Entry::DeleteValueEntry:
        case regtext::Entry::OtherValue:
          if (!inSection)
            notImported(e, "a value before any [key] line");
          else if (!current)
            notImported(e, "its key (line " + std::to_string(sectionLine) + ", under " + sectionRoot +
                               ") is not imported");
          else if (inDeleted)
            notImported(e, "a value of a key being deleted ([-...] on line " + std::to_string(sectionLine) + ")");
          else if (e.kind == regtext::Entry::OtherValue)
            notImported(e, e.why);
          break;
        default:
          notImported(e, e.why.empty() ? "not registry text" : e.why);
          break;
      }
      return true;
    });
    if (!read) return kRegReadFailed;
  }
  if (!header) return kRegInvalid;
  if (tooLong) return kRegKeyTooLong;

  int result = kRegOk;
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (int i = 0; i < 2; ++i) {
    if (!touched[i]) continue;
    Hive h = i == 0 ? Hive::CurrentUser : Hive::LocalMachine;
    RegImportStats counted;
    int rc = impl_->Transact(h, [&](Tree& t, bool& changed) {
      counted = RegImportStats{};
      std::optional<Hive> current;
      bool inDeleted = false;
      std::vector<std::string> segments;
      Key* key = nullptr;  // the key of the last section met, made when its first value arrives
      const bool read = regtext::ForEachEntry(source, [&](regtext::Entry& e) {
        switch (e.kind) {
          case regtext::Entry::Section:
          case regtext::Entry::DeleteSection:
            current = e.hive;
            inDeleted = e.kind == regtext::Entry::DeleteSection;
            key = nullptr;
            if (current != h) break;
            segments = std::move(e.segments);
            if (inDeleted) {
              if (t.Erase(segments)) {
                changed = true;
                ++counted.keysDeleted;
              }
            } else {
              key = &t.Ensure(segments, &changed);
              ++counted.keys;
            }
            break;
          case regtext::Entry::SetValue:
            if (current != h || inDeleted || !key) break;
            changed = PutValue(*key, e.name, e.value) || changed;
            ++counted.values;
            break;
          case regtext::Entry::DeleteValueEntry:
            if (current != h || inDeleted || !key) break;
            if (RemoveValue(*key, e.name)) {
              changed = true;
              ++counted.valuesDeleted;
            }
            break;
          default:
            break;
        }
        return true;
      });
      return read ? kRegOk : kRegReadFailed;  // a text read in part changes nothing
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
  std::string out;
  Export(hive, keyPath, [&](const std::string& piece) {
    out += piece;
    return true;
  });
  return out;
}

bool Registry::Export(Hive hive, const std::string& keyPath,
                      const std::function<bool(const std::string&)>& sink) const {
  if (!sink("REGEDIT4\n\n")) return false;
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(keyPath, seg)) return true;
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::string path;
  const Tree& t = impl_->Current(hive);
  const Key* key = t.Find(seg, &path);
  if (!key) return true;
  // Every key of the subtree is listed with its full name, as registry exports are.
  bool ok = true;
  std::string section;
  Walk(*key, path, [&](const Key& k, const std::string& keyPath) {
    if (!ok || (&k == &t.root && k.Bare())) return;
    section.clear();
    AppendSection(section, hive, keyPath, k, true);
    ok = sink(section);
  });
  return ok;
}

}  // namespace platform
