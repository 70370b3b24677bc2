#include "flockview/report_view/ui/pageview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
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
constexpr int kViewMargin = 60;  // 0.1 mm of white around the document on screen
}

CPageView::CPageView(const QString& copyCaption, QWidget* parent)
    : QAbstractScrollArea(parent), copyCaption_(copyCaption) {
  viewport()->setAutoFillBackground(true);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(p);
  probePainter_ = std::make_unique<QPainter>(&probe_);
}

CPageView::~CPageView() {
  page_.reset();
  probeCanvas_.reset();
  if (probePainter_) probePainter_->end();
}

void CPageView::SetDocument(Document document) {
  document_ = std::move(document);
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  Rebuild();
}

double CPageView::Scale() const { return zoom_ * PixelsPerUnit(logicalDpiY()); }

void CPageView::Rebuild() {
  page_.reset();
  probeCanvas_ = std::make_unique<widgets::QtCanvas>(*probePainter_, Scale(), Scale());
  if (document_.make) page_ = document_.make(*probeCanvas_);
  UpdateScrollBars();
  viewport()->update();
}

void CPageView::SetZoom(double zoom) {
  zoom = std::clamp(zoom, 0.5, 3.0);
  if (zoom == zoom_) return;
  const double top = verticalScrollBar()->value() / Scale();
  zoom_ = zoom;
  Rebuild();
  verticalScrollBar()->setValue(static_cast<int>(top * Scale()));
}

void CPageView::UpdateScrollBars() {
  const double s = Scale();
  const int width = page_ ? static_cast<int>((page_->Width() + 2 * kViewMargin) * s + 0.5) : 0;
  const int height = page_ ? static_cast<int>((page_->Height() + 2 * kViewMargin) * s + 0.5) : 0;
  const QSize view = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(40 * s)));
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(42 * s)));
}

void CPageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void CPageView::scrollContentsBy(int, int) { viewport()->update(); }

void CPageView::paintEvent(QPaintEvent*) {
  if (!page_) return;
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

void CPageView::contextMenuEvent(QContextMenuEvent* event) {
  if (!page_) return;
  QMenu menu(this);
  QAction* copy = menu.addAction(copyCaption_);
  copy->setShortcut(QKeySequence::Copy);
  menu.addSeparator();
  menu.addAction(QStringLiteral("Cancel"));
  if (menu.exec(event->globalPos()) == copy) CopyToClipboard();
}

QString CPageView::CopyText() const { return page_ ? QString::fromStdString(page_->PlainText()) : QString(); }

QImage CPageView::CopyImage() const { return page_ && document_.image ? document_.image(Scale()) : QImage(); }

void CPageView::CopyToClipboard() {
  if (!page_) return;
  auto* data = new QMimeData;
  data->setText(CopyText());
  data->setImageData(CopyImage());
  QApplication::clipboard()->setMimeData(data);
}

int CPageView::Print(QPagedPaintDevice& device) const {
  return page_ && document_.print ? document_.print(device) : -1;
}

void CPageView::PrintPreview(QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(QPageSize::A4));
  QPrintPreviewDialog dialog(&printer, parent ? parent : this);
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { Print(*p); });
  dialog.exec();
}

CPageView::Document TrendPageDocument(const PeriodTrend& trend, const std::string& field) {
  auto shared = std::make_shared<const std::pair<PeriodTrend, std::string>>(trend, field);
  CPageView::Document doc;
  doc.make = [shared](common::Canvas& measure) -> std::unique_ptr<CPagedDocument> {
    return std::make_unique<CTrendPage>(shared->first, shared->second, measure);
  };
  doc.print = [shared](QPagedPaintDevice& device) { return PaintTrendPages(shared->first, shared->second, device); };
  doc.image = [shared](double scale) { return RenderTrendImage(shared->first, shared->second, scale); };
  return doc;
}

}  // namespace flockview::reportview
