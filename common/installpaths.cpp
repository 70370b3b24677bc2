/*
 * Finds the running program's folder and from it the root of the local help pages, trying
 * candidate folders in a fixed order and accepting one only when it holds one of the two index
 * pages.
 */
#include "common/installpaths.h"

#include <unistd.h>

#include <cstdlib>

#include "common/fileutils.h"
#include "platform/specialfolders.h"

namespace common {

std::string ProgramFolder() {
  char path[4096];
  // readlink writes no terminating zero, so the string is built from the returned length; one byte
  // of the buffer is left spare.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string HelpRoot() { return HelpRootFor(ProgramFolder()); }

std::string LocalHelpPage(const std::string& page) {
  const std::string root = HelpRoot();
  if (root.empty() || !FileExists(root + "/" + page)) return {};
  return root + "/" + page;
}

std::string HelpRootFor(const std::string& programFolder) {
  auto holdsHelp = [](const std::string& root) {
    return !root.empty() &&
           (FileExists(root + "/Flockview/index.htm") || FileExists(root + "/Soloview/index.htm"));
  };
  if (const char* dir = std::getenv("TENVORA_HELP_DIR"); dir && holdsHelp(dir)) return dir;
  if (!programFolder.empty()) {
    // The prefix the program is installed in, without "bin/..": the folder names what it is.
    std::string prefix = programFolder;
    const size_t slash = prefix.rfind('/');
    // For example "/usr/bin" becomes "/usr" and gives "/usr/share/tenvora/help"; "/bin" keeps "/",
    // which is replaced by "" so the result is "/share/tenvora/help" and not
    // "//share/tenvora/help".
    if (slash != std::string::npos) prefix.erase(slash == 0 ? 1 : slash);
    const std::string root = (prefix == "/" ? "" : prefix) + "/share/tenvora/help";
    if (holdsHelp(root)) return root;
  }
  std::string programFiles = platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles, false);
  if (!programFiles.empty() && holdsHelp(programFiles + "/Tenvora/Help")) return programFiles + "/Tenvora/Help";
  return {};
}

}  // namespace common
