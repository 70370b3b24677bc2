#pragma once
// Opening files and launchers, and writing launchers. A launcher is a desktop entry file
// (".desktop"); nothing here ever goes through a shell command line: programs are started with an
// argument vector.
#include <string>
#include <vector>

namespace common {

/// What a launcher file holds.
struct Launcher {
  std::string type;                ///< "Application" or "Link"
  std::string name;                ///< Name
  std::string comment;             ///< Comment (the description)
  std::vector<std::string> exec;   ///< Exec split into arguments (field codes still in place)
  std::string url;                 ///< URL of a Link launcher
};

/// Reads a launcher file; false with *error set when it cannot be read or is no desktop entry.
bool ReadLauncher(const std::string& path, Launcher& launcher, std::string* error = nullptr);

/// Splits a parameter text into arguments: blanks separate, double quotes group (and are dropped).
/// No other character is special, so Windows paths keep their backslashes.
std::vector<std::string> SplitParameters(const std::string& parameters);

/// The argument vector a launcher's Exec gives with these parameters: "%f"/"%u" take the first
/// parameter, "%F"/"%U" all of them, "%c" the name, "%%" a "%", other field codes drop out. Without
/// file field codes, given parameters replace the launcher's own arguments.
std::vector<std::string> LauncherArguments(const Launcher& launcher,
                                           const std::vector<std::string>& parameters);

/// Opens a path: a launcher (".desktop") starts its program or opens its link; a program file
/// (ELF or "#!" script with the executable bit) is started with the parameters; anything else is
/// opened with the desktop's handler (the parameters then play no part). Windows paths are made
/// native. Returns an empty text on success, else why not.
std::string OpenFileOrShortcut(const std::string& path, const std::string& parameters = {});

/// Writes a launcher for a target (a program: an Application launcher; anything else: a Link to it)
/// with the description as its comment (and name). A shortcut path ending in ".lnk" is written with
/// ".desktop" in its place. Returns an empty text on success, else why not.
std::string CreateShortcut(const std::string& targetPath, const std::string& shortcutPath,
                           const std::string& description);

/// The launcher path CreateShortcut writes for a shortcut path.
std::string LauncherPath(const std::string& shortcutPath);

}  // namespace common
