/*
 * Lays out a trend page: title and explanation lines, then one or more line charts per figure,
 * then a table with one row per group and period, all stacked with tops and heights in document
 * units. The constructor computes the table's column widths and one axis per figure, then appends
 * every item in document order. Drawing, paging and plain text only read items_ and recompute
 * Groups() and Rows(), which stay the same because trend_ does not change after construction.
 * Table rows name the header item, so a page that begins among them repeats it.
 */
#include "flockview/report_view/core/trendpage.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/localcalendar.h"
#include "flockview/report_view/core/bargroup.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/reportformat.h"
#include "flockview/report_view/core/stackedpage.h"
#include "flockview/report_view/core/textfit.h"

namespace flockview::reportview {

namespace {

constexpr int kChartHeight = 660;
constexpr int kChartGap = 40;
constexpr int kTitleBand = 50;      // the chart's title above the plot
constexpr int kAxisBand = 130;      // value labels left of the plot
constexpr int kPeriodBand = 70;     // period labels under the plot (two lines)
constexpr int kLegendWidth = 340;   // names right of the plot
constexpr int kRowHeight = 38;
constexpr int kHeaderLine = 26;
constexpr int kCellPad = 8;
constexpr common::Color kBlack{0, 0, 0}, kRule{120, 120, 120}, kShade{236, 240, 246}, kGrid{222, 222, 222};

common::Font CellFont() { return {"Arial", 21, 400}; }
common::Font HeaderFont() { return {"Arial", 19, 700}; }
common::Font LabelFont() { return {"Arial", 20, 400}; }

// A hidden period shows its fewer-than text, and a period without users shows "-". A negative
// value that rounds to zero loses its sign, so -0.04 printed with one decimal reads "0.0".
std::string Value(const TrendFigure& f, const PeriodFigures& p) {
  if (p.hiddenUnder > 0) return FewerThanText(p.hiddenUnder);
  if (p.users <= 0) return "-";
  std::string text = Printf("%.*f", f.decimals, f.value(p));
  if (text == "-0.0" || text == "-0.00") text.erase(0, 1);
  return text;
}

// Share of the period's users in a risk band, as a percentage: 3 of 12 users gives 25.0; 0 without
// users.
double BandShare(const PeriodFigures& f, int band) {
  return f.users > 0 ? f.bands[static_cast<size_t>(band)] * 100.0 / f.users : 0;
}

}  // namespace

const std::vector<TrendFigure>& TrendFigures() {
  // Built once. The order matters: the constructor treats indices 5 and up as the four band shares
  // and clamps their axes to 0..100.
  static const std::vector<TrendFigure> figures = {
      {"Desktop risk %", [](const PeriodFigures& f) { return f.risk * 100; }, 1},
      {"Break compliance %", [](const PeriodFigures& f) { return f.compliance * 100; }, 1},
      {"Hours at computer per day", [](const PeriodFigures& f) { return f.hoursPerDay; }, 2},
      {"Mouse strain", [](const PeriodFigures& f) { return f.mouseStrain; }, 1},
      {"Keyboard strain", [](const PeriodFigures& f) { return f.keyboardStrain; }, 1},
      {"High risk %", [](const PeriodFigures& f) { return BandShare(f, 0); }, 1},
      {"Above Avg risk %", [](const PeriodFigures& f) { return BandShare(f, 1); }, 1},
      {"Average risk %", [](const PeriodFigures& f) { return BandShare(f, 2); }, 1},
      {"Low risk %", [](const PeriodFigures& f) { return BandShare(f, 3); }, 1},
  };
  return figures;
}

TrendAxis NiceAxis(double min, double max, int maxTicks) {
  TrendAxis axis;
  if (!std::isfinite(min) || !std::isfinite(max)) min = max = 0;
  if (max < min) std::swap(min, max);
  if (max - min < 1e-9) {
    // A flat line sits in the middle of an axis around it.
    const double pad = std::max(1.0, std::abs(min) * 0.1);
    min -= pad;
    max += pad;
  }
  maxTicks = std::max(maxTicks, 2);
  const double rough = (max - min) / (maxTicks - 1);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0}) {
    axis.step = m * power;
    axis.low = std::floor(min / axis.step + 1e-9) * axis.step;
    axis.high = std::ceil(max / axis.step - 1e-9) * axis.step;
    if ((axis.high - axis.low) / axis.step + 1 <= maxTicks + 1e-9) break;
  }
  axis.decimals = 0;
  // Counts the decimals the step needs, up to 4: a step of 5 needs 0, 2.5 needs 1 and 0.25 needs
  // 2.
  while (axis.decimals < 4 &&
         std::abs(axis.step * std::pow(10.0, axis.decimals) - std::round(axis.step * std::pow(10.0, axis.decimals))) > 1e-6)
    ++axis.decimals;
  return axis;
}

