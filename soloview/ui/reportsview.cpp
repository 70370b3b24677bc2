/*
 * Shows the report page in a scroll area whose scroll bar values are page units (0.1 mm), turned
 * into pixels through Scale. Each paint lays the page out again, draws the report through a Qt
 * canvas offset by the scroll position, then draws the hover readout on top at the cursor pixel.
 * Mouse moves go through HoverAt, which maps the pixel to a page point, finds the graph there and
 * either shows its help pop-up or builds the readout. Hover state is cleared whenever the document
 * changes or the page scrolls.
 */
#include "soloview/ui/reportsview.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/shell.h"
#include "soloview/core/reportpainter.h"
#include "soloview/ui/helpwindow.h"
#include "widgets/qtcanvas.h"

namespace soloview {

CTenvoraReportsView::CTenvoraReportsView(CTenvoraReportsDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(doc) {
  setObjectName("reportView");
  // Tracking delivers moves without a pressed button, which the readout and the help icon need;
  // strong focus lets the arrow keys reach keyPressEvent.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(true);
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(pal);
  setFocusPolicy(Qt::StrongFocus);
  // A document change can move or rebuild the graphs the hover state points into, so that state is
  // dropped and the scroll ranges recomputed.
  connect(&doc_, &CTenvoraReportsDoc::Changed, this, [this] {
    hoverGraph_ = -1;
    readout_ = {};
    Relayout();
    viewport()->update();
  });
  // Scrolling moves the page under a readout drawn at a fixed pixel: it goes, and the next mouse
  // move reads the page anew.
  auto scrolled = [this] {
    hoverGraph_ = -1;
    hoverFraction_ = -1;
    readout_ = {};
    viewport()->update();
  };
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
  Relayout();
}

CTenvoraReportsView::~CTenvoraReportsView() { delete help_; }

double CTenvoraReportsView::Scale() const { return ScreenScale(logicalDpiX()); }

QPointF CTenvoraReportsView::PagePoint(const QPoint& pixel) const {
  // Example: with a scale of 0.5 and the page scrolled to x 300, pixel x 100 gives page x 300 +
  // 200 = 500.
  const double s = Scale();
  return QPointF(horizontalScrollBar()->value() + pixel.x() / s,
                 verticalScrollBar()->value() + pixel.y() / s);
}

void CTenvoraReportsView::Relayout() {
  const double s = Scale();
  LayoutInput in;
  in.size = doc_.Settings().Size();
  in.clientWidth = static_cast<int>(viewport()->width() / s);
  layout_ = doc_.Core().Layout(in);
  const int visibleW = static_cast<int>(viewport()->width() / s);
  const int visibleH = static_cast<int>(viewport()->height() / s);
  // Ranges cover only what does not fit: a 3000-unit page in a 1200-unit viewport scrolls 0..1800,
  // with a vertical single step of 30.
  horizontalScrollBar()->setRange(0, std::max(0, layout_.extentWidth - visibleW));
  horizontalScrollBar()->setPageStep(std::max(1, visibleW));
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(0, std::max(0, layout_.totalHeight - visibleH));
  verticalScrollBar()->setPageStep(std::max(1, visibleH));
  verticalScrollBar()->setSingleStep(std::max(1, layout_.totalHeight / 100));
}

void CTenvoraReportsView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

void CTenvoraReportsView::PaintPage(QPainter& painter) {
  const double s = Scale();
  Relayout();
  widgets::QtCanvas canvas(painter, s, s,
                           {horizontalScrollBar()->value(), -verticalScrollBar()->value()});
  RenderOptions options = doc_.Settings().ReadRenderOptions(false, smoothing_);
  const std::string title = window() ? window()->windowTitle().toLatin1().toStdString() : "";
  ReportScene scene = doc_.Core().Scene(options, title);
  scene.visibleTop = verticalScrollBar()->value();
  scene.visibleBottom = scene.visibleTop + static_cast<int>(viewport()->height() / s) + 1;
  DrawReport(canvas, scene, layout_, 0);
}

void CTenvoraReportsView::PaintReadout(QPainter& painter) {
  if (readout_.pieces.empty() || hoverGraph_ < 0) return;
  const double s = Scale();
  const GraphFonts fonts = FontsFor(doc_.Settings().Size());
  widgets::QtCanvas canvas(painter, s, s, {0, 0});
  canvas.SetFont(fonts.axis);
  const int lineH = canvas.MeasureText("Key").height;
  const int dateW = canvas.MeasureText(readout_.pieces[0].text).width;
  const int series = static_cast<int>(readout_.pieces.size()) - 1;
  // The box moves left by an estimated width so it stays near the cursor: a 100-unit date and two
  // series give shiftL 200, used fully past three quarters of the plot and halved past one
  // quarter.
  const int shiftL = dateW * (2 + series) / 2;
  int x0 = static_cast<int>(hoverPixel_.x() / s);
  if (hoverFraction_ > 0.75)
    x0 -= shiftL;
  else if (hoverFraction_ > 0.25)
    x0 -= shiftL / 2;
  x0 = std::max(0, x0);
  // The box starts one and a half lines above the cursor, or as far below it when it would start
  // above the viewport.
  int top = static_cast<int>(hoverPixel_.y() / s) - lineH * 3 / 2;
  if (top < 0) top = static_cast<int>(hoverPixel_.y() / s) + lineH * 3 / 2;
  // Lay the pieces out in lines, then paint the white box and the texts.
  const auto placed = WrapHoverReadout(
      readout_, [&canvas](const std::string& t) { return canvas.MeasureText(t).width; },
      fonts.hoverWrap);
  int right = x0, lines = 1;
  for (const PlacedHoverPiece& p : placed) {
    right = std::max(right, x0 + p.x + canvas.MeasureText(p.text).width);
    lines = std::max(lines, p.line + 1);
  }
  const int d = top + (lines - 1) * lineH;
  // The white box pads the text by 5 units sideways and 3 above and below, spanning every wrapped
  // line.
  canvas.FillRect(common::Rect{x0 - 5, -(top - 3), right + 5, -(d + lineH + 3)}, {255, 255, 255}, 255);
  for (const PlacedHoverPiece& p : placed) {
    canvas.SetTextColor(p.color);
    canvas.Text({x0 + p.x, -(top + p.line * lineH)}, p.text);
  }
}

void CTenvoraReportsView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  PaintPage(painter);
  PaintReadout(painter);
}

QImage CTenvoraReportsView::Grab() {
  QImage image(viewport()->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintPage(painter);
  PaintReadout(painter);
  return image;
}

int CTenvoraReportsView::GraphAt(const QPointF& p) const {
  const auto& graphs = doc_.Core().Graphs();
  for (size_t i = 0; i < graphs.size(); ++i) {
    const CGraph& g = graphs[i];
    if (!g.visible || !g.Built()) continue;
    // Rectangles are half-open, and the first visible, built graph holding the point wins; -1 when
    // none does.
    if (p.x() >= g.rect.left && p.x() < g.rect.left + g.rect.width && p.y() >= g.rect.top &&
        p.y() < g.rect.top + g.rect.height)
      return static_cast<int>(i);
  }
  return -1;
}

void CTenvoraReportsView::HideHelp() {
  if (help_) help_->hide();
  helpGraph_ = -1;
}

void CTenvoraReportsView::HoverAt(const QPoint& pixel) {
  const QPointF p = PagePoint(pixel);
  const int gi = GraphAt(p);
  const auto& graphs = doc_.Core().Graphs();

  // Help pop-up: the 40 × 40 icon under the right end of the x axis.
  if (gi >= 0) {
    const CGraph& g = graphs[gi];
    const double hx = g.rect.left + g.PlotRight(), hy = g.rect.top + g.PlotBottom() + 50;
    const bool onIcon = p.x() >= hx && p.x() <= hx + 40 && p.y() >= hy && p.y() <= hy + 40;
    // Acting only when the icon belongs to another graph keeps moves over the same icon from
    // reloading and moving the pop-up.
    if (onIcon && helpGraph_ != gi) {
      if (!help_) help_ = new CHelpWindow(this);
      help_->ShowPage(g.helpPath);
      helpGraph_ = gi;
      QPoint global = viewport()->mapToGlobal(pixel);
      QRect win = window()->geometry();
      // The pop-up goes 12 pixels right of the cursor, its bottom at the cursor but not above the
      // window top; past the window's right edge it flips to the cursor's left.
      QPoint at(global.x() + 12, std::max(win.top(), global.y() - help_->height()));
      if (at.x() + help_->width() > win.right())
        at = QPoint(std::max(win.left(), global.x() - help_->width() - 12),
                    std::min(win.bottom() - help_->height(), global.y()));
      help_->move(at);
      help_->show();
    }
  }
  if (help_ && help_->isVisible()) {
    QRect around = help_->geometry().adjusted(-20, -20, 20, 20);
    const CGraph* hg = helpGraph_ >= 0 && helpGraph_ < static_cast<int>(graphs.size()) ? &graphs[helpGraph_] : nullptr;
    bool onIcon = false;
    if (hg) {
      const double hx = hg->rect.left + hg->PlotRight(), hy = hg->rect.top + hg->PlotBottom() + 50;
      onIcon = p.x() >= hx && p.x() <= hx + 40 && p.y() >= hy && p.y() <= hy + 40;
    }
    // The pop-up stays while the pointer is on the icon or within 20 pixels of the pop-up, so the
    // pointer can reach it.
    if (!onIcon && !around.contains(viewport()->mapToGlobal(pixel))) HideHelp();
  }

  // Hover readout inside a plot.
  double f = -1;
  if (gi >= 0 && !(help_ && help_->isVisible())) {
    const CGraph& g = graphs[gi];
    const double x = p.x() - g.rect.left, d = p.y() - g.rect.top;
    // f is the position across the plot from 0 to 1: a plot from 100 to 600 and x 350 give 0.5.
    // The max keeps a zero-width plot from dividing by zero.
    if (x >= g.PlotLeft() && x <= g.PlotRight() && d >= g.PlotTop() && d <= g.PlotBottom())
      f = (x - g.PlotLeft()) / std::max(1, g.PlotRight() - g.PlotLeft());
  }
  const int graph = f >= 0 ? gi : -1;
  // An unchanged graph and fraction return early, so a repaint happens only when the readout
  // changes.
  if (graph == hoverGraph_ && f == hoverFraction_) return;
  hoverGraph_ = graph;
  hoverFraction_ = f;
  hoverPixel_ = pixel;
  readout_ = graph >= 0 ? BuildHoverReadout(graphs[graph], doc_.Core().Window(), f) : HoverReadout{};
  // hoveredDate_ keeps the last shown date after the readout clears, so a double click still uses
  // it.
  if (!readout_.pieces.empty()) hoveredDate_ = readout_.date;
  viewport()->update();
}

void CTenvoraReportsView::mouseMoveEvent(QMouseEvent* event) {
  HoverAt(event->position().toPoint());
}

void CTenvoraReportsView::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  if (hoverGraph_ >= 0) {
    hoverGraph_ = -1;
    readout_ = {};
    viewport()->update();
  }
}

void CTenvoraReportsView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // The pop-up, placed in screen coordinates, is hidden when the window stops being active.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) HideHelp();
}

