#pragma once
// The values the Settings dialog edits, read from the configuration when it opens, and the writes
// its OK button makes, in their fixed order. Cancel writes nothing. Numbers go through the settings
// store's lock-aware write, so a value whose "_Locked" companion is set stays as it is.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {
class UserInteraction;
}

namespace flockview {

class CAppConfig;

/// Where health status reports are looked for (the radio buttons of the dialog).
enum class ReportSource { None, NetworkFolder, ClientId, InternetUrl };

struct SettingsForm {
  // Data Source
  bool dataFiles = true;             ///< DataFilesEnabled
  std::string dataFolder;            ///< DataFolderOverride (shown: the data folder in use)
  /// In demo mode the folder the demo company's files are in: shown (read-only) in place of
  /// dataFolder, never stored. Empty outside demo mode.
  std::string demoFolder;
  std::string hrDataFile;            ///< HRDataFile
  bool reports = false;              ///< ReportsEnabled
  ReportSource source = ReportSource::None;
  std::string networkFolder;         ///< text after "*N:"
  std::string clientId;              ///< text after "*R:"
  std::string internetUrl;           ///< text after "*I:"
  std::string masterFolder;          ///< MasterDatabasePath
  std::string loadedLocation;        ///< ReportFilingLocation as it was when the dialog opened
  // Defaults
  bool aging = true;                 ///< ReportAgingEnabled
  std::string agingDays = "30";      ///< DefaultAgingPeriod, as typed
  bool ignoreRelInactive = true;     ///< IgnoreRelInactive
  std::string relInactiveMins = "5"; ///< IgnoreRelInactiveMins
  std::string relInactiveDays = "5"; ///< IgnoreRelInactiveDays (percent of days)
  bool ignoreInactive = true;        ///< IgnoreInactiveUsers
  std::string inactiveDays = "120";  ///< IgnoreInactiveUsersThresholdDays
  bool autoLoad = true;              ///< AutoLoad
  std::string minGroup = "0";        ///< MinGroupSize, as typed (0-1000)
  bool minGroupLocked = false;       ///< the organisation locked it: shown, not edited, not written
  // Password Protection
  bool requirePassword = true;       ///< ReqPass
  // Notifications
  bool checkStatusReports = false;   ///< CheckStatusReports
};

/// The form as the stored settings give it. The data folder shown is DataFolderOverride as stored,
/// else the Tenvora data folder (also in demo mode, so OK never stores the demo's work folder).
SettingsForm LoadSettingsForm(CAppConfig& config);

/// Splits a filing location: the second character (any case) chooses the source, the text from the
/// fourth character fills it; anything else selects no source.
void SplitFilingLocation(const std::string& location, SettingsForm& form);
/// "*N:%s", "*R:%s" or "*I:%s" of the selected source; empty when none is selected.
std::string ComposeFilingLocation(const SettingsForm& form);

/// The caption of the report check box, which names data status reports too when data files are off.
std::string ReportsCheckText(bool dataFiles);

/// One write of the OK button: a number (lock-aware) or a string value of Flockview's key.
struct SettingWrite {
  std::string name;
  std::variant<int32_t, std::string> value;
  bool operator==(const SettingWrite&) const = default;
};

/// The writes of OK, in order, for the edited form (form.loadedLocation holds the location loaded
/// when the dialog opened). Days below 3 become 3; HRDataFile and DataFolderOverride are written only
/// when they differ from what is stored.
std::vector<SettingWrite> PlanSettingsWrites(CAppConfig& config, const SettingsForm& form);

/// Makes the writes in order. Returns the names of the values the registry failed to store (a
/// value kept by its "_Locked" companion is not a failure).
std::vector<std::string> ApplySettingsWrites(CAppConfig& config, const std::vector<SettingWrite>& writes);

/// The warning shown after OK when automatic loading is off while data files are on.
extern const char* const kAutoLoadWarningText;
extern const char* const kAutoLoadWarningCaption;  // "Warning"

/// OK: plans and makes the writes (a failed write is reported with the settings file's name), then
/// warns when automatic loading is off and data files are on.
void AcceptSettingsForm(CAppConfig& config, const SettingsForm& form, platform::UserInteraction& ui);

}  // namespace flockview
