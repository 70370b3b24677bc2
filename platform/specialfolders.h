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

/// The folder's path, created when missing (create = true). Empty when it cannot be had.
std::string GetSpecialFolder(SpecialFolder folder, bool create = true);

}  // namespace platform
