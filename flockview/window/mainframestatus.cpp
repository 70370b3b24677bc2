// The main window's status bar (the message pane and the lock indicators), its status line and
// its title.
#include <QApplication>
#include <QPrinter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include "flockview/app/core/groupbuild.h"
#include "flockview/reports/ui/hsrlistview.h"
#include "flockview/reports/ui/recordlistmodel.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframe.h"
#include "flockview/window/mainframeparts.h"

namespace flockview::ui {

using namespace frame;

void CMainFrame::CreateStatusBar() {
  // The message pane, then the Caps Lock, Num Lock and Scroll Lock indicators: lit while the lock
  // is on, greyed while it is off or cannot be known.
  statusLine_ = new QLabel(this);
  statusLine_->setObjectName("statusLine");
  statusBar()->addWidget(statusLine_, 1);
  const char* const names[3] = {"capsLockIndicator", "numLockIndicator", "scrollLockIndicator"};
  const char* const texts[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
  for (int i = 0; i < 3; ++i) {
    auto* pane = new QLabel(QString::fromLatin1(texts[i]), this);
    pane->setObjectName(names[i]);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
    pane->setEnabled(false);
    statusBar()->addPermanentWidget(pane);
    lockIndicators_[i] = pane;
  }
  if (!seams_.keyLocks && QGuiApplication::platformName() == QLatin1String("xcb")) {
    d_->x11 = common::X11Connection::Open("", nullptr);
    if (d_->x11) d_->keyLocks = std::make_unique<common::KeyLockIndicators>(d_->x11->Get());
    if (d_->keyLocks && d_->keyLocks->Available())
      seams_.keyLocks = [this] { return d_->keyLocks->Read(); };
  }
  // A lock key pressed in any of the program's windows shows at once; one pressed elsewhere shows
  // within half a second.
  qApp->installEventFilter(this);
  keyLockTimer_ = new QTimer(this);
  keyLockTimer_->setObjectName("keyLockTimer");
  keyLockTimer_->setInterval(500);
  connect(keyLockTimer_, &QTimer::timeout, this, &CMainFrame::UpdateKeyLockIndicators);
  if (seams_.keyLocks) keyLockTimer_->start();
  UpdateKeyLockIndicators();
}

void CMainFrame::UpdateKeyLockIndicators() {
  const std::optional<common::KeyLockState> state =
      seams_.keyLocks ? seams_.keyLocks() : std::nullopt;
  const bool lit[3] = {state && state->capsLock, state && state->numLock,
                       state && state->scrollLock};
  for (int i = 0; i < 3; ++i)
    if (lockIndicators_[i]->isEnabled() != lit[i]) lockIndicators_[i]->setEnabled(lit[i]);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && seams_.keyLocks) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
      QTimer::singleShot(0, this, &CMainFrame::UpdateKeyLockIndicators);
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateStatusLine() {
  if (d_->working) {
    d_->statusPending = true;
    return;
  }
  // The counts of the database on screen, not of the last build.
  const auto [inactive, minimal] =
      d_->db.Loaded() ? app_.Build().ExclusionsOf(d_->db.Path()) : std::pair<int, int>{0, 0};
  statusLine_->setText(Latin1(StatusLineText(static_cast<size_t>(list_->Model().rowCount()),
                                             d_->db.Records().size(), list_->SelectedRows().size(),
                                             inactive, minimal)));
}

void CMainFrame::UpdateTitle() {
  setWindowTitle(Latin1(WindowTitle(d_->db.Loaded() ? d_->db.Path() : std::string())));
}

}  // namespace flockview::ui
