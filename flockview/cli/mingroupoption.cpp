// --min-group K: the minimum group size of group reports for this run.
#include <cstdlib>

#include "flockview/app/core/appconfig.h"
#include "flockview/cli/headless.h"
#include "flockview/report_view/core/mingroup.h"

namespace flockview {

// Returns 0 when --min-group is absent or accepted, else the exit code of the usage error or of
// the failure.
int TakeMinGroupOption(HeadlessIo& io, CAppConfig& config) {
  if (!io.args.Has("--min-group")) return 0;
  const std::string text = io.args.Value("--min-group");
  char* end = nullptr;
  const long k = std::strtol(text.c_str(), &end, 10);
  // Leading signs are refused before strtol looks, so "+3" and "-0" fail. A trailing character, as
  // in "3x", leaves *end nonzero.
  if (text.empty() || text[0] == '-' || text[0] == '+' || !end || *end || k < 0 || k > reportview::kMaxMinGroup)
    return io.UsageError("--min-group takes a whole number from 0 to " + std::to_string(reportview::kMaxMinGroup) +
                         ", not '" + text + "'");
  // A nonempty string from OverrideMinGroupSize is the config's reason for refusing the size, and
  // it becomes the failure message.
  if (const std::string why = config.OverrideMinGroupSize(static_cast<int>(k)); !why.empty()) return io.Fail(why);
  return 0;
}

}  // namespace flockview
