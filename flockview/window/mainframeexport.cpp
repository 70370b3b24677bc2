// The main window's exports: the records to a CSV file (on a worker, with progress) and the record
// list to the printer or its preview.
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "common/settingsstore.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/reports/core/csvexport.h"
#include "flockview/reports/core/windowjobs.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/longwork.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframe.h"
#include "flockview/window/mainframeparts.h"
#include "platform/specialfolders.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"
#include "widgets/pagedoutput.h"

namespace flockview::ui {

using namespace frame;

namespace {

const char* const kNoDatabaseText =
    "There is no open database. First open the database you wish to export.";

}  // namespace

// Refuses without a loaded database. Otherwise it asks for a .csv or .txt path, through the
// file-dialog seam when one is set and Qt's save dialog when not, and exports every record or only
// the selected ones. The export runs through RunWork, and the command ends with a success or error
// message.
void CMainFrame::ExportCommand(bool selectedOnly) {
  if (!d_->db.Loaded()) {
    ui_.Message(kNoDatabaseText, "No open database", platform::Buttons::Ok,
                platform::Icon::Information);
    return;
  }
  FileDialogRequest request;
  request.save = true;
  request.filter = "CSV Data File (*.csv)|*.csv|Text Data File (*.txt)|*.txt||";
  // The remembered folder while it exists, else the user's documents; named after the database.
  const CCsvExport::DialogStart start = CCsvExport::ExportDialogStart(
      platform::ToNativePath(settings_.ReadString(platform::Hive::CurrentUser, kPrefsKey, "ExportFolder", "")),
      platform::GetSpecialFolder(platform::SpecialFolder::UserDocuments), d_->db.Path());
  request.initialFolder = start.folder;
  request.initialName = start.name;
  std::optional<std::string> path;
  if (seams_.fileDialog) {
    path = seams_.fileDialog(this, request);
  } else {
    const QString chosen = QFileDialog::getSaveFileName(
        this, QString(), Latin1(request.initialFolder + "/" + request.initialName), QtFilter(request.filter));
    // An empty result means the dialog was cancelled: path stays unset and the command returns
    // below.
    if (!chosen.isEmpty()) path = FromQt(chosen);
  }
  if (!path) return;
  // The folder is remembered only once a path was chosen. FolderOf gives an empty string for a
  // path with no '/'.
  settings_.WriteString(platform::Hive::CurrentUser, kPrefsKey, "ExportFolder", FolderOf(*path));
  std::vector<std::string> header;
  for (const HrColumnInfo& c : HrColumns()) header.push_back(c.name);
  ExportJob job;
  job.path = *path;
  // The job points at the database's own record list rather than a copy of it.
  job.records = &d_->db.Records();
  job.hrHeader = std::move(header);
  job.selectedOnly = selectedOnly;
  // The records of the selected rows, known by address (the list keeps its records in place).
  if (selectedOnly)
    for (const CHSRRecord* r : SelectedRecords()) job.chosen.insert(r);
  std::string error;
  // The lambda captures job and error by reference, and error is read as soon as RunWork returns.
  RunWork({"Exporting Records", false}, [&](platform::Progress& progress, platform::UserInteraction&) {
    error = RunExportJob(job, progress);
  });
  // An empty error string is how RunExportJob signals success.
  if (!error.empty()) {
    ui_.Message(std::string("Could not write to the specified file\n") + error, "Export failed",
                platform::Buttons::Ok, platform::Icon::Error);
    return;
  }
  ui_.Message("Database exported as '" + *path + "'.", "Export complete.", platform::Buttons::Ok,
              platform::Icon::Information);
}

// Prints the record list, or previews it, through a seam when set, else Qt's dialogs.
void CMainFrame::PrintListCommand(bool preview) {
  list_->setFocus();  // the list becomes the active view
  // The printer is created once and kept in d_, so the same QPrinter serves every later print and
  // preview.
  if (!d_->printer) d_->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinter& printer = *d_->printer;
  if (preview) {
    // Renders the list onto whichever printer the preview hands in.
    auto paint = [this](QPrinter* p) { list_->PrintList(*p); };
    if (seams_.printPreview) {
      seams_.printPreview(this, printer, paint);
    } else {
      widgets::ShowPrintPreview(printer, this, paint, QStringLiteral("listPreview"));
    }
    return;
  }
  bool ok;
  if (seams_.printDialog) {
    ok = seams_.printDialog(this, printer);
  } else {
    QPrintDialog dialog(&printer, this);
    ok = dialog.exec() == QDialog::Accepted;
  }
  // Nothing is printed when the dialog is cancelled.
  if (ok) list_->PrintList(printer);
}

}  // namespace flockview::ui
