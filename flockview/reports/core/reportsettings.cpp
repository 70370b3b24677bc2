/*
 * Defines the Tenvora machine settings key and turns a configured folder path into native form,
 * trimming trailing '/' but keeping a one-character path.
 */
#include "flockview/reports/core/reportsettings.h"

#include "platform/winpath.h"

namespace flockview {

const char* const kTenvoraMachineKey = "Software\\Tenvora\\Settings\\Tenvora";

std::string NativeFolder(const std::string& path) {
  if (path.empty()) return {};
  std::string out = platform::ToNativePath(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace flockview
