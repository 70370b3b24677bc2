#include "widgets/qtuserinteraction.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/qttext.h"

namespace widgets {
namespace {

QString ToQt(const std::string& text) { return QtText(text); }

std::string FromQt(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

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

QtUserInteraction::~QtUserInteraction() { delete progress_.data(); }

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
  QMessageBox::StandardButtons standard = QMessageBox::Ok;
  QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
  QMessageBox::StandardButton escapeButton = QMessageBox::Ok;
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
  QMessageBox box(ToQtIcon(icon), ToQt(caption), ToQt(text), standard,
                  parent_ ? parent_.data() : progress_.data());
  box.setTextFormat(Qt::PlainText);  // the system's texts are never markup
  if (defaultAnswer) {
    const QMessageBox::StandardButton wanted =
        *defaultAnswer == platform::Answer::No       ? QMessageBox::No
        : *defaultAnswer == platform::Answer::Cancel ? QMessageBox::Cancel
        : *defaultAnswer == platform::Answer::Yes    ? QMessageBox::Yes
                                                     : QMessageBox::Ok;
    if (standard & wanted) defaultButton = wanted;
  }
  box.setDefaultButton(defaultButton);
  box.setEscapeButton(escapeButton);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return platform::Answer::Ok;
    case QMessageBox::Cancel: return platform::Answer::Cancel;
    case QMessageBox::Yes: return platform::Answer::Yes;
    case QMessageBox::No: return platform::Answer::No;
    default: break;
  }
  // Closed without a button: the box's escape answer.
  switch (escapeButton) {
    case QMessageBox::Cancel: return platform::Answer::Cancel;
    case QMessageBox::No: return platform::Answer::No;
    default: return platform::Answer::Ok;
  }
}

void QtUserInteraction::ProgressOpen(const std::string& title) {
  if (!progress_) {
    auto* window = new QDialog(parent_);
    window->setObjectName("progressWindow");
    window->setModal(false);
    window->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(window);
    progressText_ = new QLabel(window);
    progressText_->setObjectName("progressText");
    progressText_->setTextFormat(Qt::PlainText);
    progressBar_ = new QProgressBar(window);
    progressBar_->setObjectName("progressBar");
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, window);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("progressCancel");
    layout->addWidget(progressText_);
    layout->addWidget(progressBar_);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    // Cancel, Escape and closing the window all reject the dialog: the operator wants to stop.
    QObject::connect(window, &QDialog::rejected, window, [this] { cancelled_ = true; });
    progress_ = window;
  }
  cancelled_ = false;
  progress_->setWindowTitle(ToQt(title));
  progressText_->clear();
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progress_->show();
  progress_->raise();
  Repaint();
}

void QtUserInteraction::ProgressText(const std::string& text) {
  if (!progress_) return;
  progressText_->setText(ToQt(text));
  Repaint();
}

void QtUserInteraction::ProgressRange(int lower, int upper) {
  if (!progress_) return;
  if (lower > upper) std::swap(lower, upper);
  progressBar_->setRange(lower, upper);
  Repaint();
}

void QtUserInteraction::ProgressPos(int pos) {
  if (!progress_) return;
  progressBar_->setValue(std::clamp(pos, progressBar_->minimum(), progressBar_->maximum()));
  Repaint();
}

void QtUserInteraction::ProgressClose() {
  if (!progress_) return;
  // Closing is not cancelling: drop the rejected connection's effect by deleting the window.
  QDialog* window = progress_;
  progress_ = nullptr;
  progressText_ = nullptr;
  progressBar_ = nullptr;
  window->hide();
  delete window;
  QCoreApplication::processEvents();
}

bool QtUserInteraction::ProgressCancelled() {
  if (progress_) QCoreApplication::processEvents();
  return cancelled_;
}

std::optional<std::string> QtUserInteraction::PromptPassword(const std::string& caption,
                                                             const std::string& prompt) {
  QDialog dialog(parent_ ? parent_.data() : progress_.data());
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
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  edit->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::string password = FromQt(edit->text());
  edit->clear();
  return password;
}

void QtUserInteraction::Repaint() {
  // Long work runs on the user-interface thread: let the window paint and see Cancel now.
  if (progress_) progress_->repaint();
  QCoreApplication::processEvents();
}

}  // namespace widgets
