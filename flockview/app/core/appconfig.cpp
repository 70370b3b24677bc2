/*
 * Answers the program's questions about folders, files, switches and keys by reading named values
 * from the settings store: its own key and the general-setup key in the current-user hive,
 * machine-hive values, and the shared settings file in the LMS folder. Folder getters try their
 * sources in a fixed order and pass the result through NativeFolder, with the Override methods'
 * run values checked before any stored value. LoadSharedSettings hands the shared file's lines to
 * the store as its override list, while SharedFileNumber and SharedFileText reread that file on
 * each call. DefaultSearchPeriod and PseudonymKey may write back what they derive, so later calls
 * read it directly.
 */
#include "flockview/app/core/appconfig.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "common/pseudonym.h"
#include "platform/registry.h"
#include "platform/specialfolders.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview {

// Key paths are relative to whichever hive each call names; kFlockviewKey serves both current-user
// and machine-hive lookups.
const char* const kFlockviewKey = "Software\\Tenvora\\Flockview\\Flockview";
const char* const kGeneralSetupKey = "Software\\Tenvora\\Settings\\GeneralSetup";
const char* const kSharedSettingsFileName = "MiscSettings.ini";
const char* const kMasterDatabaseFileName = "Master Database.hsr";

namespace {

// Marks a registry value that is not there (a text no folder can be named).
const char* const kUndefined = "**UndefinedStr19381-x**)(Undef138271d9";

using platform::Hive;

// Reads a text file's lines without their line ends ("\r\n" or "\n").
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  // Binary mode keeps "\r" in each line so it can be stripped below, giving the same lines for
  // files saved with either line end.
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives false; lines are appended to whatever *lines already holds.
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  return true;
}

}  // namespace

// Only a reference is kept; every read and write below goes through it.
CAppConfig::CAppConfig(common::SettingsStore& store, bool demo) : store_(store), demo_(demo) {}

// These four shorthands all target kFlockviewKey in the current-user hive; machine-hive values of
// that key are read explicitly where needed (MinGroupSize).
int32_t CAppConfig::ReadNumber(const std::string& name, int32_t def) {
  return store_.ReadNumber(Hive::CurrentUser, kFlockviewKey, name, def);
}
std::string CAppConfig::ReadString(const std::string& name, const std::string& def) {
  return store_.ReadString(Hive::CurrentUser, kFlockviewKey, name, def);
}
int CAppConfig::WriteNumber(const std::string& name, int32_t value) {
  return store_.WriteNumber(Hive::CurrentUser, kFlockviewKey, name, value);
}
int CAppConfig::WriteString(const std::string& name, const std::string& text) {
  return store_.WriteString(Hive::CurrentUser, kFlockviewKey, name, text);
}

std::string CAppConfig::LmsFolder() {
  // Using kUndefined as the default tells a missing value apart from one set to an empty text,
  // which goes to NativeFolder as it stands.
  std::string folder = store_.ReadString(Hive::LocalMachine, kTenvoraMachineKey, "LMSFolder", kUndefined);
  if (folder == kUndefined)
    folder = store_.ReadString(Hive::CurrentUser, kGeneralSetupKey, "LMSFolder", kUndefined);
  // Only when both lookups miss does the shared data folder apply, and it is returned without
  // NativeFolder.
  if (folder == kUndefined) return common::SharedDataFolder();
  return NativeFolder(folder);
}

std::string CAppConfig::SharedSettingsPath() {
  return LmsFolder() + "/" + kSharedSettingsFileName;
}

bool CAppConfig::LoadSharedSettings(platform::UserInteraction& ui) {
  const std::string path = SharedSettingsPath();
  std::vector<std::string> lines;
  // Either a missing file or a failed read leads to the same path: the operator is told and any
  // earlier override list in the store is dropped.
  if (!common::FileExists(path) || !ReadLines(path, &lines)) {
    ui.Message("The shared settings file: '" + path +
                   "' does not exist. You will only be able to run Flockview in demo mode.",
               "Contact Tenvora Support", platform::Buttons::Ok, platform::Icon::Warning);
    store_.SetOverrideList(std::nullopt);
    return false;
  }
  // Each "/" becomes "\" so keys match the store's key paths, e.g. "Reports/BlankValue|-" is kept
  // as "Reports\BlankValue|-"; values are converted too, which is why SharedFileText rereads the
  // file raw.
  for (std::string& line : lines) std::replace(line.begin(), line.end(), '/', '\\');
  store_.SetOverrideList(std::move(lines));
  return true;
}

