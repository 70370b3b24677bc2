#pragma once
// Starting programs and opening documents, always with an argument vector, never through a shell
// command line.
#include <string>
#include <vector>

namespace platform {

struct SpawnResult {
  bool ok = false;
  int pid = -1;
  int exitCode = -1;   ///< valid when waited for
  std::string error;   ///< empty on success
};

/// Starts argv[0] (looked up on PATH when it has no slash) with the given arguments.
/// wait = true waits for the exit and fills exitCode (128 + signal number when killed by a signal);
/// wait = false returns at once and the child is reaped in the background (do not wait for pid).
SpawnResult Spawn(const std::vector<std::string>& argv, bool wait = false);

/// Opens a file or an address with the desktop's handler (xdg-open, or TENVORA_OPENER when set).
/// Windows paths go through ToNativePath; a file that does not exist is refused. The opener gets
/// the target as its one argument. Returns an empty text on success, else why not.
std::string OpenWithDesktop(const std::string& fileOrAddress);

/// The operator's login name; empty when it cannot be told.
std::string UserName();

}  // namespace platform
