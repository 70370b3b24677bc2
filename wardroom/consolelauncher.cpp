#include "wardroom/consolelauncher.h"

#include "wardroom/launchertexts.h"

namespace wardroom {

std::vector<std::string> ProductPaths(const std::string& product,
                                      const std::string& programFilesFolder) {
  // A Windows installation probes "c:\Program Files\<name>\<name>.exe" and then the same below
  // "c:\Program Files (x86)"; both folders stand for the one program-files folder here, so the
  // two places are one path.
  if (programFilesFolder.empty()) return {};
  std::string folder = programFilesFolder;
  if (folder.back() != '/') folder += '/';
  return {folder + product + "/" + product + ".exe"};
}

ConsoleLauncher::ConsoleLauncher(LauncherSystem& system, platform::UserInteraction& ui)
    : system_(system), ui_(ui), name_(kNamePlaceholder) {}

std::string ConsoleLauncher::FirstInstalledPath(const std::string& product) {
  for (const std::string& path : ProductPaths(product, system_.ProgramFilesFolder())) {
    if (system_.FileExists(path)) return path;
  }
  return {};
}

LaunchOutcome ConsoleLauncher::Run() {
  const bool running = system_.ProductRunning();
  const bool tenvora = !FirstInstalledPath(kTenvora).empty();
  const bool pallwick = !FirstInstalledPath(kPallwick).empty();

  if (tenvora && pallwick) {
    ui_.Message(kDoubleInstallationText, kDoubleInstallationCaption);
    return LaunchOutcome::DoubleInstallation;
  }
  if (pallwick) {
    name_ = kPallwick;
  } else if (tenvora) {
    name_ = kTenvora;
  }

  if (!running) {
    if (!tenvora && !pallwick) {
      ui_.Message(kInstallText, kInstallCaption);
      return LaunchOutcome::NotInstalled;
    }
    platform::Answer answer = ui_.Message(LaunchQuestionText(name_), LaunchQuestionCaption(name_),
                                          platform::Buttons::YesNo);
    if (answer != platform::Answer::Yes) {
      ui_.Message(DeclinedText(name_), kDeclinedCaption);
      return LaunchOutcome::LaunchDeclined;
    }
    // A start that fails shows up below as a product that is not running.
    const std::string path = FirstInstalledPath(name_);
    if (!path.empty()) system_.Start({path});
    system_.Pause(kStartPauseMs);
  }

  if (std::optional<common::WindowEntry> window = system_.FindWindow(MainWindowPattern(name_))) {
    if (system_.BringForwardAndCommand(*window, kAdminConsoleCommand).empty()) {
      return LaunchOutcome::CommandSent;
    }
  }
  ui_.Message(NotRunningText(name_), kNotRunningCaption);
  return LaunchOutcome::WindowNotFound;
}

}  // namespace wardroom
