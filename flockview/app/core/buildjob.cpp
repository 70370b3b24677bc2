/*
 * Runs one group build over the period CGroupBuild::DefaultPeriod derives from now and the
 * configured search days, announcing the stage to progress first.
 */
#include "flockview/app/core/buildjob.h"

#include "flockview/app/core/appconfig.h"
#include "platform/progress.h"

namespace flockview {

BuildOutcome RunBuildJob(CGroupBuild& build, CAppConfig& config, bool force, int64_t now,
                         platform::Progress& progress) {
  const BuildPeriod period = CGroupBuild::DefaultPeriod(now, config.DefaultSearchPeriod());
  progress.Stage("Building Database", 0);
  return build.Run(period.from, period.to, force, progress);
}

}  // namespace flockview