// Moves legend labels apart so that any two are at least height apart, in canvas y, which grows
// upward. Labels are handled from the highest wish down, and each is returned at its original
// index.
std::vector<int> SpreadLabels(const std::vector<int>& wanted, int height, int bottom, int top) {
  const size_t n = wanted.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  // Highest wish first; ties keep the given order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wanted[a] > wanted[b]; });
  std::vector<int> y(n);
  for (size_t k = 0; k < n; ++k) y[k] = std::clamp(wanted[order[k]], bottom, std::max(bottom, top));
  // Down the list: each label at least a height below the one above it.
  for (size_t k = 1; k < n; ++k) y[k] = std::min(y[k], y[k - 1] - height);
  // Labels pushed below the bottom move back up, as far as the ones above allow.
  if (n > 0 && y[n - 1] < bottom) {
    y[n - 1] = bottom;
    for (size_t k = n - 1; k-- > 0;) y[k] = std::max(y[k], y[k + 1] + height);
  }
  std::vector<int> out(n);
  for (size_t k = 0; k < n; ++k) out[order[k]] = y[k];
  return out;
}

// The period labelled every step periods so that labels do not touch: a label 60 wide with 16 of
// spacing in slots 25 apart gives ceil(76 / 25) = 4.
int PeriodLabelStep(int periods, double slotWidth, int labelWidth) {
  if (periods <= 1 || slotWidth <= 0) return 1;
  return std::max(1, static_cast<int>(std::ceil((labelWidth + 16) / slotWidth)));
}

std::string CTrendPage::PeriodLabel(const BuildPeriod& period) { return common::FormatLocal(period.to, "%m-%d"); }

common::Color CTrendPage::LineColor(int k) {
  static const common::Color colors[] = {{0, 0, 0},       {0, 114, 178},  {230, 120, 0},  {0, 150, 110},
                                         {204, 80, 150},  {86, 170, 230}, {200, 60, 30},  {140, 110, 30}};
  // Cycles through the eight colours; index 0, the whole group, is black.
  return colors[static_cast<size_t>(k) % (sizeof colors / sizeof colors[0])];
}

int CTrendPage::LineWidth(int k) { return k == 0 ? 9 : 4; }

std::vector<const TrendGroup*> CTrendPage::Groups() const {
  // A group with no point in any period (no users, or every period hidden under the minimum group
  // size) has no line to draw.
  std::vector<const TrendGroup*> groups;
  // Without a field there are no groups, only the whole group.
  if (!field_.empty())
    for (const TrendGroup& g : trend_.groups)
      if (std::any_of(g.periods.begin(), g.periods.end(), [](const PeriodFigures& f) { return f.users > 0; }))
        groups.push_back(&g);
  return groups;
}

// Every group, including those without any point, then the whole group last; the table's row
// numbering and DrawItem's check for the whole group rely on it being last.
std::vector<const TrendGroup*> CTrendPage::Rows() const {
  std::vector<const TrendGroup*> rows;
  if (!field_.empty())
    for (const TrendGroup& g : trend_.groups) rows.push_back(&g);
  rows.push_back(&trend_.everybody);
  return rows;
}

TrendAxis CTrendPage::Axis(int figure) const { return axes_[static_cast<size_t>(figure)]; }

std::vector<std::string> CTrendPage::TableColumns() const {
  std::vector<std::string> columns{field_.empty() ? "Group" : field_, "Period", "Users"};
  for (const TrendFigure& f : TrendFigures()) columns.push_back(f.name);
  return columns;
}

