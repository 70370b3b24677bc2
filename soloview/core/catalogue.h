#pragma once
// The graph catalogue: which graphs Soloview shows, their texts and help pages, the series built
// for the current date window, each graph's value range and level thresholds, and the two maps.
#include <string>
#include <vector>

#include "soloview/core/dayfields.h"
#include "soloview/core/graph.h"
#include "soloview/core/reportwindow.h"

namespace soloview {

/// Most graphs in the list.
constexpr int kMaxGraphs = 25;

/// The graph list in display order: 24 graphs, or 25 when the computer is a portable one (separate
/// keyboard and mouse hours graphs with their built-in devices). The first graph is the risk
/// estimate when showRisk, else the exposure score. Help pages are helpFolder + key + ".htm".
/// Every graph starts visible and not built.
std::vector<CGraph> BuildCatalogue(bool portable, bool showRisk, const std::string& helpFolder);

/// The two keyboard maps, frequency first, both visible.
std::vector<CKbd> BuildKeyboardMaps();

/// Fills every series of every graph for the window from the records (date order) and sets the
/// ranges and thresholds. Returns the per-day has-record flags. An empty window or no records
/// leaves every graph not built (range maximum -1, no values).
std::vector<bool> BuildSeries(std::vector<CGraph>& graphs, const std::vector<DayFields>& records,
                              const ReportWindow& window, bool portable);

/// The value of one series for one record (before the "negative stored as 0" rule), by label and
/// graph code; kNoValue when the record has no work time.
double SeriesValue(const std::string& code, const std::string& label, const DayFields& day,
                   bool portable);

}  // namespace soloview
