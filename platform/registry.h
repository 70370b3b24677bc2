#pragma once
// Typed registry values kept in REGEDIT4-style text hive files, one file per hive.
//
// Key paths use backslashes ("Software\\Tenvora\\Settings"); keys and value names compare
// case-insensitively and keep the case they were created with. Every write takes an inter-process
// lock, re-reads the hive, applies the change and replaces the file atomically (temporary file in the
// same folder, flush, rename), so two programs never lose each other's values. Reads see the newest
// complete file. Lines that cannot be parsed are kept verbatim and written back unchanged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace regtext {
class TextSource;
}

enum class Hive { CurrentUser, LocalMachine };

/// Value types, numbered as the Windows registry numbers them (REG_SZ = 1, REG_EXPAND_SZ = 2,
/// REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7, REG_QWORD = 11). Values of other types are kept
/// in a hive file as their lines stand.
enum class ValueType : int {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Number = 4,
  MultiString = 7,
  QWord = 11,
};

struct RegValue {
  ValueType type = ValueType::None;
  uint32_t number = 0;  ///< valid when type == Number
  uint64_t qword = 0;   ///< valid when type == QWord
  std::string text;     ///< valid when type == String or ExpandString (UTF-8, no terminating zero;
                        ///< a string stored with a zero byte ends there)
  std::vector<std::string> strings;  ///< valid when type == MultiString (UTF-8, none empty)
  std::string bytes;                 ///< valid when type == Binary

  bool operator==(const RegValue&) const = default;
};

/// What an import did: keys met, values stored, keys and values deleted, lines not imported
/// (lines that are no registry text, values of types the registry does not keep, keys under other
/// roots and their values), the first of those with their reasons.
struct RegImportStats {
  int keys = 0;
  int values = 0;
  int keysDeleted = 0;
  int valuesDeleted = 0;
  int skipped = 0;
  std::string refusedKey;  ///< the start of the section line refused with kRegKeyTooLong
  struct NotImported {
    size_t line = 0;   ///< 1-based line number in the file
    std::string text;  ///< the line's start (at most 80 characters)
    std::string why;   ///< the reason, in words
  };
  /// The first kMaxListed lines not imported (skipped counts them all).
  std::vector<NotImported> notImported;
  static constexpr size_t kMaxListed = 100;
};

/// Error codes returned by writes, numbered like the platform's (0 = success).
/// kRegKeyTooLong: a key path deeper than kMaxKeyDepth levels, a key name longer than kMaxKeyNameLength
/// characters or a whole path longer than kMaxKeyPathLength.
enum RegError : int {
  kRegOk = 0,
  kRegNotFound = 2,
  kRegAccessDenied = 5,
  kRegInvalid = 13,
  kRegReadFailed = 30,  ///< the text to import could not be read to its end
  kRegKeyTooLong = 206,
};

/// What a key path may hold: levels below the hive root, characters per key name and in the whole
/// path (below the root, separators counted).
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyPathLength = 32767;

/// errno of the last failed hive write on this thread (ENOSPC, EACCES, ...): why a write returned
/// kRegAccessDenied.
int LastHiveWriteError();

class Registry {
 public:
  /// A registry over two explicit hive files.
  Registry(std::string userHivePath, std::string machineHivePath);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  /// The process-wide registry at the default locations (TENVORA_REGISTRY_DIR/user.reg and
  /// machine.reg when that variable is set, else the XDG locations). Re-evaluates the environment
  /// when it changed since the last call (tests move it).
  static Registry& Default();
  /// Default hive file locations as the environment gives them now.
  static std::string DefaultHivePath(Hive hive);

  std::string HivePath(Hive hive) const;

  bool KeyExists(Hive hive, const std::string& keyPath) const;
  /// Creates the key and its missing parents. Returns kRegOk or an error code.
  int CreateKey(Hive hive, const std::string& keyPath);
  /// Deletes the key with all its subkeys and values.
  int DeleteKey(Hive hive, const std::string& keyPath);
  /// Copies every value and subkey of one key to another (created when missing); existing values at
  /// the destination are overwritten.
  int CopyKey(Hive fromHive, const std::string& from, Hive toHive, const std::string& to);

  std::optional<RegValue> Query(Hive hive, const std::string& keyPath, const std::string& name) const;
  int SetNumber(Hive hive, const std::string& keyPath, const std::string& name, uint32_t value);
  int SetString(Hive hive, const std::string& keyPath, const std::string& name, const std::string& text);
  int DeleteValue(Hive hive, const std::string& keyPath, const std::string& name);

  std::vector<std::string> SubKeys(Hive hive, const std::string& keyPath) const;
  std::vector<std::string> ValueNames(Hive hive, const std::string& keyPath) const;

  /// Applies a REGEDIT4 / "Windows Registry Editor Version 5.00" text: keys, "name"=dword:, "name"="text",
  /// @="default", "name"=- (delete value), [-KEY] (delete key). Returns kRegOk, kRegInvalid when
  /// the text has no recognisable header, kRegKeyTooLong (nothing imported) when a section names a key
  /// deeper or longer than a registry holds; unparsable lines are skipped.
  int Import(const std::string& regText);
  /// The same, counting what it did into stats (not owned, may be null).
  int Import(const std::string& regText, RegImportStats* stats);
  /// The same over a text read from source a piece at a time, several times (it is never held
  /// whole); kRegReadFailed when the source could not be read to its end (a hive whose pass failed
  /// is left as it was).
  int Import(regtext::TextSource& source, RegImportStats* stats);
  /// Exports a key and its subkeys as REGEDIT4 text (full key names with the hive root).
  std::string Export(Hive hive, const std::string& keyPath) const;
  /// The same text handed to sink a piece at a time (the header, then one key's section after
  /// another), so that a large export is never held whole. Every key is listed with its full name,
  /// so the text grows with the depth of the keys (at most kMaxKeyPathLength characters per key).
  /// False as soon as sink returns false.
  bool Export(Hive hive, const std::string& keyPath, const std::function<bool(const std::string&)>& sink) const;

  struct Impl;  // defined in registry.cpp

 private:
  std::unique_ptr<Impl> impl_;
};

/// "HKEY_CURRENT_USER" / "HKEY_LOCAL_MACHINE".
const char* HiveRootName(Hive hive);

}  // namespace platform
