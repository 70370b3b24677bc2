#pragma once
// Actions > "Trends...": the dialog, then every period built (or reused) with the group build in one
// pass and read on the job runner under a progress dialog that repaints and cancels, then the trend.
// Errors (no data folder, no users in any period, a build or read that failed) are told to the
// operator; nothing is shown then.
#include <functional>
#include <optional>
#include <string>

#include "flockview/app/core/groupbuild.h"
#include "flockview/app/ui/trenddialog.h"
#include "flockview/report_view/core/periodtrend.h"

class QWidget;

namespace flockview::ui {

/// "Trends": the caption of the command's messages and progress.
extern const char* const kTrendsCaption;

struct TrendToShow {
  reportview::PeriodTrend trend;
  std::string field;  ///< as the HR header spells it; "" = the whole group only
};

struct TrendsHooks {
  /// The dialog (AppDialogs::trends).
  std::function<std::optional<TrendsChoice>(QWidget*, const TrendsSetup&)> dialog;
  /// The folder of the user data files ("" when none is configured).
  std::function<std::string()> dataFolder;
  /// Runs the trend on a worker thread (reportview::RunTrend over the window's build); worker is that
  /// thread's seam.
  std::function<reportview::TrendRun(const reportview::TrendRequest& request, platform::Progress& progress,
                                     platform::UserInteraction& worker)>
      run;
};

/// Runs the command on the user-interface thread; the trend to show, or nullopt (cancelled, or the
/// operator was told why not).
std::optional<TrendToShow> RunTrends(QWidget* parent, platform::UserInteraction& ui, const TrendsSetup& setup,
                                     const TrendsHooks& hooks);

}  // namespace flockview::ui
