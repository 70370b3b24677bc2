#pragma once
// The special folders the programs use, mapped to Linux folders. TENVORA_FOLDERS_ROOT puts every one
// of them below that folder (tests and scripts). See README for the mapping.
#include <string>

namespace platform {

enum class SpecialFolder {
  ProgramFiles,       ///< where the products are installed
  CommonDocuments,    ///< documents shared by all users of the machine
  CommonAppData,      ///< application data shared by all users of the machine
  UserAppData,        ///< the user's (roaming) application data
  UserDocuments,      ///< the user's documents
  Temp,               ///< temporary folder
};

/// The folder's path, created when missing (create = true). Empty when it cannot be had (the
/// folder is missing and cannot be created). With create = false the path comes back as mapped,
/// whether it exists or not.
///
/// With TENVORA_FOLDERS_ROOT=R every folder is R/<name> (R/ProgramFiles, R/CommonDocuments,
/// R/CommonAppData, R/UserAppData, R/Documents, R/Temp). Without it:
///   ProgramFiles    /opt
///   CommonDocuments /srv/tenvora/documents
///   CommonAppData   /var/lib
///   UserAppData     $XDG_DATA_HOME, else ~/.local/share
///   UserDocuments   XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents
///   Temp            $TMPDIR, else /tmp
std::string GetSpecialFolder(SpecialFolder folder, bool create = true);

/// The folder name used below TENVORA_FOLDERS_ROOT ("ProgramFiles", ..., "Documents", "Temp").
const char* SpecialFolderName(SpecialFolder folder);

/// The root the special folders hang from: TENVORA_FOLDERS_ROOT when set, else "/". Drive "C:"
/// of Windows paths maps here.
std::string SpecialFoldersRoot();

}  // namespace platform
