/*
 * Lays out and draws the bar-group chart in two passes. Layout measures text through the canvas
 * and turns the chart's fields into a Geometry: title point, plot frame, legend boxes, bar and
 * segment rectangles with their labels, name lines, average line and note. Draw rebuilds that
 * Geometry and paints it on top of the shared title and sunken-plot helpers. The static helpers
 * are pure functions of their arguments; the comparison page reuses StackTops, ShareLabel, the
 * note and the fonts. Coordinates run y up, so a bar of height h spans plot.bottom to plot.bottom
 * + h.
 */
#include "flockview/report_view/core/bargroup.h"

#include <algorithm>
#include <cmath>

#include "flockview/report_view/core/reportformat.h"
#include "flockview/report_view/core/textfit.h"

namespace flockview::reportview {

namespace {
// Room above the plot for the title; the plot's top is this far below r.top.
constexpr int kTitleBand = 70;
constexpr int kLegendWidth = 340;
constexpr int kNoteBand = 45;
constexpr int kNameLines = 3;
constexpr int kBox = 26;
// 40 from the plot to the legend box, the box's 26, then 14 of space: text starts 80 right of the
// plot.
constexpr int kLegendTextLeft = 40 + kBox + 14;  // from the plot's right edge
}  // namespace

common::Font CBarGroup::TitleFont() { return {"Arial", 30, 700}; }
common::Font CBarGroup::LabelFont() { return {"Arial", 25, 400}; }

// 30 groups give "", and 31 give the note naming 31 and 30.
std::string CBarGroup::TooManyGroupsNote(int groups) {
  if (groups <= kMaxGroups) return {};
  return Printf("NOTE: There are %d groups. Only displaying the first %d groups.", groups, kMaxGroups);
}

// 87.25 gives "Overall Avg. 87.3" and 250.4 gives "Overall Avg. 250".
std::string CBarGroup::AverageLabel(double value) {
  return std::string("Overall Avg. ") + (value <= 100 ? Printf("%.1f", value) : Printf("%.0f", value));
}

// Tops are cumulative, not per-segment heights. {2,3,5} with total 10 and height 100 give
// {20,50,100}. A total of 0 or less gives one 0 per value, and empty values give an empty list.
std::vector<int> CBarGroup::StackTops(const std::vector<double>& values, double total, int height) {
  std::vector<int> tops;
  if (total <= 0) return std::vector<int>(values.size(), 0);
  double running = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    running += values[i];
    double sum = running;
    // This absorbs a total that differs a little from the sum. With {3,3,3.95}, total 10 and
    // height 1000, the last running sum 9.95 lies within 0.1 of 10, so the last top is 1000 rather
    // than 995.
    if (i + 1 == values.size() && std::abs(sum - total) <= total * 0.01) sum = total;
    tops.push_back(static_cast<int>(std::lround(sum / total * height)));
  }
  return tops;
}

// fits decides; share 0.4567 tries "45.7%", then "46%", then "46". If none fits the segment gets
// no label.
std::string CBarGroup::ShareLabel(double share, const std::function<bool(const std::string&)>& fits) {
  for (const std::string& s :
       {Printf("%.1f%%", share * 100), Printf("%.0f%%", share * 100), Printf("%.0f", share * 100)})
    if (fits(s)) return s;
  return {};
}

// 12345.6 tries "12346", then "12.3k", then "12k", and gives "" if none fits.
std::string CBarGroup::ValueLabel(double value, const std::function<bool(const std::string&)>& fits) {
  for (const std::string& s : {Printf("%d", static_cast<int>(std::lround(value))), Printf("%.1fk", value / 1000),
                               Printf("%.0fk", value / 1000)})
    if (fits(s)) return s;
  return {};
}