// Rows run through all periods of one group before the next: with 4 periods, row 9 is group 2 at
// period 1.
std::vector<std::string> CTrendPage::RowCells(int row) const {
  const size_t periods = trend_.periods.size();
  const TrendGroup& g = *Rows()[static_cast<size_t>(row) / periods];
  const size_t p = static_cast<size_t>(row) % periods;
  const PeriodFigures& f = g.periods[p];
  std::vector<std::string> cells{g.name, PeriodRangeText(trend_.periods[p].from, trend_.periods[p].to),
                                 f.hiddenUnder > 0 ? FewerThanText(f.hiddenUnder) : std::to_string(f.users)};
  for (const TrendFigure& figure : TrendFigures()) cells.push_back(Value(figure, f));
  return cells;
}

void CTrendPage::AddLine(common::Canvas& measure, const std::string& text, LineStyle style, int& d) {
  Item item;
  item.kind = Kind::Line;
  item.style = style;
  // A heading after the first item gets 24 units above it. Lines wrap to the full width, with no
  // indent.
  if (style == LineStyle::Heading && !items_.empty()) d += 24;
  item.top = d;
  item.wrapped = CReportLayout::WrapLine(measure, text, style, width_);
  item.height = CReportLayout::LineHeight(style) * static_cast<int>(item.wrapped.size());
  d += item.height;
  items_.push_back(std::move(item));
}

CTrendPage::CTrendPage(PeriodTrend trend, std::string field, common::Canvas& measure, int width)
    : trend_(std::move(trend)), field_(std::move(field)), width_(width) {
  const std::vector<TrendFigure>& figures = TrendFigures();
  const int figureCount = static_cast<int>(figures.size());
  // The table's columns share the width; the period column never cuts its dates (the whole group's
  // bold ones included), however narrow the column the page is laid out on.
  measure.SetFont({CellFont().face, CellFont().height, 700});
  int periodText = 0;
  for (const BuildPeriod& period : trend_.periods)
    periodText = std::max(periodText, measure.MeasureText(PeriodRangeText(period.from, period.to)).width);
  // The shares of a base of 1800. At width 1800 with a widest date text of 300, the period column
  // is max(330, 300 + 16 + 1) = 330. That leaves 1800 - 250 - 330 - 85 = 1135 for nine figures:
  // 126 each, with the remainder of 1 going to the first figure column.
  const int groupWidth = width_ * 250 / 1800, usersWidth = width_ * 85 / 1800;
  const int periodWidth = std::max(width_ * 330 / 1800, periodText + 2 * kCellPad + 1);
  tableWidths_ = {groupWidth, periodWidth, usersWidth};
  const int rest = width_ - groupWidth - periodWidth - usersWidth;
  for (int i = 0; i < figureCount; ++i) tableWidths_.push_back(rest / figureCount + (i < rest % figureCount ? 1 : 0));

  // One axis per figure over every charted value.
  const std::vector<const TrendGroup*> rows = Rows();
  for (int k = 0; k < figureCount; ++k) {
    double lo = INFINITY, hi = -INFINITY;
    for (const TrendGroup* g : rows)
      for (const PeriodFigures& f : g->periods)
        if (f.users > 0) {
          lo = std::min(lo, figures[static_cast<size_t>(k)].value(f));
          hi = std::max(hi, figures[static_cast<size_t>(k)].value(f));
        }
    // A figure without any user in any row gets the range 0..0, which NiceAxis widens to -1..1.
    if (lo > hi) lo = hi = 0;
    TrendAxis axis = NiceAxis(lo, hi);
    // If clamping to 0..100 leaves an empty range, the axis is rebuilt over the whole 0..100.
    if (k >= 5) {  // shares stay within 0..100
      axis.low = std::max(axis.low, 0.0);
      axis.high = std::min(axis.high, 100.0);
      if (axis.high <= axis.low) axis = NiceAxis(0, 100);
    }
    axes_.push_back(axis);
  }

  const size_t periods = trend_.periods.size();
  int d = 0;
  AddLine(measure,
          Printf("Trend over %zu periods", periods) + (field_.empty() ? std::string() : " by " + field_),
          LineStyle::Title, d);
  if (periods > 0) {
    AddLine(measure,
            Printf("Periods of %d days from ", trend_.periods.front().Days()) +
                PeriodRangeText(trend_.periods.front().from, trend_.periods.back().to) +
                ", oldest first; each point is a period, labelled with its last day.",
            LineStyle::Body, d);
    // The latest period's user count comes from the whole group's last period, shown as the
    // fewer-than text when it is hidden.
    const PeriodFigures& last = trend_.everybody.periods.back();
    AddLine(measure,
            Printf("Users with data in the latest period (%s): %s. The figures of a period are the means over "
                   "its users; a group without users in a period has no point there.",
                   PeriodRangeText(trend_.periods.back().from, trend_.periods.back().to).c_str(),
                   last.hiddenUnder > 0 ? FewerThanText(last.hiddenUnder).c_str() : std::to_string(last.users).c_str()),
            LineStyle::Body, d);
  }

  // Charts: per figure, the whole group with up to seven groups, then continuation charts.
  const int groups = static_cast<int>(Groups().size());
  d += kChartGap / 2;
  for (int k = 0; k < figureCount; ++k) {
    int first = 0;
    // The do-while gives every figure at least one chart, even with no groups (count 0 draws the
    // whole group alone). Further charts take the next groups until all are placed.
    do {
      Item chart;
      chart.kind = Kind::Chart;
      chart.top = d;
      chart.height = kChartHeight;
      chart.figure = k;
      chart.first = first;
      chart.count = std::min(kLinesPerChart - 1, groups - first);
      first += chart.count;
      d += chart.height + kChartGap;
      items_.push_back(std::move(chart));
    } while (first < groups);
  }

  AddLine(measure, field_.empty() ? "Figures of the whole group" : "Figures by " + field_, LineStyle::Heading, d);
  Item header;
  header.kind = Kind::TableHeader;
  header.top = d;
  // Room for three wrapped header lines of 26 plus 10, which is 88.
  header.height = 3 * kHeaderLine + 10;
  d += header.height;
  const int headerIndex = static_cast<int>(items_.size());
  items_.push_back(std::move(header));
  const int tableRows = static_cast<int>(rows.size() * periods);
  for (int i = 0; i < tableRows; ++i) {
    Item row;
    row.kind = Kind::TableRow;
    row.top = d;
    row.height = kRowHeight;
    row.row = i;
    // Each row names the header item, so PageBreaks and DrawStackedPage can repeat it above a page
    // that begins among the rows.
    row.header = headerIndex;
    d += row.height;
    items_.push_back(std::move(row));
  }
  height_ = d;
}

