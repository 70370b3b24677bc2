/*
 * Carries the settings screen between the stored configuration and an editable form, and back.
 * LoadSettingsForm fills a SettingsForm from CAppConfig, using defaults, turning numbers into edit
 * text and splitting the filing location into source and target. PlanSettingsWrites turns an
 * edited form into an ordered list of name/value writes. ApplySettingsWrites performs them and
 * collects the names that failed; AcceptSettingsForm chains the two and reports through the user
 * interaction.
 */
#include "flockview/app/core/settingsform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "flockview/app/core/appconfig.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"

namespace flockview {

const char* const kAutoLoadWarningText =
    "Warning: It is generally a good idea to enable auto-loading of the primary database when using "
    "data files as your data source. To correct this, return to the settings screen.";
const char* const kAutoLoadWarningCaption = "Warning";

namespace {

// Parses an edit as a day count no lower than minimum: with minimum 3, "abc" and "-5" both give 3,
// and "30" gives 30.
int32_t Days(const std::string& text, int32_t minimum) {
  // The edit's decimal value; text that is not a number counts as 0.
  long value = std::strtol(text.c_str(), nullptr, 10);
  // Clamping before the cast keeps a long wider than 32 bits from wrapping into an unrelated
  // int32_t.
  value = std::clamp(value, -2147483647L, 2147483647L);
  return std::max(static_cast<int32_t>(value), minimum);
}

// The same parse without a floor: "abc" gives 0, and "-7" stays -7.
int32_t Number(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp(value, -2147483647L, 2147483647L));
}

}  // namespace

// A location has the form "*X:target", where the letter at index 1 (either case) picks the source
// and everything from index 3 is the target. For example, "*n:\\srv\\hsr" gives NetworkFolder with
// "\\srv\\hsr".
void SplitFilingLocation(const std::string& location, SettingsForm& form) {
  form.source = ReportSource::None;
  // Below two characters there is no letter, so the source stays None; the target fields are left
  // untouched, as they are for an unknown letter.
  if (location.size() < 2) return;
  // A location of two or three characters has a letter but an empty target.
  const std::string rest = location.size() > 3 ? location.substr(3) : std::string();
  switch (std::tolower(static_cast<unsigned char>(location[1]))) {
    case 'n':
      form.source = ReportSource::NetworkFolder;
      form.networkFolder = rest;
      break;
    case 'r':
      form.source = ReportSource::ClientId;
      form.clientId = rest;
      break;
    case 'i':
      form.source = ReportSource::InternetUrl;
      form.internetUrl = rest;
      break;
    default:
      break;
  }
}

// Inverse of SplitFilingLocation, always with an upper-case letter; None gives an empty location.
std::string ComposeFilingLocation(const SettingsForm& form) {
  switch (form.source) {
    case ReportSource::NetworkFolder: return "*N:" + form.networkFolder;
    case ReportSource::ClientId: return "*R:" + form.clientId;
    case ReportSource::InternetUrl: return "*I:" + form.internetUrl;
    case ReportSource::None: break;
  }
  return {};
}

// In this control text "&" before H marks the access key and "&&" shows a single ampersand.
std::string ReportsCheckText(bool dataFiles) {
  return dataFiles ? "Flockview should look for &Health Status Reports"
                   : "Flockview should look for &Health Status Reports && Data Status Reports";
}

SettingsForm LoadSettingsForm(CAppConfig& config) {
  SettingsForm f;
  f.dataFiles = config.ReadNumber("DataFilesEnabled", 1) == 1;
  f.dataFolder = config.ReadString("DataFolderOverride", "");
  // An empty override falls back to the folder the configuration derives.
  if (f.dataFolder.empty()) f.dataFolder = config.TenvoraDataFolder();
  if (config.IsDemo()) f.demoFolder = config.DataFolder();
  f.hrDataFile = config.ReadString("HRDataFile", "");
  f.reports = config.ReadNumber("ReportsEnabled", 0) != 0;
  f.loadedLocation = config.ReadString("ReportFilingLocation", "");
  SplitFilingLocation(f.loadedLocation, f);
  f.masterFolder = config.ReadString("MasterDatabasePath", "");
  if (f.masterFolder.empty()) f.masterFolder = config.MasterDatabaseFolder();
  f.aging = config.ReadNumber("ReportAgingEnabled", 1) != 0;
  // Numbers are held as edit text; PlanSettingsWrites parses them back.
  f.agingDays = std::to_string(config.ReadNumber("DefaultAgingPeriod", 30));
  f.ignoreRelInactive = config.ReadNumber("IgnoreRelInactive", 1) != 0;
  f.relInactiveMins = std::to_string(config.ReadNumber("IgnoreRelInactiveMins", 5));
  f.relInactiveDays = std::to_string(config.ReadNumber("IgnoreRelInactiveDays", 5));
  f.ignoreInactive = config.ReadNumber("IgnoreInactiveUsers", 1) != 0;
  f.inactiveDays = std::to_string(config.ReadNumber("IgnoreInactiveUsersThresholdDays", 120));
  f.autoLoad = config.ReadNumber("AutoLoad", 1) != 0;
  f.requirePassword = config.ReadNumber("ReqPass", 1) != 0;
  f.checkStatusReports = config.ReadNumber("CheckStatusReports", 0) != 0;
  f.minGroup = std::to_string(config.MinGroupSize());
  f.minGroupLocked = config.MinGroupSizeLocked();
  return f;
}