CBarGroup::Geometry CBarGroup::Layout(common::Canvas& canvas, const common::Rect& r) const {
  Geometry g;
  g.titleAt = {(r.left + r.right) / 2, r.top};
  g.note = TooManyGroupsNote(static_cast<int>(groups.size()));
  if (!extraNote.empty()) g.note += (g.note.empty() ? "" : "  ") + extraNote;
  // Label text is measured in the font Draw prints it in, so the fits checks and name breaks hold
  // when drawn.
  canvas.SetFont(LabelFont());
  const int lineHeight = LabelFont().height + 3;
  // Room under the plot for up to kNameLines name lines plus 12 of padding.
  const int nameBand = kNameLines * lineHeight + 12;
  const int noteBand = g.note.empty() ? 0 : kNoteBand;
  // The legend takes what its longest name needs (at least its usual width), so no name is cut at
  // the chart's right edge; the plot gets the rest.
  int legendWidth = kLegendWidth;
  for (const BarSeries& s : series)
    legendWidth = std::max(legendWidth, kLegendTextLeft + canvas.MeasureText(s.name).width + 10);
  // Half of r's width caps the legend, whatever the names measure. With r 2000 wide and a 400-wide
  // name, the legend gets 80+400+10 = 490.
  legendWidth = std::min(legendWidth, r.Width() / 2);
  // The plot's bottom is raised by the note and name bands, since y runs up; its right edge stops
  // where the legend begins.
  g.plot = {r.left + 10, r.top - kTitleBand, r.right - legendWidth, r.bottom + noteBand + nameBand};
  // The note text starts 8 below the top of the note band, top-aligned in Draw.
  g.noteAt = {r.left + 10, r.bottom + noteBand - 8};
  g.emptyAt = {(g.plot.left + g.plot.right) / 2, (g.plot.top + g.plot.bottom) / 2};

  // Legend: a colour box and the name of each series, top down beside the plot.
  int y = g.plot.top - 10;
  // Legend boxes start 10 below the plot's top, each kBox tall with 16 between, in series order.
  for (const BarSeries& s : series) {
    g.legend.push_back({{g.plot.right + 40, y, g.plot.right + 40 + kBox, y - kBox}, s.name});
    y -= kBox + 16;
  }

  // Groups past kMaxGroups are dropped here; TooManyGroupsNote tells the reader.
  const int n = std::min<int>(static_cast<int>(groups.size()), kMaxGroups);
  // With no groups there are no bars, and Draw shows emptyText in the plot instead.
  if (n == 0) return g;
  const int height = g.plot.Height() - 10;
  const bool one = series.size() == 1;
  double scale = 0;
  // One series scales every bar to a common maximum. Several series scale each stack to its own
  // group's total, so every stacked bar is full height.
  if (one) {
    for (int i = 0; i < n; ++i) scale = std::max(scale, groups[static_cast<size_t>(i)].values.empty() ? 0.0 : groups[static_cast<size_t>(i)].values[0]);
    // The scale includes the average so its line fits, plus 15% headroom. With a largest value of
    // 80 and an average of 60, scale is 92 and the 80 bar reaches about 87% of height.
    scale = std::max(scale, overallAverage) * 1.15;
    // The average line is placed on the bars' own scale, so it lines up with them.
    if (overallAverage > 0 && scale > 0) {
      g.averageLine = true;
      g.averageY = g.plot.bottom + static_cast<int>(std::lround(overallAverage / scale * height));
      g.averageLabel = AverageLabel(overallAverage);
    }
  }
  // Each group gets an equal slot with its bar 90% of it, centred. A plot 1500 wide with 10 groups
  // gives a slot of 150, a bar of 135 and a 7 offset.
  const double share = static_cast<double>(g.plot.Width()) / n;
  const int barWidth = std::max(1, static_cast<int>(share * 9 / 10));
  for (int i = 0; i < n; ++i) {
    const BarGroup& group = groups[static_cast<size_t>(i)];
    Bar bar;
    const int left = g.plot.left + static_cast<int>(share * i + (share - barWidth) / 2);
    const int right = left + barWidth;
    std::vector<int> tops;
    if (one) {
      const double v = group.values.empty() ? 0 : group.values[0];
      // A zero scale, meaning all values and the average are 0 or less, gives zero-height bars.
      tops.push_back(scale > 0 ? static_cast<int>(std::lround(v / scale * height)) : 0);
    } else {
      // The first series sits on top of the stack, as it heads the legend.
      const std::vector<double> upward(group.values.rbegin(), group.values.rend());
      const std::vector<int> upwardTops = StackTops(upward, group.total, height);
      // Segment k of the series spans from the top of the series below it to its own top.
      tops.assign(group.values.size(), 0);
      // upwardTops are mapped back so tops[k] belongs to series k. With values {5,3,2}, total 10
      // and height 100, the upward list {2,3,5} gives {20,50,100}, so tops are {100,50,20}.
      for (size_t k = 0; k < upwardTops.size(); ++k) tops[group.values.size() - 1 - k] = upwardTops[k];
    }
    // tops[0] is the highest top, whether it is the single bar or the first series' top of the
    // stack.
    const int top = tops.empty() ? 0 : (one ? tops[0] : tops.front());
    bar.rect = {left, g.plot.bottom + top, right, g.plot.bottom};
    for (size_t k = 0; k < tops.size(); ++k) {
      // Each segment starts at the next series' top and the last at 0. Tops {100,50,20} give spans
      // 50–100, 20–50 and 0–20.
      const int base = k + 1 < tops.size() ? tops[k + 1] : 0;
      Segment seg;
      seg.rect = {left, g.plot.bottom + tops[k], right, g.plot.bottom + base};
      const int segHeight = tops[k] - base;
      auto fits = [&](const std::string& text) {
        const common::TextSize size = canvas.MeasureText(text);
        // A label must leave 2 on each side of the bar and fit the segment's height.
        return size.width <= barWidth - 4 && size.height <= segHeight;
      };
      const double v = k < group.values.size() ? group.values[k] : 0;
      // Only positive values get a label: the raw value for one series, the share of the group
      // total for several.
      if (v > 0) seg.label = one ? ValueLabel(v, fits) : ShareLabel(v / group.total, fits);
      bar.segments.push_back(std::move(seg));
    }
    bar.nameLines = BreakChars(canvas, group.name, barWidth);
    // At most kNameLines lines are kept, matching the name band reserved under the plot.
    if (bar.nameLines.size() > static_cast<size_t>(kNameLines)) bar.nameLines.resize(kNameLines);
    bar.nameAt = {(left + right) / 2, g.plot.bottom - 6};
    g.bars.push_back(std::move(bar));
  }
  return g;
}

