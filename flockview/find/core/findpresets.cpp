/*
 * Keeps Find presets as "<name>.hfp" files in one folder. The folder comes from the stored
 * PresetsFolder setting or a default under the user's documents, and is created when missing.
 * Storing writes the CFindCriteria preset text through common::WriteFileReplacing. Loading reads
 * the file back in pieces of a line, or at most CFindCriteria::kPresetPiece characters, and hands
 * each piece to ApplyPresetPiece. UpdateRecentSearches keeps two reserved presets: it renames the
 * most recent search to the next most recent before storing the new one. Failures come back as
 * message strings that name the file, with "" meaning success.
 */
#include "flockview/find/core/findpresets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>

#include <algorithm>

#include "common/fileutils.h"
#include "common/openfailure.h"
#include "common/settingsstore.h"
#include "common/textcodec.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/find/core/findcriteria.h"
#include "platform/safewrite.h"
#include "platform/specialfolders.h"

namespace flockview::find {

const char* const kPresetExtension = "hfp";
const char* const kPresetVersion = "5.0.17.0";
const char* const kMostRecentSearch = "+Most Recent Search";
const char* const kNextMostRecentSearch = "+Next Most Recent Search";
const char* const kRecentSearchLead = "Recent search: ";
const char* const kPresetsFolderValue = "PresetsFolder";
const char* const kDefSearchPageValue = "DefSearchPage";
const char* const kOverwritePresetText =
    "A preset with that name already exists. Would you like to overwrite it?";
const char* const kOverwritePresetCaption = "Overwrite Preset";
const char* const kDeletePresetText = "Are you sure you want to permanently delete the preset: '%s'?";
const char* const kDeletePresetCaption = "Confirm Delete";

std::string PresetsFolder(common::SettingsStore& store, const std::string& documents) {
  const std::string docs = documents.empty()
                               ? common::SpecialFolderPath(platform::SpecialFolder::UserDocuments)
                               : documents;
  auto read = [&](const std::string& def) {
    return NativeFolder(store.ReadString(platform::Hive::CurrentUser, kFlockviewKey,
                                         kPresetsFolderValue, def));
  };
  // Both reads return the stored value when one is set, so the two folders match and nothing is
  // copied. Only when nothing is stored does each read fall back to its own default, e.g. docs +
  // "/Flockview Find Presets" against docs + "/Flockview/Find Presets".
  const std::string oldFolder = read(docs + "/Flockview Find Presets");
  const std::string folder = read(docs + "/Flockview/Find Presets");
  // The older folder's files are copied only when the new folder does not exist yet, so a second
  // start finds the new folder and copies nothing more.
  if (oldFolder != folder && common::IsFolder(oldFolder) && !common::IsFolder(folder)) {
    common::CreateFolder(folder);
    common::CopyFolderFiles(oldFolder, folder, "");
  } else if (!common::IsFolder(folder)) {
    common::CreateFolder(folder);
  }
  return folder;
}

int SetPresetsFolder(common::SettingsStore& store, const std::string& folder) {
  return store.WriteString(platform::Hive::CurrentUser, kFlockviewKey, kPresetsFolderValue, folder);
}

std::string PresetPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name + "." + kPresetExtension;
}

std::vector<std::string> ListPresets(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  const std::string ext = std::string(".") + kPresetExtension;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    // The `<=` skips a file named only ".hfp", which would give an empty preset name; "." and ".."
    // fail the extension test too.
    if (n.size() <= ext.size() || n.compare(n.size() - ext.size(), ext.size(), ext) != 0) continue;
    // A folder whose name ends in ".hfp" is not a preset.
    if (common::IsFolder(folder + "/" + n)) continue;
    names.push_back(n.substr(0, n.size() - ext.size()));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadPresetDescription(const std::string& path) {
  FILE* f = common::LoggedOpen(path, "rt");
  if (!f) return {};
  // fgets stores at most 1,022 characters plus the terminator, so a longer first line is cut and
  // keeps no line end.
  char buf[1023];
  std::string line;
  if (std::fgets(buf, sizeof buf, f)) line = buf;
  common::LoggedClose(f);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("PDESC=", 0) != 0) return {};
  return common::PersonText(line.substr(6));
}