void CTenvoraReportsView::OpenReportViewer() {
  if (!doc_.Settings().ShowReportDates() || doc_.Core().ReportPath().empty()) return;
  // One argument: "<report file> -t<date>", given as an argument vector (no shell involved).
  const std::string parameter =
      doc_.Core().ReportPath() + " -t" + std::to_string(static_cast<int32_t>(hoveredDate_));
  platform::SpawnResult r = platform::Spawn({"statusviewsolo", parameter});
  if (!r.ok)
    doc_.Ui().Message("Could not start the report viewer: " + r.error, "Soloview",
                      platform::Buttons::Ok, platform::Icon::Warning);
}

void CTenvoraReportsView::mouseDoubleClickEvent(QMouseEvent*) { OpenReportViewer(); }

void CTenvoraReportsView::wheelEvent(QWheelEvent* event) {
  HideHelp();
  QAbstractScrollArea::wheelEvent(event);
}

void CTenvoraReportsView::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  QScrollBar* v = verticalScrollBar();
  switch (event->key()) {
    // Ctrl jumps the date window to either end; without it the window moves one day.
    case Qt::Key_Left: doc_.Scroll(ctrl ? ScrollOp::Oldest : ScrollOp::DayBack); return;
    case Qt::Key_Right: doc_.Scroll(ctrl ? ScrollOp::Newest : ScrollOp::DayForward); return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const bool up = event->key() == Qt::Key_Up;
      if (ctrl && doc_.Settings().ShowSmooth()) {
        // Smoothing changes only while smoothed curves are shown and stays within
        // kMinSmoothing..kMaxSmoothing; a value held at a limit skips the repaint.
        int next = std::clamp(smoothing_ + (up ? 1 : -1), kMinSmoothing, kMaxSmoothing);
        if (next != smoothing_) {
          smoothing_ = next;
          viewport()->update();
        }
      } else {
        v->setValue(v->value() + (up ? -50 : 50));
      }
      return;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      int step = GraphHeight(doc_.Settings().Size()) + 50;
      v->setValue(v->value() + (event->key() == Qt::Key_PageUp ? -step : step));
      return;
    }
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

}  // namespace soloview