std::string CTrendPage::ChartTitle(const Item& item) const {
  std::string title = TrendFigures()[static_cast<size_t>(item.figure)].name;
  if (item.first > 0) title += " (continued)";
  return title;
}

void CTrendPage::DrawChart(common::Canvas& canvas, const Item& item, const common::Rect& r) const {
  const TrendFigure& figure = TrendFigures()[static_cast<size_t>(item.figure)];
  const TrendAxis axis = axes_[static_cast<size_t>(item.figure)];
  const std::vector<const TrendGroup*> all = Groups();
  std::vector<const TrendGroup*> lines{&trend_.everybody};
  for (int i = 0; i < item.count; ++i) lines.push_back(all[static_cast<size_t>(item.first + i)]);

  DrawChartTitle(canvas, {(r.left + r.right) / 2, r.top}, ChartTitle(item), CBarGroup::TitleFont());

  // Canvas y grows upward: the plot keeps 50 below the title, 70 above the bottom for period
  // labels, 130 on the left for values and 340 on the right for the legend. At 1800 by 660 it is
  // 1330 by 540.
  const common::Rect plot{r.left + kAxisBand, r.top - kTitleBand, r.right - kLegendWidth, r.bottom + kPeriodBand};
  canvas.FillRect(plot, {255, 255, 255});
  const int n = static_cast<int>(trend_.periods.size());
  const int pad = 30;
  const double slot = n > 1 ? static_cast<double>(plot.Width() - 2 * pad) / (n - 1) : 0;
  // Periods are spaced evenly between 30-unit pads: 11 periods over 1330 gives slots of (1330 -
  // 60) / 10 = 127. A single period sits in the middle.
  auto xOf = [&](int p) { return n > 1 ? plot.left + pad + static_cast<int>(std::lround(slot * p)) : (plot.left + plot.right) / 2; };
  auto yOf = [&](double v) {
    const double t = (v - axis.low) / (axis.high - axis.low);
    // Values outside the axis are drawn on its edge: on a 0..20 axis, 5 lies a quarter of the plot
    // height above the bottom.
    return plot.bottom + static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * plot.Height()));
  };

  // Grid and value labels.
  const common::Font label = LabelFont();
  canvas.SetFont(label);
  // On 0..20 with step 5 there are 4 steps: all five values are labelled, but grid lines are drawn
  // only at the three inner ticks; the axis lines take the bottom and the left.
  const int ticks = static_cast<int>(std::lround((axis.high - axis.low) / axis.step));
  for (int t = 0; t <= ticks; ++t) {
    const double v = axis.low + t * axis.step;
    const int y = yOf(v);
    canvas.SetPen({kGrid, 2, common::PenStyle::Solid});
    if (t > 0 && t < ticks) canvas.Line({plot.left, y}, {plot.right, y});
    canvas.SetTextColor(kBlack);
    canvas.Text({plot.left - 12, y}, Printf("%.*f", axis.decimals, v), common::HAlign::Right, common::VAlign::Middle);
  }
  canvas.SetPen({CBarGroup::kDarkEdge, 4, common::PenStyle::Solid});
  canvas.Line({plot.left, plot.bottom}, {plot.left, plot.top});
  canvas.Line({plot.left, plot.bottom}, {plot.right, plot.bottom});

  // Period labels under the axis: the last day, and the year under the first label and where it changes.
  const int labelWidth = canvas.MeasureText("00-00").width;
  const int step = PeriodLabelStep(n, slot, labelWidth);
  std::string year;
  // Starts so that the last period is always labelled: with 10 periods and a step of 4, periods 1,
  // 5 and 9 are labelled.
  for (int p = n - 1 - ((n - 1) / step) * step; p < n; p += step) {
    const int x = xOf(p);
    canvas.SetPen({CBarGroup::kDarkEdge, 2, common::PenStyle::Solid});
    canvas.Line({x, plot.bottom}, {x, plot.bottom - 10});
    canvas.SetTextColor(kBlack);
    canvas.Text({x, plot.bottom - 14}, PeriodLabel(trend_.periods[static_cast<size_t>(p)]), common::HAlign::Center,
                common::VAlign::Top);
    const std::string y = common::FormatLocal(trend_.periods[static_cast<size_t>(p)].to, "%Y");
    if (y != year) {
      canvas.SetTextColor(kRule);
      canvas.Text({x, plot.bottom - 14 - label.height - 4}, y, common::HAlign::Center, common::VAlign::Top);
      year = y;
    }
  }

  // The lines, the whole group's last so that it lies on top; a period without users breaks a line.
  struct End {
    int k;
    common::Point last;
  };
  std::vector<End> ends;
  for (int k = static_cast<int>(lines.size()) - 1; k >= 0; --k) {
    const TrendGroup& g = *lines[static_cast<size_t>(k)];
    const common::Pen pen{LineColor(k), LineWidth(k), common::PenStyle::Solid};
    std::vector<common::Point> run;
    std::optional<common::Point> last;
    auto flush = [&] {
      // A run of a single point draws only its dot.
      if (run.size() > 1) {
        canvas.SetPen(pen);
        canvas.Polyline(run);
      }
      run.clear();
    };
    for (int p = 0; p < n && p < static_cast<int>(g.periods.size()); ++p) {
      const PeriodFigures& f = g.periods[static_cast<size_t>(p)];
      if (f.users <= 0) {
        flush();
        continue;
      }
      const common::Point pt{xOf(p), yOf(figure.value(f))};
      run.push_back(pt);
      const int dot = k == 0 ? 9 : 6;
      canvas.SetPen({LineColor(k), 0, common::PenStyle::Solid});
      canvas.SetBrush(common::Brush::Solid(LineColor(k)));
      canvas.Ellipse({pt.x - dot, pt.y + dot, pt.x + dot, pt.y - dot});
      last = pt;
    }
    flush();
    // A line with no point gets no legend entry.
    if (last) ends.push_back({k, *last});
  }

  // The legend right of the plot: each name at the height of its line's last point.
  std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.k < b.k; });
  std::vector<int> wanted;
  for (const End& e : ends) wanted.push_back(e.last.y);
  const int lineHeight = label.height + 6;
  // The bounds are half a label height inside the plot, so the names stay level with it.
  const std::vector<int> at = SpreadLabels(wanted, lineHeight, plot.bottom + label.height / 2, plot.top - label.height / 2);
  const int swatch = plot.right + 40;
  for (size_t i = 0; i < ends.size(); ++i) {
    const End& e = ends[i];
    const TrendGroup& g = *lines[static_cast<size_t>(e.k)];
    canvas.SetPen({LineColor(e.k), 2, common::PenStyle::Dotted});
    // A dotted leader joins the line's last point to its label, which may have been moved.
    canvas.Line({plot.right + 6, e.last.y}, {swatch - 4, at[i]});
    canvas.SetPen({LineColor(e.k), LineWidth(e.k), common::PenStyle::Solid});
    canvas.Line({swatch, at[i]}, {swatch + 34, at[i]});
    canvas.SetFont(e.k == 0 ? common::Font{label.face, label.height, 700} : label);
    canvas.SetTextColor(kBlack);
    canvas.Text({swatch + 44, at[i]}, FitText(canvas, g.name, r.right - swatch - 44), common::HAlign::Left,
                common::VAlign::Middle);
  }
  if (ends.empty()) {
    canvas.SetFont(label);
    canvas.SetTextColor(kRule);
    canvas.Text({(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2}, "No users in any period",
                common::HAlign::Center, common::VAlign::Middle);
  }
}

