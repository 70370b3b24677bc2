/*
 * Implements the platform's user-interaction interface with Qt message boxes and a password
 * dialog. Message and Ask both go through Show. Show turns the Buttons choice into Qt standard
 * buttons plus a default and an escape button, and lets an Ask's answer replace the default only
 * when that button is in the box. It then runs the box modally and maps the pressed button back to
 * an Answer. Text enters Qt through QtText, and the typed password leaves as Latin-1 bytes.
 * Dialogs use a QPointer-held parent, so a destroyed parent gives an owner-less dialog rather than
 * a dangling one.
 */
#include "widgets/qtuserinteraction.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/qttext.h"

namespace widgets {
namespace {

// Reads the text as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise, so the 8-bit
// "Caf\xE9" shows as "Café".
QString ToQt(const std::string& text) { return QtText(text); }

// Each character becomes one Latin-1 byte. The typed "sécret" therefore returns the six bytes
// "s\xE9cret", which is what the password test expects.
std::string FromQt(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Icon::None, and any value not listed, falls through to NoIcon.
QMessageBox::Icon ToQtIcon(platform::Icon icon) {
  switch (icon) {
    case platform::Icon::Information: return QMessageBox::Information;
    case platform::Icon::Warning: return QMessageBox::Warning;
    case platform::Icon::Error: return QMessageBox::Critical;
    case platform::Icon::Question: return QMessageBox::Question;
    case platform::Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QtUserInteraction::QtUserInteraction(QWidget* parent) : parent_(parent) {}

QtUserInteraction::~QtUserInteraction() = default;

platform::Answer QtUserInteraction::Message(const std::string& text, const std::string& caption,
                                            platform::Buttons buttons, platform::Icon icon) {
  return Show(text, caption, buttons, icon, std::nullopt);
}

platform::Answer QtUserInteraction::Ask(const std::string& text, const std::string& caption,
                                        platform::Buttons buttons, platform::Icon icon,
                                        platform::Answer defaultAnswer) {
  return Show(text, caption, buttons, icon, defaultAnswer);
}

platform::Answer QtUserInteraction::Show(const std::string& text, const std::string& caption,
                                         platform::Buttons buttons, platform::Icon icon,
                                         std::optional<platform::Answer> defaultAnswer) {
  // These starting values are the Buttons::Ok case: a single Ok button that is both the default
  // and the escape button.
  QMessageBox::StandardButtons standard = QMessageBox::Ok;
  QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
  QMessageBox::StandardButton escapeButton = QMessageBox::Ok;
  // OkCancel keeps Ok as the default and escapes to Cancel. YesNo defaults to Yes and escapes to
  // No. YesNoCancel defaults to Yes and escapes to Cancel.
  switch (buttons) {
    case platform::Buttons::Ok:
      break;
    case platform::Buttons::OkCancel:
      standard = QMessageBox::Ok | QMessageBox::Cancel;
      escapeButton = QMessageBox::Cancel;
      break;
    case platform::Buttons::YesNo:
      standard = QMessageBox::Yes | QMessageBox::No;
      defaultButton = QMessageBox::Yes;
      escapeButton = QMessageBox::No;
      break;
    case platform::Buttons::YesNoCancel:
      standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      defaultButton = QMessageBox::Yes;
      escapeButton = QMessageBox::Cancel;
      break;
  }
  // parent_.data() is null once the parent widget has been destroyed, and the box then has no
  // owner.
  QMessageBox box(ToQtIcon(icon), ToQt(caption), ToQt(text), standard,
                  parent_.data());
  // Without this, Qt's automatic format could render "<b>closed</b>" as bold instead of showing it
  // literally.
  box.setTextFormat(Qt::PlainText);  // the system's texts are never markup
  if (defaultAnswer) {
    // Answer::Ok, and any answer not listed, selects the Ok button.
    const QMessageBox::StandardButton wanted =
        *defaultAnswer == platform::Answer::No       ? QMessageBox::No
        : *defaultAnswer == platform::Answer::Cancel ? QMessageBox::Cancel
        : *defaultAnswer == platform::Answer::Yes    ? QMessageBox::Yes
                                                     : QMessageBox::Ok;
    // The requested default is used only when that button is in the box. For example, Ask with
    // Answer::No on an OkCancel box keeps Ok as the default.
    if (standard & wanted) defaultButton = wanted;
  }
  box.setDefaultButton(defaultButton);
  box.setEscapeButton(escapeButton);
  // exec blocks in a nested event loop until the box is closed by a button, Esc or the window's
  // close control.
  box.exec();
  // When the box was closed without pressing a button, this yields no standard button and falls to
  // the default branch.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return platform::Answer::Ok;
    case QMessageBox::Cancel: return platform::Answer::Cancel;
    case QMessageBox::Yes: return platform::Answer::Yes;
    case QMessageBox::No: return platform::Answer::No;
    default: break;
  }
  // Closed without a button: the box's escape answer.
  switch (escapeButton) {
    // Closing counts as pressing the escape button, so YesNo gives No and OkCancel gives Cancel.
    case QMessageBox::Cancel: return platform::Answer::Cancel;
    case QMessageBox::No: return platform::Answer::No;
    default: return platform::Answer::Ok;
  }
}

std::optional<std::string> QtUserInteraction::PromptPassword(const std::string& caption,
                                                             const std::string& prompt) {
  // The dialog lives on the stack. The layout, label, entry and buttons are its children and are
  // destroyed with it.
  QDialog dialog(parent_.data());
  dialog.setObjectName("passwordDialog");
  dialog.setWindowTitle(ToQt(caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(ToQt(prompt), &dialog);
  label->setTextFormat(Qt::PlainText);
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName("passwordEdit");
  edit->setEchoMode(QLineEdit::Password);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  // These connections let Ok and Cancel end exec with Accepted and Rejected.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Focus goes to the entry so the user can type at once.
  edit->setFocus();
  // Cancel, Esc and closing the window all reject the dialog, and each gives nullopt.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::string password = FromQt(edit->text());
  // The entry is cleared once its text has been copied, so the widget does not keep the password
  // for the rest of its life.
  edit->clear();
  return password;
}

}  // namespace widgets
