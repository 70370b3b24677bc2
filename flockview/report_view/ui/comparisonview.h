#pragma once
// CComparisonView: the period comparison in the main window's right pane: the page view showing the
// comparison page, laid out on the pane's width (down to a narrowest column, then scrolling
// sideways), with scrolling and zoom, copy as text and image (right-click menu "Copy Comparison"),
// printing and print preview, all through the same page layout as the PDF of the headless comparison.
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/ui/pageview.h"

namespace flockview::reportview {

class CComparisonView : public CPageView {
  Q_OBJECT
 public:
  explicit CComparisonView(QWidget* parent = nullptr);

  /// Shows a comparison (copied) with its titles.
  void SetComparison(const PeriodComparison& comparison, const ComparisonTitles& titles) {
    SetDocument(ComparisonPageDocument(comparison, titles));
  }
  bool HasComparison() const { return HasDocument(); }
  const CComparisonPage* Page() const { return static_cast<const CComparisonPage*>(CPageView::Page()); }
};

}  // namespace flockview::reportview
