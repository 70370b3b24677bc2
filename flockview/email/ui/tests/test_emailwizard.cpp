// The wizard driven through its pages offscreen, and the sending in its progress window.
#include "flockview/email/ui/emailwizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace {

using namespace flockview::email;

// Pumps the event loop in slices of up to 20 ms so signals queued from the worker thread and
// single-shot timers reach the test; returns false once more than ms milliseconds pass with pred
// still false, so a wait fails instead of hanging.
template <class Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The found set holds a duplicate and "nobody" without an "@"; the first test expects only ann and
// bob from it, so both are left out of the list.
EmailWizardInput Input() {
  EmailWizardInput input;
  input.foundSetAddresses = {"ann@x.org", "bob@x.org", "ann@x.org", "nobody"};
  input.selectedAddresses = {"cy@x.org"};
  input.sender = "officer@x.org";
  return input;
}

// Next stays disabled until the list and the additional field together give at least one
// recipient.
TEST(EmailWizard, RecipientCountRulesDecideNext) {
  CEmailWizard wizard(Input());
  wizard.show();
  CEmailWizSelRecip* page = wizard.RecipientsPage();
  QAbstractButton* next = wizard.button(QWizard::NextButton);
  EXPECT_EQ(page->Summary(), "You have not selected any recipients yet");
  EXPECT_FALSE(next->isEnabled());

  page->FoundSetChoice()->click();
  EXPECT_EQ(page->Recipients(), (std::vector<std::string>{"ann@x.org", "bob@x.org"}));
  EXPECT_EQ(page->Summary(), "Based on your selection, your email will be addressed to these 2 users:");
  EXPECT_TRUE(next->isEnabled());

  // Per these expectations the two space-separated addresses raise the count from 2 to 3, while
  // "dee@x" adds nothing.
  page->AdditionalEdit()->setText("dee@x.org eve@x.org");
  EXPECT_EQ(page->Summary(), "Based on your selection, your email will be addressed to these 3 users:");
  page->AdditionalEdit()->setText("dee@x");
  EXPECT_EQ(page->Summary(), "Based on your selection, your email will be addressed to these 2 users:");

  page->SelectedChoice()->click();  // the list is cleared and filled from the selection
  EXPECT_EQ(page->Recipients(), (std::vector<std::string>{"cy@x.org"}));

  // With empty input the found-set choice gives no recipients, and one typed address alone enables
  // Next.
  EmailWizardInput none;
  CEmailWizard empty(none);
  empty.show();
  empty.RecipientsPage()->FoundSetChoice()->click();
  EXPECT_FALSE(empty.button(QWizard::NextButton)->isEnabled());
  empty.RecipientsPage()->AdditionalEdit()->setText("jane@example.com");
  EXPECT_TRUE(empty.button(QWizard::NextButton)->isEnabled());
}

TEST(EmailWizard, ComposeThenFinishGivesTheMessage) {
  CEmailWizard wizard(Input());
  wizard.show();
  wizard.RecipientsPage()->FoundSetChoice()->click();
  wizard.next();
  CEmailWizCompose* compose = wizard.ComposePage();
  EXPECT_EQ(compose->From()->text(), "officer@x.org");
  // The default template, returned with CR LF line ends.
  EXPECT_EQ(compose->MessageText(),
            "Dear Tenvora User\r\n\r\n<Replace with message>\r\n\r\nSincerely,\r\n   <Your Signature>\r\n");
  // With a sender filled in, the subject takes the focus a moment later.
  QApplication::setActiveWindow(&wizard);
  // The focus moves only a moment after the page opens, hence the wait. Offscreen, a widget gets
  // focus only in the active window, hence setActiveWindow.
  EXPECT_TRUE(WaitUntil([&] { return compose->Subject()->hasFocus(); }, 2000));
  compose->Subject()->setText("Breaks & you");
  compose->Message()->setPlainText("Line one\nLine two = 2");
  wizard.next();
  EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
  wizard.button(QWizard::FinishButton)->click();
  EmailWizardResult result = wizard.Result();
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.message.subject, "Breaks & you");
  // The typed "\n" becomes "\r\n", while "=" and "&" pass unchanged.
  EXPECT_EQ(result.message.text, "Line one\r\nLine two = 2");
  EXPECT_EQ(result.recipients, (std::vector<std::string>{"ann@x.org", "bob@x.org"}));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the second of three posts fails. The scripted answers are Ok to the "Email Error" question
