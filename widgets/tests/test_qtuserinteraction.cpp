// The Qt user interaction: message boxes with the caller's texts and buttons and the masked password
// prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "widgets/qtuserinteraction.h"

namespace widgets {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// Acts on the next modal dialog once it is up (polled from the event loop the dialog runs).
void WhenModal(std::function<void(QWidget*)> act) {
  // The timer has no parent and deletes itself once it has acted. It has to poll because the
  // dialog's exec blocks the test, and the timer fires from inside that nested loop.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    // activeModalWidget stays null until the box is up, so earlier ticks do nothing.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // The timer is stopped first so that act runs only once, even if it opens another modal.
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

TEST(QtUserInteraction, MessageBoxShowsTheTextsAndButtonsAndReturnsTheChoice) {
  struct Case {
    Buttons buttons;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton click;
    Answer answer;
  } cases[] = {
      {Buttons::Ok, QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
      {Buttons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, Answer::Cancel},
      {Buttons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, Answer::Yes},
      {Buttons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Answer::No},
      {Buttons::YesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Cancel, Answer::Cancel},
  };
  QtUserInteraction ui;
  for (const Case& c : cases) {
    QString text, caption;
    QMessageBox::StandardButtons shown;
    Qt::TextFormat format = Qt::AutoText;
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_TRUE(box);
      text = box->text();
      caption = box->windowTitle();
      shown = box->standardButtons();
      format = box->textFormat();
      // Clicking the case's button ends the box's exec and sets the answer that Message returns.
      box->button(c.click)->click();
    });
    // 8-bit text with markup-like characters comes through as it is.
    Answer answer = ui.Message("Caf\xE9 <b>closed</b>\n\nLaunch?", "Launch T\xE9nvora?", c.buttons);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(text, QString::fromUtf8("Café <b>closed</b>\n\nLaunch?"));
    EXPECT_EQ(caption, QString::fromUtf8("Launch Ténvora?"));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(format, Qt::PlainText);
  }
}

TEST(QtUserInteraction, ClosingABoxGivesItsEscapeAnswer) {
  struct Case {
    Buttons buttons;
    Answer answer;
  } cases[] = {
      {Buttons::Ok, Answer::Ok},
      {Buttons::OkCancel, Answer::Cancel},
      {Buttons::YesNo, Answer::No},
      {Buttons::YesNoCancel, Answer::Cancel},
  };
  QtUserInteraction ui;
  for (const Case& c : cases) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal([&](QWidget* modal) {
      icon = qobject_cast<QMessageBox*>(modal)->icon();
      // Closing without a button must give each Buttons choice its escape answer: Ok, Cancel, No
      // or Cancel.
      modal->close();
    });
    EXPECT_EQ(ui.Message("Text", "Caption", c.buttons, Icon::Warning), c.answer);
    EXPECT_EQ(icon, QMessageBox::Warning);
  }
}

TEST(QtUserInteraction, AQuestionCanMakeNoItsDefaultButton) {
  QtUserInteraction ui;
  struct Case {
    bool ask;
    QMessageBox::StandardButton wantDefault;
  } cases[] = {{false, QMessageBox::Yes}, {true, QMessageBox::No}};
  for (const Case& c : cases) {
    QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_TRUE(box);
      shownDefault = box->standardButton(box->defaultButton());
      box->defaultButton()->click();  // what Enter does
    });
    const Answer answer = c.ask ? ui.Ask("Open it?", "Done", Buttons::YesNo, Icon::Question, Answer::No)
                                : ui.Message("Open it?", "Done", Buttons::YesNo, Icon::Question);
    EXPECT_EQ(shownDefault, c.wantDefault);
    EXPECT_EQ(answer, c.ask ? Answer::No : Answer::Yes);
  }
}

TEST(QtUserInteraction, PasswordPromptIsMaskedAndCanBeCancelled) {
  QtUserInteraction ui;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  QString caption;
  bool promptShown = false;
  WhenModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    for (QLabel* label : modal->findChildren<QLabel*>()) {
      promptShown = promptShown || label->text() == "Enter the access password:";
    }
    auto* edit = modal->findChild<QLineEdit*>("passwordEdit");
    ASSERT_TRUE(edit);
    echo = edit->echoMode();
    // PromptPassword returns Latin-1, so "é" must come back as the single byte 0xE9.
    edit->setText(QString::fromUtf8("s\u00e9cret"));
    qobject_cast<QDialog*>(modal)->accept();
  });
  std::optional<std::string> password = ui.PromptPassword("Password", "Enter the access password:");
  ASSERT_TRUE(password);
  // The literal is split so that the hex escape stops after E9 instead of also taking the "c".
  EXPECT_EQ(*password, "s\xE9" "cret");
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_EQ(caption, "Password");
  EXPECT_TRUE(promptShown);

  // A rejected prompt must return nullopt.
  WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(ui.PromptPassword("Password", "Enter the access password:"), std::nullopt);
}

}  // namespace
}  // namespace widgets
