/*
 * Collects a bulk email through a three-page Qt wizard and then sends it with a progress window.
 * The wizard pages are recipients, compose and confirm. The confirm page builds its summary from
 * the other two pages each time it is entered, and accept() asks before sending a message that
 * still holds template placeholders. CEmailSending then drives a CEmailRun one SendUntilFailure
 * step at a time on a JobRunner, whose results are queued back to this object's thread. Each
 * failure gets an OK/Cancel box, and the final result stays in the progress window after the
 * sending object deletes itself. RunBulkEmail ties these together: modal wizard, saved sender,
 * then sending.
 */
#include "flockview/email/ui/emailwizard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>

#include "common/shortcut.h"
#include "flockview/email/core/emailrecipients.h"
#include "flockview/email/core/emailtexts.h"
#include "platform/userinteraction.h"
#include "widgets/qttext.h"

namespace flockview::email {

namespace {

// The wizard's texts are UTF-8 inside, as the core holds them.
QString Q(const std::string& text) { return widgets::QtText(text); }
// Both overloads and S convert between Qt strings and the core's UTF-8 text.
QString Q(const char* text) { return widgets::QtText(text); }
std::string S(const QString& text) { return widgets::StdText(text); }

}  // namespace

// ---- Selecting Recipients ----

CEmailWizSelRecip::CEmailWizSelRecip(const EmailWizardInput& input, QWidget* parent)
    : QWizardPage(parent), input_(input) {
  setTitle(Q(kPageRecipients));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(kWhoCaption)));
  foundSet_ = new QRadioButton(Q(kChoiceFoundSet));
  selected_ = new QRadioButton(Q(kChoiceSelected));
  auto* group = new QButtonGroup(this);
  group->addButton(foundSet_);
  group->addButton(selected_);
  layout->addWidget(foundSet_);
  layout->addWidget(selected_);
  auto* label = new QLabel(Q(kAdditionalLabel));
  label->setWordWrap(true);
  additional_ = new QLineEdit;
  label->setBuddy(additional_);
  layout->addWidget(label);
  layout->addWidget(additional_);
  summary_ = new QLabel;
  summary_->setWordWrap(true);
  layout->addWidget(summary_);
  listView_ = new QListWidget;
  listView_->setSelectionMode(QAbstractItemView::NoSelection);
  layout->addWidget(listView_, 1);
  // Nothing here checks either button, so the list stays empty until the operator picks one. Each
  // choice replaces the list.
  connect(foundSet_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Fill(input_.foundSetAddresses);
  });
  connect(selected_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Fill(input_.selectedAddresses);
  });
  // Typing in the additional field recounts the recipients and re-evaluates whether Next is
  // allowed.
  connect(additional_, &QLineEdit::textChanged, this, [this] { UpdateSummary(); });
}

void CEmailWizSelRecip::Fill(const std::vector<std::string>& addresses) {
  // CollectRecipients removes duplicates and applies the recipient cap before the list is shown.
  list_ = CollectRecipients(addresses);
  listView_->clear();
  for (const std::string& address : list_) listView_->addItem(Q(address));
  UpdateSummary();
}

void CEmailWizSelRecip::initializePage() { UpdateSummary(); }

std::string CEmailWizSelRecip::Additional() const { return S(additional_->text()); }

QString CEmailWizSelRecip::Summary() const { return summary_->text(); }

void CEmailWizSelRecip::UpdateSummary() {
  int count = static_cast<int>(list_.size()) + AdditionalCount(Additional());
  summary_->setText(Q(SummaryText(count)));
  // completeChanged makes QWizard call isComplete again, which enables or disables Next.
  emit completeChanged();
}

bool CEmailWizSelRecip::isComplete() const {
  // At least one recipient, from the list or from a well-formed additional address, is needed to
  // go on.
  return static_cast<int>(list_.size()) + AdditionalCount(Additional()) > 0;
}

// ---- Composing the Email ----

