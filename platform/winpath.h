#pragma once
// Paths written on Windows ("N:\\Tenvora\\Data", "c:\\temp", "\\\\server\\share\\x") turned into native
// ones. Drive letters and UNC shares map through the drive table in the machine hive, key
// "Software\\Tenvora\\Drives": value "N:" = "/mnt/n", value "\\\\server\\share" = "/mnt/share".
// Drive "C:" without an entry maps to the special folders' root (see specialfolders.h).
#include <string>

namespace platform {

/// Key of the drive table in the machine hive.
extern const char* const kDriveTableKey;

/// The native form of a path. Native paths come back unchanged; backslashes become slashes;
/// a drive letter or UNC share without a mapping keeps its remaining path below "/mnt/<letter>"
/// or "/mnt/<server>/<share>".
std::string ToNativePath(const std::string& path);

/// True when the text looks like a Windows path (drive letter, UNC or backslashes).
bool IsWindowsPath(const std::string& path);

}  // namespace platform
