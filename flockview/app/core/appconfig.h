#pragma once
// Flockview's folders, paths and switches: where the user data files, the work folder and the master
// database are, whether data files and reports are enabled, the organisation's shared settings file
// (loaded into the settings store's override list) and the default search period. Other parts of the
// program ask this object instead of reading these settings themselves.
//
// Every folder returned is native ("/" separated, no trailing separator); settings written on Windows
// go through platform::ToNativePath. Reads fall back to their defaults; writes honour "_Locked" values.
#include <optional>
#include <string>
#include <vector>

#include "common/settingsstore.h"
#include "flockview/reports/core/reportsettings.h"

namespace platform {
class UserInteraction;
}

namespace flockview {

/// "Software\\Tenvora\\Flockview\\Flockview": Flockview's own preferences (current user).
extern const char* const kFlockviewKey;
/// "Software\\Tenvora\\Settings\\GeneralSetup": Tenvora's general setup (current user).
extern const char* const kGeneralSetupKey;
/// Name of the organisation's shared settings file in the LMS folder.
extern const char* const kSharedSettingsFileName;  // "MiscSettings.ini"
/// Name of the master database file in the master folder.
extern const char* const kMasterDatabaseFileName;  // "Master Database.hsr"

class CAppConfig : public CReportSettings {
 public:
  /// A configuration over a settings store (not owned; must outlive this object).
  explicit CAppConfig(common::SettingsStore& store, bool demo = false);

  common::SettingsStore& Store() override { return store_; }

  /// Demo mode: the data folder is the work folder, data files count as enabled.
  bool IsDemo() const { return demo_; }
  void SetDemo(bool demo) { demo_ = demo; }

  // ---- Folders and files ----

  /// Tenvora's LMS folder: machine value LMSFolder, else the user's general-setup LMSFolder, else the
  /// monitoring product's shared data folder.
  std::string LmsFolder();
  /// LMS folder + "/MiscSettings.ini".
  std::string SharedSettingsPath();
  /// Reads the shared settings file into the store's override list, every "/" read as "\". When the
  /// file is missing, tells the operator (demo mode only from then on) and leaves the list absent.
  /// True when the file was loaded.
  bool LoadSharedSettings(platform::UserInteraction& ui);
  /// Shared setting Tenvora/RemDataFolder, else Tenvora/DataFolder, else empty (native form).
  std::string TenvoraDataFolder();
  /// WorkFolder (default: the temporary folder + "/Flockview"), created when missing.
  std::string WorkFolder() override;
  /// Demo mode: the work folder. Otherwise DataFolderOverride, defaulting to the Tenvora data folder.
  std::string DataFolder();
  /// MasterDatabasePath without a trailing separator (default: the Tenvora installation folder).
  std::string MasterDatabaseFolder() override;
  /// Master database folder + "/Master Database.hsr".
  std::string MasterDatabaseFile() override;
  /// The program-files folder + "/Tenvora".
  std::string InstallationFolder();
  /// HRDataFile, else the shared setting Tenvora/HRDataFile; empty when there is none. A web address
  /// is returned as it stands, a path in native form.
  std::string HRDataFile();

  /// The text of a "section\\name|value" line of the shared settings file as written there (without
  /// reading "/" as "\\", so web addresses survive); section "" matches any section. nullopt when the
  /// file or the line is missing.
  std::optional<std::string> SharedFileText(const std::string& section, const std::string& name) override;

  /// The organisation's name for period records: shared setting Tenvora/OrganizationName, else
  /// Tenvora/VendorName, else "Individual Copy".
  std::string OrganizationName();

  /// Shared setting Tenvora/HRDataFileEncoded (default 0): the HR data file is the encoded variant.
  bool HRDataFileEncoded();
  /// Shared setting Tenvora/UMAccessFile as written ("" = beside the HR data file).
  std::string RightsFileSetting();
  /// Shared setting Reports/BlankValue (default "---"): what an empty HR field shows.
  std::string BlankValue();
  /// Tenvora's general-setup counts of the last HR data load and the last build (default 1000).
  int32_t LastHRDataRecCount();
  void StoreLastTIDFileCount(int32_t count);

  // ---- Switches ----

  /// DataFilesEnabled (default 1); always true in demo mode.
  bool DataFilesEnabled();
  /// ReportsEnabled (default 0).
  bool ReportsEnabled();
  /// ReportAgingEnabled (default 1).
  bool ReportAgingEnabled();
  /// ReqPass (default 1).
  bool PasswordRequired();
  /// CheckStatusReports (default 0).
  bool CheckStatusReports();

  /// MinGroupSize (0 = off, at most 1000): group reports show no group of fewer users. An
  /// organisation locks it with MinGroupSize_Locked in Flockview's key of the machine hive (the value
  /// is then the machine hive's MinGroupSize), or in the current user's key as any number setting.
  /// A --min-group override of this run comes first.
  int MinGroupSize();
  bool MinGroupSizeLocked();
  /// --min-group for this run. "" when taken; else why not: a locked size may be raised, never
  /// lowered (the text names the locked setting).
  std::string OverrideMinGroupSize(int k);

  /// The organisation's pseudonym key (see common::Pseudonym): the value named by OrganizationName()
  /// in "Software\\Tenvora\\Flockview\\PseudonymKeys" of the machine hive, made from the system's
  /// random source and stored there on first use. "" with *error set when it is damaged or cannot be
  /// stored (a key that is not kept would give other pseudonyms next time).
  std::string PseudonymKey(std::string* error);

  /// Days of data a search looks at by default: DefaultAgingPeriod when stored, else derived from
  /// Tenvora's report schedules (and then stored); 30 when nothing gives a period (aging is then
  /// switched off).
  int DefaultSearchPeriod();

  // ---- Overrides for this run (command-line flags); never stored ----

  /// Replaces the data folder (also in demo mode), the work folder or the HR data file for the life
  /// of this object; an empty text removes the override.
  void OverrideDataFolder(std::string folder) { dataFolderOverride_ = std::move(folder); }
  void OverrideWorkFolder(std::string folder) { workFolderOverride_ = std::move(folder); }
  void OverrideHRDataFile(std::string file) { hrFileOverride_ = std::move(file); }

  // ---- Shorthands for Flockview's own key ----

  int32_t ReadNumber(const std::string& name, int32_t def) override;
  std::string ReadString(const std::string& name, const std::string& def) override;
  int WriteNumber(const std::string& name, int32_t value) override;
  int WriteString(const std::string& name, const std::string& text) override;

 private:
  /// "Reports\\name|value" looked up straight in the shared settings file; 0 when absent.
  int SharedFileNumber(const std::string& section, const std::string& name);

  common::SettingsStore& store_;
  bool demo_ = false;
  std::string dataFolderOverride_, workFolderOverride_, hrFileOverride_;
  int minGroupOverride_ = -1;  // -1 = none
};


}  // namespace flockview
