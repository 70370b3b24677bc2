/*
 * Implements the scrolling pane that shows a paged document. The document's maker lays it out on a
 * column width, measuring on a canvas over a one-pixel probe image. The paint pass and DocPoint
 * map between viewport pixels and document units through Scale. Copying and printing build a fresh
 * layout at the paper's width instead of reusing the screen's. Rebuild must follow any change to
 * the document, the zoom or the fitting width, since page_ and the scroll ranges depend on all
 * three. The two Document factories keep one shared copy of their inputs alive inside the maker.
 */
#include "flockview/report_view/ui/pageview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>

#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/trendpage.h"
#include "flockview/report_view/ui/reportrender.h"
#include "widgets/pagedoutput.h"
#include "widgets/qtcanvas.h"

namespace flockview::reportview {

namespace {
constexpr int kViewMargin = 60;  // 0.1 mm of white around the document on screen
}

CPageView::CPageView(const QString& copyCaption, QWidget* parent)
    : QAbstractScrollArea(parent), copyCaption_(copyCaption) {
  setFocusPolicy(Qt::StrongFocus);  // a click gives the keys (Menu, Shift+F10, Ctrl+C) to the page
  viewport()->setAutoFillBackground(true);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(p);
  // The probe painter stays open on the one-pixel image for the view's life, so layouts can
  // measure text without drawing anything visible.
  probePainter_ = std::make_unique<QPainter>(&probe_);
}

// The page and probe canvas are released before the painter ends, since the canvas was built on
// that painter.
CPageView::~CPageView() {
  page_.reset();
  probeCanvas_.reset();
  if (probePainter_) probePainter_->end();
}

void CPageView::SetDocument(Document document) {
  document_ = std::move(document);
  // Scrolling returns to the top-left before the new layout sets fresh ranges.
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  Rebuild();
}

double CPageView::Scale() const { return zoom_ * PixelsPerUnit(logicalDpiY()); }

int CPageView::FittingWidth() const {
  // The document is laid out on the pane's width (its text wraps, its charts and tables follow),
  // within its narrowest and widest column; below the narrowest the pane scrolls sideways.
  const int fits = static_cast<int>(viewport()->width() / Scale()) - 2 * kViewMargin;
  // Example: a 1000-pixel viewport at 0.5 pixels per unit fits 2000 units, less 120 of margin,
  // giving 1880. A maxWidth of 0 leaves that unbounded, and the result never drops below minWidth.
  const int wide = document_.maxWidth > 0 ? std::min(fits, document_.maxWidth) : fits;
  return std::max(document_.minWidth, wide);
}

void CPageView::Rebuild() {
  page_.reset();
  // A new probe canvas each time picks up the current scale, so the layout measures at the zoom it
  // will be drawn at.
  probeCanvas_ = std::make_unique<widgets::QtCanvas>(*probePainter_, Scale(), Scale());
  laidOutWidth_ = FittingWidth();
  // With no maker, page_ stays empty and paintEvent draws nothing.
  if (document_.make) page_ = document_.make(*probeCanvas_, laidOutWidth_);
  UpdateScrollBars();
  viewport()->update();
}

void CPageView::SetZoom(double zoom) {
  zoom = std::clamp(zoom, 0.5, 3.0);
  // An unchanged or already-clamped zoom returns before any relayout.
  if (zoom == zoom_) return;
  // The top edge is kept in document units across the zoom so the same content stays at the top.
  // At scroll 400 and scale 2 it is 200 units, which becomes scroll 600 at scale 3.
  const double top = verticalScrollBar()->value() / Scale();
  zoom_ = zoom;
  Rebuild();
  verticalScrollBar()->setValue(static_cast<int>(top * Scale()));
}

void CPageView::UpdateScrollBars() {
  const double s = Scale();
  // The content's pixel size is the page plus a margin on each side, scaled and rounded to the
  // nearest pixel; with no page it is 0.
  const int width = page_ ? static_cast<int>((page_->Width() + 2 * kViewMargin) * s + 0.5) : 0;
  const int height = page_ ? static_cast<int>((page_->Height() + 2 * kViewMargin) * s + 0.5) : 0;
  const QSize view = viewport()->size();
  // Ranges never go negative, so a page smaller than the viewport does not scroll.
  horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(40 * s)));
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(42 * s)));
}

void CPageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A resize lays the document out again only when the fitting width differs from the one laid
  // out; otherwise only the scroll ranges change.
  if (document_.make && FittingWidth() != laidOutWidth_)
    Rebuild();
  else
    UpdateScrollBars();
}

// No pixels are moved directly; the paint pass reads the scroll bar values and redraws the whole
// viewport.
void CPageView::scrollContentsBy(int, int) { viewport()->update(); }

// Reached only after paintEvent has checked page_, so page_ is not checked here.
void CPageView::DrawDocument(common::Canvas& canvas, common::Point origin, int fromD, int toD) const {
  page_->Draw(canvas, origin, fromD, toD);
}

