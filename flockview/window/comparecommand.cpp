/*
 * Runs the Compare Periods command from the dialog's choice to a comparison ready to show. The
 * data folder is checked on the calling thread first; the rest runs in RunLongWork, where
 * hooks.build builds both periods, each period file is loaded with the table hooks.users returns,
 * and the chosen HR column becomes the grouping key for reportview::ComparePeriods. The worker
 * only records: notices go into a list and failures into one error text, and both are shown after
 * the long work returns. Any failure, cancel or missing hook yields nullopt.
 */
#include "flockview/window/comparecommand.h"

#include "common/folderlist.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/ui/longwork.h"

namespace flockview::ui {

const char* const kComparePeriodsCaption = "Compare Periods";

std::optional<ComparisonToShow> RunComparePeriods(QWidget* parent, platform::UserInteraction& ui,
                                                  const ComparePeriodsSetup& setup,
                                                  const ComparePeriodsHooks& hooks) {
  // Every failure this command reports uses the same caption, an Ok button and the error icon.
  auto tell = [&ui](const std::string& text) {
    ui.Message(text, kComparePeriodsCaption, platform::Buttons::Ok, platform::Icon::Error);
  };
  // Without a dialog or a build hook the command ends silently, before anything is shown.
  if (!hooks.dialog || !hooks.build) return std::nullopt;
  const std::optional<ComparePeriodsChoice> choice = hooks.dialog(parent, setup);
  if (!choice) return std::nullopt;

  // A missing dataFolder hook is treated like an unconfigured folder.
  const std::string data = hooks.dataFolder ? hooks.dataFolder() : std::string();
  if (data.empty()) {
    tell("No folder of user data files is configured, so there is nothing to compare. Choose the data "
         "folder in Setup > Settings.");
    return std::nullopt;
  }
  // The listing is used only to check that the folder can be read; its contents are not used.
  if (const common::FolderListing listing = common::ListFolder(data); !listing.Ok()) {
    tell("The folder of user data files '" + data + "' cannot be read: " + listing.ErrorText());
    return std::nullopt;
  }

  // The earlier period first; both are built (or reused) in one pass over the user data files,
  // then read with their user rows.
  const std::vector<BuildPeriod> ranges = {{choice->vsFrom, choice->vsTo}, {choice->from, choice->to}};
  // Index 0 is always the earlier period, matching the order of ranges, so the messages name the
  // right one.
  const char* const names[2] = {"earlier", "later"};
  HsrRecordList periods[2];
  // Notices are gathered rather than shown because the worker shows nothing; they are shown on
  // this thread after the work.
  std::vector<BuildNotice> notices;
  std::string error;
  reportview::PeriodComparison comparison;
  // A copy is made because a matched field is replaced by the header's own name, which is then
  // used as the title.
  std::string field = choice->field;
  const bool finished = RunLongWork(
      parent, ui, {kComparePeriodsCaption, true},
      [&](platform::Progress& progress, platform::UserInteraction& worker) {
        progress.Stage("Building the periods (" + reportview::PeriodRangeText(ranges[0].from, ranges[0].to) +
                           " and " + reportview::PeriodRangeText(ranges[1].from, ranges[1].to) + ")",
                       0);
        const std::vector<flockview::BuildOutcome> outcomes = hooks.build(ranges, progress, worker);
        for (const flockview::BuildOutcome& outcome : outcomes)
          notices.insert(notices.end(), outcome.notices.begin(), outcome.notices.end());
        if (progress.Cancelled() || outcomes.size() != ranges.size()) return;
        // The loop stops at the first period that sets an error, so only one reason is ever
        // reported.
        for (int p = 0; p < 2 && error.empty(); ++p) {
          const std::string period = reportview::PeriodRangeText(ranges[p].from, ranges[p].to);
          const flockview::BuildOutcome& outcome = outcomes[p];
          // A cancelled build ends the work without an error, so nothing is told to the operator.
          if (outcome.cancelled) return;
          // kLoadFailed in the path marks a failed HR or rights load rather than a failed period
          // build.
          if (outcome.path == kLoadFailed) {
            error = "The HR data or the access rights could not be loaded, so the periods cannot be compared.";
            return;
          }
          if (outcome.path.empty()) {
            error = "The " + std::string(names[p]) + " period (" + period + ") could not be built from '" + data + "'.";
            return;
          }
          HsrLoadOptions options;
          options.progress = &progress;
          // Loading with the build's user table links each record to its HR row, which the
          // comparison key reads.
          options.users = hooks.users ? hooks.users() : nullptr;
          const HsrLoadResult loaded = CHSRDatabase::Load(outcome.path, periods[p], options, worker);
          if (progress.Cancelled()) return;
          if (!loaded.error.empty()) {
            error = loaded.error;
            return;
          }
          // A period that was built but holds no records is refused by name, with its date range
          // and folder.
          if (periods[p].empty()) {
            error = "There are no users with data in the " + std::string(names[p]) + " period (" + period +
                    ") in '" + data + "'.";
            return;
          }
        }
        // -1 means no field was chosen; the key lambda then gives "" for every record, so all
        // records fall in a single group.
        int rowColumn = -1;
        if (!field.empty()) {
          CUserTable* users = hooks.users ? hooks.users() : nullptr;
          const std::vector<std::string> header = users && users->IsLoaded() ? users->Header() : std::vector<std::string>();
          // The name is looked up in the HR header; with no user table the header is empty, so any
          // name fails and the operator is told.
          const auto chosen = reportview::ReportContext::CompareFieldOf(header, field);
          if (!chosen.Chosen()) {
            error = "There is no HR column '" + field + "' to compare by.";
            return;
          }
          rowColumn = chosen.rowColumn;
          field = chosen.name;
        }
        progress.Stage("Comparing the periods", 0);
        std::vector<const CHSRRecord*> sets[2];
        for (int p = 0; p < 2; ++p)
          for (const auto& r : periods[p]) sets[p].push_back(r.get());
        // The key is also "" for a record that has no user row.
        comparison = reportview::ComparePeriods(sets[0], sets[1], [rowColumn](const CHSRRecord& r) {
          return rowColumn >= 0 && r.userRow ? r.userRow->Column(rowColumn) : std::string();
        });
      });
  // What the builds had to say, in the order it came up (the build itself shows nothing).
  for (const BuildNotice& n : notices) ui.Message(n.text, n.caption, platform::Buttons::Ok, n.icon);
  // Notices were shown above even when the work did not finish.
  if (!finished) return std::nullopt;
  if (!error.empty()) {
    tell(error);
    return std::nullopt;
  }
  ComparisonToShow shown;
  shown.comparison = std::move(comparison);
  // The titles are the field, then the earlier period, then the later one.
  shown.titles = {field, reportview::PeriodRangeText(choice->vsFrom, choice->vsTo),
                  reportview::PeriodRangeText(choice->from, choice->to)};
  return shown;
}

}  // namespace flockview::ui
