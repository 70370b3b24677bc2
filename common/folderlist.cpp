/*
 * Reads folders through the POSIX directory calls. ListFolder collects every entry except "." and
 * "..", takes each entry's kind from the folder's own type field and asks fstatat only for links
 * and unknown types, then sorts the entries once reading has ended. After a read error only the
 * errno remains. FolderReadError opens the folder and reads one entry to find the same errors
 * without building a list.
 */
#include "common/folderlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace common {

std::string FolderListing::ErrorText() const { return error ? std::strerror(error) : ""; }

std::vector<std::string> FolderListing::FileNames() const {
  std::vector<std::string> names;
  for (const FolderEntry& e : entries)
    if (e.kind == FolderEntry::Kind::File) names.push_back(e.name);
  return names;
}

int FolderReadError(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  // opendir may fail without setting errno; EIO is returned then, so a failure never reads as 0.
  if (!dir) return errno ? errno : EIO;
  // readdir returns null both at the end and on error, and only a cleared errno tells them apart,
  // so an empty folder gives 0.
  errno = 0;
  const int error = ::readdir(dir) == nullptr ? errno : 0;
  ::closedir(dir);
  return error;
}

FolderListing ListFolder(const std::string& folder) {
  FolderListing listing;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    listing.error = errno ? errno : EIO;
    return listing;
  }
  const int fd = ::dirfd(dir);
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry{name, FolderEntry::Kind::Other};
    struct stat st {};
    // The folder tells the kind of most entries; a symbolic link (its target's kind) or a file
    // system that does not tell is looked at.
    if (e->d_type == DT_REG) {
      entry.kind = FolderEntry::Kind::File;
    } else if (e->d_type == DT_DIR) {
      entry.kind = FolderEntry::Kind::Folder;
    } else if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) {
      entry.kind = FolderEntry::Kind::Other;
    } else if (::fstatat(fd, name.c_str(), &st, 0) == 0) {
      if (S_ISREG(st.st_mode))
        entry.kind = FolderEntry::Kind::File;
      else if (S_ISDIR(st.st_mode))
        entry.kind = FolderEntry::Kind::Folder;
    }
    listing.entries.push_back(std::move(entry));
    // push_back and fstatat may leave errno set, so it is cleared again and the check after the
    // loop sees only readdir's error.
    errno = 0;
  }
  if (errno) listing.error = errno;
  ::closedir(dir);
  // After a read error the partial list is dropped, so entries are either complete or empty.
  if (listing.error) listing.entries.clear();
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return listing;
}

}  // namespace common
