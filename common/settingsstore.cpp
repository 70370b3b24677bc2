/*
 * Reads and writes program settings in the registry through platform::Registry. A machine-level
 * layer goes either to the local-machine hive or to an in-memory list of override lines, as
 * backend_ chooses. Per-user calls put the Tenvora user name before the section, under the
 * settings key in the current-user hive. ResolveLocation turns a short location string into one of
 * these reads. A named mutex held in a member marks settings restore. Instance builds one shared
 * store on first use.
 */
#include "common/settingsstore.h"

#include <cstdlib>

#include "platform/namedmutex.h"

namespace common {

const char* const kTenvoraSettingsKey = "Software\\Tenvora\\Settings\\";
const char* const kTenvoraStatusKey = "Software\\Tenvora\\Status";
const char* const kRestoreMutexName = "RestoreTenvoraSettingsMutex";

namespace {

using platform::Hive;
using platform::RegValue;
using platform::ValueType;

// Decimal conversion as the C library's atoi does it: leading blanks, a sign, digits; 0 for no digits.
int32_t DecimalOf(const std::string& text) {
  // strtoll skips leading blanks and stops at the first non-digit, giving 0 when there are no
  // digits; only the low 32 bits are kept, so 4294967295 reads as -1.
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

std::string SettingsKeyOf(const std::string& section) { return kTenvoraSettingsKey + section; }

}  // namespace

SettingsStore& SettingsStore::Instance() {
  static SettingsStore store;
  return store;
}

SettingsStore::SettingsStore(platform::Registry* registry) : registry_(registry) {
  const std::string root = "Software\\Tenvora\\Settings";
  // Creates the settings root in each hive where it is missing; this runs once per store, at
  // construction.
  for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser})
    if (!Reg().KeyExists(hive, root)) Reg().CreateKey(hive, root);
}

SettingsStore::~SettingsStore() = default;

platform::Registry& SettingsStore::Reg() const {
  // Uses the registry given at construction when there is one, else the platform default.
  return registry_ ? *registry_ : platform::Registry::Default();
}

// ---- Registry values ----

int32_t SettingsStore::ReadNumber(Hive hive, const std::string& keyPath, const std::string& name,
                                  int32_t def) {
  std::optional<RegValue> value = Reg().Query(hive, keyPath, name);
  if (!value) return def;
  // A text value goes through ReadString's length check and then DecimalOf, so non-numeric text
  // gives 0 rather than def. A value of any other type gives def.
  if (value->type == ValueType::String)
    return DecimalOf(ReadString(hive, keyPath, name, std::to_string(def)));
  if (value->type == ValueType::Number) return static_cast<int32_t>(value->number);
  return def;
}

std::string SettingsStore::ReadString(Hive hive, const std::string& keyPath, const std::string& name,
                                      const std::string& def) {
  std::optional<RegValue> value = Reg().Query(hive, keyPath, name);
  // The stored text needs room for its terminating zero within the maximum value size.
  if (!value || value->type != ValueType::String || value->text.size() + 1 > maxValueSize_)
    return def.substr(0, maxValueSize_);
  return value->text;
}

int SettingsStore::WriteNumber(Hive hive, const std::string& keyPath, const std::string& name,
                               int32_t value) {
  // A nonzero <name>_Locked value in the current-user hive blocks the write whatever the target
  // hive, and the method returns 0 without writing. The value is stored as its unsigned 32-bit
  // pattern, which ReadNumber casts back, so -1 round-trips.
  if (ReadNumber(Hive::CurrentUser, keyPath, name + "_Locked", 0) != 0) return 0;
  return Reg().SetNumber(hive, keyPath, name, static_cast<uint32_t>(value));
}

int SettingsStore::WriteString(Hive hive, const std::string& keyPath, const std::string& name,
                               const std::string& text) {
  return Reg().SetString(hive, keyPath, name, text);
}

