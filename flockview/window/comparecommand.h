#pragma once
// Actions > "Compare Periods...": the dialog, then both periods built (or reused) with the group
// build and read on the job runner under a progress dialog that repaints and cancels, then the
// comparison of the two. Errors (no data folder, a period without users, a build or read that failed)
// are told to the operator; nothing is shown then.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flockview/app/core/groupbuild.h"
#include "flockview/app/ui/comparedialog.h"
#include "flockview/report_view/core/comparisonpage.h"

class QWidget;

namespace flockview::ui {

/// "Compare Periods": the caption of the command's messages and progress.
extern const char* const kComparePeriodsCaption;

struct ComparisonToShow {
  reportview::PeriodComparison comparison;
  reportview::ComparisonTitles titles;
};

struct ComparePeriodsHooks {
  /// The dialog (AppDialogs::comparePeriods).
  std::function<std::optional<ComparePeriodsChoice>(QWidget*, const ComparePeriodsSetup&)> dialog;
  /// The folder of the user data files ("" when none is configured).
  std::function<std::string()> dataFolder;
  /// Builds (or reuses) the periods, earlier then later, in one pass on a worker thread
  /// (CGroupBuild::RunPeriods); one outcome per period; worker is that thread's seam.
  std::function<std::vector<flockview::BuildOutcome>(const std::vector<flockview::BuildPeriod>& periods,
                                                     platform::Progress& progress,
                                                     platform::UserInteraction& worker)> build;
  /// The build's user table once a build ran (records are linked to its rows); null: none.
  std::function<CUserTable*()> users;
};

/// Runs the command on the user-interface thread; the comparison to show, or nullopt (cancelled, or
/// the operator was told why not).
std::optional<ComparisonToShow> RunComparePeriods(QWidget* parent, platform::UserInteraction& ui,
                                                  const ComparePeriodsSetup& setup,
                                                  const ComparePeriodsHooks& hooks);

}  // namespace flockview::ui