CEmailWizCompose::CEmailWizCompose(const std::string& sender, QWidget* parent) : QWizardPage(parent) {
  setTitle(Q(kPageCompose));
  auto* grid = new QGridLayout(this);
  from_ = new QLineEdit(Q(sender));
  subject_ = new QLineEdit;
  message_ = new QPlainTextEdit;
  QString text = Q(kMessageTemplate);
  // The template's CR bytes are removed for the editor; MessageText restores CRLF.
  text.remove(QLatin1Char('\r'));
  message_->setPlainText(text);
  auto* fromLabel = new QLabel(Q(kFromLabel));
  fromLabel->setBuddy(from_);
  auto* subjectLabel = new QLabel(Q(kSubjectLabel));
  subjectLabel->setBuddy(subject_);
  auto* messageLabel = new QLabel(Q(kMessageLabel));
  messageLabel->setWordWrap(true);
  messageLabel->setBuddy(message_);
  grid->addWidget(fromLabel, 0, 0);
  grid->addWidget(from_, 0, 1);
  grid->addWidget(new QLabel(Q(kFromHint)), 0, 2);
  grid->addWidget(subjectLabel, 1, 0);
  grid->addWidget(subject_, 1, 1, 1, 2);
  grid->addWidget(messageLabel, 2, 0, 1, 3);
  grid->addWidget(message_, 3, 0, 1, 3);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
}

void CEmailWizCompose::initializePage() {
  // With a sender already there the operator starts with the subject.
  if (!from_->text().isEmpty()) {
    // Focus is queued with a short delay instead of being set at once, so it is applied after the
    // page has been shown.
    QTimer::singleShot(10, subject_, [this] { subject_->setFocus(); });
  }
}

std::string CEmailWizCompose::MessageText() const {
  QString text = message_->toPlainText();
  // Every LF becomes CRLF, so the text has the template's line ends, as PlaceholderQuestion and
  // the run receive it.
  text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  return S(text);
}

// ---- Confirmation ----

CEmailWizConfirm::CEmailWizConfirm(std::function<std::string()> summary, QWidget* parent)
    : QWizardPage(parent), summary_(std::move(summary)) {
  setTitle(Q(kPageConfirm));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(8);
  auto addLine = [layout](const char* line) {
    auto* label = new QLabel(Q(line));
    label->setWordWrap(true);
    layout->addWidget(label);
  };
  addLine(kConfirmReady);
  // What goes out: recipients, subject and the message's first lines, framed like a note.
  summaryLabel_ = new QLabel;
  summaryLabel_->setObjectName(QStringLiteral("confirmSummary"));
  // Plain text format keeps addresses and placeholders such as "<Your Signature>" from being read
  // as rich text.
  summaryLabel_->setTextFormat(Qt::PlainText);
  summaryLabel_->setWordWrap(true);
  summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summaryLabel_->setFrameShape(QFrame::StyledPanel);
  summaryLabel_->setMargin(8);
  summaryLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(summaryLabel_, 1);
  for (const char* line : {kConfirmBack, kConfirmOr, kConfirmFinish, kConfirmQuestion}) addLine(line);
}

void CEmailWizConfirm::initializePage() {
  // The summary is rebuilt each time the page is entered, so edits made after going Back show up.
  summaryLabel_->setText(summary_ ? Q(summary_()) : QString());
}

QString CEmailWizConfirm::Summary() const { return summaryLabel_->text(); }

void CEmailWizard::accept() {
  const std::string question = PlaceholderQuestion(compose_->MessageText());
  // Remaining placeholders need an explicit yes. A null askSendAnyway counts as no, and returning
  // early keeps the wizard open.
  if (!question.empty() && !(askSendAnyway && askSendAnyway(question))) return;  // back to the pages
  QWizard::accept();
}

// ---- The wizard ----