int SettingsStore::DeleteValue(Hive hive, const std::string& keyPath, const std::string& name) {
  return Reg().DeleteValue(hive, keyPath, name);
}

std::string SettingsStore::HivePath(Hive hive) const { return Reg().HivePath(hive); }

int SettingsStore::DeleteKey(Hive hive, const std::string& keyPath) {
  return Reg().DeleteKey(hive, keyPath);
}

std::vector<std::string> SettingsStore::ValueNames(Hive hive, const std::string& keyPath) {
  return Reg().ValueNames(hive, keyPath);
}

std::vector<std::string> SettingsStore::SubKeys(Hive hive, const std::string& keyPath) {
  return Reg().SubKeys(hive, keyPath);
}

// ---- Machine-level settings ----

std::optional<std::string> SettingsStore::FindOverride(const std::string& section,
                                                       const std::string& name) const {
  if (!overrides_) return std::nullopt;
  // Override lines take the form section\name|text. The first line with that prefix wins, and what
  // follows the bar is the text; without a list every lookup misses.
  const std::string entry = section + "\\" + name + "|";
  for (const std::string& line : *overrides_)
    if (line.compare(0, entry.size(), entry) == 0) return line.substr(entry.size());
  return std::nullopt;
}

void SettingsStore::StoreOverride(const std::string& section, const std::string& name,
                                  const std::string& text) {
  if (!overrides_) return;
  const std::string entry = section + "\\" + name + "|";
  // Replaces the first matching line in place or appends a new one, so writes made here never
  // duplicate a name. Without a list the write is dropped.
  for (std::string& line : *overrides_) {
    if (line.compare(0, entry.size(), entry) == 0) {
      line = entry + text;
      return;
    }
  }
  overrides_->push_back(entry + text);
}

int32_t SettingsStore::MachineReadNumber(const std::string& section, const std::string& name,
                                         int32_t def) {
  // The registry backend reads the local-machine hive under the settings key plus the section.
  // Otherwise the override list is used, and a missing entry gives def.
  if (backend_ == MachineBackend::Registry)
    return ReadNumber(Hive::LocalMachine, SettingsKeyOf(section), name, def);
  std::optional<std::string> text = FindOverride(section, name);
  return text ? DecimalOf(*text) : def;
}

std::string SettingsStore::MachineReadString(const std::string& section, const std::string& name,
                                             const std::string& def) {
  if (backend_ == MachineBackend::Registry)
    return ReadString(Hive::LocalMachine, SettingsKeyOf(section), name, def);
  std::optional<std::string> text = FindOverride(section, name);
  return text ? *text : def;
}

int SettingsStore::MachineWriteNumber(const std::string& section, const std::string& name,
                                      int32_t value) {
  if (backend_ == MachineBackend::Registry)
    return WriteNumber(Hive::LocalMachine, SettingsKeyOf(section), name, value);
  // Stored as unsigned decimal, so -1 becomes 4294967295, which DecimalOf reads back as -1. The
  // override path always returns 0.
  StoreOverride(section, name, std::to_string(static_cast<uint32_t>(value)));
  return 0;
}

int SettingsStore::MachineWriteString(const std::string& section, const std::string& name,
                                      const std::string& text) {
  if (backend_ == MachineBackend::Registry)
    return WriteString(Hive::LocalMachine, SettingsKeyOf(section), name, text);
  StoreOverride(section, name, text);
  return 0;
}

// ---- Per-Tenvora-user settings ----

bool SettingsStore::PerUserEnabled() const {
  // Per-user settings are off when no user name is set or it is the placeholder name. Reads then
  // give def, and writes return 0 without storing.
  return !tenvoraUser_.empty() && tenvoraUser_ != "_UNNAMEDUSER";
}

int32_t SettingsStore::UserReadNumber(const std::string& section, const std::string& name,
                                      int32_t def) {
  if (!PerUserEnabled()) return def;
  return ReadNumber(Hive::CurrentUser, SettingsKeyOf(tenvoraUser_ + "\\" + section), name, def);
}