std::string CAppConfig::TenvoraDataFolder() {
  // RemDataFolder wins when set; when both are empty, the empty text still goes through
  // NativeFolder.
  std::string folder = store_.MachineReadString("Tenvora", "RemDataFolder", "");
  if (folder.empty()) folder = store_.MachineReadString("Tenvora", "DataFolder", "");
  return NativeFolder(folder);
}

std::string CAppConfig::WorkFolder() {
  // A run override replaces the stored WorkFolder; with neither, the temporary folder is used, or
  // "/tmp" when the platform gives none, giving e.g. "/tmp/Flockview".
  std::string folder = workFolderOverride_.empty() ? ReadString("WorkFolder", "") : workFolderOverride_;
  if (folder.empty()) {
    folder = platform::GetSpecialFolder(platform::SpecialFolder::Temp);
    if (folder.empty()) folder = "/tmp";
    folder += "/Flockview";
  }
  folder = NativeFolder(folder);
  // Runs on every call, not only the first, so a folder removed meanwhile is asked for again.
  common::CreateFolder(folder);
  return folder;
}

std::string CAppConfig::DataFolder() {
  // Order: run override (even in demo mode), then the demo work folder, then the stored
  // DataFolderOverride, then the shared-settings data folder.
  if (!dataFolderOverride_.empty()) return NativeFolder(dataFolderOverride_);
  if (demo_) return WorkFolder();
  std::string folder = ReadString("DataFolderOverride", "");
  if (folder.empty()) return TenvoraDataFolder();
  return NativeFolder(folder);
}

std::string CAppConfig::InstallationFolder() {
  std::string programs = platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles);
  return programs + "/Tenvora";
}

std::string CAppConfig::MasterDatabaseFolder() {
  std::string folder = ReadString("MasterDatabasePath", "");
  if (folder.empty()) return InstallationFolder();
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (folder.empty()) return "/";
  return NativeFolder(folder);
}

std::string CAppConfig::MasterDatabaseFile() {
  return MasterDatabaseFolder() + "/" + kMasterDatabaseFileName;
}

std::string CAppConfig::OrganizationName() {
  std::string name = store_.MachineReadString("Tenvora", "OrganizationName", "");
  if (name.empty()) name = store_.MachineReadString("Tenvora", "VendorName", "");
  return name.empty() ? "Individual Copy" : name;
}

bool CAppConfig::HRDataFileEncoded() {
  return store_.MachineReadNumber("Tenvora", "HRDataFileEncoded", 0) != 0;
}

std::string CAppConfig::RightsFileSetting() { return store_.MachineReadString("Tenvora", "UMAccessFile", ""); }

std::string CAppConfig::BlankValue() { return store_.MachineReadString("Reports", "BlankValue", "---"); }

int32_t CAppConfig::LastHRDataRecCount() {
  // Reads the general-setup key, not the program's own key; 1000 is returned when the count was
  // never stored.
  return store_.ReadNumber(Hive::CurrentUser, kGeneralSetupKey, "LastHRDataRecCount", 1000);
}

void CAppConfig::StoreLastTIDFileCount(int32_t count) {
  store_.WriteNumber(Hive::CurrentUser, kGeneralSetupKey, "LastTIDFileCount", count);
}

std::string CAppConfig::HRDataFile() {
  // A run override replaces the user's HRDataFile; the shared setting applies only when both are
  // empty.
  std::string file = hrFileOverride_.empty() ? ReadString("HRDataFile", "") : hrFileOverride_;
  if (file.empty()) file = store_.MachineReadString("Tenvora", "HRDataFile", "");
  if (file.empty()) return {};
  // Web addresses are matched without regard to case and kept out of ToNativePath.
  if (common::StartsWithNoCase(file, "http://") || common::StartsWithNoCase(file, "https://")) return file;
  return platform::ToNativePath(file);
}

