// The demo company's window as the window tests open it: this user's settings cleared, a fresh work
// folder, the small company of 75 made from one seed (so no run depends on the clock's dice), and the
// operator's answers scripted.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <string>
#include <utility>

#include "flockview/app/core/appconfig.h"
#include "flockview/app/ui/appdialogs.h"
#include "common/settingsstore.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframe.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview::ui::windowtest {

/// One company whose people fill eight departments or more.
constexpr uint32_t kDemoSeed = 1213;

/// Clears this user's settings and gives them a fresh work folder; returns the folder.
inline std::string FreshDemoSettings() {
  platform::Registry& reg = platform::Registry::Default();
  reg.DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  const std::string work = testsupport::MakeTempDir("work");
  reg.SetString(platform::Hive::CurrentUser, kFlockviewKey, "WorkFolder", work);
  return work;
}

/// A demo start with these dialogs (the size question answered "75" unless the test answers it) and
/// this message seam.
inline CFlockviewApp::Options DemoOptions(AppDialogs dialogs, platform::UserInteraction& ui) {
  if (!dialogs.demoSize) dialogs.demoSize = [](QWidget*) { return 75; };
  CFlockviewApp::Options options;
  options.demo = true;
  options.demoSeed = kDemoSeed;
  options.dialogs = std::move(dialogs);
  options.ui = &ui;
  return options;
}

/// Shows the window (resized unless width is 0), starts it on the demo company, runs the automatic
/// load and releases the restore lock. Returns the main frame, or null when the start did not go on
/// to the automatic load.
inline CMainFrame* StartDemoWindow(CFlockviewApp& app, common::SettingsStore& store, int width = 1400,
                                   int height = 860) {
  if (width > 0) app.Window()->resize(width, height);
  app.Window()->show();
  if (app.Start(ParseStartupArgs({"DEMO"})) != StartupNext::AutoLoad) return nullptr;
  auto* frame = qobject_cast<CMainFrame*>(app.Window());
  if (!frame) return nullptr;
  frame->AutomaticLoad();
  QApplication::processEvents();
  store.ReleaseRestoreMutex();
  return frame;
}

/// Lets the window's events run for ms milliseconds.
inline void Wait(int ms) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace flockview::ui::windowtest
