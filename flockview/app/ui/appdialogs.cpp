/*
 * Wires the application's dialog hooks to real Qt dialogs, and converts the program's filter
 * strings into Qt's filter format. QtFileFilter is used by the open-file browser.
 * DefaultAppDialogs fills an AppDialogs struct one function at a time. The Settings function is
 * set last, over a copy of the struct's earlier entries, so the Settings dialog can open the same
 * folder and file browsers.
 */
#include "flockview/app/ui/appdialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "flockview/app/ui/settingsdialog.h"

namespace flockview::ui {
namespace {

// Converts one byte to one character as Latin-1, so each byte of the std::string becomes exactly
// one QChar.
QString Qt8(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
// Converts back to Latin-1 bytes, one per character, the reverse of Qt8.
std::string From8(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

// Example: "Name (*.a;*.b)|*.a;*.b|All Files *.*|*.*||" splits into four parts and yields "Name
// (*.a *.b);;All Files (*)".
std::string QtFileFilter(const std::string& filter) {
  // Pairs of a name and its patterns, each part ended by "|"; the list ends with an empty part.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < filter.size()) {
    const size_t bar = filter.find('|', start);
    const std::string part = filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // The first empty part ends the parse, whether it is the closing "||" or an empty part in the
    // middle.
    if (part.empty()) break;
    parts.push_back(part);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::string out;
  // Parts are taken in pairs; a trailing name with no patterns after it is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string name = parts[i];
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    if (patterns == "*.*") patterns = "*";
    // The name repeats the patterns in its own words ("(*.csv;*.txt)", "*.*"): show the name alone.
    if (const size_t paren = name.find(" ("); paren != std::string::npos) name.resize(paren);
    // For example, "All Files *.*" becomes "All Files".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, " *.*") == 0) name.resize(name.size() - 4);
    if (!out.empty()) out += ";;";
    out += name + " (" + patterns + ")";
  }
  return out;
}

AppDialogs DefaultAppDialogs() {
  AppDialogs d;
  // The browsers are filled first: the Settings dialog below reads them through this struct's copy.
  d.chooseFolder = [](QWidget* parent, const std::string& caption,
                      const std::string& start) -> std::optional<std::string> {
    const QString folder = QFileDialog::getExistingDirectory(parent, Qt8(caption), Qt8(start));
    if (folder.isEmpty()) return std::nullopt;
    return From8(folder);
  };
  d.chooseFile = [](QWidget* parent, const std::string& filter, const std::string& defaultExtension,
                    const std::string& start) -> std::optional<std::string> {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Each ";;"-separated entry becomes one Qt name filter.
    dialog.setNameFilters(Qt8(QtFileFilter(filter)).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(Qt8(defaultExtension));
    // With no start path, Qt chooses the starting folder itself.
    if (!start.empty()) dialog.selectFile(Qt8(start));
    // Cancel, or an accepted dialog with nothing selected, both give nullopt; in ExistingFile mode
    // the first selected file is the only one.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return From8(dialog.selectedFiles().front());
  };
  d.changePassword = [](QWidget* parent, bool askOld) -> std::optional<PasswordChange> {
    CChangePasswordDlg dialog(askOld, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Change();
  };
  d.comparePeriods = RunComparePeriodsDialog;
  d.trends = RunTrendsDialog;
  d.password = [](QWidget* parent, const std::string& caption,
                  const std::string& text) -> std::optional<std::string> {
    CPasswordDlg dialog(caption, text, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Password();
  };
  d.demoSize = [](QWidget* parent) {
    CDemoSize dialog(parent);
    dialog.exec();
    // The choice is returned whatever exec reports, so closing the dialog yields Chosen() as it
    // stands.
    return dialog.Chosen();
  };
  // At this point settings is still empty, so the captured copy holds only the other dialogs and
  // never refers to itself.
  const AppDialogs browsers = d;
  d.settings = [browsers](QWidget* parent, SettingsForm& form, const std::function<void()>& resetPassword) {
    CSettingsDlg dialog(form, browsers, resetPassword, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The caller's form is overwritten only on OK; on Cancel it keeps the values it came in with.
    form = dialog.Form();
    return true;
  };
  return d;
}

}  // namespace flockview::ui
