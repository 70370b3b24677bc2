#pragma once
// The pie chart of the averaged report: slices in the order added, each with a fill colour, a shadow
// colour, an angle in whole degrees and a label; a legend of colour boxes and labels beside the pie.
#include <string>
#include <vector>

#include "common/canvas.h"
#include "flockview/report_view/core/chart.h"

namespace flockview::reportview {

/// Light grey, the shadow colour the report gives every slice.
constexpr common::Color kSliceShadow{224, 224, 224};

struct CPieChartPiece {
  common::Color color;
  common::Color shadow = kSliceShadow;
  int angle = 0;       ///< whole degrees
  std::string label;   ///< legend text
};

class CPieChartCtrl : public CChart {
 public:
  /// The height of a pie chart row of the report, 0.1 mm.
  static constexpr int kHeight = 520;

  std::string title;
  /// Shown instead of the pie when there is no slice.
  std::string emptyText;

  void AddPiece(common::Color color, common::Color shadow, int angle, std::string label);
  /// Deletes every slice.
  void Clear() { pieces_.clear(); }
  const std::vector<CPieChartPiece>& Pieces() const { return pieces_; }

  /// The angle of a count out of a total: (count x 360 + total / 2) / total in integers; 0 when the
  /// total is 0.
  static int SliceAngle(int count, int total);
  /// The share label of a slice: none at 5 degrees or less, "%.1f" of the share in percent from 60
  /// degrees, else "%.0f%%".
  static std::string ShareLabel(int angle);

  /// Where everything goes in a rectangle (0.1 mm, y up).
  struct SliceGeometry {
    double startDeg = 0, spanDeg = 0;  ///< counter-clockwise from three o'clock
    common::Point labelAt;             ///< centre of the share label
    std::string shareLabel;            ///< "" = none
    bool smallFont = false;            ///< under 25 degrees: black, smaller font
  };
  struct LegendEntry {
    common::Rect box;
    common::Point textAt;  ///< top-left of the first text line
    std::vector<std::string> lines;
  };
  struct Geometry {
    common::Point titleAt;  ///< top centre of the title
    common::Rect pie;       ///< the pie's square
    std::vector<SliceGeometry> slices;
    std::vector<LegendEntry> legend;
  };
  /// The layout in the rectangle: the title in a band at its top, below it the pie, whose diameter
  /// is eight tenths of the height left, and the legend beside the pie.
  Geometry Layout(common::Canvas& canvas, const common::Rect& r) const;
  int Height(int) const override { return kHeight; }
  void Draw(common::Canvas& canvas, const common::Rect& r) const override;

  /// Fonts of the chart: the larger for the title and large slices, the smaller for small slices
  /// and the legend.
  static common::Font LargeFont();
  static common::Font SmallFont();

 private:
  std::vector<CPieChartPiece> pieces_;
};

}  // namespace flockview::reportview
