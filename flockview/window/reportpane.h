#pragma once
// The main window's right pane: the record report of the selected rows, a period comparison or a
// trend.
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>

#include <vector>

#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/periodtrend.h"
#include "flockview/report_view/ui/comparisonview.h"
#include "flockview/report_view/ui/pageview.h"
#include "flockview/report_view/ui/reportview.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/session/periodsession.h"
#include "flockview/window/flockviewapp.h"
#include "flockview/window/mainframe.h"
#include "platform/userinteraction.h"

namespace flockview::ui {

// The record report in the main window's right pane. The context (settings, HR columns, the open
// database) is taken afresh for every report, so changed settings show at the next selection. The
// pane also shows a period comparison (Actions > Compare Periods) or a trend (Actions > Trends) until
// the selection changes; printing, zoom and copying then act on what it shows.
class RecordReportPane : public ReportPane {
 public:
  RecordReportPane(QWidget* parent, CMainFrame& frame, CFlockviewApp& app)
      : frame_(frame), app_(app), stack_(new QStackedWidget(parent)),
        view_(new reportview::CHSRRecView(stack_)), compare_(new reportview::CComparisonView(stack_)),
        trend_(new reportview::CPageView(QStringLiteral("Copy Trend"), stack_)) {
    stack_->setObjectName(QStringLiteral("reportPane"));
    trend_->setObjectName(QStringLiteral("trendView"));
    stack_->addWidget(view_);
    stack_->addWidget(compare_);
    stack_->addWidget(trend_);
  }
  QWidget* Widget() override { return stack_; }
  void ShowComparison(const reportview::PeriodComparison& comparison, const reportview::ComparisonTitles& titles) {
    compare_->SetComparison(comparison, titles);
    stack_->setCurrentWidget(compare_);
  }
  bool ShowsComparison() const { return stack_->currentWidget() == compare_; }
  void ShowTrend(const reportview::PeriodTrend& trend, const std::string& field) {
    trend_->SetDocument(reportview::TrendPageDocument(trend, field));
    stack_->setCurrentWidget(trend_);
  }
  bool ShowsTrend() const { return stack_->currentWidget() == trend_; }
  void ShowRecords(const std::vector<const CHSRRecord*>& records) override {
    // The comparison or trend stays until the selection changes.
    if ((ShowsComparison() || ShowsTrend()) && records == shownRecords_) return;
    shownRecords_ = records;
    stack_->setCurrentWidget(view_);
    // The inputs --report takes for the same selection, with the toolbar's compare fields.
    const std::vector<std::string> header =
        app_.Build().Users().IsLoaded() ? app_.Build().Users().Header() : std::vector<std::string>();
    // Records and context together: the records shown before may be gone (a database closed).
    view_->SetReport(records, session::ReportInputsFor(app_.Config(), frame_.Database().Path(),
                                                       app_.LastSearch(), header,
                                                       {frame_.CompareField(0), frame_.CompareField(1)}));
  }
  bool Print(bool preview) override {
    reportview::CPageView* shown = Shown();
    if (shown == view_ && !view_->CheckPrintable(platform::DefaultUserInteraction())) return false;
    if (preview) {
      shown->PrintPreview(shown->window());
      return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, shown->window());
    if (dialog.exec() != QDialog::Accepted) return false;
    return shown->Print(printer) > 0;
  }
  void Zoom(int step) override { step > 0 ? Shown()->ZoomIn() : Shown()->ZoomOut(); }
  bool Copy() override {
    Shown()->CopyToClipboard();
    return true;
  }

 private:
  CMainFrame& frame_;
  CFlockviewApp& app_;
  QStackedWidget* stack_;
  reportview::CHSRRecView* view_;
  reportview::CComparisonView* compare_;
  reportview::CPageView* trend_;
  std::vector<const CHSRRecord*> shownRecords_;

  // The record report, the comparison or the trend: whichever the pane shows.
  reportview::CPageView* Shown() const { return static_cast<reportview::CPageView*>(stack_->currentWidget()); }
};

}  // namespace flockview::ui