CEmailWizard::CEmailWizard(EmailWizardInput input, QWidget* parent)
    : QWizard(parent), input_(std::move(input)) {
  setWindowTitle(Q(kWizardTitle));
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  recipients_ = new CEmailWizSelRecip(input_, this);
  compose_ = new CEmailWizCompose(input_.sender, this);
  // The default asks with No preselected. Because it is a field, it can be replaced.
  askSendAnyway = [this](const std::string& question) {
    return QMessageBox::question(this, Q(kWizardTitle), Q(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  confirm_ = new CEmailWizConfirm(
      [this] {
        return ConfirmSummary(recipients_->Recipients(), recipients_->Additional(), S(compose_->Subject()->text()),
                              compose_->MessageText());
      },
      this);
  addPage(recipients_);
  addPage(compose_);
  addPage(confirm_);
  resize(560, 520);
}

// Fields are filled even when the wizard was not accepted; finished tells the caller which case
// applies.
EmailWizardResult CEmailWizard::Result() const {
  EmailWizardResult r;
  r.finished = result() == QDialog::Accepted;
  r.message.from = S(compose_->From()->text());
  r.message.subject = S(compose_->Subject()->text());
  r.message.text = compose_->MessageText();
  r.recipients = recipients_->Recipients();
  r.additional = recipients_->Additional();
  return r;
}

// ---- Progress window ----

CEmailProgress::CEmailProgress(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(kProgressTitle));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(Q(kPreparing));
  text_->setMinimumWidth(420);
  layout->addWidget(text_);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  cancel_ = new QPushButton(tr("Cancel"));
  openLog_ = new QPushButton(QStringLiteral("Open &Log"));
  close_ = new QPushButton(QStringLiteral("&Close"));
  openLog_->hide();
  close_->hide();
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(openLog_);
  row->addWidget(close_);
  row->addWidget(cancel_);
  layout->addLayout(row);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Disabling the button means a second click cannot emit another request.
    cancel_->setEnabled(false);
    emit cancelRequested();
  });
  connect(openLog_, &QPushButton::clicked, this, &CEmailProgress::openLogRequested);
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

void CEmailProgress::ShowResult(const QString& text, bool hasLog) {
  setWindowTitle(QStringLiteral("Email Result"));
  text_->setText(text);
  // The Cancel button gives way to Open Log and Close. Open Log is shown but disabled when no log
  // was written.
  cancel_->hide();
  openLog_->setVisible(true);
  openLog_->setEnabled(hasLog);
  close_->show();
  close_->setDefault(true);
  close_->setFocus();
  adjustSize();
}

void CEmailProgress::SetText(const QString& text) { text_->setText(text); }
QString CEmailProgress::Text() const { return text_->text(); }

// ---- Sending ----

CEmailSending::CEmailSending(EmailWizardResult result, Hooks hooks, QWidget* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
  // Missing hooks fall back to the service gateway, the default log folder, the default user
  // interaction and the platform file opener.
  if (!hooks_.post) hooks_.post = ServiceGatewayPost();
  if (hooks_.logFolder.empty()) hooks_.logFolder = EmailLogFolder();
  if (!hooks_.ui) hooks_.ui = &platform::DefaultUserInteraction();
  if (!hooks_.openLog) hooks_.openLog = [](const std::string& path) { common::OpenFileOrShortcut(path); };
  run_ = std::make_unique<CEmailRun>(std::move(result.message), std::move(result.recipients),
                                     std::move(result.additional), hooks_.post);
  window_ = new CEmailProgress(parent);
  // While sending, closing the window must not delete it, because Step and Done still use window_.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  connect(window_, &CEmailProgress::cancelRequested, this, [this] {
    // The shared token stops a step that has not begun; the runner's Cancel reaches a step already
    // running.
    cancel_.Cancel();
    if (runner_) runner_->Cancel();
  });
  runner_ = std::make_unique<platform::JobRunner>(
      [this](platform::JobRunner::Task task) { QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection); },
      platform::Progress::Options{std::chrono::milliseconds(0)});
}

