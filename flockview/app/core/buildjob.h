#pragma once
// The group build as the main window runs it on a worker thread of the job runner.
#include <cstdint>
#include <string>

namespace platform {
class RoutedInteraction;
class UserInteraction;
}  // namespace platform

namespace flockview {

class CAppConfig;
class CGroupBuild;

/// Builds the default period ending yesterday (force: the same period rebuilt from the source files,
/// else a cached period file is reused) on the calling thread. `route` is the seam the build talks
/// to; for the time of the build it is switched to `worker` (the worker thread's seam, whose
/// messages are answered on the user-interface thread), then back to what it was. Returns the period
/// file, "" when none was made (the operator was told). Nothing else may use the build, its user
/// table or `route` while it runs.
std::string RunBuildJob(CGroupBuild& build, CAppConfig& config, platform::RoutedInteraction& route,
                        platform::UserInteraction& worker, bool force, int64_t now);

}  // namespace flockview
