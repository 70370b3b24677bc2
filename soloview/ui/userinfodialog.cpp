/*
 * Shows six text fields of a ReportHeader as labelled, read-only line edits in a form, above a
 * single OK button that accepts the dialog.
 */
#include "soloview/ui/userinfodialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace soloview {

CUserInfoDlg::CUserInfoDlg(const ReportHeader& h, QWidget* parent) : QDialog(parent) {
  setWindowTitle("User Information");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Each call adds one read-only row. The header bytes are read as Latin-1, one character per
  // byte, and the object name lets code find the edit with findChild.
  auto add = [&](const char* label, const std::string& value, const char* name) {
    auto* edit = new QLineEdit(QString::fromLatin1(value.c_str()), this);
    edit->setReadOnly(true);
    edit->setObjectName(name);
    form->addRow(label, edit);
  };
  add("Organization:", h.organization, "organization");
  add("Windows Username:", h.windowsUser, "windowsUser");
  add("Tenvora Profile Name:", h.profileName, "profileName");
  add("Employee ID:", h.employeeId, "employeeId");
  add("Department:", h.department, "department");
  add("Location:", h.location, "location");
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  // The width is fixed at 420 pixels; the height follows the layout's hint for the six rows.
  resize(420, sizeHint().height());
}

}  // namespace soloview