std::string SettingsStore::UserReadString(const std::string& section, const std::string& name,
                                          const std::string& def) {
  if (!PerUserEnabled()) return def;
  return ReadString(Hive::CurrentUser, SettingsKeyOf(tenvoraUser_ + "\\" + section), name, def);
}

int SettingsStore::UserWriteNumber(const std::string& section, const std::string& name,
                                   int32_t value) {
  if (!PerUserEnabled()) return 0;
  return WriteNumber(Hive::CurrentUser, SettingsKeyOf(tenvoraUser_ + "\\" + section), name, value);
}

int SettingsStore::UserWriteString(const std::string& section, const std::string& name,
                                   const std::string& text) {
  if (!PerUserEnabled()) return 0;
  return WriteString(Hive::CurrentUser, SettingsKeyOf(tenvoraUser_ + "\\" + section), name, text);
}

// ---- Location strings ----

std::string SettingsStore::ResolveLocation(const std::string& location, const std::string& def,
                                           int* outType) {
  int ignored = 0;
  int& type = outType ? *outType : ignored;
  type = 0;
  // A location is a source letter and a backslash, then section and name split at the last
  // backslash. For example u\Display\Colors\Size gives section Display\Colors and name Size; with
  // no further backslash the section is empty. Any other form returns def with type 0.
  if (location.size() < 2 || location[1] != '\\') return def;
  const char source = location[0];
  if (!(source == 'm' || source == 'M' || source == 'u' || source == 'U' || source == 'w' ||
        source == 'W'))
    return def;
  const std::string rest = location.substr(2);
  const size_t cut = rest.rfind('\\');
  const std::string section = cut == std::string::npos ? std::string() : rest.substr(0, cut);
  const std::string name = cut == std::string::npos ? rest : rest.substr(cut + 1);

  // m reads the machine layer and sets type 1. u reads the user settings key and w the status key,
  // both in the current-user hive.
  if (source == 'm' || source == 'M') {
    type = 1;
    return MachineReadString(section, name, def);
  }
  const std::string key =
      (source == 'u' || source == 'U') ? SettingsKeyOf(section) : kTenvoraStatusKey + section;
  std::optional<RegValue> value = Reg().Query(Hive::CurrentUser, key, name);
  if (!value) return def;
  // For u and w, type reports the stored value's kind as a ValueType, and numbers come back as
  // signed decimal text. An oversize text or a value of another kind returns def with type left at
  // 0.
  if (value->type == ValueType::String) {
    if (value->text.size() + 1 > maxValueSize_) return def;
    type = static_cast<int>(ValueType::String);
    return value->text;
  }
  if (value->type == ValueType::Number) {
    type = static_cast<int>(ValueType::Number);
    return std::to_string(static_cast<int32_t>(value->number));
  }
  return def;
}

std::string SettingsStore::DefaultTenvoraSettingText(const std::string& section,
                                                     const std::string& name) {
  // Gives 1 for that one section and name, and -1 for any other.
  return (section == "RarurEdive" && name == "Enabled") ? "1" : "-1";
}

// ---- Restore mutex ----

bool SettingsStore::TakeRestoreMutex() {
  // The named mutex is created and tried once without waiting. Later calls return the result of
  // that first attempt until ReleaseRestoreMutex drops the object.
  if (!restoreMutex_) {
    restoreMutex_ = std::make_unique<platform::NamedMutex>(kRestoreMutexName);
    restoreMutex_->TryLock(0);
  }
  return restoreMutex_->Owned();
}

// Drops the mutex object, so the next TakeRestoreMutex creates and tries it anew.
void SettingsStore::ReleaseRestoreMutex() { restoreMutex_.reset(); }

// Reports ownership without trying to take the mutex; false when none was created.
bool SettingsStore::HoldsRestoreMutex() const { return restoreMutex_ && restoreMutex_->Owned(); }

}  // namespace common
