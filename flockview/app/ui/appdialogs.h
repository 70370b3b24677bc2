#pragma once
// The dialogs of Flockview's application object behind a struct of functions, so tests script them
// and the program installs the real ones (DefaultAppDialogs). Every function gets the parent window.
#include <functional>
#include <optional>
#include <string>

#include "flockview/app/core/accessguard.h"
#include "flockview/app/core/settingsform.h"
#include "flockview/app/ui/comparedialog.h"
#include "flockview/app/ui/trenddialog.h"

class QWidget;

namespace flockview::ui {

struct AppDialogs {
  /// The Settings dialog over a form; true on OK (the form then holds the edited values).
  /// resetPassword runs the change-password flow when "Reset Password" is pressed.
  std::function<bool(QWidget* parent, SettingsForm& form, const std::function<void()>& resetPassword)>
      settings;
  /// A folder browser with a caption, starting at a folder; nullopt on cancel.
  std::function<std::optional<std::string>(QWidget* parent, const std::string& caption,
                                           const std::string& start)> chooseFolder;
  /// An open-file browser: filter written "Name|patterns|Name|patterns||", a default extension,
  /// the file must exist; nullopt on cancel.
  std::function<std::optional<std::string>(QWidget* parent, const std::string& filter,
                                           const std::string& defaultExtension,
                                           const std::string& start)> chooseFile;
  /// The change-password dialog (askOld: a password is in force, so the old one is asked for);
  /// nullopt on cancel.
  std::function<std::optional<PasswordChange>(QWidget* parent, bool askOld)> changePassword;
  /// The access password prompt (caption, text); nullopt on Cancel.
  std::function<std::optional<std::string>(QWidget* parent, const std::string& caption,
                                           const std::string& text)> password;
  /// The demo size dialog: the number of employees, 0 when closed without a choice.
  std::function<int(QWidget* parent)> demoSize;
  /// Actions > "Compare Periods...": the two periods and the compare field; nullopt on Cancel.
  std::function<std::optional<ComparePeriodsChoice>(QWidget* parent, const ComparePeriodsSetup& setup)>
      comparePeriods;
  /// Actions > "Trends...": the periods and the compare field; nullopt on Cancel.
  std::function<std::optional<TrendsChoice>(QWidget* parent, const TrendsSetup& setup)> trends;
};

/// The Qt dialogs.
AppDialogs DefaultAppDialogs();

/// "Name (*.a;*.b)|*.a;*.b|All Files *.*|*.*||" as Qt's filter list ("Name (*.a *.b);;All Files (*)").
std::string QtFileFilter(const std::string& filter);

}  // namespace flockview::ui