bool CAppConfig::DataFilesEnabled() {
  // Outside demo mode only exactly 1 enables, so a stored 2 disables, whereas ReportAgingEnabled
  // treats any nonzero value as on.
  if (demo_) return true;
  return ReadNumber("DataFilesEnabled", 1) == 1;
}
bool CAppConfig::ReportsEnabled() { return ReadNumber("ReportsEnabled", 0) == 1; }
bool CAppConfig::ReportAgingEnabled() { return ReadNumber("ReportAgingEnabled", 1) != 0; }
bool CAppConfig::PasswordRequired() { return ReadNumber("ReqPass", 1) != 0; }
bool CAppConfig::CheckStatusReports() { return ReadNumber("CheckStatusReports", 0) != 0; }

namespace {
// Keeps sizes within 0..1000: -5 becomes 0, 5000 becomes 1000.
int ClampMinGroup(int32_t k) { return std::clamp<int32_t>(k, 0, 1000); }
}  // namespace

// Locked when either the machine hive or the current user's copy of the key says so.
bool CAppConfig::MinGroupSizeLocked() {
  return store_.ReadNumber(Hive::LocalMachine, kFlockviewKey, "MinGroupSize_Locked", 0) != 0 ||
         ReadNumber("MinGroupSize_Locked", 0) != 0;
}

int CAppConfig::MinGroupSize() {
  // A run override wins; OverrideMinGroupSize has already clamped it.
  if (minGroupOverride_ >= 0) return minGroupOverride_;
  // Only a machine-hive lock makes the machine's MinGroupSize apply, and a missing or negative
  // machine size falls back to the user's value; a user-hive lock alone leaves the user's value in
  // force.
  if (store_.ReadNumber(Hive::LocalMachine, kFlockviewKey, "MinGroupSize_Locked", 0) != 0) {
    const int32_t machine = store_.ReadNumber(Hive::LocalMachine, kFlockviewKey, "MinGroupSize", -1);
    if (machine >= 0) return ClampMinGroup(machine);
  }
  return ClampMinGroup(ReadNumber("MinGroupSize", 0));
}

std::string CAppConfig::OverrideMinGroupSize(int k) {
  // Cleared first so MinGroupSize gives the stored setting rather than an earlier override.
  minGroupOverride_ = -1;
  const int setting = MinGroupSize();
  // Example: locked at 5, k = 3 is refused with a reason and no override stays set; k = 8, or any
  // k when unlocked, is taken.
  if (MinGroupSizeLocked() && k < setting)
    return "the setting MinGroupSize is locked at " + std::to_string(setting) + "; --min-group " +
           std::to_string(k) + " may raise it, never lower it";
  minGroupOverride_ = ClampMinGroup(k);
  return {};
}

std::string CAppConfig::PseudonymKey(std::string* error) {
  static const char* const kKeysKey = "Software\\Tenvora\\Flockview\\PseudonymKeys";
  // Keys are stored per organisation name, so a different name reads or creates a different key.
  const std::string organisation = OrganizationName();
  const std::string hive = store_.HivePath(Hive::LocalMachine);
  const std::string stored = store_.ReadString(Hive::LocalMachine, kKeysKey, organisation, "");
  // A valid stored key is reused; a nonempty invalid one is reported rather than replaced, since a
  // new key would change every pseudonym.
  if (common::IsPseudonymKey(stored)) return stored;
  if (!stored.empty()) {
    *error = "the pseudonym key of '" + organisation + "' in '" + hive + "' is damaged";
    return {};
  }
  const std::string key = common::NewPseudonymKey();
  if (key.empty()) {
    *error = "the system's random source gave no pseudonym key";
    return {};
  }
  // Nonzero from WriteString means failure; LastHiveWriteError supplies an errno-style code when
  // it has one.
  if (store_.WriteString(Hive::LocalMachine, kKeysKey, organisation, key) != 0) {
    const int e = platform::LastHiveWriteError();
    *error = "cannot store the pseudonym key of '" + organisation + "' in '" + hive +
             "': " + (e ? std::strerror(e) : "the registry refused the write");
    return {};
  }
  // Another program may have stored its key at the same moment: the one kept is the one used.
  const std::string kept = store_.ReadString(Hive::LocalMachine, kKeysKey, organisation, "");
  if (!common::IsPseudonymKey(kept)) {
    *error = "the pseudonym key of '" + organisation + "' did not stay in '" + hive + "'";
    return {};
  }
  return kept;
}

