#pragma once
// The one folder lister: the entries of a folder, sorted by name, with their kind, or why the
// folder could not be read.
#include <string>
#include <vector>

namespace common {

struct FolderEntry {
  enum class Kind { File, Folder, Other };
  std::string name;  ///< the entry's name ("." and ".." are never listed)
  Kind kind;         ///< of the entry's target when it is a symbolic link (Other when dangling)
};

struct FolderListing {
  std::vector<FolderEntry> entries;  ///< sorted by name (byte order)
  int error = 0;                     ///< errno of the failure; 0 when the folder was read

  bool Ok() const { return error == 0; }
  /// "No such file or directory" for the failure; "" when the folder was read.
  std::string ErrorText() const;
  /// The names of the regular files (symbolic links to regular files included), in order.
  std::vector<std::string> FileNames() const;
};

/// Reads a folder. A missing folder, a file, or a folder that cannot be read gives an error.
FolderListing ListFolder(const std::string& folder);

/// Whether a folder can be read, without listing it: opens it and reads its first entries. 0, or
/// the errno ListFolder would give for a missing folder, a file or a folder that cannot be read.
int FolderReadError(const std::string& folder);

}  // namespace common
