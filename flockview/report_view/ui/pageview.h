#pragma once
// CPageView: any paged document (the trend, ...) in a pane: scrolling and zoom, copy as text and
// image (right-click menu), printing and print preview, all through the document's own layout, the
// same as its PDF. The view lays the document out again at each zoom through the maker it is given.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPagedPaintDevice>
#include <QString>
#include <functional>
#include <memory>

#include "flockview/report_view/core/pageddocument.h"
#include "flockview/report_view/core/periodtrend.h"

class QPainter;

namespace widgets {
class QtCanvas;
}

namespace flockview::reportview {

class CPageView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  /// What the view shows: a maker that lays the document out measuring on a canvas, how to print it
  /// onto a device (sheets printed, -1 on failure) and how to draw it whole as one image at a scale
  /// (pixels per 0.1 mm).
  struct Document {
    std::function<std::unique_ptr<CPagedDocument>(common::Canvas& measure)> make;
    std::function<int(QPagedPaintDevice& device)> print;
    std::function<QImage(double scale)> image;
  };

  /// copyCaption: the right-click menu's copy command ("Copy Trend").
  explicit CPageView(const QString& copyCaption, QWidget* parent = nullptr);
  ~CPageView() override;

  void SetDocument(Document document);
  bool HasDocument() const { return static_cast<bool>(page_); }
  const CPagedDocument* Page() const { return page_.get(); }

  /// Zoom factor (1 = 100 %), kept within 0.5 .. 3.
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomIn() { SetZoom(zoom_ * 1.25); }
  void ZoomOut() { SetZoom(zoom_ / 1.25); }

  /// The document as text (what its headless .txt holds).
  QString CopyText() const;
  /// The whole document as an image at the current zoom.
  QImage CopyImage() const;
  /// Both onto the clipboard.
  void CopyToClipboard();

  /// Prints onto the device; the number of sheets, -1 on failure (or with no document).
  int Print(QPagedPaintDevice& device) const;
  /// Opens the print preview.
  void PrintPreview(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Rebuild();
  void UpdateScrollBars();
  double Scale() const;

  QString copyCaption_;
  Document document_;
  QImage probe_{1, 1, QImage::Format_RGB32};
  std::unique_ptr<QPainter> probePainter_;
  std::unique_ptr<widgets::QtCanvas> probeCanvas_;
  std::unique_ptr<CPagedDocument> page_;
  double zoom_ = 1.0;
};

/// The trend page by a field ("" = the whole group only) as a view's document (the trend copied).
CPageView::Document TrendPageDocument(const PeriodTrend& trend, const std::string& field);

}  // namespace flockview::reportview
