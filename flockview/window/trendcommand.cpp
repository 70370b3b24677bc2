/*
 * Runs the Trends command on the interface thread: the dialog hook supplies the choice, the data
 * folder is checked for being set and readable, and the run hook builds the trend inside
 * RunLongWork. Every notice from the build outcomes is shown before any failure is judged. A trend
 * and its field come back only when the work finished and the run reports no failure; every other
 * path returns nullopt, after a message except when cancelled.
 */
#include "flockview/window/trendcommand.h"

#include "common/folderlist.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/reports/ui/longwork.h"

namespace flockview::ui {

const char* const kTrendsCaption = "Trends";

std::optional<TrendToShow> RunTrends(QWidget* parent, platform::UserInteraction& ui, const TrendsSetup& setup,
                                     const TrendsHooks& hooks) {
  using reportview::TrendRun;
  auto tell = [&ui](const std::string& text) {
    ui.Message(text, kTrendsCaption, platform::Buttons::Ok, platform::Icon::Error);
  };
  // With either the dialog or the run hook missing there is nothing to ask or build, so the
  // command ends silently. A missing dataFolder hook instead counts as an empty folder and is
  // reported.
  if (!hooks.dialog || !hooks.run) return std::nullopt;
  const std::optional<TrendsChoice> choice = hooks.dialog(parent, setup);
  if (!choice) return std::nullopt;

  const std::string data = hooks.dataFolder ? hooks.dataFolder() : std::string();
  if (data.empty()) {
    tell("No folder of user data files is configured, so there is no trend to show. Choose the data folder "
         "in Setup > Settings.");
    return std::nullopt;
  }
  // Listing the folder before the long work reports an unreadable folder with the listing's own
  // error text, not as a failed build.
  if (const common::FolderListing listing = common::ListFolder(data); !listing.Ok()) {
    tell("The folder of user data files '" + data + "' cannot be read: " + listing.ErrorText());
    return std::nullopt;
  }

  reportview::TrendRequest request;
  request.to = choice->to;
  request.count = choice->periods;
  request.days = choice->days;
  request.field = choice->field;
  TrendRun run;
  const bool finished = RunLongWork(parent, ui, {kTrendsCaption, true},
                                    [&](platform::Progress& progress, platform::UserInteraction& worker) {
                                      // For example, a request with count 6 and days 7 shows
                                      // "Building 6 periods of 7 days".
                                      progress.Stage("Building " + std::to_string(request.count) + " periods of " +
                                                         std::to_string(request.days) + " days",
                                                     0);
                                      run = hooks.run(request, progress, worker);
                                    });
  // What the builds had to say, in the order it came up (the build itself shows nothing).
  for (const BuildOutcome& outcome : run.outcomes)
    for (const BuildNotice& n : outcome.notices) ui.Message(n.text, n.caption, platform::Buttons::Ok, n.icon);
  // Checked after the notices, so notices from builds that ran before the work stopped are still
  // shown.
  if (!finished) return std::nullopt;
  switch (run.failure) {
    case TrendRun::Failure::None: break;
    case TrendRun::Failure::Cancelled: return std::nullopt;
    case TrendRun::Failure::LoadFailed:
      tell("The HR data or the access rights could not be loaded, so there is no trend to show.");
      return std::nullopt;
    case TrendRun::Failure::NotBuilt:
      tell("The period " + run.detail + " could not be built from '" + data + "'.");
      return std::nullopt;
    // The detail already is the whole message, so it is shown unwrapped.
    case TrendRun::Failure::ReadFailed: tell(run.detail); return std::nullopt;
    case TrendRun::Failure::NoColumn: tell("There is no HR column '" + run.detail + "' to compare by."); return std::nullopt;
    case TrendRun::Failure::NoUsers:
      tell("There are no users with data in the periods (" + run.detail + ") in '" + data + "'.");
      return std::nullopt;
  }
  // The field is taken from the run, not from the dialog's choice.
  return TrendToShow{std::move(run.trend), run.field};
}

}  // namespace flockview::ui
