#include "wardroom/desktoplaunchersystem.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/x11/windowcommand.h"
#include "common/x11/windowlist.h"
#include "platform/namedmutex.h"
#include "platform/shell.h"
#include "platform/specialfolders.h"
#include "wardroom/launchertexts.h"

namespace wardroom {

DesktopLauncherSystem::DesktopLauncherSystem(Display* display, PauseFunction pause)
    : display_(display), pause_(std::move(pause)) {}

bool DesktopLauncherSystem::ProductRunning() {
  // The product holds its mutex for as long as it runs. A holder that lets go within the wait (say
  // another launcher probing at the same moment) is not the product.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMutexWaitMs);
  for (;;) {
    if (!platform::NamedMutex::IsHeldElsewhere(kProductMutex)) return false;
    if (std::chrono::steady_clock::now() >= deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string DesktopLauncherSystem::ProgramFilesFolder() {
  return platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles, false);
}

bool DesktopLauncherSystem::FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string DesktopLauncherSystem::Start(const std::vector<std::string>& argv) {
  platform::SpawnResult result = platform::Spawn(argv, false);
  if (result.ok) return {};
  return result.error.empty() ? "the program could not be started" : result.error;
}

void DesktopLauncherSystem::Pause(int milliseconds) {
  if (pause_) {
    pause_(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

std::optional<common::WindowEntry> DesktopLauncherSystem::FindWindow(const std::string& pattern) {
  common::WindowList list(display_);
  if (list.FindWindows(pattern) == 0) return std::nullopt;
  return *list.Results();
}

std::string DesktopLauncherSystem::BringForwardAndCommand(const common::WindowEntry& window,
                                                          long command) {
  // A window that cannot be brought forward may still take the command; only the delivery counts.
  common::BringWindowForward(display_, window.window);
  return common::PostWindowCommand(display_, window.window, command);
}

}  // namespace wardroom
