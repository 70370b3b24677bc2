#include "flockview/app/core/buildjob.h"

#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/groupbuild.h"
#include "platform/jobinteraction.h"

namespace flockview {

std::string RunBuildJob(CGroupBuild& build, CAppConfig& config, platform::RoutedInteraction& route,
                        platform::UserInteraction& worker, bool force, int64_t now) {
  platform::UserInteraction& before = route.Target();
  struct Restore {
    platform::RoutedInteraction& route;
    platform::UserInteraction& target;
    ~Restore() { route.SetTarget(target); }
  } restore{route, before};
  route.SetTarget(worker);
  std::string path;
  if (force) {
    const BuildPeriod period = CGroupBuild::DefaultPeriod(now, config.DefaultSearchPeriod());
    path = build.Build(period.from, period.to, true);
  } else {
    path = build.BuildDefaultPeriod(now);
  }
  return path == kLoadFailed ? std::string() : path;
}

}  // namespace flockview
