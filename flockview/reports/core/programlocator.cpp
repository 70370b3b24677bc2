/*
 * Finds a companion executable by trying fixed candidate files in order, then each absolute folder
 * on a PATH text. It records every place tried, so ProgramNotFoundText can list them when nothing
 * is found.
 */
#include "flockview/reports/core/programlocator.h"

#include <sys/stat.h>
#include <unistd.h>

namespace flockview {

namespace {

// Needs both checks: stat rejects folders, which may carry the execute bit, and access checks that
// this process may run the file.
bool IsRunnable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// For example, "/opt/fv/bin/viewer" gives "/opt/fv/bin", "viewer" gives "." and "/viewer" gives
// "/".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Adds a slash only when the folder lacks one, so "/usr/bin/" and "/usr/bin" both give
// "/usr/bin/tool"; an empty folder gives the bare name.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

ProgramLocation LocateProgram(const std::string& name, const std::string& runningProgram,
                              const std::string& installationFolder, const std::string& pathVariable) {
  ProgramLocation location;
  std::vector<std::string> candidates;
  if (!runningProgram.empty()) {
    const std::string own = FolderOf(runningProgram);
    candidates.push_back(Join(own, name));
    // For running program "/b/viewer/viewer" and name "tool" this tries "/b/tool/tool".
    candidates.push_back(Join(Join(FolderOf(own), name), name));
  }
  if (!installationFolder.empty()) candidates.push_back(Join(installationFolder, name));
  for (const std::string& candidate : candidates) {
    location.searched.push_back(candidate);
    if (IsRunnable(candidate)) {
      location.path = candidate;
      return location;
    }
  }
  // The "PATH" marker is what ProgramNotFoundText turns into "the folders of PATH".
  location.searched.push_back("PATH");
  size_t start = 0;
  // Using <= lets the entry after the last colon be tried; an empty PATH gives one empty entry,
  // which is skipped.
  while (start <= pathVariable.size()) {
    size_t end = pathVariable.find(':', start);
    if (end == std::string::npos) end = pathVariable.size();
    const std::string folder = pathVariable.substr(start, end - start);
    // Only absolute folders: a relative PATH entry would depend on the current folder.
    if (!folder.empty() && folder[0] == '/' && IsRunnable(Join(folder, name))) {
      location.path = Join(folder, name);
      return location;
    }
    // After the last entry, end equals the size, so start passes it and the loop stops.
    start = end + 1;
  }
  // Nothing found: path stays "" while searched lists every place tried.
  return location;
}

// For searched {"/a/tool", "/b/tool", "PATH"} the places read "'/a/tool', '/b/tool' and the
// folders of PATH"; a single entry gets no separator.
std::string ProgramNotFoundText(const std::string& title, const ProgramLocation& location) {
  std::string places;
  for (size_t i = 0; i < location.searched.size(); ++i) {
    const std::string& p = location.searched[i];
    places += (i ? (i + 1 == location.searched.size() ? " and " : ", ") : "");
    places += p == "PATH" ? "the folders of PATH" : "'" + p + "'";
  }
  return title + " could not be found, so the user's data cannot be shown. Flockview looked for it at " +
         places + ". Install " + title + " beside Flockview or put its folder on the PATH.";
}

}  // namespace flockview