int CAppConfig::SharedFileNumber(const std::string& section, const std::string& name) {
  std::vector<std::string> lines;
  // Reread from disk on each call; a missing file gives 0, the same as a missing line.
  if (!ReadLines(SharedSettingsPath(), &lines)) return 0;
  // The file may have been written with "/" for "\"; it is read the same way as the override list.
  const std::string key = section + "\\" + name + "|";
  for (std::string line : lines) {
    std::replace(line.begin(), line.end(), '/', '\\');
    if (line.compare(0, key.size(), key) != 0) continue;
    return std::atoi(line.c_str() + key.size());
  }
  return 0;
}

std::optional<std::string> CAppConfig::SharedFileText(const std::string& section,
                                                      const std::string& name) {
  std::vector<std::string> lines;
  if (!ReadLines(SharedSettingsPath(), &lines)) return std::nullopt;
  for (const std::string& line : lines) {
    // Lines without "|" are skipped; only the key part gets "/" turned into "\", so the value
    // keeps its slashes.
    const size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    std::string key = line.substr(0, bar);
    std::replace(key.begin(), key.end(), '/', '\\');
    const size_t cut = key.rfind('\\');
    if (cut == std::string::npos || key.substr(cut + 1) != name) continue;
    if (!section.empty() && key.substr(0, cut) != section) continue;
    return line.substr(bar + 1);
  }
  return std::nullopt;
}

int CAppConfig::DefaultSearchPeriod() {
  // Any stored value other than -1, including 0, is returned without deriving again.
  const int32_t stored = ReadNumber("DefaultAgingPeriod", -1);
  if (stored != -1) return stored;

  int result = -1;
  // Schedules are consulted only when a current profile name is stored.
  const std::string profile = store_.ReadString(Hive::CurrentUser, kGeneralSetupKey, "CurProfile", "");
  if (!profile.empty()) {
    // Maps one schedule setting to days: 0 gives -1 (none), 1 gives its period setting (default
    // 30), 2 gives 7, any other value 0; each is read from the user's general setup with the
    // machine's Reports value as default.
    auto period = [&](const char* scheduleName, const char* periodName) {
      int32_t schedule = store_.ReadNumber(Hive::CurrentUser, kGeneralSetupKey, scheduleName,
                                           store_.MachineReadNumber("Reports", scheduleName, 0));
      if (schedule == 0) return -1;
      if (schedule == 1)
        return static_cast<int>(store_.ReadNumber(Hive::CurrentUser, kGeneralSetupKey, periodName,
                                                  store_.MachineReadNumber("Reports", periodName, 30)));
      if (schedule == 2) return 7;
      return 0;
    };
    // The longer schedule wins, e.g. 14 and 7 give 14; both off gives -1.
    result = std::max(period("ReportSchedule", "SchedulePeriod"),
                      period("DSRReportSchedule", "DSRSchedulePeriod"));
  }
  if (result == -1) {
    result = std::max(SharedFileNumber("Reports", "SchedulePeriod"),
                      SharedFileNumber("Reports", "DSRSchedulePeriod"));
    // When nothing yields a period, aging is switched off and 30 is returned unstored, so the
    // derivation runs again next call.
    if (result == 0 || result == -1) {
      WriteNumber("ReportAgingEnabled", 0);
      return 30;
    }
  }
  // Stored so later calls take the early return above.
  WriteNumber("DefaultAgingPeriod", result);
  return result;
}

}  // namespace flockview
