#pragma once
// The scrolling view of the report page: paints the report through the Qt canvas at the screen's
// 0.1 mm scale, scrolls the page and the date window from the keyboard, shows the hover readout and
// the graphs' help pop-up, and starts the report viewer on a double click.
#include <QAbstractScrollArea>
#include <QPointer>
#include <optional>

#include "soloview/core/graphpainter.h"
#include "soloview/core/pagelayout.h"
#include "soloview/ui/reportsdoc.h"

namespace soloview {

class CHelpWindow;

class CTenvoraReportsView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  CTenvoraReportsView(CTenvoraReportsDoc& doc, QWidget* parent = nullptr);
  ~CTenvoraReportsView() override;

  /// Pixels per 0.1 mm on this screen (enlarged so that no text is below 9 pixels).
  double Scale() const;
  /// The smoothing level of the trend curves (1..16; not stored).
  int Smoothing() const { return smoothing_; }
  /// The last hovered date (seconds since 1970), 0 when none.
  int64_t HoveredDate() const { return hoveredDate_; }
  /// The layout of the last paint.
  const LayoutResult& LastLayout() const { return layout_; }
  /// Page point (x, d in 0.1 mm) under a viewport pixel.
  QPointF PagePoint(const QPoint& pixel) const;

  /// Renders what the viewport shows into an image (for screenshots and tests).
  QImage Grab();

  /// Hover handling for a viewport pixel (what a mouse move does).
  void HoverAt(const QPoint& pixel);
  /// The readout being shown (empty pieces when none).
  const HoverReadout& Readout() const { return readout_; }
  /// Opens the report viewer for the hovered date (double click).
  void OpenReportViewer();

 public slots:
  void ScrollOldest() { doc_.Scroll(ScrollOp::Oldest); }
  void ScrollNewest() { doc_.Scroll(ScrollOp::Newest); }
  void ScrollWeekBack() { doc_.Scroll(ScrollOp::WeekBack); }
  void ScrollWeekForward() { doc_.Scroll(ScrollOp::WeekForward); }
  void HideHelp();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Relayout();
  void PaintPage(QPainter& painter);
  void PaintReadout(QPainter& painter);
  int GraphAt(const QPointF& page) const;

  CTenvoraReportsDoc& doc_;
  LayoutResult layout_;
  int smoothing_ = 8;
  int hoverGraph_ = -1;
  double hoverFraction_ = -1;
  QPoint hoverPixel_;
  HoverReadout readout_;
  int64_t hoveredDate_ = 0;
  QPointer<CHelpWindow> help_;
  int helpGraph_ = -1;
};

}  // namespace soloview