std::vector<SettingWrite> PlanSettingsWrites(CAppConfig& config, const SettingsForm& f) {
  std::vector<SettingWrite> w;
  auto number = [&](const char* name, int32_t v) { w.push_back({name, v}); };
  auto text = [&](const char* name, const std::string& v) { w.push_back({name, v}); };

  number("ReportsEnabled", f.reports ? 1 : 0);
  // With reports off, the location read at load time is written back unchanged, so a stored target
  // survives turning reports off.
  std::string location = f.loadedLocation;
  if (f.reports) {
    location = ComposeFilingLocation(f);
    text("ReportFilingLocation", location);
  }
  text("MasterDatabasePath", f.masterFolder);
  text("ReportFilingLocation", location);
  // Written only when it differs from the stored value, so an unchanged empty value creates no
  // entry; the folder override below works the same way.
  if (f.hrDataFile != config.ReadString("HRDataFile", "")) text("HRDataFile", f.hrDataFile);
  number("DataFilesEnabled", f.dataFiles ? 1 : 0);
  if (f.dataFolder != config.ReadString("DataFolderOverride", ""))
    text("DataFolderOverride", f.dataFolder);
  number("ReportAgingEnabled", f.aging ? 1 : 0);
  // Aging and inactive-user thresholds are floored at 3 days, and unparsable text also becomes 3.
  number("DefaultAgingPeriod", Days(f.agingDays, 3));
  number("ReqPass", f.requirePassword ? 1 : 0);
  number("AutoLoad", f.autoLoad ? 1 : 0);
  number("CheckStatusReports", f.checkStatusReports ? 1 : 0);
  number("IgnoreRelInactive", f.ignoreRelInactive ? 1 : 0);
  number("IgnoreRelInactiveDays", Number(f.relInactiveDays));
  number("IgnoreRelInactiveMins", Number(f.relInactiveMins));
  number("IgnoreInactiveUsers", f.ignoreInactive ? 1 : 0);
  number("IgnoreInactiveUsersThresholdDays", Days(f.inactiveDays, 3));
  // A locked group size is left as stored; otherwise it is kept within 0 to 1000, so "5000" writes
  // 1000.
  if (!f.minGroupLocked) number("MinGroupSize", std::clamp(Number(f.minGroup), 0, 1000));
  return w;
}

// Every write is tried even after one fails. Failed names come back in order of first failure,
// each once, since ReportFilingLocation can be planned twice.
std::vector<std::string> ApplySettingsWrites(CAppConfig& config, const std::vector<SettingWrite>& writes) {
  std::vector<std::string> failed;
  for (const SettingWrite& w : writes) {
    int error = 0;
    if (const int32_t* n = std::get_if<int32_t>(&w.value))
      error = config.WriteNumber(w.name, *n);
    else
      error = config.WriteString(w.name, std::get<std::string>(w.value));
    if (error != 0 && std::find(failed.begin(), failed.end(), w.name) == failed.end())
      failed.push_back(w.name);
  }
  return failed;
}

void AcceptSettingsForm(CAppConfig& config, const SettingsForm& form, platform::UserInteraction& ui) {
  const std::vector<std::string> failed = ApplySettingsWrites(config, PlanSettingsWrites(config, form));
  if (!failed.empty()) {
    std::string names;
    // Joins the names with ", ", e.g. "AutoLoad, ReqPass".
    for (const std::string& name : failed) names += (names.empty() ? "" : ", ") + name;
    ui.Message("These settings could not be saved in " +
                   platform::Registry::Default().HivePath(platform::Hive::CurrentUser) + ": " + names,
               "Settings Not Saved", platform::Buttons::Ok, platform::Icon::Error);
  }
  // Shown whether or not saving failed, whenever data files are the source without auto-loading.
  if (!form.autoLoad && form.dataFiles)
    ui.Message(kAutoLoadWarningText, kAutoLoadWarningCaption, platform::Buttons::Ok,
               platform::Icon::Warning);
}

}  // namespace flockview