void CTrendPage::DrawItem(common::Canvas& canvas, const Item& item, int x, int y) const {
  switch (item.kind) {
    case Kind::Line:
      CReportLayout::DrawWrapped(canvas, item.wrapped, item.style, kBlack, x, y);
      break;
    case Kind::Chart:
      DrawChart(canvas, item, {x, y, x + width_, y - item.height});
      break;
    case Kind::TableHeader: {
      canvas.FillRect({x, y, x + width_, y - item.height + 4}, kShade);
      canvas.SetFont(HeaderFont());
      canvas.SetTextColor(kBlack);
      const std::vector<std::string> columns = TableColumns();
      int cx = x;
      for (size_t i = 0; i < columns.size(); ++i) {
        const int w = tableWidths_[i];
        std::vector<std::string> words = WrapWords(canvas, columns[i], w - 2 * kCellPad);
        // A column name keeps at most three wrapped lines, and the third is shortened with "...".
        if (words.size() > 3) {
          words.resize(3);
          words[2] = FitText(canvas, words[2] + "...", w - 2 * kCellPad);
        }
        const bool left = i < 2;
        for (size_t l = 0; l < words.size(); ++l) {
          // Lines are placed from the bottom up: with a height of 88, the last line always lies at
          // y - 69; a three-line name starts at y - 17, a one-line name only at y - 69.
          const int ty = y - item.height + 6 + static_cast<int>(words.size() - l) * kHeaderLine - kHeaderLine / 2;
          canvas.Text({left ? cx + kCellPad : cx + w - kCellPad, ty}, FitText(canvas, words[l], w - 2 * kCellPad),
                      left ? common::HAlign::Left : common::HAlign::Right, common::VAlign::Middle);
        }
        cx += w;
      }
      canvas.SetPen({kBlack, 3, common::PenStyle::Solid});
      canvas.Line({x, y - item.height + 2}, {x + width_, y - item.height + 2});
      break;
    }
    case Kind::TableRow: {
      const size_t periods = trend_.periods.size();
      const size_t groupIndex = static_cast<size_t>(item.row) / periods;
      const bool firstOfGroup = static_cast<size_t>(item.row) % periods == 0;
      const bool whole = groupIndex + 1 == Rows().size();
      // A group's first row, except the table's first, gets a rule above it, heavier for the whole
      // group; other rows shade every second period within the group.
      if (firstOfGroup && item.row > 0) {
        canvas.SetPen({whole ? kBlack : kRule, whole ? 3 : 2, common::PenStyle::Solid});
        canvas.Line({x, y}, {x + width_, y});
      } else if ((item.row % static_cast<int>(periods)) % 2 == 1) {
        canvas.FillRect({x, y, x + width_, y - item.height}, {248, 248, 248});
      }
      std::vector<std::string> cells = RowCells(item.row);
      // The group's name on its first row (and on the first row of a page), the periods below it.
      canvas.SetFont(whole ? common::Font{CellFont().face, CellFont().height, 700} : CellFont());
      canvas.SetTextColor(kBlack);
      int cx = x;
      const TrendGroup& group = *Rows()[groupIndex];
      const PeriodFigures& figures = group.periods[static_cast<size_t>(item.row) % periods];
      // A hidden period keeps only the group, period and users cells; the users cell carries the
      // whole message, drawn left-aligned across the figure columns.
      if (figures.hiddenUnder > 0) {
        // Fewer than K users: one text from the users column on (narrow cells would break it).
        cells.resize(3);
        cells[2] = FewerThanText(figures.hiddenUnder) + " users: no figures are shown";
      }
      for (size_t i = 0; i < cells.size(); ++i) {
        const int w = tableWidths_[i];
        if (figures.hiddenUnder > 0 && i == 2) {
          canvas.Text({cx + kCellPad, y - item.height / 2}, cells[i], common::HAlign::Left, common::VAlign::Middle);
          break;
        }
        // The group name is drawn only on a group's first row; its cell is skipped on the others.
        if (i == 0 && !firstOfGroup) {
          cx += w;
          continue;
        }
        const bool left = i < 2;
        // Only the first two columns are shortened to fit; numbers are drawn as they are,
        // right-aligned.
        const std::string text = left ? FitText(canvas, cells[i], w - 2 * kCellPad) : cells[i];
        canvas.Text({left ? cx + kCellPad : cx + w - kCellPad, y - item.height / 2}, text,
                    left ? common::HAlign::Left : common::HAlign::Right, common::VAlign::Middle);
        if (i == 0) canvas.SetFont(CellFont());
        cx += w;
      }
      break;
    }
  }
}