void CBarGroup::Draw(common::Canvas& canvas, const common::Rect& r) const {
  // Layout runs again on every draw with this canvas, so positions follow its text measures.
  const Geometry g = Layout(canvas, r);
  DrawChartTitle(canvas, g.titleAt, title, TitleFont());
  // The white plot is painted first so the bars and lines go over it.
  DrawSunkenPlot(canvas, g.plot);

  canvas.SetFont(LabelFont());
  if (g.bars.empty() && !emptyText.empty())
    canvas.Text(g.emptyAt, emptyText, common::HAlign::Center, common::VAlign::Middle);
  const int lineHeight = LabelFont().height + 3;
  for (const Bar& bar : g.bars) {
    for (size_t k = 0; k < bar.segments.size(); ++k) {
      const Segment& seg = bar.segments[k];
      // Zero-height segments, from zero values or rounding, are not painted.
      if (seg.rect.Height() <= 0) continue;
      canvas.SetPen({{64, 64, 64}, 0, common::PenStyle::Solid});
      // Segment k takes series k's colour; any segment past the series list is grey.
      canvas.SetBrush(common::Brush::Solid(k < series.size() ? series[k].color : common::Color{128, 128, 128}));
      canvas.Rectangle(seg.rect);
    }
    // Labels are written after all of a bar's rectangles so no later rectangle covers them.
    canvas.SetTextColor({255, 255, 255});
    for (const Segment& seg : bar.segments)
      if (!seg.label.empty())
        canvas.Text({(seg.rect.left + seg.rect.right) / 2, (seg.rect.top + seg.rect.bottom) / 2}, seg.label,
                    common::HAlign::Center, common::VAlign::Middle);
    canvas.SetTextColor({0, 0, 0});
    // Name lines run downward from nameAt, one label line height apart.
    for (size_t k = 0; k < bar.nameLines.size(); ++k)
      canvas.Text({bar.nameAt.x, bar.nameAt.y - static_cast<int>(k) * lineHeight}, bar.nameLines[k],
                  common::HAlign::Center, common::VAlign::Top);
  }
  // The dotted average line is drawn after the bars so it shows over them.
  if (g.averageLine) {
    canvas.SetPen({{0, 0, 0}, 3, common::PenStyle::Dotted});
    canvas.Line({g.plot.left, g.averageY}, {g.plot.right, g.averageY});
    // The label stands beside the plot at the line's height, clear of the bars.
    canvas.SetTextColor({0, 0, 0});
    canvas.Text({g.plot.right + 12, g.averageY}, g.averageLabel, common::HAlign::Left, common::VAlign::Middle);
  }
  canvas.SetPen({{64, 64, 64}, 0, common::PenStyle::Solid});
  canvas.SetTextColor({0, 0, 0});
  const int textLeft = g.plot.right + kLegendTextLeft;
  for (size_t i = 0; i < g.legend.size(); ++i) {
    // Legend entries come from series one for one, so series[i] exists for each.
    canvas.SetBrush(common::Brush::Solid(series[i].color));
    canvas.Rectangle(g.legend[i].first);
    canvas.Text({textLeft, g.legend[i].first.top}, g.legend[i].second);
  }
  // The note is drawn last, in kNoteColor.
  if (!g.note.empty()) {
    canvas.SetTextColor(kNoteColor);
    canvas.Text(g.noteAt, g.note, common::HAlign::Left, common::VAlign::Top);
  }
}

}  // namespace flockview::reportview
