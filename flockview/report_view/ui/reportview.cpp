#include "flockview/report_view/ui/reportview.h"

#include "common/installpaths.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "flockview/report_view/core/helptopics.h"
#include "flockview/report_view/ui/reportrender.h"
#include "platform/userinteraction.h"
#include "widgets/qtcanvas.h"

namespace flockview::reportview {

const char* const kNothingToPrintText =
    "There is nothing to print because the report is empty (because no records are selected).";
const char* const kNothingToPrintCaption = "Print canceled";

namespace {

constexpr int kViewMargin = 60;  // 0.1 mm of white around the report on screen
constexpr int kMinColumnWidth = 1100;  // the narrowest column the screen lays the report out on

// The context help window: one per program, reused for every page.
void ShowHelpWindow(QWidget* anchor, const std::string& path) {
  static QPointer<QDialog> window;
  if (!window) {
    window = new QDialog(anchor ? anchor->window() : nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Flockview Help"));
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("helpBrowser"));
    browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    window->resize(560, 420);
  }
  auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
  const QString file = QString::fromLocal8Bit(path.c_str());
  if (QFile::exists(file))
    browser->setSource(QUrl::fromLocalFile(file));
  else
    browser->setPlainText(QStringLiteral("The help page '%1' is not installed.").arg(file));
  window->show();
  window->raise();
}

}  // namespace

CHSRRecView::CHSRRecView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("reportView"));
  setFocusPolicy(Qt::StrongFocus);  // a click gives the keys (Menu, Shift+F10, Ctrl+C) to the report
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(true);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(p);
  probePainter_ = std::make_unique<QPainter>(&probe_);
  Rebuild();
}

CHSRRecView::~CHSRRecView() {
  layout_.reset();
  probeCanvas_.reset();
  if (probePainter_) probePainter_->end();
}

void CHSRRecView::SetReportSet(std::vector<const CHSRRecord*> records) {
  const bool other = records != records_;
  records_ = std::move(records);
  Rebuild();
  if (other) {
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
  }
}

void CHSRRecView::SetContext(const ReportContext& context) {
  context_ = context;
  Rebuild();
}

void CHSRRecView::Refresh() { Rebuild(); }

double CHSRRecView::Scale() const { return zoom_ * PixelsPerUnit(logicalDpiY()); }

int CHSRRecView::ColumnWidth() const {
  // On screen the report is laid out on the pane's width (lines wrap, charts and their legends
  // narrow), down to a narrowest column below which the pane scrolls sideways; printing, copying and
  // the files keep the paper's width.
  const int fits = static_cast<int>(viewport()->width() / Scale()) - 2 * kViewMargin;
  return std::clamp(fits, kMinColumnWidth, CReportLayout::kWidth);
}

void CHSRRecView::Rebuild() {
  layout_.reset();
  report_ = BuildReport(records_, context_);
  probeCanvas_ = std::make_unique<widgets::QtCanvas>(*probePainter_, Scale(), Scale());
  laidOutWidth_ = ColumnWidth();
  layout_ = std::make_unique<CReportLayout>(report_, *probeCanvas_, laidOutWidth_);
  hotLine_ = -1;
  UpdateScrollBars();
  viewport()->update();
}

void CHSRRecView::SetZoom(double zoom) {
  zoom = std::clamp(zoom, 0.5, 3.0);
  if (zoom == zoom_) return;
  const double s0 = Scale();
  const double top = verticalScrollBar()->value() / s0;
  zoom_ = zoom;
  Rebuild();
  verticalScrollBar()->setValue(static_cast<int>(top * Scale()));
}

void CHSRRecView::UpdateScrollBars() {
  const double s = Scale();
  const int width = static_cast<int>((layout_->Width() + 2 * kViewMargin) * s + 0.5);
  const int height = static_cast<int>((layout_->Height() + 2 * kViewMargin) * s + 0.5);
  const QSize view = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(40 * s)));
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(42 * s)));
}

void CHSRRecView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (ColumnWidth() != laidOutWidth_)
    Rebuild();
  else
    UpdateScrollBars();
}

void CHSRRecView::scrollContentsBy(int, int) { viewport()->update(); }

