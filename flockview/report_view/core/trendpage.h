#pragma once
// The trend as a document: a title with the periods and the compare field, then for each figure a
// line chart over the periods (one line per group, at most eight lines to a chart with the whole
// group's line, drawn heavier, on every chart; more groups go on continuation charts), then a table
// with one row per group and period. Drawn through the canvas on a column of fixed width, like the
// comparison page, so the window, the printed pages, PDF and PNG show the same thing.
//
// A chart: the value axis on the left with its ticks, the periods spread along the bottom axis and
// labelled under it by their last day, and the legend to the right of the plot, each group's name at
// the height of its line's last point (moved apart where names would overlap), so the legend never
// covers a point of a line.
#include <string>
#include <vector>

#include "common/canvas.h"
#include "flockview/report_view/core/pageddocument.h"
#include "flockview/report_view/core/periodtrend.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/report_view/core/reportlayout.h"

namespace flockview::reportview {

/// A figure of the trend: its name, its value in a period (scaled as shown) and its decimals.
struct TrendFigure {
  const char* name;
  double (*value)(const PeriodFigures&);
  int decimals;
};
/// The figures charted and tabled: the comparison's five, then the share of users in each risk band.
const std::vector<TrendFigure>& TrendFigures();

/// A value axis: ticks from low to high every step, labelled with `decimals` decimals.
struct TrendAxis {
  double low = 0, high = 1, step = 1;
  int decimals = 0;
};
/// The axis over values min..max: round steps (1, 2, 2.5 or 5 times a power of ten), at most
/// maxTicks ticks, low <= min and high >= max; a flat line gets an axis around its value.
TrendAxis NiceAxis(double min, double max, int maxTicks = 6);

/// Label positions moved apart: wanted (y upward, one per label) becomes positions at least
/// `height` apart, each as near its wish as can be, within bottom..top where room allows; the
/// order of the labels is kept.
std::vector<int> SpreadLabels(const std::vector<int>& wanted, int height, int bottom, int top);

/// Which period labels are drawn when they would crowd: every step-th, counted back from the latest.
int PeriodLabelStep(int periods, double slotWidth, int labelWidth);

class CTrendPage : public CPagedDocument {
 public:
  static constexpr int kPageWidth = CReportLayout::kPageWidth, kPageHeight = CReportLayout::kPageHeight,
                       kMargin = CReportLayout::kMargin, kWidth = CReportLayout::kWidth;
  /// The narrowest column a screen lays the page out on; a narrower window scrolls sideways.
  static constexpr int kMinWidth = 1200;
  /// Lines per chart, the whole group's included.
  static constexpr int kLinesPerChart = 8;

  enum class Kind { Line, Chart, TableHeader, TableRow };
  struct Item {
    Kind kind = Kind::Line;
    int top = 0, height = 0;
    LineStyle style = LineStyle::Body;
    std::vector<std::string> wrapped;  ///< Line: its text broken to the width
    int figure = -1;                   ///< Chart: index into TrendFigures()
    int first = 0, count = 0;          ///< Chart: the groups drawn besides the whole group (into Groups())
    int row = -1;                      ///< TableRow: group index (into Rows()) x periods + period
    int header = -1;                   ///< TableRow: the item index of the table's header
  };

  /// Lays out the trend (copied) by the field ("" = the whole group only), measuring on the canvas.
  CTrendPage(PeriodTrend trend, std::string field, common::Canvas& measure, int width = kWidth);

  const PeriodTrend& Trend() const { return trend_; }
  const std::string& Field() const { return field_; }
  const std::vector<Item>& Items() const { return items_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }

  /// The groups of the field charted besides the whole group, in table order (none without a field).
  std::vector<const TrendGroup*> Groups() const;
  /// The table's groups: each group of the field, then the whole group.
  std::vector<const TrendGroup*> Rows() const;
  /// The axis of a figure: over every group's value in every period, the same on all its charts.
  TrendAxis Axis(int figure) const;
  /// The text under period i of the axis: its last day, "MM-DD"; the year goes on a second line.
  static std::string PeriodLabel(const BuildPeriod& period);

  std::vector<std::string> TableColumns() const;
  std::vector<std::string> RowCells(int row) const;

  void Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD) const override;
  std::vector<std::pair<int, int>> Pages(int pageHeight = kPageHeight - 2 * kMargin) const override;
  void DrawPage(common::Canvas& canvas, int page, int pageHeight = kPageHeight - 2 * kMargin) const override;
  /// The page as text: its lines, each chart's title and its lines' names, then the table with cells
  /// separated by tabs.
  std::string PlainText() const override;

  /// The colour and pen width of a chart's line k (0 the whole group).
  static common::Color LineColor(int k);
  static int LineWidth(int k);

 private:
  void AddLine(common::Canvas& measure, const std::string& text, LineStyle style, int& d);
  void DrawItem(common::Canvas& canvas, const Item& item, int x, int y) const;
  void DrawChart(common::Canvas& canvas, const Item& item, const common::Rect& r) const;
  std::string ChartTitle(const Item& item) const;

  PeriodTrend trend_;
  std::string field_;
  int width_;
  int height_ = 0;
  std::vector<Item> items_;
  std::vector<int> tableWidths_;
  std::vector<TrendAxis> axes_;
};

}  // namespace flockview::reportview
