#pragma once
// The "Send Bulk Email" wizard (recipients, composing, confirmation) and the sending that follows
// it in the modeless "Email Progress" window.
//
// The main frame calls RunBulkEmail() with the addresses of the current found set and of the
// selected rows. Sending runs on a worker thread, one step per recipient failure: the window keeps
// repainting, Cancel stops after the current recipient, and every "Email Error" question is asked on
// the UI thread between two steps.
#include <QDialog>
#include <QWizard>
#include <QWizardPage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flockview/email/core/emailrun.h"
#include "platform/jobrunner.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace platform {
class UserInteraction;
}

namespace flockview::email {

/// What the wizard starts from.
struct EmailWizardInput {
  std::vector<std::string> foundSetAddresses;  ///< found set in list order (resolved left out while hidden)
  std::vector<std::string> selectedAddresses;  ///< the selected rows, in list order
  std::string sender;                          ///< the last sender (EmailSender)
};

/// What the wizard ends with.
struct EmailWizardResult {
  bool finished = false;  ///< Finish was pressed
  EmailMessage message;
  std::vector<std::string> recipients;
  std::string additional;
};

class CEmailWizSelRecip : public QWizardPage {
  Q_OBJECT
 public:
  explicit CEmailWizSelRecip(const EmailWizardInput& input, QWidget* parent = nullptr);
  void initializePage() override;
  bool isComplete() const override;
  std::vector<std::string> Recipients() const { return list_; }
  std::string Additional() const;
  /// The choices (found set, selection), the additional field and the list, for tests.
  QRadioButton* FoundSetChoice() const { return foundSet_; }
  QRadioButton* SelectedChoice() const { return selected_; }
  QLineEdit* AdditionalEdit() const { return additional_; }
  QString Summary() const;

 private:
  void Fill(const std::vector<std::string>& addresses);
  void UpdateSummary();

  const EmailWizardInput& input_;
  std::vector<std::string> list_;
  QRadioButton* foundSet_;
  QRadioButton* selected_;
  QLineEdit* additional_;
  QLabel* summary_;
  QListWidget* listView_;
};

class CEmailWizCompose : public QWizardPage {
  Q_OBJECT
 public:
  explicit CEmailWizCompose(const std::string& sender, QWidget* parent = nullptr);
  void initializePage() override;
  QLineEdit* From() const { return from_; }
  QLineEdit* Subject() const { return subject_; }
  QPlainTextEdit* Message() const { return message_; }
  /// The message as typed, with the CR LF line ends the gateway and the log expect.
  std::string MessageText() const;

 private:
  QLineEdit* from_;
  QLineEdit* subject_;
  QPlainTextEdit* message_;
};

class CEmailWizConfirm : public QWizardPage {
  Q_OBJECT
 public:
  /// summary gives the text of what will be sent.
  explicit CEmailWizConfirm(std::function<std::string()> summary, QWidget* parent = nullptr);
  void initializePage() override;
  QString Summary() const;

 private:
  std::function<std::string()> summary_;
  QLabel* summaryLabel_;
};

class CEmailWizard : public QWizard {
  Q_OBJECT
 public:
  explicit CEmailWizard(EmailWizardInput input, QWidget* parent = nullptr);
  EmailWizardResult Result() const;
  CEmailWizSelRecip* RecipientsPage() const { return recipients_; }
  CEmailWizCompose* ComposePage() const { return compose_; }
  CEmailWizConfirm* ConfirmPage() const { return confirm_; }
  /// The question before a message with unfilled placeholders goes out (default: a Yes/No box);
  /// true sends it.
  std::function<bool(const std::string& question)> askSendAnyway;
  /// Finish: a message that still holds the template's placeholders is sent only after a Yes.
  void accept() override;

 private:
  EmailWizardInput input_;
  CEmailWizSelRecip* recipients_;
  CEmailWizCompose* compose_;
  CEmailWizConfirm* confirm_;
};

/// The modeless progress window: one text line and Cancel; when the run is over it shows the result
/// with "Open Log" and "Close".
class CEmailProgress : public QDialog {
  Q_OBJECT
 public:
  explicit CEmailProgress(QWidget* parent = nullptr);
  void SetText(const QString& text);
  QString Text() const;
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* OpenLogButton() const { return openLog_; }
  QPushButton* CloseButton() const { return close_; }
  /// Turns the window into the result: the text, "Open Log" (enabled when there is a log) and Close.
  void ShowResult(const QString& text, bool hasLog);

 signals:
  void cancelRequested();
  void openLogRequested();

 private:
  QLabel* text_;
  QPushButton* cancel_;
  QPushButton* openLog_;
  QPushButton* close_;
};

/// Sends one wizard result: the progress window, the steps on a worker thread, the error questions
/// and the closing warning. Deletes itself after the run (and calls finished first).
class CEmailSending : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    GatewayPost post;                              ///< default: the maker's mail gateway
    std::string logFolder;                         ///< default: EmailLogFolder()
    platform::UserInteraction* ui = nullptr;       ///< questions (default: the program's seam)
    std::function<void(const std::string&)> openLog;  ///< default: OpenFileOrShortcut
  };
  CEmailSending(EmailWizardResult result, Hooks hooks, QWidget* parent = nullptr);
  ~CEmailSending() override;
  void Start();
  CEmailProgress* Window() const { return window_; }
  const CEmailRun& Run() const { return *run_; }

 signals:
  /// The run ended (errors counted, log closed, warning answered); the window then shows the result
  /// and stays until the operator closes it (it deletes itself then).
  void finished(int errors, bool cancelled, QString logPath);

 private:
  void Step();
  void Done();

  Hooks hooks_;
  std::unique_ptr<CEmailRun> run_;
  CEmailProgress* window_;
  std::unique_ptr<platform::JobRunner> runner_;
  platform::CancelToken cancel_;
};

/// The menu command: the wizard, then (after Finish) the sending; stores the sender after Finish
/// through saveSender. Returns the sending object (null when the wizard was cancelled).
CEmailSending* RunBulkEmail(QWidget* parent, EmailWizardInput input,
                            const std::function<void(const std::string&)>& saveSender,
                            CEmailSending::Hooks hooks = {});

}  // namespace flockview::email