void CTrendPage::Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD) const {
  DrawStackedItems(canvas, items_, origin, fromD, toD,
                   [this](common::Canvas& c, const Item& item, int x, int y) { DrawItem(c, item, x, y); });
}

std::vector<std::pair<int, int>> CTrendPage::Pages(int pageHeight) const {
  auto at = [this](int i) -> const Item& { return items_[static_cast<size_t>(i)]; };
  // A page that begins among the table's rows repeats its header; a heading or the table header
  // never ends a page when something follows it.
  return PageBreaks(
      static_cast<int>(items_.size()), pageHeight, [&](int i) { return at(i).top; },
      [&](int i) { return at(i).height; }, [&](int i) { return at(i).header >= 0 ? at(at(i).header).height : 0; },
      [&](int i) {
        return at(i).kind == Kind::TableHeader || (at(i).kind == Kind::Line && at(i).style == LineStyle::Heading);
      });
}

void CTrendPage::DrawPage(common::Canvas& canvas, int page, int pageHeight) const {
  // Pages and the repeated table header come from the same PageBreaks rules as Pages().
  DrawStackedPage(canvas, items_, Pages(pageHeight), page, kMargin,
                  [this](common::Canvas& c, const Item& item, int x, int y) { DrawItem(c, item, x, y); });
}

// Wrapped lines are joined again with single blanks, each chart is listed by its title and the
// names of its lines, and the header and rows become tab-separated lines.
std::string CTrendPage::PlainText() const {
  std::string text;
  const std::vector<const TrendGroup*> all = Groups();
  for (const Item& item : items_) {
    switch (item.kind) {
      case Kind::Line: {
        std::string joined;
        for (size_t k = 0; k < item.wrapped.size(); ++k) joined += (k ? " " : "") + item.wrapped[k];
        text += joined + "\n";
        break;
      }
      case Kind::Chart: {
        std::string names = trend_.everybody.name;
        for (int i = 0; i < item.count; ++i) names += ", " + all[static_cast<size_t>(item.first + i)]->name;
        text += "Chart: " + ChartTitle(item) + " (" + names + ")\n";
        break;
      }
      case Kind::TableHeader: text += JoinCells(TableColumns()) + "\n"; break;
      case Kind::TableRow: text += JoinCells(RowCells(item.row)) + "\n"; break;
    }
  }
  return text;
}

}  // namespace flockview::reportview
