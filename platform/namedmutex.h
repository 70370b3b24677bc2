#pragma once
// Named mutexes visible to every process of the same user: a lock file in the runtime folder
// ($XDG_RUNTIME_DIR, else the temporary folder), held with an advisory file lock.
#include <string>

namespace platform {

class NamedMutex {
 public:
  explicit NamedMutex(std::string name);
  ~NamedMutex();  ///< releases the mutex when owned
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  /// Tries to own the mutex, waiting up to timeoutMs (0 = one try). True when owned.
  bool TryLock(int timeoutMs = 0);
  void Unlock();
  bool Owned() const { return owned_; }
  const std::string& Name() const { return name_; }

  /// True when some other holder owns the mutex right now (a probe that never takes it for long).
  static bool IsHeldElsewhere(const std::string& name);
  /// The lock file that stands for the named mutex.
  static std::string LockPath(const std::string& name);

 private:
  std::string name_;
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace platform