std::string FilterPresetName(std::string_view name) {
  std::string out;
  for (char c : name)
    if (!std::strchr("\\/:*?\"<>|", c) || c == 0) out += c;
  return out;
}

StoreResult StorePreset(const CFindCriteria& criteria, const std::string& folder,
                        const std::string& name, const std::string& description,
                        const std::function<bool()>& confirmOverwrite) {
  StoreResult r;
  const std::string path = PresetPath(folder, name);
  // The overwrite question is asked only when a callback is given and the file already exists;
  // without a callback, an existing preset is replaced.
  if (confirmOverwrite && common::FileExists(path) && !confirmOverwrite()) {
    r.status = StoreResult::Declined;
    return r;
  }
  const int err = common::WriteFileReplacing(path, criteria.PresetText(description));
  // On failure the status stays at its default, Failed, and only the error is filled in.
  if (err != 0) {
    r.error = "The preset '" + path + "' could not be written: " + platform::ErrnoWords(err);
    return r;
  }
  r.status = StoreResult::Stored;
  return r;
}

std::string LoadPresetFile(const std::string& path, CFindCriteria& criteria,
                           const std::function<void(std::string_view piece)>& seen) {
  FILE* f = common::LoggedOpen(path, "rt");
  if (!f) return "The preset '" + path + "' could not be opened: " + common::LastOpenWords();
  // Read in pieces as the text is applied (a line, or 254 characters of a longer one): the file is
  // never held, so a file without line breaks costs time in proportion, not memory.
  char buf[65536];
  std::string piece;
  size_t n;
  auto hand = [&] {
    if (seen) seen(piece);
    criteria.ApplyPresetPiece(piece);
    piece.clear();
  };
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    for (size_t pos = 0; pos < n;) {
      // room is what the current piece can still take. A piece carried over from the previous
      // fread buffer keeps growing across the buffer boundary.
      const size_t room = CFindCriteria::kPresetPiece - piece.size();
      const void* nl = std::memchr(buf + pos, '\n', std::min(room, n - pos));
      // The newline is taken into the piece, so a piece ends either after its line end or when it
      // holds exactly kPresetPiece characters. A 600-character line is handed over as 254, 254 and
      // 92 characters.
      const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - (buf + pos)) + 1
                             : std::min(room, n - pos);
      piece.append(buf + pos, take);
      pos += take;
      if (nl || piece.size() == CFindCriteria::kPresetPiece) hand();
    }
  }
  // The last line of a file with no final newline is still applied.
  if (!piece.empty()) hand();
  const bool failed = std::ferror(f) != 0;
  // errno is saved before LoggedClose, which could change it, so that the message reports the read
  // error.
  const int err = errno;
  common::LoggedClose(f);
  if (failed) return "The preset '" + path + "' could not be read: " + platform::ErrnoWords(err);
  return {};
}

std::string DeletePreset(const std::string& folder, const std::string& name) {
  const std::string path = PresetPath(folder, name);
  // A preset that is already gone counts as deleted.
  if (std::remove(path.c_str()) != 0 && errno != ENOENT)
    return "The preset '" + path + "' could not be deleted: " + platform::ErrnoWords(errno);
  return {};
}

std::string UpdateRecentSearches(const CFindCriteria& criteria, const std::string& folder,
                                 const std::string& description) {
  const std::string most = PresetPath(folder, kMostRecentSearch);
  const std::string next = PresetPath(folder, kNextMostRecentSearch);
  // With no most recent search there is nothing to rotate, so any leftover next-most-recent file
  // is removed.
  if (!common::FileExists(most))
    common::DeleteFile(next);
  else if (std::rename(most.c_str(), next.c_str()) != 0)
    return "The preset '" + most + "' could not be renamed: " + platform::ErrnoWords(errno);
  // No confirmation callback is passed, so the most recent search is always overwritten.
  StoreResult r = StorePreset(criteria, folder, kMostRecentSearch, kRecentSearchLead + description);
  return r.error;
}

}  // namespace flockview::find
