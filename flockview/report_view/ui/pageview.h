#pragma once
// CPageView: a paged document (the record report, the comparison, the trend) in a pane: laid out on
// the pane's width (within the document's narrowest and widest column; narrower panes scroll
// sideways), scrolling and zoom, copy as text and image (right-click menu, the Menu key, Shift+F10),
// printing and print preview. Printing and the copied image keep the paper's width and come from the
// same layout as the document's PDF and PNG. The view lays the document out again at each zoom and
// whenever the pane's width changes the column.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>

#include "flockview/report_view/core/pageddocument.h"
#include "flockview/report_view/core/periodcomparison.h"
#include "flockview/report_view/core/periodtrend.h"

class QPainter;

namespace widgets {
class QtCanvas;
}

namespace flockview::reportview {

struct ComparisonTitles;

class CPageView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  /// What the view shows: a maker that lays the document out on a column `width` wide measuring on a
  /// canvas, the paper's column width (printing, the copied image) and the narrowest and widest
  /// column the screen lays it out on (widest 0: no limit).
  struct Document {
    std::function<std::unique_ptr<CPagedDocument>(common::Canvas& measure, int width)> make;
    int paperWidth = 0;
    int minWidth = 0;
    int maxWidth = 0;
  };

  /// copyCaption: the right-click menu's copy command ("Copy Trend").
  explicit CPageView(const QString& copyCaption, QWidget* parent = nullptr);
  ~CPageView() override;

  void SetDocument(Document document);
  bool HasDocument() const { return static_cast<bool>(page_); }
  /// The document as laid out on the screen's column.
  const CPagedDocument* Page() const { return page_.get(); }
  /// The width of the screen's column, 0.1 mm.
  int ColumnWidth() const { return laidOutWidth_; }

  /// Zoom factor (1 = 100 %), kept within 0.5 .. 3.
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomIn() { SetZoom(zoom_ * 1.25); }
  void ZoomOut() { SetZoom(zoom_ / 1.25); }

  /// The document as text (what its headless .txt holds).
  QString CopyText() const;
  /// The whole document at the paper's width as an image at the current zoom.
  QImage CopyImage() const;
  /// Both onto the clipboard.
  void CopyToClipboard();
  /// The right-click menu (the copy command, a separator, "Cancel") at a global position.
  void ShowContextMenu(QPoint globalPos);

  /// Prints onto the device at the paper's width; the number of sheets, -1 on failure (or with no
  /// document).
  int Print(QPagedPaintDevice& device) const;
  /// Opens the print preview.
  void PrintPreview(QWidget* parent = nullptr);

 protected:
  /// Names the right-click menu and the print preview dialog (tests find them by these names).
  void SetMenuName(const QString& name) { menuName_ = name; }
  void SetPreviewName(const QString& name) { previewName_ = name; }
  /// Lays the document out again (the document's content changed).
  void Rebuild();
  /// Draws the laid-out document's band fromD..toD at origin; a view may draw more (help marks).
  virtual void DrawDocument(common::Canvas& canvas, common::Point origin, int fromD, int toD) const;
  /// Pixels per 0.1 mm at the current zoom.
  double Scale() const;
  /// The document point (x, d in 0.1 mm) under a viewport pixel.
  QPointF DocPoint(QPoint pixel) const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollBars();
  int FittingWidth() const;

  QString copyCaption_;
  QString menuName_;
  QString previewName_;
  Document document_;
  QImage probe_{1, 1, QImage::Format_RGB32};
  std::unique_ptr<QPainter> probePainter_;
  std::unique_ptr<widgets::QtCanvas> probeCanvas_;
  std::unique_ptr<CPagedDocument> page_;
  double zoom_ = 1.0;
  int laidOutWidth_ = 0;
};

/// The comparison page with its titles (both copied) as a view's document.
CPageView::Document ComparisonPageDocument(const PeriodComparison& comparison, const ComparisonTitles& titles);
/// The trend page by a field ("" = the whole group only) as a view's document (the trend copied).
CPageView::Document TrendPageDocument(const PeriodTrend& trend, const std::string& field);

}  // namespace flockview::reportview
