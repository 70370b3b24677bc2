#pragma once
// What the console launcher needs from the machine and the desktop. DesktopLauncherSystem is the
// real one; tests may put a fake product behind it.
#include <optional>
#include <string>
#include <vector>

#include "common/x11/windowentry.h"

namespace wardroom {

class LauncherSystem {
 public:
  virtual ~LauncherSystem() = default;

  /// True when the monitoring product runs: someone else holds its named mutex throughout a wait
  /// of kMutexWaitMs.
  virtual bool ProductRunning() = 0;
  /// The folder the products are installed in (both "Program Files" folders of a Windows
  /// installation stand for it). Empty when unknown.
  virtual std::string ProgramFilesFolder() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  /// Starts the program with exactly these arguments (argv[0] is the program). Error text, or empty.
  virtual std::string Start(const std::vector<std::string>& argv) = 0;
  /// Waits that many milliseconds.
  virtual void Pause(int milliseconds) = 0;
  /// The first top-level window whose title contains the pattern (case-insensitive).
  virtual std::optional<common::WindowEntry> FindWindow(const std::string& pattern) = 0;
  /// Brings the window forward and posts it the menu command. Error text, or empty.
  virtual std::string BringForwardAndCommand(const common::WindowEntry& window, long command) = 0;
};

}  // namespace wardroom
