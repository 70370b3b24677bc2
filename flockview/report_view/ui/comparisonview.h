#pragma once
// CComparisonView: the period comparison in the main window's right pane: the comparison page laid
// out on the pane's width (down to a narrowest column, then scrolling sideways) with scrolling and zoom, copy as text and image (right-click menu "Copy Comparison"), printing and print
// preview, all through the same page layout as the PDF of the headless comparison.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPagedPaintDevice>
#include <QString>
#include <memory>

#include "flockview/report_view/core/comparisonpage.h"

class QPainter;

namespace widgets {
class QtCanvas;
}

namespace flockview::reportview {

class CComparisonView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CComparisonView(QWidget* parent = nullptr);
  ~CComparisonView() override;

  /// Shows a comparison (copied) with its titles.
  void SetComparison(const PeriodComparison& comparison, const ComparisonTitles& titles);
  bool HasComparison() const { return has_; }
  const CComparisonPage* Page() const { return page_.get(); }

  /// Zoom factor (1 = 100 %), kept within 0.5 .. 3.
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomIn() { SetZoom(zoom_ * 1.25); }
  void ZoomOut() { SetZoom(zoom_ / 1.25); }

  /// The page as text (what the headless comparison writes to a .txt file).
  QString CopyText() const;
  /// The whole page as an image at the current zoom.
  QImage CopyImage() const;
  /// "Copy Comparison": both onto the clipboard.
  void CopyToClipboard();

  /// Prints the page onto the device; the number of sheets, -1 on failure (or with no comparison).
  int Print(QPagedPaintDevice& device) const;
  /// Opens the print preview of the page.
  void PrintPreview(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Rebuild();
  void UpdateScrollBars();
  double Scale() const;
  int ColumnWidth() const;

  bool has_ = false;
  PeriodComparison comparison_;
  ComparisonTitles titles_;
  QImage probe_{1, 1, QImage::Format_RGB32};
  std::unique_ptr<QPainter> probePainter_;
  std::unique_ptr<widgets::QtCanvas> probeCanvas_;
  std::unique_ptr<CComparisonPage> page_;
  double zoom_ = 1.0;
  int laidOutWidth_ = 0;
};

}  // namespace flockview::reportview
