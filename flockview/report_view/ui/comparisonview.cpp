/*
 * Builds the comparison pane as a page view whose copy command reads "Copy Comparison".
 */
#include "flockview/report_view/ui/comparisonview.h"

namespace flockview::reportview {

CComparisonView::CComparisonView(QWidget* parent) : CPageView(QStringLiteral("Copy Comparison"), parent) {
  setObjectName(QStringLiteral("comparisonView"));
}

}  // namespace flockview::reportview
