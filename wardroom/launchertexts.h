#pragma once
// Wardroom's fixed values and the texts it shows.
#include <string>

namespace wardroom {

/// Named mutex the running monitoring product holds.
inline constexpr const char* kProductMutex = "TenvoraApplication";
/// How long the probe waits for the product's mutex before counting the product as running, in
/// milliseconds.
inline constexpr int kMutexWaitMs = 100;
/// Pause after starting the product before looking for its window, in milliseconds.
inline constexpr int kStartPauseMs = 4000;
/// Menu command of the product's main window that opens its Administrator Console.
inline constexpr long kAdminConsoleCommand = 32825;

inline constexpr const char* kTenvora = "Tenvora";
inline constexpr const char* kPallwick = "Pallwick";
/// The product name before one is detected.
inline constexpr const char* kNamePlaceholder = "[Tenvora must be installed to use Admin Tools]";

inline constexpr const char* kDoubleInstallationText =
    "You appear to have both Tenvora and Pallwick installed. You should uninstall one of them.";
inline constexpr const char* kDoubleInstallationCaption = "Double Installation";

inline constexpr const char* kInstallText =
    "Tenvora (or Pallwick) must be installed and running on your computer to launch the "
    "Administrator Console. Please install your organization's Tenvora installation package.";
inline constexpr const char* kInstallCaption = "Install Tenvora";

inline std::string LaunchQuestionText(const std::string& name) {
  return name + " must be running on your computer to access the Administrator Console.\n\nLaunch " +
         name + "?";
}
inline std::string LaunchQuestionCaption(const std::string& name) { return "Launch " + name + "?"; }

inline std::string DeclinedText(const std::string& name) {
  return "Administrator Console can't be launched because " + name + " is not running.";
}
inline constexpr const char* kDeclinedCaption = "Exiting";

inline std::string NotRunningText(const std::string& name) {
  return name + " is not running. Please launch " + name + " and try again.";
}
inline constexpr const char* kNotRunningCaption = "Error";

/// Title pattern of the product's main window: the product name and a hyphen.
inline std::string MainWindowPattern(const std::string& name) { return name + "-"; }

}  // namespace wardroom