void CPageView::paintEvent(QPaintEvent*) {
  if (!page_) return;
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double s = Scale();
  const double h = horizontalScrollBar()->value() / s, v = verticalScrollBar()->value() / s;
  widgets::QtCanvas canvas(painter, s, s, {0, 0});
  const common::Point origin{static_cast<int>(kViewMargin - h), static_cast<int>(-kViewMargin + v)};
  // The visible band starts kViewMargin above the scrolled-to position and spans the viewport's
  // height in units, plus one to cover the rounding down.
  const int fromD = static_cast<int>(v) - kViewMargin;
  const int toD = fromD + static_cast<int>(viewport()->height() / s) + 1;
  DrawDocument(canvas, origin, fromD, toD);
}

QPointF CPageView::DocPoint(QPoint pixel) const {
  const double s = Scale();
  // Undoes the paint mapping: add the scroll offset, divide by the scale, take off the margin. For
  // example, pixel x 100 with no scroll at scale 0.5 gives 200 − 60 = 140.
  return {(pixel.x() + horizontalScrollBar()->value()) / s - kViewMargin,
          (pixel.y() + verticalScrollBar()->value()) / s - kViewMargin};
}

void CPageView::ShowContextMenu(QPoint globalPos) {
  if (!page_) return;
  QMenu menu(this);
  if (!menuName_.isEmpty()) menu.setObjectName(menuName_);
  QAction* copy = menu.addAction(copyCaption_);
  copy->setShortcut(QKeySequence::Copy);
  menu.addSeparator();
  menu.addAction(QStringLiteral("Cancel"));
  // Only the copy action does anything; Cancel or dismissing the menu returns another action or
  // null.
  if (menu.exec(globalPos) == copy) CopyToClipboard();
}

void CPageView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // From the keyboard the menu opens near the top-left corner of the page, not under a pointer that
  // may be anywhere.
  const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                : viewport()->mapToGlobal(QPoint(20, 20));
  ShowContextMenu(at);
}

void CPageView::keyPressEvent(QKeyEvent* event) {
  // Menu and Shift+F10 open the same menu as a right-click; every other key goes to the scroll
  // area.
  const bool menuKey = event->key() == Qt::Key_Menu ||
                       (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier));
  if (menuKey) {
    event->accept();
    ShowContextMenu(viewport()->mapToGlobal(QPoint(20, 20)));
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

QString CPageView::CopyText() const { return page_ ? QString::fromStdString(page_->PlainText()) : QString(); }

QImage CPageView::CopyImage() const {
  if (!page_) return QImage();
  // The image is laid out afresh at the paper's width, not the screen's column, and rendered at
  // the current scale.
  const auto make = document_.make;
  const int width = document_.paperWidth;
  return RenderImage([&make, width](common::Canvas& measure) { return make(measure, width); }, Scale());
}

void CPageView::CopyToClipboard() {
  if (!page_) return;
  // QClipboard takes ownership of the QMimeData passed to setMimeData, so it is not deleted here.
  auto* data = new QMimeData;
  data->setText(CopyText());
  data->setImageData(CopyImage());
  QApplication::clipboard()->setMimeData(data);
}

int CPageView::Print(QPagedPaintDevice& device) const {
  if (!page_) return -1;
  const auto make = document_.make;
  const int width = document_.paperWidth;
  // Like the copied image, printing lays the document out anew at the paper's width, and the sheet
  // count comes straight from PaintPages.
  return PaintPages([&make, width](common::Canvas& measure) { return make(measure, width); }, device);
}

void CPageView::PrintPreview(QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  // Full-page mode puts the painter's origin at the sheet's corner, so the layout's own margins
  // are the only ones.
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(QPageSize::A4));
  // The preview paints by calling Print, so preview and paper share one path; the sheet count is
  // discarded there.
  widgets::ShowPrintPreview(printer, parent ? parent : this, [this](QPrinter* p) { Print(*p); }, previewName_);
}

CPageView::Document ComparisonPageDocument(const PeriodComparison& comparison, const ComparisonTitles& titles) {
  // The inputs are copied once into a shared pair held by every copy of the maker. Relayouts and
  // prints do not copy them again, and the document does not depend on the caller's objects.
  auto shared = std::make_shared<const std::pair<PeriodComparison, ComparisonTitles>>(comparison, titles);
  CPageView::Document doc;
  doc.make = [shared](common::Canvas& measure, int width) -> std::unique_ptr<CPagedDocument> {
    return std::make_unique<CComparisonPage>(shared->first, shared->second, measure, width);
  };
  // maxWidth stays 0, so the screen column widens with the pane without limit.
  doc.paperWidth = CComparisonPage::kWidth;
  doc.minWidth = CComparisonPage::kMinWidth;
  return doc;
}

CPageView::Document TrendPageDocument(const PeriodTrend& trend, const std::string& field) {
  // Uses the same pattern as the comparison: one shared copy of the trend and field, with the
  // paper and narrowest widths taken from the page class.
  auto shared = std::make_shared<const std::pair<PeriodTrend, std::string>>(trend, field);
  CPageView::Document doc;
  doc.make = [shared](common::Canvas& measure, int width) -> std::unique_ptr<CPagedDocument> {
    return std::make_unique<CTrendPage>(shared->first, shared->second, measure, width);
  };
  doc.paperWidth = CTrendPage::kWidth;
  doc.minWidth = CTrendPage::kMinWidth;
  return doc;
}

}  // namespace flockview::reportview
