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
// The report is rebuilt on every SetReportSet, SetContext and Refresh, not on every repaint; zoom and
// the pane's width only lay it out again. Scrolling, zoom, copying and printing are the page view's.
#include <QImage>
#include <QPagedPaintDevice>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/reportlayout.h"
#include "flockview/report_view/ui/pageview.h"

namespace platform {
class UserInteraction;
}

namespace flockview::reportview {

/// "There is nothing to print because the report is empty (because no records are selected)."
extern const char* const kNothingToPrintText;
/// "Print canceled"
extern const char* const kNothingToPrintCaption;

class CHSRRecView : public CPageView {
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
  /// Both at once, with one rebuild: when the records shown before are gone (a database closed),
  /// setting the context first would rebuild the report from them.
  void SetReport(std::vector<const CHSRRecord*> records, const ReportContext& context);
  const ReportContext& Context() const { return context_; }
  /// Rebuilds the report from the current set and context (the list's refresh timer).
  void Refresh();
  const RecordReport& Report() const { return report_; }

  /// False, after telling the operator through ui, when no record is selected.
  bool CheckPrintable(platform::UserInteraction& ui) const;

  /// The report line whose help mark is under the pointer, or -1.
  int HotLine() const { return hotLine_; }
  /// The report line whose help mark holds the viewport pixel, or -1.
  int LineAtMarkPixel(QPoint pixel) const;
  /// Opens the help of a report line's topic (nothing for topic 0).
  void OpenHelp(int line);

 protected:
  void DrawDocument(common::Canvas& canvas, common::Point origin, int fromD, int toD) const override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void RebuildReport();
  const CReportLayout* Layout() const { return static_cast<const CReportLayout*>(Page()); }

  std::vector<const CHSRRecord*> records_;
  ReportContext context_;
  RecordReport report_;
  int hotLine_ = -1;
};

}  // namespace flockview::reportview
