#pragma once
// "Flockview Settings": the four groups Data Source, Defaults, Password Protection and
// Notifications over a SettingsForm. The dialog only edits the form; the caller stores it on OK.
// Controls carry object names (dataFilesCheck, dataFolderEdit, ...) for tests.
#include <QDialog>

#include <functional>

#include "flockview/app/core/settingsform.h"
#include "flockview/app/ui/appdialogs.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace flockview::ui {

class CSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  /// browsers: the folder and file browsers (not owned); resetPassword: "Reset Password".
  CSettingsDlg(const SettingsForm& form, const AppDialogs& browsers, std::function<void()> resetPassword,
               QWidget* parent = nullptr);

  /// The form as the controls hold it now (loadedLocation kept from the form given).
  SettingsForm Form() const;

 private:
  void UpdateEnabling();
  void BrowseFolder(QLineEdit* edit, const char* caption);
  void BrowseHrFile();

  SettingsForm loaded_;
  const AppDialogs& browsers_;
  std::function<void()> resetPassword_;

  QCheckBox* dataFiles_ = nullptr;
  QLabel* dataFolderLabel_ = nullptr;
  QLineEdit* dataFolder_ = nullptr;
  QPushButton* dataFolderBrowse_ = nullptr;
  QLineEdit* hrFile_ = nullptr;
  QCheckBox* reports_ = nullptr;
  QButtonGroup* sources_ = nullptr;
  QRadioButton* networkRadio_ = nullptr;
  QRadioButton* clientRadio_ = nullptr;
  QRadioButton* urlRadio_ = nullptr;
  QLineEdit* network_ = nullptr;
  QPushButton* networkBrowse_ = nullptr;
  QLineEdit* client_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLabel* masterLabel_ = nullptr;
  QLineEdit* master_ = nullptr;
  QPushButton* masterBrowse_ = nullptr;
  QCheckBox* aging_ = nullptr;
  QLineEdit* agingDays_ = nullptr;
  QCheckBox* relInactive_ = nullptr;
  QLineEdit* relMins_ = nullptr;
  QLineEdit* relDays_ = nullptr;
  QCheckBox* inactive_ = nullptr;
  QLineEdit* inactiveDays_ = nullptr;
  QCheckBox* autoLoad_ = nullptr;
  QLineEdit* minGroup_ = nullptr;
  QCheckBox* reqPass_ = nullptr;
  QPushButton* resetPasswordButton_ = nullptr;
  QCheckBox* notify_ = nullptr;
};

/// "Change Password": the old password and the new one twice, all masked.
class CChangePasswordDlg : public QDialog {
  Q_OBJECT

 public:
  /// askOld: a password is in force, so the old one is asked for (without one the field is left out).
  explicit CChangePasswordDlg(bool askOld = true, QWidget* parent = nullptr);
  PasswordChange Change() const;
  QLineEdit* OldEdit() const { return old_; }
  QLineEdit* NewEdit() const { return new_; }
  QLineEdit* AgainEdit() const { return again_; }

 private:
  QLineEdit* old_ = nullptr;
  QLineEdit* new_ = nullptr;
  QLineEdit* again_ = nullptr;
};

/// The access password prompt: the caption and text given, a masked "Password:" edit and the
/// disabled "Remember password (please consider security issue)" box (passwords are never kept).
class CPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  CPasswordDlg(const std::string& caption, const std::string& text, QWidget* parent = nullptr);
  std::string Password() const;

 private:
  QLineEdit* edit_ = nullptr;
};

/// "Choose Demo Size": three buttons, each ending the dialog with its number of employees.
class CDemoSize : public QDialog {
  Q_OBJECT

 public:
  explicit CDemoSize(QWidget* parent = nullptr);
  /// The number chosen; 0 when the dialog was closed without a choice.
  int Chosen() const { return chosen_; }

 private:
  int chosen_ = 0;
};

}  // namespace flockview::ui
