/*
 * Start-up logic kept apart from the windows. ParseStartupArgs reads the command line and
 * MigrateEarlierProgramKey moves settings from the earlier key. RunStartupSteps calls the window's
 * hooks, loads the shared settings and runs FirstRunConfiguration, which derives DataFilesEnabled
 * and ReportsEnabled from the stored filing location and the machine's settings. Its return value
 * tells the window whether to open Settings, run the automatic load or keep the opened file.
 */
#include "flockview/app/core/startup.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "flockview/app/core/appconfig.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"

namespace flockview {

const char* const kEarlierProgramKey = "Software\\Tenvora\\DEZIrod\\DEZIrod";
const char* const kUnnetworkedFolderText =
    "Warning: Data folder appears to be in an unnetworked location on C: drive. You should check "
    "settings to make sure this is set correctly.";
const char* const kUnnetworkedFolderCaption = "Folder Configuration";
const char* const kConfiguredText =
    "Flockview has attempted to configure itself based on your Tenvora settings. Click OK to view "
    "the configuration and make any necessary changes.";
const char* const kConfiguredCaption = "Configuring Flockview";

namespace {

// Works on a copy; each char goes through unsigned char so bytes above 127 are valid arguments to
// std::toupper.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

StartupArgs ParseStartupArgs(const std::vector<std::string>& args) {
  StartupArgs result;
  bool fileSeen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A trailing "-t" with nothing after it falls through and is skipped as a switch. Example:
    // {"a.db", "-t", "X"} gives file "a.db" and time "X".
    if (arg == "-t" && i + 1 < args.size()) {
      result.time = args[++i];
      continue;
    }
    // Only the first non-switch argument counts: {"DEMO", "b.db"} sets demo and leaves file empty,
    // because "b.db" is skipped.
    if (arg.empty() || arg[0] == '-' || fileSeen) continue;
    fileSeen = true;
    if (arg == "DEMO")
      result.demo = true;
    else
      result.file = arg;
  }
  // A time without a file is dropped, so DocumentPath never returns " -t TIME" with nothing in
  // front.
  if (result.file.empty()) result.time.clear();
  return result;
}

bool MigrateEarlierProgramKey(platform::Registry& registry) {
  using platform::Hive;
  const auto version = registry.Query(Hive::CurrentUser, kEarlierProgramKey, "LastRunVersion");
  if (!version || version->type != platform::ValueType::String || version->text.empty()) return false;
  if (registry.CopyKey(Hive::CurrentUser, kEarlierProgramKey, Hive::CurrentUser, kFlockviewKey) !=
      platform::kRegOk)
    return false;  // the earlier key stays, so nothing is lost; the next start tries again
  registry.DeleteKey(Hive::CurrentUser, "Software\\Tenvora\\DEZIrod");
  return true;
}

std::string StoredFilingLocation(CAppConfig& config) {
  std::string location = config.ReadString("ReportFilingLocation", "");
  if (location.empty())
    location = config.Store().ReadString(platform::Hive::LocalMachine, kTenvoraMachineKey,
                                         "ReportFilingLocation", "");
  if (location.empty()) location = config.SharedFileText("", "ReportFilingLocation").value_or("");
  return location;
}

bool FirstRunConfiguration(CAppConfig& config, platform::UserInteraction& ui) {
  if (config.IsDemo()) return false;
  // Any stored number other than 999 marks a user who has run the program before, so nothing is
  // configured.
  if (config.ReadNumber("DataFilesEnabled", 999) != 999) return false;
  config.DefaultSearchPeriod();

  std::string location = StoredFilingLocation(config);
  // A missing location is handled as "*L", which takes the data-file branch below.
  if (location.empty()) location = "*L";
  const std::string kind = Upper(location.substr(0, 2));
  // The prefix is compared case-insensitively, so "*i:..." also takes this branch, which turns
  // data files off and reports on.
  if (kind == "*I") {
    config.WriteNumber("DataFilesEnabled", 0);
    config.WriteNumber("ReportsEnabled", 1);
    return true;
  }
  // Other prefixes change nothing and return false, so no message and no Settings dialog follow.
  if (kind != "*R" && kind != "*L" && kind != "*N") return false;

  // The data folder as Tenvora's settings write it (before it is mapped to this machine).
  common::SettingsStore& store = config.Store();
  std::string folder = store.MachineReadString("Tenvora", "RemDataFolder", "");
  if (folder.empty()) folder = store.MachineReadString("Tenvora", "DataFolder", "");
  folder = Upper(folder);
  // The warning does not stop the configuration; DataFilesEnabled is still written below.
  if (folder.compare(0, 2, "C:") == 0 || folder == "DEFAULT")
    ui.Message(kUnnetworkedFolderText, kUnnetworkedFolderCaption, platform::Buttons::Ok,
               platform::Icon::Warning);
  const int32_t schedule = store.ReadNumber(platform::Hive::CurrentUser, kGeneralSetupKey, "ReportSchedule",
                                            store.MachineReadNumber("Reports", "ReportSchedule", 0));
  config.WriteNumber("DataFilesEnabled", 1);
  // Reports are on only for a network-folder location with a non-zero schedule. The user's
  // schedule takes precedence over the machine's.
  config.WriteNumber("ReportsEnabled", schedule != 0 && kind == "*N" ? 1 : 0);
  return true;
}

StartupNext RunStartupSteps(CAppConfig& config, platform::UserInteraction& ui, const StartupHooks& hooks,
                            bool openedFile) {
  if (hooks.takeRestoreMutex) hooks.takeRestoreMutex();
  config.LoadSharedSettings(ui);
  if (hooks.cleanPeriodCache) hooks.cleanPeriodCache(false);
  // Returning here skips the start-up build and the automatic load; the Settings dialog opened by
  // timer 1002 comes instead.
  if (FirstRunConfiguration(config, ui)) {
    ui.Message(kConfiguredText, kConfiguredCaption, platform::Buttons::Ok, platform::Icon::Information);
    if (hooks.startTimer) hooks.startTimer(kTimerSettings, kStartupTimerDelayMs);
    return StartupNext::OpenSettings;
  }
  if (config.DataFilesEnabled() && hooks.startBuild) hooks.startBuild();
  if (openedFile) return StartupNext::OpenedFile;
  if (hooks.startTimer) hooks.startTimer(kTimerAutoLoad, kStartupTimerDelayMs);
  return StartupNext::AutoLoad;
}

std::string OwnExecutablePath(CAppConfig& config) {
  char buffer[4096];
  // readlink adds no terminating zero, so n is used as the length. A result of -1 or 0 falls back
  // to the installation folder.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  return config.InstallationFolder() + "/flockview";
}

std::vector<std::string> DemoRestartCommand(const std::string& executable) {
  return {executable, "DEMO"};
}

}  // namespace flockview
