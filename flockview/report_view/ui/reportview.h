#pragma once
// CHSRRecView: the scrolling report view of the main window's right pane. It shows the report of
// the records selected in the list (one record: its report; several: the averaged report with its
// charts), with zoom, help marks that light up under the pointer and open the line's help page, copy
// as text and image (right-click menu "Copy Report"), printing and print preview.
//
// Use from the main frame:
//   view->SetContext(context);           // database, find description, HR columns, compare slots
//   view->SetReportSet(selectedRecords); // on selection changes and on the list's refresh timer
//   view->ZoomIn(); view->ZoomOut();     // View menu
//   if (view->CheckPrintable(ui)) view->Print(printer);  // File > Print; PrintPreview() likewise
// The record pointers belong to the document; hand a new set (or an empty one) before records go.
// The report is rebuilt on every SetReportSet, SetContext and Refresh, not on every repaint.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPagedPaintDevice>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/reportlayout.h"

namespace platform {
class UserInteraction;
}
namespace widgets {
class QtCanvas;
}

namespace flockview::reportview {

/// "There is nothing to print because the report is empty (because no records are selected)."
extern const char* const kNothingToPrintText;
/// "Print canceled"
extern const char* const kNothingToPrintCaption;

class CHSRRecView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CHSRRecView(QWidget* parent = nullptr);
  ~CHSRRecView() override;

  /// Opens a help page path (program folder + "/help/Flockview/ContextHelp/" + page). Default: the
  /// view's own context help window.
  std::function<void(const std::string& path)> showHelp;
  /// The program folder that help paths start from.
  std::string programFolder;

  /// The records of the report set, in list order (not owned); rebuilds the report. A set other
  /// than the one shown starts the report at its top.
  void SetReportSet(std::vector<const CHSRRecord*> records);
  /// What the report reads besides the records; rebuilds the report.
  void SetContext(const ReportContext& context);
  const ReportContext& Context() const { return context_; }
  /// Rebuilds the report from the current set and context (the list's refresh timer).
  void Refresh();
  const RecordReport& Report() const { return report_; }

  /// Zoom factor (1 = 100 %), kept within 0.5 .. 3.
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomIn() { SetZoom(zoom_ * 1.25); }
  void ZoomOut() { SetZoom(zoom_ / 1.25); }

  /// The report as plain text (one line per report line, no help marks) - what "Copy Report" puts
  /// on the clipboard as text and what the headless report writes to a .txt file.
  QString CopyText() const;
  /// The whole report as an image at the current zoom.
  QImage CopyImage() const;
  /// "Copy Report": both onto the clipboard.
  void CopyToClipboard();
  /// The right-click menu ("Copy Report", a separator, "Cancel") at a global position; the mouse's
  /// right button, the Menu key and Shift+F10 open it.
  void ShowContextMenu(QPoint globalPos);

  /// False, after telling the operator through ui, when no record is selected.
  bool CheckPrintable(platform::UserInteraction& ui) const;
  /// Prints the report onto the device (printer or PDF writer); the number of pages, -1 on failure.
  int Print(QPagedPaintDevice& device) const;
  /// Opens the print preview of the report.
  void PrintPreview(QWidget* parent = nullptr);

  /// The report line whose help mark is under the pointer, or -1.
  int HotLine() const { return hotLine_; }
  /// The report line whose help mark holds the viewport pixel, or -1.
  int LineAtMarkPixel(QPoint pixel) const;
  /// Opens the help of a report line's topic (nothing for topic 0).
  void OpenHelp(int line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Rebuild();
  void UpdateScrollBars();
  double Scale() const;
  int ColumnWidth() const;
  QPointF DocPoint(QPoint pixel) const;

  std::vector<const CHSRRecord*> records_;
  ReportContext context_;
  RecordReport report_;
  // The layout measures on its own probe canvas at the zoom in force.
  QImage probe_{1, 1, QImage::Format_RGB32};
  std::unique_ptr<class QPainter> probePainter_;
  std::unique_ptr<widgets::QtCanvas> probeCanvas_;
  std::unique_ptr<CReportLayout> layout_;
  double zoom_ = 1.0;
  int hotLine_ = -1;
  int laidOutWidth_ = 0;
};

}  // namespace flockview::reportview
