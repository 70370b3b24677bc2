/*
 * Starts the windowed program: it moves an old recent-file list, takes the restore mutex, reads
 * the command line, opens any named file and runs the event loop. The mutex is released on both
 * exit paths.
 */
#include "soloview/ui/soloviewapp.h"

#include <QApplication>
#include <QTimer>

#include "common/settingsstore.h"
#include "soloview/core/fileaccess.h"
#include "soloview/ui/mainframe.h"

namespace soloview {

StartupRequest ParseStartup(const std::vector<std::string>& args) {
  StartupRequest r;
  // The token counts wherever it appears; the first other non-switch argument decides between a
  // file and the choose request, and later ones are ignored, so {"-style", "a.tid", "b.tid"} gives
  // file a.tid.
  for (const std::string& a : args) {
    if (a == "TENVORA" || a == "-TENVORA" || a == "/TENVORA") {
      r.token = true;
      continue;
    }
    if (a.empty() || a[0] == '-') continue;  // switches of the toolkit
    if (r.file.empty() && !r.chooseFile) {
      if (a == "Z:\\ChooseReportToView")
        r.chooseFile = true;
      else
        r.file = a;
    }
  }
  return r;
}

bool MigrateRecentFiles() {
  common::SettingsStore& store = common::SettingsStore::Instance();
  const char* oldKey = "Software\\Tenvora\\Tenvora Reports\\Recent File List";
  // An empty File1 counts as no old list, so nothing moves and the old key stays.
  if (store.ReadString(platform::Hive::CurrentUser, oldKey, "File1", "").empty()) return false;
  for (int i = 1; i <= 16; ++i) {
    const std::string name = "File" + std::to_string(i);
    const std::string v = store.ReadString(platform::Hive::CurrentUser, oldKey, name, "");
    if (!v.empty()) store.WriteString(platform::Hive::CurrentUser, kRecentFileKey, name, v);
  }
  // Deleting the parent key removes the old list along with everything else under it.
  store.DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora\\Tenvora Reports");
  return true;
}

int RunWindowed(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Soloview");
  QApplication::setApplicationVersion("1.0.0");
  std::vector<std::string> args;
  for (int i = 1; i < QApplication::arguments().size(); ++i)
    args.push_back(QApplication::arguments()[i].toLocal8Bit().toStdString());

  common::SettingsStore& store = common::SettingsStore::Instance();
  MigrateRecentFiles();
  store.TakeRestoreMutex();

  const StartupRequest request = ParseStartup(args);
  FileAccess::Instance().SetCommandLineFlag(request.token);

  SoloviewSettings settings(store);
  CMainFrame frame(settings);
  // A named file that fails to open ends the program with 1 before the window is shown.
  if (!request.file.empty() && !frame.OpenFile(request.file)) {
    store.ReleaseRestoreMutex();
    return 1;
  }
  frame.KeepOnScreen();
  frame.show();
  // Once the window manager has framed it, the real frame decides.
  QTimer::singleShot(0, &frame, &CMainFrame::KeepOnScreen);
  // Deferring to the loop lets the open dialog come up over the window once it is shown.
  if (request.chooseFile) QTimer::singleShot(0, &frame, &CMainFrame::OnFileOpen);
  const int code = app.exec();
  store.ReleaseRestoreMutex();
  return code;
}

}  // namespace soloview
