/*
 * Builds four Qt dialogs: the settings editor over a SettingsForm, a change-password form, a
 * password prompt and a demo-size chooser. The settings dialog's constructor lays out its groups,
 * fills the controls from the form and wires them up. Check-box and radio toggles re-run
 * UpdateEnabling, and the browse buttons call the caller's AppDialogs callbacks. Form() then reads
 * the controls back over a copy of the form first given. All strings cross between std::string and
 * QString through the Latin-1 helpers Qt8 and From8.
 */
#include "flockview/app/ui/settingsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "flockview/app/core/democompany.h"

namespace flockview::ui {
namespace {

// Each byte becomes one character, so Latin-1 text round-trips through From8; toLatin1 turns
// characters outside Latin-1 into '?'.
QString Qt8(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
std::string From8(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Sets the object name and returns the same widget, so a control can be created, named and stored
// in one expression; the names are how tests find controls.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The validator limits input to 0–99999, so at most five digits. The fixed width is six zeros plus
// 12 px, enough for five digits and the frame. The validator is parented to the edit, which owns
// it.
QLineEdit* NumberEdit(const char* name, QWidget* parent) {
  auto* edit = Named(new QLineEdit(parent), name);
  // QIntValidator lets an empty or partial entry stand while editing, so Form() can return an
  // empty string for these fields.
  edit->setValidator(new QIntValidator(0, 99999, edit));
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

// Indent of controls that belong to the check box or radio above them.
int Indent(QWidget* w) { return w->fontMetrics().horizontalAdvance(QStringLiteral("MMM")); }

}  // namespace

// Stores a copy of the form in loaded_, which Form() starts from. browsers_ is held by reference,
// so the AppDialogs object must outlive the dialog. resetPassword may be empty; it is tested
// before each call.
CSettingsDlg::CSettingsDlg(const SettingsForm& form, const AppDialogs& browsers,
                           std::function<void()> resetPassword, QWidget* parent)
    : QDialog(parent), loaded_(form), browsers_(browsers), resetPassword_(std::move(resetPassword)) {
  setObjectName(QStringLiteral("settingsDialog"));
  setWindowTitle(QStringLiteral("Flockview Settings"));
  auto* top = new QVBoxLayout(this);

  // ---- Data Source ----
  auto* source = Named(new QGroupBox(QStringLiteral("Data Source"), this), "dataSourceGroup");
  auto* grid = new QGridLayout(source);
  // Column 0 is an empty indent the width of "MMM". Widgets placed from column 1 sit indented
  // under check boxes that span all four columns. Column 2, holding the edits, takes any extra
  // width.
  grid->setColumnMinimumWidth(0, Indent(this));
  grid->setColumnStretch(2, 1);
  int row = 0;
  dataFiles_ = Named(new QCheckBox(QStringLiteral("&Flockview should use networked data (TID) files as it's data source"), source), "dataFilesCheck");
  grid->addWidget(dataFiles_, row++, 0, 1, 4);
  dataFolderLabel_ = Named(new QLabel(QStringLiteral("&Located in folder:"), source), "dataFolderLabel");
  dataFolder_ = Named(new QLineEdit(source), "dataFolderEdit");
  dataFolderLabel_->setBuddy(dataFolder_);
  dataFolderBrowse_ = Named(new QPushButton(QStringLiteral("B&rowse"), source), "dataFolderBrowse");
  grid->addWidget(dataFolderLabel_, row, 1);
  grid->addWidget(dataFolder_, row, 2);
  grid->addWidget(dataFolderBrowse_, row++, 3);
  auto* hrLabel = Named(new QLabel(QStringLiteral("HR Data File Location:"), source), "hrFileLabel");
  hrFile_ = Named(new QLineEdit(source), "hrFileEdit");
  auto* hrBrowse = Named(new QPushButton(QStringLiteral("Browse"), source), "hrFileBrowse");
  // Spans columns 0–1 so the HR row starts flush left, not indented.
  grid->addWidget(hrLabel, row, 0, 1, 2);
  grid->addWidget(hrFile_, row, 2);
  grid->addWidget(hrBrowse, row++, 3);
  // Created without text; UpdateEnabling sets the caption from ReportsCheckText according to the
  // data-files box.
  reports_ = Named(new QCheckBox(source), "reportsCheck");
  grid->addWidget(reports_, row++, 0, 1, 4);
  // Button IDs are the ReportSource values, so checkedId() in Form() converts straight back to the
  // enum.
  sources_ = new QButtonGroup(this);
  networkRadio_ = Named(new QRadioButton(QStringLiteral("In the &network folder:"), source), "networkRadio");
  clientRadio_ = Named(new QRadioButton(QStringLiteral("On the Tenvora &webserver using client ID:"), source), "clientRadio");
  urlRadio_ = Named(new QRadioButton(QStringLiteral("On an internet server at URL:"), source), "urlRadio");
  sources_->addButton(networkRadio_, static_cast<int>(ReportSource::NetworkFolder));
  sources_->addButton(clientRadio_, static_cast<int>(ReportSource::ClientId));
  sources_->addButton(urlRadio_, static_cast<int>(ReportSource::InternetUrl));
  network_ = Named(new QLineEdit(source), "networkEdit");
  networkBrowse_ = Named(new QPushButton(QStringLiteral("Brow&se"), source), "networkBrowse");
  client_ = Named(new QLineEdit(source), "clientEdit");
  url_ = Named(new QLineEdit(source), "urlEdit");
  grid->addWidget(networkRadio_, row, 1);
  grid->addWidget(network_, row, 2);
  grid->addWidget(networkBrowse_, row++, 3);
  grid->addWidget(clientRadio_, row, 1);
  grid->addWidget(client_, row++, 2);
  grid->addWidget(urlRadio_, row, 1);
  grid->addWidget(url_, row++, 2);
  masterLabel_ = Named(new QLabel(QStringLiteral("Store reports &downloaded from network/server in local or network folder:"), source), "masterLabel");
  master_ = Named(new QLineEdit(source), "masterEdit");
  masterLabel_->setBuddy(master_);
  masterBrowse_ = Named(new QPushButton(QStringLiteral("Brows&e"), source), "masterBrowse");
  // The label takes its own row across columns 1–3; the edit goes below it over columns 1–2,
  // beside its browse button.
  grid->addWidget(masterLabel_, row++, 1, 1, 3);
  grid->addWidget(master_, row, 1, 1, 2);
  grid->addWidget(masterBrowse_, row++, 3);
  // Folder and file paths are long: give their edits room for one.
  for (QLineEdit* edit : {dataFolder_, hrFile_, network_, client_, url_})
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 44);
  top->addWidget(source);

  // ---- Defaults ----
  auto* defaults = Named(new QGroupBox(QStringLiteral("Defaults"), this), "defaultsGroup");
  auto* dl = new QVBoxLayout(defaults);
  // Adds one horizontal row to the Defaults group: optional leading space, the widgets, then a
  // stretch that keeps them left-aligned.
  auto line = [&](std::initializer_list<QWidget*> widgets, int indent = 0) {
    auto* h = new QHBoxLayout;
    if (indent) h->addSpacing(indent);
    for (QWidget* w : widgets) h->addWidget(w);
    h->addStretch(1);
    dl->addLayout(h);
  };
  aging_ = Named(new QCheckBox(QStringLiteral("&By default, searches should look at data from the past"), defaults), "agingCheck");
  agingDays_ = NumberEdit("agingDaysEdit", defaults);
  line({aging_, agingDays_, new QLabel(QStringLiteral("days."), defaults)});
  relInactive_ = Named(new QCheckBox(QStringLiteral("Search results should omit users with less than"), defaults), "relInactiveCheck");
  relMins_ = NumberEdit("relInactiveMinsEdit", defaults);
  line({relInactive_, relMins_, new QLabel(QStringLiteral("minutes of average activity per day, or"), defaults)});
  relDays_ = NumberEdit("relInactiveDaysEdit", defaults);
  // Continuation of the relative-inactivity check box, indented so it reads as part of that
  // option.
  line({new QLabel(QStringLiteral("less than"), defaults), relDays_,
        new QLabel(QStringLiteral("% of days of activity within the report period."), defaults)},
       Indent(this));
  inactive_ = Named(new QCheckBox(QStringLiteral("Ignore users with no new data in the last"), defaults), "inactiveCheck");
  inactiveDays_ = NumberEdit("inactiveDaysEdit", defaults);
  line({inactive_, inactiveDays_, new QLabel(QStringLiteral("days."), defaults)});
  autoLoad_ = Named(new QCheckBox(QStringLiteral("When Flockview starts up, &automatically load the primary database"), defaults), "autoLoadCheck");
  line({autoLoad_});
  minGroup_ = NumberEdit("minGroupEdit", defaults);
  // Narrows the range of this edit to 0–1000.
  minGroup_->setValidator(new QIntValidator(0, 1000, minGroup_));
  line({new QLabel(QStringLiteral("Hide groups of fewer than"), defaults), minGroup_,
        new QLabel(QStringLiteral("users in group reports"), defaults)});
  top->addWidget(defaults);

  // ---- Password Protection ----
  auto* password = Named(new QGroupBox(QStringLiteral("Password Protection"), this), "passwordGroup");
  auto* pl = new QHBoxLayout(password);
  reqPass_ = Named(new QCheckBox(QStringLiteral("Req&uire that I enter a password each time I launch Flockview"), password), "reqPassCheck");
  resetPasswordButton_ = Named(new QPushButton(QStringLiteral("Reset &Password"), password), "resetPasswordButton");
  pl->addWidget(reqPass_);
  pl->addStretch(1);
  pl->addWidget(resetPasswordButton_);
  top->addWidget(password);

  // ---- Notifications ----
  auto* notifications = Named(new QGroupBox(QStringLiteral("Notifications"), this), "notificationsGroup");
  auto* nl = new QVBoxLayout(notifications);
  notify_ = Named(new QCheckBox(QStringLiteral("Notify &me (via a popup window) when new Health Status Reports are submitted"), notifications), "notifyCheck");
  auto* note = new QLabel(QStringLiteral("(Note: this requires that Tenvora be running on your computer)"), notifications);
  note->setContentsMargins(Indent(this), 0, 0, 0);
  nl->addWidget(notify_);
  nl->addWidget(note);
  top->addWidget(notifications);

  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttons");
  top->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // ---- Values ----
  dataFiles_->setChecked(form.dataFiles);
  // The demo's own folder is shown as the data folder in use; what OK stores stays the real one.
  dataFolder_->setText(Qt8(form.demoFolder.empty() ? form.dataFolder : form.demoFolder));
  // The tooltip appears only in demo mode, explaining why the shown folder differs from the stored
  // one.
  if (!form.demoFolder.empty()) dataFolder_->setToolTip(QStringLiteral("The demo company's data files (demo mode)"));
  hrFile_->setText(Qt8(form.hrDataFile));
  reports_->setChecked(form.reports);
  network_->setText(Qt8(form.networkFolder));
  client_->setText(Qt8(form.clientId));
  url_->setText(Qt8(form.internetUrl));
  // An ID with no button in the group gives null here, leaving every radio unchecked; Form() then
  // reports ReportSource::None.
  if (QAbstractButton* b = sources_->button(static_cast<int>(form.source))) b->setChecked(true);
  master_->setText(Qt8(form.masterFolder));
  aging_->setChecked(form.aging);
  agingDays_->setText(Qt8(form.agingDays));
  relInactive_->setChecked(form.ignoreRelInactive);
  relMins_->setText(Qt8(form.relInactiveMins));
  relDays_->setText(Qt8(form.relInactiveDays));
  inactive_->setChecked(form.ignoreInactive);
  inactiveDays_->setText(Qt8(form.inactiveDays));
  autoLoad_->setChecked(form.autoLoad);
  minGroup_->setText(Qt8(form.minGroup));
  // A locked value shows but cannot be edited, so Form() returns the loaded text unchanged.
  minGroup_->setEnabled(!form.minGroupLocked);
  reqPass_->setChecked(form.requirePassword);
  notify_->setChecked(form.checkStatusReports);

  // Only boxes that gate other controls are wired; autoLoad_ and notify_ enable nothing. These
  // connections come after the values are set, so loading the form does not trigger updates.
  for (QCheckBox* box : {dataFiles_, reports_, aging_, relInactive_, inactive_, reqPass_})
    connect(box, &QCheckBox::toggled, this, &CSettingsDlg::UpdateEnabling);
  connect(sources_, &QButtonGroup::idToggled, this, &CSettingsDlg::UpdateEnabling);
  connect(dataFolderBrowse_, &QPushButton::clicked, this,
          [this] { BrowseFolder(dataFolder_, "Select Network Data Folder"); });
  connect(networkBrowse_, &QPushButton::clicked, this,
          [this] { BrowseFolder(network_, "Select Network Folder"); });
  connect(masterBrowse_, &QPushButton::clicked, this,
          [this] { BrowseFolder(master_, "Select Status Report Download Folder"); });
  connect(hrBrowse, &QPushButton::clicked, this, &CSettingsDlg::BrowseHrFile);
  connect(resetPasswordButton_, &QPushButton::clicked, this, [this] {
    if (resetPassword_) resetPassword_();
  });
  // Applies the enabled states once for the loaded values, since the setChecked calls above ran
  // before any connection existed.
  UpdateEnabling();
}

// Recomputes every dependent control's enabled state from the current checks alone, so it can run
// any number of times and in any order of toggles.
void CSettingsDlg::UpdateEnabling() {
  const bool files = dataFiles_->isChecked();
  const bool demo = !loaded_.demoFolder.empty();
  dataFolderLabel_->setEnabled(files);
  dataFolder_->setEnabled(files);
  // In demo mode the folder edit is read-only and its browse button disabled, so the shown demo
  // folder cannot be changed; the label and edit still follow the data-files box.
  dataFolder_->setReadOnly(demo);
  dataFolderBrowse_->setEnabled(files && !demo);
  reports_->setText(Qt8(ReportsCheckText(files)));

  const bool reports = reports_->isChecked();
  // The radios and the download-folder row follow the reports box. Each source edit also needs its
  // own radio. For example, with reports on and the client radio checked, only client_ of the
  // three edits is enabled, and the network browse button is off.
  for (QWidget* w : {static_cast<QWidget*>(networkRadio_), static_cast<QWidget*>(clientRadio_),
                     static_cast<QWidget*>(urlRadio_), static_cast<QWidget*>(masterLabel_),
                     static_cast<QWidget*>(master_), static_cast<QWidget*>(masterBrowse_)})
    w->setEnabled(reports);
  network_->setEnabled(reports && networkRadio_->isChecked());
  networkBrowse_->setEnabled(reports && networkRadio_->isChecked());
  client_->setEnabled(reports && clientRadio_->isChecked());
  url_->setEnabled(reports && urlRadio_->isChecked());

  agingDays_->setEnabled(aging_->isChecked());
  relMins_->setEnabled(relInactive_->isChecked());
  relDays_->setEnabled(relInactive_->isChecked());
  inactiveDays_->setEnabled(inactive_->isChecked());
  resetPasswordButton_->setEnabled(reqPass_->isChecked());
}

// Without a folder callback the button does nothing. The current text is passed as the starting
// folder, and a result that tests false leaves the edit unchanged.
void CSettingsDlg::BrowseFolder(QLineEdit* edit, const char* caption) {
  if (!browsers_.chooseFolder) return;
  if (auto folder = browsers_.chooseFolder(this, caption, From8(edit->text()))) edit->setText(Qt8(*folder));
}

void CSettingsDlg::BrowseHrFile() {
  if (!browsers_.chooseFile) return;
  // Passes the filter string, "hsr" and the current path to the file callback; a result that tests
  // false leaves the edit as it was.
  if (auto file = browsers_.chooseFile(this, "HR Database File (*.csv;*.txt)|*.csv;*.txt|All Files *.*|*.*||",
                                       "hsr", From8(hrFile_->text())))
    hrFile_->setText(Qt8(*file));
}

// Starts from the loaded form, so any field without a control here, such as demoFolder or
// minGroupLocked, passes through unchanged.
SettingsForm CSettingsDlg::Form() const {
  SettingsForm f = loaded_;
  f.dataFiles = dataFiles_->isChecked();
  // In demo mode the edit shows the demo folder, so the loaded real folder is stored instead of
  // the edit's text.
  f.dataFolder = loaded_.demoFolder.empty() ? From8(dataFolder_->text()) : loaded_.dataFolder;
  f.hrDataFile = From8(hrFile_->text());
  f.reports = reports_->isChecked();
  const int id = sources_->checkedId();
  // checkedId() is -1 when no radio is checked, which maps to None.
  f.source = id < 0 ? ReportSource::None : static_cast<ReportSource>(id);
  f.networkFolder = From8(network_->text());
  f.clientId = From8(client_->text());
  f.internetUrl = From8(url_->text());
  f.masterFolder = From8(master_->text());
  f.aging = aging_->isChecked();
  f.agingDays = From8(agingDays_->text());
  f.ignoreRelInactive = relInactive_->isChecked();
  f.relInactiveMins = From8(relMins_->text());
  f.relInactiveDays = From8(relDays_->text());
  f.ignoreInactive = inactive_->isChecked();
  f.inactiveDays = From8(inactiveDays_->text());
  f.autoLoad = autoLoad_->isChecked();
  f.minGroup = From8(minGroup_->text());
  f.requirePassword = reqPass_->isChecked();
  f.checkStatusReports = notify_->isChecked();
  return f;
}

// ---- Change Password ----

CChangePasswordDlg::CChangePasswordDlg(bool askOld, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("changePasswordDialog"));
  setWindowTitle(QStringLiteral("Change Password"));
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(14, 14, 14, 14);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(8);
  grid->setHorizontalSpacing(10);
  int row = 0;
  // Adds one masked edit with its label as buddy on the next grid row: old password on row 0, new
  // on row 1, repeat on row 2.
  auto add = [&](const char* label, const char* name) {
    auto* edit = Named(new QLineEdit(this), name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 18);
    auto* text = new QLabel(QString::fromLatin1(label), this);
    text->setBuddy(edit);
    grid->addWidget(text, row, 0);
    grid->addWidget(edit, row++, 1);
    return edit;
  };
  old_ = add("Enter Old Password", "oldPasswordEdit");
  new_ = add("Enter New Password", "newPasswordEdit");
  again_ = add("Enter New Password Again", "newPasswordAgainEdit");
  if (!askOld) {
    // No password is in force: there is no old one to ask for.
    old_->hide();
    // Row 0, column 0 holds the old-password label added first. It is hidden rather than removed,
    // so old_ stays valid and Change() reads an empty old password.
    if (QWidget* label = grid->itemAtPosition(0, 0)->widget()) label->hide();
  }
  top->addLayout(grid);
  top->addSpacing(12);
  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttons");
  top->addWidget(buttons);
  // A fixed size lets the dialog shrink to fit when the old-password row is hidden.
  top->setSizeConstraint(QLayout::SetFixedSize);
  // Return in any field presses OK.
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  // Each field's Return clicks OK, which emits accepted and closes the dialog through accept().
  for (QLineEdit* edit : {old_, new_, again_}) connect(edit, &QLineEdit::returnPressed, ok, &QPushButton::click);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  (askOld ? old_ : new_)->setFocus();
}

// Returns old, new and repeated password in that order, as typed; nothing here compares the two
// new entries.
PasswordChange CChangePasswordDlg::Change() const {
  return {From8(old_->text()), From8(new_->text()), From8(again_->text())};
}

// ---- Password prompt ----

CPasswordDlg::CPasswordDlg(const std::string& caption, const std::string& text, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("passwordDialog"));
  setWindowTitle(Qt8(caption));
  auto* grid = new QGridLayout(this);
  auto* message = new QLabel(Qt8(text), this);
  message->setWordWrap(true);
  // About 48 average characters wide, so long wrapped messages keep a readable width.
  message->setMinimumWidth(message->fontMetrics().averageCharWidth() * 48);
  grid->addWidget(message, 0, 0, 1, 2);
  edit_ = Named(new QLineEdit(this), "passwordEdit");
  edit_->setEchoMode(QLineEdit::Password);
  auto* label = new QLabel(QStringLiteral("Password:"), this);
  label->setBuddy(edit_);
  grid->addWidget(label, 1, 0);
  grid->addWidget(edit_, 1, 1);
  auto* remember = Named(new QCheckBox(QStringLiteral("Remember password (please consider security issue)"), this),
                         "rememberCheck");
  // The box is a disabled local that is never read, so Password() returns only the edit's text.
  remember->setEnabled(false);
  grid->addWidget(remember, 2, 0, 1, 2);
  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttons");
  grid->addWidget(buttons, 3, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  edit_->setFocus();
}

std::string CPasswordDlg::Password() const { return From8(edit_->text()); }

// ---- Choose Demo Size ----

CDemoSize::CDemoSize(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("demoSizeDialog"));
  setWindowTitle(QStringLiteral("Choose Demo Size"));
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel(
      QStringLiteral("How many employees shall the \"demo company\" have?"), this);
  layout->addWidget(question);
  // Each %1 is filled with kDemoSizes[i], so the loop needs at least three entries there.
  const char* captions[3] = {"Small Group (%1 employees)", "Medium Group (%1 employees)",
                             "Large Group (%1 employees)"};
  const char* names[3] = {"smallButton", "mediumButton", "largeButton"};
  for (int i = 0; i < 3; ++i) {
    const int size = flockview::kDemoSizes[i];
    auto* button = Named(new QPushButton(QString::fromLatin1(captions[i]).arg(size), this), names[i]);
    // Without auto-default, pressing Return does not press a size button by accident.
    button->setAutoDefault(false);
    // Captures size by value per button. The choice is set before accept(), so Chosen() holds it
    // once the dialog returns; closing any other way leaves 0.
    connect(button, &QPushButton::clicked, this, [this, size] {
      chosen_ = size;
      accept();
    });
    layout->addWidget(button);
  }
  layout->addWidget(new QLabel(QStringLiteral("Note: Large group takes several minutes to create data"), this));
}

}  // namespace flockview::ui
