#pragma once
// The one application-wide settings store: typed reads with defaults and lock-aware writes of the
// registry hives, machine-level settings served by the registry or by the organisation's shared
// settings (the override list), per-Tenvora-user settings, location strings and the restore mutex.
//
// Registry key paths use backslashes ("Software\\Tenvora\\Settings\\Reports"); they are registry keys,
// not file paths. Every registry failure is absorbed: reads fall back to their defaults, writes are
// dropped and report the registry's error code. Used from one thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace platform {
class NamedMutex;
}

namespace common {

/// "Software\\Tenvora\\Settings\\": root of Tenvora's settings, followed by a section name.
extern const char* const kTenvoraSettingsKey;
/// "Software\\Tenvora\\Status": Tenvora's status key (a status location appends its section directly).
extern const char* const kTenvoraStatusKey;
/// Name of the cross-process mutex held by Flockview and Soloview while they run.
extern const char* const kRestoreMutexName;

class SettingsStore {
 public:
  /// Which backend serves the machine-level operations.
  enum class MachineBackend {
    Registry,      ///< "Software\\Tenvora\\Settings\\<section>" under the local-machine hive
    OverrideList,  ///< the override list (the organisation's shared settings); the default
  };

  /// The program's one store (created on first use over platform::Registry::Default()).
  static SettingsStore& Instance();

  /// A store over a given registry (not owned; it must outlive the store), or over
  /// platform::Registry::Default() when null. Makes sure "Software\\Tenvora\\Settings" exists in both
  /// hives.
  explicit SettingsStore(platform::Registry* registry = nullptr);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  /// Longest value accepted by a read, in bytes including the terminating zero (254).
  size_t MaxValueSize() const { return maxValueSize_; }

  // ---- Registry values ----

  /// A number value; a string value is read as decimal text (non-numeric text gives 0).
  /// The default when the key or value is missing or the string cannot be read.
  int32_t ReadNumber(platform::Hive hive, const std::string& keyPath, const std::string& name,
                     int32_t def);
  /// A string value; the default (cut to 254 characters) when the key or value is missing, the value
  /// is not a string or it does not fit the maximum value size.
  std::string ReadString(platform::Hive hive, const std::string& keyPath, const std::string& name,
                         const std::string& def);
  /// Stores a 32-bit number, unless the current user's value name + "_Locked" in the same key path is
  /// non-zero: then nothing is written and 0 comes back. Otherwise the registry's error code (0 = ok).
  int WriteNumber(platform::Hive hive, const std::string& keyPath, const std::string& name,
                  int32_t value);
  /// Stores a string value (no lock check). The registry's error code (0 = ok).
  int WriteString(platform::Hive hive, const std::string& keyPath, const std::string& name,
                  const std::string& text);
  int DeleteValue(platform::Hive hive, const std::string& keyPath, const std::string& name);
  /// The file that holds a hive (for messages).
  std::string HivePath(platform::Hive hive) const;
  /// Deletes the key with its subkeys and values.
  int DeleteKey(platform::Hive hive, const std::string& keyPath);
  /// The names of a key's values and subkeys (empty when the key is missing).
  std::vector<std::string> ValueNames(platform::Hive hive, const std::string& keyPath);
  std::vector<std::string> SubKeys(platform::Hive hive, const std::string& keyPath);

  // ---- Machine-level settings (section + value name), served by the selected backend ----

  void SetMachineBackend(MachineBackend backend) { backend_ = backend; }
  MachineBackend GetMachineBackend() const { return backend_; }

  /// The override list: strings "section\\name|value". Absent (nullopt) until installed.
  void SetOverrideList(std::optional<std::vector<std::string>> list) { overrides_ = std::move(list); }
  const std::optional<std::vector<std::string>>& OverrideList() const { return overrides_; }

  int32_t MachineReadNumber(const std::string& section, const std::string& name, int32_t def);
  std::string MachineReadString(const std::string& section, const std::string& name,
                                const std::string& def);
  /// With the override list: the number as unsigned decimal text; nothing when the list is absent.
  int MachineWriteNumber(const std::string& section, const std::string& name, int32_t value);
  int MachineWriteString(const std::string& section, const std::string& name,
                         const std::string& text);

  // ---- Per-Tenvora-user settings ("Software\\Tenvora\\Settings\\<user>\\<section>") ----

  /// The current Tenvora user name; empty (the default) or "_UNNAMEDUSER" switches the per-user
  /// operations off: reads give their defaults and writes do nothing.
  void SetTenvoraUserName(std::string name) { tenvoraUser_ = std::move(name); }
  const std::string& TenvoraUserName() const { return tenvoraUser_; }

  int32_t UserReadNumber(const std::string& section, const std::string& name, int32_t def);
  std::string UserReadString(const std::string& section, const std::string& name,
                             const std::string& def);
  int UserWriteNumber(const std::string& section, const std::string& name, int32_t value);
  int UserWriteString(const std::string& section, const std::string& name, const std::string& text);

  // ---- Location strings ----

  /// Resolves "M\\section\\name" (machine level), "U\\section\\name" (user settings) or
  /// "W\\section\\name" (status; the section is appended to "Software\\Tenvora\\Status" without a
  /// separator, so status locations are normally written "W\\\\name"). Letters are case-insensitive.
  /// Anything else gives the default. outType (optional) receives 0 when nothing was read, 1 for a
  /// machine-level value, else the stored value's type (1 string, 4 number, shown in decimal).
  std::string ResolveLocation(const std::string& location, const std::string& def,
                              int* outType = nullptr);

  /// The default text of a Tenvora setting: "1" for RarurEdive/Enabled, "-1" for every other.
  static std::string DefaultTenvoraSettingText(const std::string& section, const std::string& name);

  // ---- Restore mutex ----

  /// Creates and owns "RestoreTenvoraSettingsMutex" once; later calls do nothing. True when this
  /// store owns it.
  bool TakeRestoreMutex();
  /// Releases and closes the mutex (no-op when not taken).
  void ReleaseRestoreMutex();
  bool HoldsRestoreMutex() const;

 private:
  platform::Registry& Reg() const;
  std::optional<std::string> FindOverride(const std::string& section, const std::string& name) const;
  void StoreOverride(const std::string& section, const std::string& name, const std::string& text);
  bool PerUserEnabled() const;

  platform::Registry* registry_ = nullptr;  // not owned; null: the default registry
  size_t maxValueSize_ = 254;
  MachineBackend backend_ = MachineBackend::OverrideList;
  std::optional<std::vector<std::string>> overrides_;
  std::string tenvoraUser_;
  std::unique_ptr<platform::NamedMutex> restoreMutex_;
};

}  // namespace common