void CHSRRecView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double s = Scale();
  const double h = horizontalScrollBar()->value() / s, v = verticalScrollBar()->value() / s;
  widgets::QtCanvas canvas(painter, s, s, {0, 0});
  const common::Point origin{static_cast<int>(kViewMargin - h), static_cast<int>(-kViewMargin + v)};
  const int fromD = static_cast<int>(v) - kViewMargin;
  const int toD = fromD + static_cast<int>(viewport()->height() / s) + 1;
  layout_->Draw(canvas, origin, fromD, toD, true, hotLine_);
}

QPointF CHSRRecView::DocPoint(QPoint pixel) const {
  const double s = Scale();
  return {(pixel.x() + horizontalScrollBar()->value()) / s - kViewMargin,
          (pixel.y() + verticalScrollBar()->value()) / s - kViewMargin};
}

int CHSRRecView::LineAtMarkPixel(QPoint pixel) const {
  const QPointF d = DocPoint(pixel);
  return layout_->LineAtMark({static_cast<int>(d.x()), static_cast<int>(d.y())}, 1.0 / Scale());
}

void CHSRRecView::mouseMoveEvent(QMouseEvent* event) {
  const int line = LineAtMarkPixel(event->pos());
  if (line != hotLine_) {
    hotLine_ = line;
    viewport()->setCursor(line >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
  }
  if (line >= 0) {
    const char* page = HelpPage(report_.lines[static_cast<size_t>(line)].topic);
    viewport()->setToolTip(page ? QStringLiteral("Help: %1").arg(QString::fromLatin1(page)) : QString());
  } else {
    viewport()->setToolTip(QString());
  }
}

void CHSRRecView::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  if (hotLine_ >= 0) {
    hotLine_ = -1;
    viewport()->update();
  }
}

void CHSRRecView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int line = LineAtMarkPixel(event->pos());
    if (line >= 0) OpenHelp(line);
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void CHSRRecView::OpenHelp(int line) {
  if (line < 0 || line >= static_cast<int>(report_.lines.size())) return;
  const int topic = report_.lines[static_cast<size_t>(line)].topic;
  // The suite's installed help pages first, then the program folder's.
  const std::string root = common::HelpRoot();
  std::string path = HelpPath(programFolder, topic);
  if (!root.empty() && HelpPage(topic)) path = root + "/Flockview/ContextHelp/" + HelpPage(topic);
  if (path.empty()) return;
  if (showHelp)
    showHelp(path);
  else
    ShowHelpWindow(this, path);
}

void CHSRRecView::ShowContextMenu(QPoint globalPos) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("reportMenu"));
  QAction* copy = menu.addAction(QStringLiteral("Copy Report"));
  copy->setShortcut(QKeySequence::Copy);
  menu.addSeparator();
  menu.addAction(QStringLiteral("Cancel"));
  if (menu.exec(globalPos) == copy) CopyToClipboard();
}

void CHSRRecView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // From the keyboard the menu opens near the top-left corner of the report, not under a pointer
  // that may be anywhere.
  const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                : viewport()->mapToGlobal(QPoint(20, 20));
  ShowContextMenu(at);
}

void CHSRRecView::keyPressEvent(QKeyEvent* event) {
  const bool menuKey = event->key() == Qt::Key_Menu ||
                       (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier));
  if (menuKey) {
    event->accept();
    ShowContextMenu(viewport()->mapToGlobal(QPoint(20, 20)));
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

QString CHSRRecView::CopyText() const { return QString::fromLatin1(report_.PlainText().c_str()); }

QImage CHSRRecView::CopyImage() const { return RenderReportImage(report_, Scale()); }

void CHSRRecView::CopyToClipboard() {
  auto* data = new QMimeData;
  data->setText(CopyText());
  data->setImageData(CopyImage());
  QApplication::clipboard()->setMimeData(data);
}

bool CHSRRecView::CheckPrintable(platform::UserInteraction& ui) const {
  if (!records_.empty()) return true;
  ui.Message(kNothingToPrintText, kNothingToPrintCaption, platform::Buttons::Ok, platform::Icon::Information);
  return false;
}

int CHSRRecView::Print(QPagedPaintDevice& device) const { return PaintReportPages(report_, device); }

void CHSRRecView::PrintPreview(QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(QPageSize::A4));
  QPrintPreviewDialog dialog(&printer, parent ? parent : this);
  dialog.setObjectName("reportPreview");
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { Print(*p); });
  dialog.exec();
}

}  // namespace flockview::reportview
