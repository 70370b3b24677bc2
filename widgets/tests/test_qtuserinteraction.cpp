// The Qt user interaction: message boxes with the caller's texts and buttons, the progress window
// that keeps repainting and can be cancelled, and the masked password prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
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
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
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

TEST(QtUserInteraction, ProgressWindowShowsTitleTextAndBar) {
  QtUserInteraction ui;
  ui.ProgressOpen("Building database");
  QDialog* window = ui.ProgressWindow();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->windowTitle(), "Building database");
  auto* text = window->findChild<QLabel*>("progressText");
  auto* bar = window->findChild<QProgressBar*>("progressBar");
  ASSERT_TRUE(text && bar);

  ui.ProgressText("Reading J\xF6rg.tid");
  ui.ProgressRange(0, 40);
  ui.ProgressPos(10);
  EXPECT_EQ(text->text(), QString::fromUtf8("Reading Jörg.tid"));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 40);
  EXPECT_EQ(bar->value(), 10);

  ui.ProgressPos(55);  // past the end: the bar stays full
  EXPECT_EQ(bar->value(), 40);
  ui.ProgressRange(100, 20);  // reversed: put in order
  EXPECT_EQ(bar->minimum(), 20);
  EXPECT_EQ(bar->maximum(), 100);
  ui.ProgressPos(-5);
  EXPECT_EQ(bar->value(), 20);

  ui.ProgressClose();
  EXPECT_EQ(ui.ProgressWindow(), nullptr);
  ui.ProgressPos(3);  // after closing: nothing to update, nothing breaks
  EXPECT_FALSE(ui.ProgressCancelled());
}

TEST(QtUserInteraction, CancelIsSeenDuringLongWorkWithoutAnEventLoop) {
  QtUserInteraction ui;
  ui.ProgressOpen("Export");
  ui.ProgressRange(0, 1000);
  auto* cancel = ui.ProgressWindow()->findChild<QPushButton*>("progressCancel");
  ASSERT_TRUE(cancel);
  // The click arrives as a queued event, as the operator's would: only the progress calls' own
  // event handling can deliver it.
  QTimer::singleShot(0, cancel, [cancel] { cancel->click(); });
  int stoppedAt = -1;
  for (int i = 0; i < 1000; ++i) {
    ui.ProgressPos(i);
    if (ui.ProgressCancelled()) {
      stoppedAt = i;
      break;
    }
  }
  EXPECT_GE(stoppedAt, 0);
  EXPECT_LT(stoppedAt, 10);
  EXPECT_TRUE(ui.ProgressCancelled());

  ui.ProgressOpen("Export again");  // a new run starts uncancelled
  EXPECT_FALSE(ui.ProgressCancelled());
  EXPECT_TRUE(ui.ProgressWindow()->isVisible());
  ui.ProgressWindow()->close();  // closing the window also asks to stop
  EXPECT_TRUE(ui.ProgressCancelled());
  ui.ProgressClose();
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
    edit->setText(QString::fromUtf8("s\u00e9cret"));
    qobject_cast<QDialog*>(modal)->accept();
  });
  std::optional<std::string> password = ui.PromptPassword("Password", "Enter the access password:");
  ASSERT_TRUE(password);
  EXPECT_EQ(*password, "s\xE9" "cret");
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_EQ(caption, "Password");
  EXPECT_TRUE(promptShown);

  WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(ui.PromptPassword("Password", "Enter the access password:"), std::nullopt);
}

}  // namespace
}  // namespace widgets