CEmailSending::~CEmailSending() {
  // The runner is reset first so a running step ends before the window it reports to is deleted.
  // After Done, window_ is null and the delete does nothing.
  runner_.reset();  // joins a step still running
  delete window_;
}

void CEmailSending::Start() {
  run_->Start(hooks_.logFolder, std::time(nullptr));
  window_->SetText(Q(kPreparing));
  window_->show();
  Step();
}

void CEmailSending::Step() {
  CEmailRun* run = run_.get();
  // The job captures the run and a copy of the token rather than this object.
  platform::CancelToken cancel = cancel_;
  runner_->Start(
      [run, cancel](platform::Progress& progress) {
        // A cancel pressed while an error box was open stops the next step at once.
        if (cancel.Cancelled()) progress.Cancel();
        return run->SendUntilFailure(progress);
      },
      [this](platform::JobOutcome<CEmailRun::Result> outcome) {
        // A job without a value is treated like a cancel: the run is closed and the result shown.
        if (!outcome.value) {
          run_->Cancel();
          Done();
          return;
        }
        if (outcome.value->step == CEmailRun::Step::Failed) {
          platform::Answer answer = hooks_.ui->Message(outcome.value->errorText, kErrorCaption,
                                                       platform::Buttons::OkCancel, platform::Icon::Error);
          // OK starts another step, which goes on with the recipients after the failed one.
          if (answer == platform::Answer::Cancel) {
            run_->Cancel();
            Done();
          } else {
            Step();
          }
          return;
        }
        Done();
      },
      [this](const platform::ProgressReport& report) {
        // window_ is checked because Done sets it to null.
        if (window_ && !report.text.empty()) window_->SetText(Q(report.text));
      });
}

void CEmailSending::Done() {
  run_->Finish();
  window_->hide();
  // Any failure gets a warning. Yes opens the log only if one was written.
  if (run_->Errors() != 0) {
    platform::Answer answer =
        hooks_.ui->Message(kWarningText, kWarningCaption, platform::Buttons::YesNo, platform::Icon::Warning);
    if (answer == platform::Answer::Yes && !run_->LogPath().empty()) hooks_.openLog(run_->LogPath());
  }
  // The window stays with the result until the operator closes it; it outlives this object.
  const std::string log = run_->LogPath();
  // The log path and opener are copied into the connection because this object is deleted while
  // the window stays open.
  const std::function<void(const std::string&)> openLog = hooks_.openLog;
  connect(window_, &CEmailProgress::openLogRequested, window_, [openLog, log] {
    if (!log.empty()) openLog(log);
  });
  window_->ShowResult(QString::fromUtf8(RunResultText(run_->Sent(), run_->Errors(), run_->NotTried(),
                                                      run_->Cancelled(), log)
                                            .c_str()),
                      !log.empty());
  // From here on the window deletes itself when closed. Clearing window_ keeps the destructor from
  // deleting it too.
  window_->setAttribute(Qt::WA_DeleteOnClose, true);
  window_->show();
  window_->raise();
  window_ = nullptr;
  emit finished(run_->Errors(), run_->Cancelled(), Q(run_->LogPath()));
  // finished is emitted before deleteLater, so receivers can still read this object's values.
  deleteLater();
}

CEmailSending* RunBulkEmail(QWidget* parent, EmailWizardInput input,
                            const std::function<void(const std::string&)>& saveSender,
                            CEmailSending::Hooks hooks) {
  CEmailWizard wizard(std::move(input), parent);
  // A cancelled wizard sends nothing and returns nullptr. Otherwise the returned object deletes
  // itself when done.
  if (wizard.exec() != QDialog::Accepted) return nullptr;
  EmailWizardResult result = wizard.Result();
  // The sender is saved before any message is sent.
  if (saveSender) saveSender(result.message.from);
  auto* sending = new CEmailSending(std::move(result), std::move(hooks), parent);
  sending->Start();
  return sending;
}

}  // namespace flockview::email
