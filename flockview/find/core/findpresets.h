#pragma once
// Find presets: files that store a complete set of criteria by name ("<name>.hfp" in the presets
// folder), the presets folder with its one-time move from the older folder, the preset library
// listing, and the two recent-search presets rotated by every valid find.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace common {
class SettingsStore;
}

namespace flockview::find {

class CFindCriteria;

extern const char* const kPresetExtension;       // "hfp"
extern const char* const kPresetVersion;         // "5.0.17.0"
extern const char* const kMostRecentSearch;      // "+Most Recent Search"
extern const char* const kNextMostRecentSearch;  // "+Next Most Recent Search"
extern const char* const kRecentSearchLead;      // "Recent search: "
/// Flockview's settings values used by Find.
extern const char* const kPresetsFolderValue;    // "PresetsFolder"
extern const char* const kDefSearchPageValue;    // "DefSearchPage"

/// Messages of the presets page.
extern const char* const kOverwritePresetText;   // "A preset with that name already exists. ..."
extern const char* const kOverwritePresetCaption;  // "Overwrite Preset"
extern const char* const kDeletePresetText;      // "Are you sure ... the preset: '%s'?"
extern const char* const kDeletePresetCaption;   // "Confirm Delete"

/// The presets folder, created when missing. PresetsFolder when set; otherwise documents +
/// "/Flockview/Find Presets", filled once from the older documents + "/Flockview Find Presets"
/// when that one exists and the new one does not. documents: the user's documents folder ("" =
/// the special folder).
std::string PresetsFolder(common::SettingsStore& store, const std::string& documents = {});
/// Writes PresetsFolder; the registry's error code (0 = ok).
int SetPresetsFolder(common::SettingsStore& store, const std::string& folder);

/// folder + "/" + name + ".hfp".
std::string PresetPath(const std::string& folder, const std::string& name);
/// The names of the folder's ".hfp" files without their extension (only names longer than the
/// extension with its dot), sorted.
std::vector<std::string> ListPresets(const std::string& folder);
/// The text after "PDESC=" on the file's first line (at most 1,022 characters read); "" when the
/// file cannot be opened or the line does not begin with "PDESC=".
std::string ReadPresetDescription(const std::string& path);
/// The name with every \ / : * ? " < > | removed.
std::string FilterPresetName(std::string_view name);

/// Outcome of storing a preset.
struct StoreResult {
  enum Status { Stored, Declined, Failed } status = Failed;
  std::string error;  ///< why it failed, naming the file
};
/// Stores the criteria as preset name in folder. When the file exists and confirmOverwrite is
/// given, it is asked first (false: nothing is written). The file is written through a temporary
/// file in the folder and renamed.
StoreResult StorePreset(const CFindCriteria& criteria, const std::string& folder,
                        const std::string& name, const std::string& description,
                        const std::function<bool()>& confirmOverwrite = {});
/// Applies a preset file to the criteria; criteria whose keys the file lacks keep their state.
/// "" on success, else why the file could not be read (naming it). The file is read in the pieces
/// it is applied in (never whole); `seen`, when given, sees each piece first.
std::string LoadPresetFile(const std::string& path, CFindCriteria& criteria,
                           const std::function<void(std::string_view piece)>& seen = {});
/// Deletes a preset; "" on success, else why not.
std::string DeletePreset(const std::string& folder, const std::string& name);
/// Rotates the recent searches: "+Most Recent Search" becomes "+Next Most Recent Search", and the
/// criteria are stored as "+Most Recent Search" with "Recent search: " + description. "" on
/// success, else why not.
std::string UpdateRecentSearches(const CFindCriteria& criteria, const std::string& folder,
                                 const std::string& description);

}  // namespace flockview::find