// and Yes to the closing warning, which opens the log through the hook.
TEST(EmailSending, ErrorsAreAskedBetweenStepsAndTheLogOffered) {
  platform::ScriptedUserInteraction ui;
  ui.answers = {platform::Answer::Ok, platform::Answer::Yes};  // go on after the error; view the log
  std::string opened;
  CEmailSending::Hooks hooks;
  hooks.ui = &ui;
  hooks.logFolder = testsupport::MakeTempDir("emaillog");
  hooks.openLog = [&](const std::string& path) { opened = path; };
  std::atomic<int> calls{0};
  // calls is atomic because post runs on the worker thread. The "MSG " prefix is not part of the
  // question text checked below.
  hooks.post = [&](const std::string&) { return ++calls == 2 ? std::string("MSG No such user.") : std::string("OK"); };
  EmailWizardResult r;
  r.message = {"me@x.org", "S", "T"};
  r.recipients = {"a@x.org", "b@x.org", "c@x.org"};
  bool done = false;
  int errors = -1;
  auto* sending = new CEmailSending(r, hooks);
  QObject::connect(sending, &CEmailSending::finished, [&](int e, bool, QString) {
    done = true;
    errors = e;
  });
  sending->Start();
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  // After Ok the run goes on, so the third recipient is still posted.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(errors, 1);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].caption, "Email Error");
  EXPECT_EQ(ui.messages[0].text, "No such user. Click OK to try next recipient or Cancel to stop trying.");
  EXPECT_EQ(ui.messages[1].caption, "Email Warning");
  ASSERT_FALSE(opened.empty());
  // The log lists each recipient indented by three spaces, with "[Failed]" after the one that
  // failed.
  EXPECT_NE(ReadAll(opened).find("   b@x.org[Failed]\n   c@x.org\n"), std::string::npos);
}

// Each post takes 150 ms, so the 20 recipients would take about 3 s if the run were not cancelled.
TEST(EmailSending, TheWindowRepaintsAndCancelStopsAfterTheCurrentRecipient) {
  platform::ScriptedUserInteraction ui;
  CEmailSending::Hooks hooks;
  hooks.ui = &ui;
  hooks.logFolder = testsupport::MakeTempDir("emaillog");
  std::atomic<int> calls{0};
  hooks.post = [&](const std::string&) {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a slow gateway
    return std::string("OK");
  };
  EmailWizardResult r;
  r.message = {"me@x.org", "S", "T"};
  for (int i = 0; i < 20; ++i) r.recipients.push_back("u" + std::to_string(i) + "@x.org");
  bool done = false;
  bool cancelled = false;
  QString log;
  auto* sending = new CEmailSending(r, hooks);
  QObject::connect(sending, &CEmailSending::finished, [&](int, bool c, QString path) {
    done = true;
    cancelled = c;
    log = path;
  });
  CEmailProgress* window = sending->Window();
  sending->Start();
  // While the worker waits on the gateway, the window shows each recipient in turn.
  ASSERT_TRUE(WaitUntil([&] { return window->Text() == "Sending email 2 of 20 to u1@x.org"; }));
  window->CancelButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  EXPECT_TRUE(cancelled);
  // Up to three posts are allowed: the one in flight when Cancel is clicked, and those that
  // started before the click was handled.
  EXPECT_LE(calls.load(), 3);
  EXPECT_TRUE(ui.messages.empty());  // nothing failed: no warning
  std::string text = ReadAll(log.toStdString());
  // The log marks the cancelled run with "[Canceled]", followed by a blank line and the subject.
  EXPECT_NE(text.find("[Canceled]\n\nSubject: S\n"), std::string::npos) << text;
}

