#pragma once
// What the files of the main window share: the command identifiers, the preferences key, small
// text and file helpers and the window's private state.
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/x11/keylocks.h"
#include "common/x11/x11connection.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/listcolumns.h"
#include "flockview/reports/core/recordlist.h"
#include "flockview/window/mainframe.h"

class QAction;
class QMenu;
class QPrinter;

namespace flockview::ui::frame {

inline const char* const kPrefsKey = "Software\\Tenvora\\Flockview\\Flockview";
inline const char* const kThisVersion = "5.0.17.0";

// Command identifiers the window routes.
enum Command {
  kAutoLoadCmd = 32775,
  kRebuildCmd = 32774,
  kFindAllCmd = 32777,
  kFindCmd = 32778,
  kExportAllCmd = 32788,
  kFindSelectedCmd = 32790,
  kHideResolvedCmd = 32791,
  kWebsiteCmd = 32792,
  kExportShownCmd = 32793,
  kSaveCmd = 32797,
  kSaveAsCmd = 32798,
  kOpenFileCmd = 32799,
  kPrintListCmd = 32801,
  kPreviewListCmd = 32802,
  kPrintReportCmd = 32803,
  kPreviewReportCmd = 32804,
  kSelectAllCmd = 32847,
  kEmailCmd = 32849,
  kHelpCmd = 32850,
  kSettingsCmd = 32852,
  kDemoRestartCmd = 32854,
  kSoloviewCmd = 32862,
  kZoomInCmd = 32863,
  kZoomOutCmd = 32864,
  kComparePeriodsCmd = 32870,
  kTrendsCmd = 32871,
  kNewCmd = 57600,
  kPrintSetupCmd = 57606,
  kCopyCmd = 57634,
  kAboutCmd = 57664,
  kExitCmd = 57665,
  kToolbarCmd = 59392,
  kStatusBarCmd = 59393,
  kDisplayColumnBase = 36000,
};

inline QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string FromQt(const QString& s) { return s.toLatin1().toStdString(); }

inline bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "Name (*.ext)|*.ext|..." as a Qt name filter list.
inline QString QtFilter(const std::string& filter) {
  QStringList parts = Latin1(filter).split('|', Qt::SkipEmptyParts);
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const QString pattern = parts[i + 1];
    if (!name.contains('(')) name += " (" + pattern + ")";
    out << name;
  }
  return out.join(";;");
}

}  // namespace flockview::ui::frame

namespace flockview::ui {

struct CMainFrame::Private {
  explicit Private(platform::UserInteraction& ui) : db(ui) {}
  CHSRDatabase db;
  std::map<int, QAction*> actions;
  QAction* hideResolvedAction = nullptr;
  QMenu* actionsMenu = nullptr;
  QAction* demoRestartAction = nullptr;
  DocumentPath pending;
  std::unique_ptr<QPrinter> printer;
  std::vector<ListColumn> table;
  // Long work runs on a worker: the report and the status line, which read the user table and the
  // build's counts that the work may be changing, wait until it has ended.
  bool working = false;
  bool reportPending = false;
  bool statusPending = false;
  // The lock lights of the X display the window is shown on (none offscreen).
  std::unique_ptr<common::X11Connection> x11;
  std::unique_ptr<common::KeyLockIndicators> keyLocks;
};

}  // namespace flockview::ui
