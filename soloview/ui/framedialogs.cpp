/*
 * Builds the standard set of dialog functions for the main window: each slot in FrameDialogs gets
 * either a Qt dialog run modally or a desktop opener. The file dialogs return an empty path on
 * cancel. Paths pass between Qt strings and std::string in the local 8-bit encoding, both in and
 * out.
 */
#include "soloview/ui/framedialogs.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "common/shortcut.h"
#include "common/urlutil.h"
#include "soloview/ui/userinfodialog.h"
#include "widgets/pagedoutput.h"

namespace soloview {

namespace {

std::string ChooseDataFile(QWidget* parent) {
  QFileDialog dialog(parent, "Select user whose data will be used for the report...");
  dialog.setNameFilters({"User Data File (*.tid)", "All Files (*)"});
  dialog.setDefaultSuffix("tid");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setLabelText(QFileDialog::FileName, "User &name");
  // A cancel, or an accepted dialog with no selection, returns the empty path that callers treat
  // as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toLocal8Bit().toStdString();
}

std::string ChooseCsvFile(const std::string& proposal, QWidget* parent) {
  const QString name = QString::fromLocal8Bit(proposal.c_str());
  QFileDialog dialog(parent, QString(), name, "CSV File (*.csv);;Text File (*.txt)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt appends this suffix when the typed name has none.
  dialog.setDefaultSuffix("CSV");
  dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toLocal8Bit().toStdString();
}

bool Print(QPrinter& printer, int lastPage, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  // Limits the range to the document's pages and preselects all of them.
  dialog.setMinMax(1, lastPage);
  dialog.setFromTo(1, lastPage);
  return dialog.exec() == QDialog::Accepted;
}

void Preview(QPrinter& printer, const std::function<void(QPrinter*)>& paint, QWidget* parent) {
  widgets::ShowPrintPreview(printer, parent, paint);
}

void PageSetup(QPrinter& printer, QWidget* parent) {
  QPageSetupDialog dialog(&printer, parent);
  // The outcome is ignored; whatever the operator chose is kept in the printer itself.
  dialog.exec();
}

void UserInfo(const ReportHeader& header, QWidget* parent) {
  CUserInfoDlg dialog(header, parent);
  dialog.exec();
}

}  // namespace

FrameDialogs FrameDialogs::Standard() {
  FrameDialogs d;
  d.chooseDataFile = ChooseDataFile;
  d.chooseCsvFile = ChooseCsvFile;
  d.print = Print;
  d.preview = Preview;
  d.pageSetup = PageSetup;
  d.userInfo = UserInfo;
  d.openInBrowser = [](const std::string& target) { return common::OpenInBrowser(target, false); };
  d.openFile = [](const std::string& path) { return common::OpenFileOrShortcut(path); };
  return d;
}

}  // namespace soloview
