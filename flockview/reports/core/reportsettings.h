#pragma once
// What the report layer needs from the program's configuration: Flockview's own settings, the
// shared settings file, the work folder and the master database. The application's configuration
// object implements it; tests may give a small one of their own.
#include <cstdint>
#include <optional>
#include <string>

#include "common/settingsstore.h"

namespace flockview {

/// "Software\\Tenvora\\Settings\\Tenvora": Tenvora's machine settings (local machine).
extern const char* const kTenvoraMachineKey;

/// A path from a setting in native form, without trailing separators (the root stays "/").
std::string NativeFolder(const std::string& path);

class CReportSettings {
 public:
  virtual ~CReportSettings() = default;

  virtual common::SettingsStore& Store() = 0;
  /// Flockview's own key (current user).
  virtual int32_t ReadNumber(const std::string& name, int32_t def) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& def) = 0;
  virtual int WriteNumber(const std::string& name, int32_t value) = 0;
  virtual int WriteString(const std::string& name, const std::string& text) = 0;
  /// The text of a "section\\name|value" line of the shared settings file as written there; section ""
  /// matches any section. nullopt when the file or the line is missing.
  virtual std::optional<std::string> SharedFileText(const std::string& section, const std::string& name) = 0;
  /// The work folder (created when missing), native.
  virtual std::string WorkFolder() = 0;
  /// The master database's folder and file, native.
  virtual std::string MasterDatabaseFolder() = 0;
  virtual std::string MasterDatabaseFile() = 0;
};

}  // namespace flockview
