#pragma once
// The bar-group chart of the averaged report: one bar per group of a compare field. With several
// series a bar is a stack of the series' values scaled to the group's total; with one series (a mean
// per group) bars are scaled to the largest value and an overall average line is drawn.
#include <functional>
#include <string>
#include <vector>

#include "common/canvas.h"
#include "flockview/report_view/core/chart.h"

namespace flockview::reportview {

struct BarSeries {
  std::string name;
  common::Color color;
};

struct BarGroup {
  std::string name;
  std::vector<double> values;  ///< one per series
  double total = 0;
};

class CBarGroup : public CChart {
 public:
  /// The height of a bar chart of the report, 0.1 mm.
  static constexpr int kHeight = 900;
  /// At most this many groups are drawn.
  static constexpr int kMaxGroups = 30;
  static constexpr common::Color kNoteColor{200, 50, 50};
  static constexpr common::Color kLightEdge{160, 160, 160};
  static constexpr common::Color kDarkEdge{64, 64, 64};

  std::string title;
  std::vector<BarSeries> series;
  std::vector<BarGroup> groups;
  double overallAverage = 0;  ///< 0 = none
  std::string emptyText;      ///< shown in the plot when there is no group
  std::string extraNote;      ///< shown under the chart after the too-many-groups note

  /// "NOTE: There are %d groups. Only displaying the first %d groups."; "" up to 30 groups.
  static std::string TooManyGroupsNote(int groups);
  /// "Overall Avg. " with the value as "%.1f" up to 100 and "%.0f" above.
  static std::string AverageLabel(double value);
  /// Tops of the stacked segments of a bar (0 = the base, height = the total): each boundary is the
  /// running sum scaled to the total; the last is the full height when the running sum lies within
  /// 1% of the total.
  static std::vector<int> StackTops(const std::vector<double>& values, double total, int height);
  /// A multi-series segment label: the share as "%.1f%%", else "%.0f%%", else "%.0f", else "" - the
  /// first that fits.
  static std::string ShareLabel(double share, const std::function<bool(const std::string&)>& fits);
  /// A one-series label: "%d", else "%.1fk" of the value / 1000, else "%.0fk", else "".
  static std::string ValueLabel(double value, const std::function<bool(const std::string&)>& fits);

  struct Segment {
    common::Rect rect;
    std::string label;  ///< "" = none
  };
  struct Bar {
    common::Rect rect;  ///< the whole bar
    std::vector<Segment> segments;
    std::vector<std::string> nameLines;
    common::Point nameAt;  ///< top centre of the first name line
  };
  struct Geometry {
    common::Point titleAt;
    common::Rect plot;
    std::vector<Bar> bars;
    bool averageLine = false;
    int averageY = 0;
    std::string averageLabel;
    std::string note;
    common::Point noteAt;
    std::vector<std::pair<common::Rect, std::string>> legend;  ///< colour boxes and names
    common::Point emptyAt;
  };
  Geometry Layout(common::Canvas& canvas, const common::Rect& r) const;
  int Height(int) const override { return kHeight; }
  void Draw(common::Canvas& canvas, const common::Rect& r) const override;

  static common::Font TitleFont();
  static common::Font LabelFont();
};

}  // namespace flockview::reportview
