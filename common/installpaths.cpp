#include "common/installpaths.h"

#include <unistd.h>

#include <cstdlib>

#include "common/fileutils.h"
#include "platform/specialfolders.h"

namespace common {

std::string ProgramFolder() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string HelpRoot() {
  auto holdsHelp = [](const std::string& root) {
    return !root.empty() &&
           (FileExists(root + "/Flockview/index.htm") || FileExists(root + "/Soloview/index.htm"));
  };
  if (const char* dir = std::getenv("TENVORA_HELP_DIR"); dir && holdsHelp(dir)) return dir;
  std::string program = ProgramFolder();
  if (!program.empty() && holdsHelp(program + "/../share/tenvora/help")) {
    return program + "/../share/tenvora/help";
  }
  std::string programFiles = platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles, false);
  if (!programFiles.empty() && holdsHelp(programFiles + "/Tenvora/Help")) return programFiles + "/Tenvora/Help";
  return {};
}

}  // namespace common
