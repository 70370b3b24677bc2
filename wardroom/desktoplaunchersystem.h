#pragma once
// The launcher's real surroundings: the product's named mutex, the program-files folder of the
// special folders, starting programs with an argument vector, and the X display's windows.
#include <functional>

#include "wardroom/launchersystem.h"

typedef struct _XDisplay Display;

namespace wardroom {

class DesktopLauncherSystem : public LauncherSystem {
 public:
  using PauseFunction = std::function<void(int milliseconds)>;

  /// Works on the display (not owned; it must outlive this object). `pause` replaces the plain
  /// sleep of Pause() when given.
  explicit DesktopLauncherSystem(Display* display, PauseFunction pause = {});

  bool ProductRunning() override;
  std::string ProgramFilesFolder() override;
  bool FileExists(const std::string& path) override;
  std::string Start(const std::vector<std::string>& argv) override;
  void Pause(int milliseconds) override;
  std::optional<common::WindowEntry> FindWindow(const std::string& pattern) override;
  std::string BringForwardAndCommand(const common::WindowEntry& window, long command) override;

 private:
  Display* display_;
  PauseFunction pause_;
};

}  // namespace wardroom
