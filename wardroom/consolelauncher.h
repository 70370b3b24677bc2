#pragma once
// Asks the installed monitoring product (Tenvora or Pallwick) to open its Administrator Console:
// checks the installation, offers to start the product when it is not running, then finds its
// main window and posts it the console command. Every outcome but success ends with a message.
#include <string>
#include <vector>

#include "platform/userinteraction.h"
#include "wardroom/launchersystem.h"

namespace wardroom {

enum class LaunchOutcome {
  CommandSent,         ///< the product's window took the console command
  DoubleInstallation,  ///< both products are installed
  NotInstalled,        ///< neither product is installed (and none runs)
  LaunchDeclined,      ///< the operator did not want the product started
  WindowNotFound,      ///< no window of the product (or it did not take the command)
};

/// Where a product's executable may be installed, in probing order: "<name>/<name>.exe" below the
/// program-files folder, which stands for both Windows program-files folders ("Program Files" and
/// "Program Files (x86)"). Empty when the folder is unknown.
std::vector<std::string> ProductPaths(const std::string& product,
                                      const std::string& programFilesFolder);

class ConsoleLauncher {
 public:
  /// Both are used for the launcher's lifetime, not owned.
  ConsoleLauncher(LauncherSystem& system, platform::UserInteraction& ui);

  /// Does the whole job once and tells how it ended.
  LaunchOutcome Run();

  /// "Tenvora" or "Pallwick" once detected, before that kNamePlaceholder.
  const std::string& ProductName() const { return name_; }

 private:
  std::string FirstInstalledPath(const std::string& product);

  LauncherSystem& system_;
  platform::UserInteraction& ui_;
  std::string name_;
};

}  // namespace wardroom
