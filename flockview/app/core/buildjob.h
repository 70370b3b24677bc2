#pragma once
// The group build as the main window runs it on a worker thread of the job runner.
#include <cstdint>

#include "flockview/app/core/groupbuild.h"

namespace platform {
class Progress;
}  // namespace platform

namespace flockview {

class CAppConfig;

/// Builds the default period ending yesterday (force: the same period rebuilt from the source files,
/// else a cached period file is reused) on the calling thread, reporting to progress (its cancel
/// flag stops the build). Shows nothing: the outcome carries the notices, which the caller hands to
/// CGroupBuild::Conclude on the thread that owns the build's seam. Nothing else may use the build
/// or its user table while it runs.
BuildOutcome RunBuildJob(CGroupBuild& build, CAppConfig& config, bool force, int64_t now,
                         platform::Progress& progress);

}  // namespace flockview