TEST(EmailWizard, TheLastPageSummarisesAndAnUneditedTemplateIsAskedAbout) {
  CEmailWizard wizard(Input());
  std::vector<std::string> asked;
  bool sendAnyway = false;
  wizard.askSendAnyway = [&](const std::string& q) {
    asked.push_back(q);
    return sendAnyway;
  };
  wizard.show();
  wizard.RecipientsPage()->FoundSetChoice()->click();
  wizard.RecipientsPage()->AdditionalEdit()->setText("dee@x.org");
  wizard.next();
  wizard.ComposePage()->Subject()->setText("Stretch breaks");
  wizard.next();
  EXPECT_EQ(wizard.currentPage(), wizard.ConfirmPage());
  // Message lines are indented by three spaces, so each blank line of the template becomes "   ".
  EXPECT_EQ(wizard.ConfirmPage()->Summary().toStdString(),
            "To: 3 recipients: ann@x.org, bob@x.org, dee@x.org\nSubject: Stretch breaks\nMessage:\n"
            "   Dear Tenvora User\n   \n   <Replace with message>\n   \n   Sincerely,\n      <Your Signature>\n");
  // Finish with the template untouched asks first; No keeps the wizard open on its last page.
  wizard.button(QWizard::FinishButton)->click();
  // The question quotes the placeholder that is still in the message.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("\"<Replace with message>\""), std::string::npos) << asked[0];
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
  sendAnyway = true;
  wizard.button(QWizard::FinishButton)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);

  // A written message goes without a question.
  CEmailWizard written(Input());
  written.askSendAnyway = [&](const std::string& q) {
    asked.push_back(q);
    return false;
  };
  written.show();
  written.RecipientsPage()->FoundSetChoice()->click();
  written.next();
  written.ComposePage()->Message()->setPlainText("Dear all,\nplease take your breaks.\nJo");
  written.next();
  written.button(QWizard::FinishButton)->click();
  EXPECT_EQ(written.result(), QDialog::Accepted);
  // Still 2: both come from the first wizard's two Finish clicks, and the written message asks
  // nothing.
  EXPECT_EQ(asked.size(), 2u);
}

// The additional address goes out too, so two recipients plus one additional give "3 sent".
TEST(EmailSending, TheResultStaysWithAButtonToOpenTheLog) {
  platform::ScriptedUserInteraction ui;
  CEmailSending::Hooks hooks;
  hooks.ui = &ui;
  hooks.logFolder = testsupport::MakeTempDir("emaillog");
  std::vector<std::string> opened;
  hooks.openLog = [&](const std::string& path) { opened.push_back(path); };
  hooks.post = [](const std::string&) { return std::string("OK"); };
  EmailWizardResult r;
  r.message = {"me@x.org", "S", "T"};
  r.recipients = {"a@x.org", "b@x.org"};
  r.additional = "c@x.org";
  bool done = false;
  QString log;
  auto* sending = new CEmailSending(r, hooks);
  QObject::connect(sending, &CEmailSending::finished, [&](int, bool, QString path) {
    done = true;
    log = path;
  });
  QPointer<CEmailProgress> window = sending->Window();
  sending->Start();
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  // Lets the window take the result that is shown once the run has ended.
  QApplication::processEvents();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(ui.messages.empty());  // nothing failed: no warning question
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  // The result line ends with the log path that finished reported.
  EXPECT_EQ(window->Text(), QString::fromUtf8("3 sent, 0 failed \u2014 log: ") + log);
  EXPECT_FALSE(window->CancelButton()->isVisible());
  ASSERT_TRUE(window->OpenLogButton()->isVisible());
  window->OpenLogButton()->click();
  EXPECT_EQ(opened, std::vector<std::string>{log.toStdString()});
  window->CloseButton()->click();
  // Close deletes the window, which the QPointer reports as null.
  EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }));
}

TEST(EmailWizard, PagesLookRight) {
  // Renders each page for a look; the images go to the test's temporary folder.
  CEmailWizard wizard(Input());
  wizard.show();
  wizard.RecipientsPage()->FoundSetChoice()->click();
  std::string folder = testsupport::MakeTempDir("emailshots");
  // TENVORA_SCREENSHOT_DIR, when set, replaces the temporary folder as the place the images go.
  const char* dir = std::getenv("TENVORA_SCREENSHOT_DIR");
  if (dir) folder = dir;
  // One image per page. On the last page next() moves nowhere, and nothing more is grabbed after
  // it.
  for (int page = 0; page < 3; ++page) {
    QApplication::processEvents();
    QPixmap shot = wizard.grab();
    EXPECT_GT(shot.width(), 400);
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/email-page" + std::to_string(page + 1) + ".png")));
    wizard.next();
  }
  CEmailProgress progress;
  progress.SetText("Sending email 12 of 240 to jane.doe@example.com");
  progress.show();
  QApplication::processEvents();
  EXPECT_TRUE(progress.grab().save(QString::fromStdString(folder + "/email-progress.png")));
}

}  // namespace
