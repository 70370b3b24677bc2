#pragma once
// A graph of the catalogue (its texts, series chain, range and level thresholds, place on the page)
// and a keyboard map.
#include <string>
#include <vector>

#include "soloview/core/series.h"

namespace soloview {

/// A rectangle on the report page: left and top in 0.1 mm from the page's top-left corner, d down.
struct PageRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const PageRect&, const PageRect&) = default;
};

class CGraph {
 public:
  std::string code;       ///< "CRE", "TSUC", ...
  std::string helpKey;    ///< help page name without ".htm"
  std::string title;
  std::string xLabel = "Date";
  std::string xUnit = "days";
  std::string yLabel;
  std::string yUnit;
  std::string helpPath;   ///< full path or address of the help page
  bool visible = true;
  double rangeMin = 0;
  double rangeMax = -1;   ///< -1: not built
  double high = 0;        ///< high level threshold (0 with moderate 0: no level regions)
  double moderate = 0;
  PageRect rect;          ///< place on the page (set by the layout)
  std::vector<CSeries> series;  ///< the chain, head first

  /// "Graph" + code: the setting that holds the visible flag.
  std::string RegistryName() const { return "Graph" + code; }
  bool Built() const { return !series.empty() && !(rangeMin > rangeMax); }
  /// Plot area relative to the graph's top-left corner.
  int PlotLeft() const { return 200; }
  int PlotTop() const { return 120; }
  int PlotRight() const { return rect.width - 50; }
  int PlotBottom() const { return rect.height - 100; }
};

/// A keyboard map: "KBDFreq" (keystroke frequency) or "KBDForce" (keystrike pressure).
class CKbd {
 public:
  std::string title;
  std::string subtitle;
  std::string code;
  bool visible = true;
  PageRect rect;
  bool IsFrequency() const { return code == "KBDFreq"; }
};

}  // namespace soloview
