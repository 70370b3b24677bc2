#include "flockview/report_view/ui/comparisonview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>

#include "flockview/report_view/ui/reportrender.h"
#include "widgets/qtcanvas.h"

namespace flockview::reportview {

namespace {
constexpr int kViewMargin = 60;  // 0.1 mm of white around the page on screen
}

CComparisonView::CComparisonView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("comparisonView"));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(p);
  probePainter_ = std::make_unique<QPainter>(&probe_);
  Rebuild();
}

CComparisonView::~CComparisonView() {
  page_.reset();
  probeCanvas_.reset();
  if (probePainter_) probePainter_->end();
}

void CComparisonView::SetComparison(const PeriodComparison& comparison, const ComparisonTitles& titles) {
  comparison_ = comparison;
  titles_ = titles;
  has_ = true;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  Rebuild();
}

double CComparisonView::Scale() const { return zoom_ * PixelsPerUnit(logicalDpiY()); }

int CComparisonView::ColumnWidth() const {
  // The page is laid out on the window's width (its text wraps, its table wraps into parts), down to
  // a narrowest column below which the window scrolls sideways.
  const int fits = static_cast<int>(viewport()->width() / Scale()) - 2 * kViewMargin;
  return std::max(CComparisonPage::kMinWidth, fits);
}

void CComparisonView::Rebuild() {
  page_.reset();
  probeCanvas_ = std::make_unique<widgets::QtCanvas>(*probePainter_, Scale(), Scale());
  laidOutWidth_ = ColumnWidth();
  page_ = std::make_unique<CComparisonPage>(comparison_, titles_, *probeCanvas_, laidOutWidth_);
  UpdateScrollBars();
  viewport()->update();
}

void CComparisonView::SetZoom(double zoom) {
  zoom = std::clamp(zoom, 0.5, 3.0);
  if (zoom == zoom_) return;
  const double top = verticalScrollBar()->value() / Scale();
  zoom_ = zoom;
  Rebuild();
  verticalScrollBar()->setValue(static_cast<int>(top * Scale()));
}

void CComparisonView::UpdateScrollBars() {
  const double s = Scale();
  const int width = has_ ? static_cast<int>((page_->Width() + 2 * kViewMargin) * s + 0.5) : 0;
  const int height = has_ ? static_cast<int>((page_->Height() + 2 * kViewMargin) * s + 0.5) : 0;
  const QSize view = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(40 * s)));
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(42 * s)));
}

void CComparisonView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (ColumnWidth() != laidOutWidth_)
    Rebuild();
  else
    UpdateScrollBars();
}

void CComparisonView::scrollContentsBy(int, int) { viewport()->update(); }

void CComparisonView::paintEvent(QPaintEvent*) {
  if (!has_) return;
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double s = Scale();
  const double h = horizontalScrollBar()->value() / s, v = verticalScrollBar()->value() / s;
  widgets::QtCanvas canvas(painter, s, s, {0, 0});
  const common::Point origin{static_cast<int>(kViewMargin - h), static_cast<int>(-kViewMargin + v)};
  const int fromD = static_cast<int>(v) - kViewMargin;
  const int toD = fromD + static_cast<int>(viewport()->height() / s) + 1;
  page_->Draw(canvas, origin, fromD, toD);
}

void CComparisonView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier))) {
    event->accept();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(20, 20), viewport()->mapToGlobal(QPoint(20, 20)));
    contextMenuEvent(&menu);
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CComparisonView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (!has_) return;
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("Copy Comparison"));
  copy->setShortcut(QKeySequence::Copy);
  menu.addSeparator();
  menu.addAction(QStringLiteral("Cancel"));
  if (menu.exec(event->globalPos()) == copy) CopyToClipboard();
}

QString CComparisonView::CopyText() const {
  return has_ ? QString::fromLatin1(page_->PlainText().c_str()) : QString();
}

QImage CComparisonView::CopyImage() const {
  return has_ ? RenderComparisonImage(comparison_, titles_, Scale()) : QImage();
}

void CComparisonView::CopyToClipboard() {
  if (!has_) return;
  auto* data = new QMimeData;
  data->setText(CopyText());
  data->setImageData(CopyImage());
  QApplication::clipboard()->setMimeData(data);
}

int CComparisonView::Print(QPagedPaintDevice& device) const {
  return has_ ? PaintComparisonPages(comparison_, titles_, device) : -1;
}

void CComparisonView::PrintPreview(QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(QPageSize::A4));
  QPrintPreviewDialog dialog(&printer, parent ? parent : this);
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { Print(*p); });
  dialog.exec();
}

}  // namespace flockview::reportview
