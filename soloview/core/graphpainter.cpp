/*
 * Paints one catalogue graph onto a canvas and builds its hover readout. Drawing works in graph
 * coordinates (x right, d down) that GraphFrame turns into page points. The order is: frame and
 * title, axes and x caption, level bands, y caption, tick and date labels, report-date lines, raw
 * values, trend curves, legend. Tick and date label boxes are measured before the y caption so it
 * can avoid them. The title box is kept so the legend can move below it. GraphAxis, LevelBands,
 * DayX and ValueY hold the value-to-pixel mapping.
 */
#include "soloview/core/graphpainter.h"

#include <algorithm>
#include <cmath>

#include "common/localcalendar.h"
#include "soloview/core/trendcurve.h"

namespace soloview {

namespace {

/// Maps (x, d) inside a graph to page points, clamping to the graph's own width and height.
class GraphFrame {
 public:
  explicit GraphFrame(const CGraph& g) : g_(g) {}
  // Coordinates are clamped into the graph rectangle, so nothing drawn through the frame lands
  // outside it. Page y is the negated downward distance, so moving d down lowers y.
  common::Point P(int x, int d) const {
    x = std::clamp(x, 0, std::max(0, g_.rect.width));
    d = std::clamp(d, 0, std::max(0, g_.rect.height));
    return common::Point{g_.rect.left + x, -(g_.rect.top + d)};
  }
  // The corners are reordered so callers may pass them in any order.
  common::Rect R(int x1, int d1, int x2, int d2) const {
    common::Point a = P(std::min(x1, x2), std::min(d1, d2));
    common::Point b = P(std::max(x1, x2), std::max(d1, d2));
    return common::Rect{a.x, a.y, b.x, b.y};
  }

 private:
  const CGraph& g_;
};

common::Pen SimplePen(common::Color c, int width = 0) { return {c, width, common::PenStyle::Solid}; }

// s is the half-size: each arm spans 2s across both diagonals.
void DrawCross(common::Canvas& c, common::Point p, int s) {
  c.Line({p.x - s, p.y - s}, {p.x + s, p.y + s});
  c.Line({p.x - s, p.y + s}, {p.x + s, p.y - s});
}

void DrawDot(common::Canvas& c, common::Point p, int r) {
  c.SetBrush(common::Brush::Solid(colors::kRawDot));
  c.SetPen(common::Pen{colors::kRawDot, 0, common::PenStyle::Solid});
  // The brush is reset to hollow afterwards because later shapes expect no fill.
  c.Ellipse(common::Rect{p.x - r, p.y + r, p.x + r, p.y - r});
  c.SetBrush(common::Brush::Hollow());
}

void DrawHelpIcon(common::Canvas& c, const GraphFrame& f, const CGraph& g) {
  // The icon is a 40 by 40 circle just below the plot's bottom-right corner, level with the date
  // labels' row.
  common::Rect r = f.R(g.PlotRight(), g.PlotBottom() + 50, g.PlotRight() + 40, g.PlotBottom() + 90);
  c.SetPen(SimplePen({0, 0, 128}, 2));
  c.SetBrush(common::Brush::Solid({255, 255, 224}));
  c.Ellipse(r);
  c.SetBrush(common::Brush::Hollow());
  c.SetFont(common::Font{"MS Sans Serif", 34, 700});
  c.SetTextColor({0, 0, 160});
  c.Text({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, "?", common::HAlign::Center,
         common::VAlign::Middle);
}

// A text's box inside a graph: x to the right, d down from the graph's top-left corner.
struct Box {
  int x1 = 0, d1 = 0, x2 = 0, d2 = 0;
  // This is an open-interval overlap test widened by gap. With gap 0, boxes that only share an
  // edge do not meet.
  bool Meets(const Box& o, int gap = 0) const {
    return x1 < o.x2 + gap && o.x1 < x2 + gap && d1 < o.d2 + gap && o.d1 < d2 + gap;
  }
};

bool MeetsAny(const Box& b, const std::vector<Box>& others, int gap = 0) {
  for (const Box& o : others)
    if (b.Meets(o, gap)) return true;
  return false;
}

// The y caption: the label as columns of single characters, each 0.8 text heights below the one
// before, from the plot top; a long label restarts its column at the plot top before a word that
// would pass the plot bottom. Columns stand apart by their widest letters and keep clear of the tick
// labels; the unit "(...)" goes below the lowest letter, centred under the columns, and moves further
// down past any tick or date label it would touch.
void DrawYCaption(common::Canvas& c, const GraphFrame& f, const CGraph& g, const GraphFonts& fonts,
                  const std::vector<Box>& labels) {
  const int left = g.PlotLeft(), top = g.PlotTop(), bottom = g.PlotBottom();
  c.SetFont(fonts.axis);
  c.SetTextColor(colors::kAxisCaption);
  // Forcing a height of at least 1 keeps the letter step positive even if a measurement comes back
  // as zero.
  const int h = std::max(1, c.MeasureText("X").height);
  const double step = 0.8 * h;
  const std::string& label = g.yLabel;
  // The label is tall when one column of letters at the 0.8-height step would not fit the plot.
  // For example, 20 letters at a step of 24 need 480 against a 380-high plot.
  const bool tall = label.size() * step > bottom - top;

  struct Glyph {
    char ch;
    int d;
  };
  std::vector<std::vector<Glyph>> columns(1);
  double d = top;
  for (size_t i = 0; i < label.size(); ++i) {
    const char ch = label[i];
    // Only in a tall label, at each space, the length of the following word is checked. If that
    // word would end below the plot bottom, the space is dropped and a new column starts at the
    // plot top.
    if (tall && ch == ' ') {
      size_t end = label.find(' ', i + 1);
      if (end == std::string::npos) end = label.size();
      const size_t word = end - (i + 1);
      if (d + step * (word + 1) > bottom) {  // the next word would pass the plot bottom
        d = top;
        columns.emplace_back();
        continue;
      }
    }
    columns.back().push_back({ch, static_cast<int>(d)});
    d += step;
  }

  // Column widths and centres: the first column centred on a third of the plot's left edge, each
  // further one at least 25 to the right and clear of the one before.
  const int gap = std::max(4, h / 6);
  std::vector<int> widths, centres;
  for (const auto& column : columns) {
    int w = 1;
    for (const Glyph& gl : column)
      if (gl.ch != ' ') w = std::max(w, c.MeasureText(std::string(1, gl.ch)).width);
    widths.push_back(w);
  }
  // The plot's left edge is 200, so the first column is centred at 66, or at 56 when the label
  // wraps into columns.
  centres.push_back(left / 3 - (tall ? 10 : 0));
  for (size_t i = 1; i < columns.size(); ++i)
    centres.push_back(centres[i - 1] + std::max(25, (widths[i - 1] + widths[i]) / 2 + gap));
  // Keep the columns left of the widest tick label (as far as the graph's edge allows).
  int labelsLeft = left - 10;
  for (const Box& b : labels)
    if (b.d1 < bottom && b.x2 <= left) labelsLeft = std::min(labelsLeft, b.x1);
  const int zoneRight = labelsLeft - gap;
  const int firstLeft = centres.front() - widths.front() / 2;
  const int lastRight = centres.back() + widths.back() / 2;
  // All columns move left by as much as they overlap the tick labels' zone. The shift never pushes
  // the first column closer than 4 to the graph's left edge, so the caption may still touch the
  // labels when space runs out.
  const int shift = std::clamp(lastRight - zoneRight, 0, std::max(0, firstLeft - 4));
  for (int& x : centres) x -= shift;

  int lowest = top;
  for (size_t i = 0; i < columns.size(); ++i)
    for (const Glyph& gl : columns[i]) {
      if (gl.ch != ' ')
        c.Text(f.P(centres[i], gl.d), std::string(1, gl.ch), common::HAlign::Center, common::VAlign::Top);
      // Spaces count here too, so lowest is the bottom of the last letter slot in any column.
      lowest = std::max(lowest, gl.d + h);
    }

  if (g.yUnit.empty()) return;
  c.SetFont(fonts.unit);
  const std::string unit = "(" + g.yUnit + ")";
  const common::TextSize us = c.MeasureText(unit);
  const int middle = (centres.front() - widths.front() / 2 + centres.back() + widths.back() / 2) / 2;
  int x = middle - us.width / 2;
  // The unit is pulled left to clear the tick labels, then the lower limit of 4 keeps it inside
  // the graph.
  x = std::min(x, zoneRight - us.width);  // clear of the tick labels when it fits
  x = std::max(x, 4);
  Box box{x, lowest, x + us.width, lowest + us.height};
  // Past any tick or date label it would touch, while the graph has room below.
  for (int tries = 0; tries < 64 && MeetsAny(box, labels, 2); ++tries) {
    int below = box.d2;
    for (const Box& b : labels)
      if (box.Meets(b, 2)) below = std::max(below, b.d2 + 3);
    if (below + us.height > g.rect.height - 4) {
      box = Box{x, lowest, x + us.width, lowest + us.height};
      break;
    }
    box.d1 = below;
    box.d2 = below + us.height;
  }
  c.Text(f.P(box.x1, box.d1), unit);
}

}  // namespace

// The number of intervals is limited by how many axis-text lines fit in the plot height.
// Time-of-day scaling applies when the head series holds times of day.
YAxisScale GraphAxis(const CGraph& g, int axisTextHeight) {
  int nMax = MaxYIntervals(g.PlotBottom() - g.PlotTop(), axisTextHeight);
  bool timeOfDay = !g.series.empty() && g.series.front().kind == SeriesKind::TimeOfDay;
  return ComputeYAxis(g.rangeMin, g.rangeMax, nMax, timeOfDay);
}

std::vector<LevelBand> LevelBands(const CGraph& g, double mn, double mx) {
  std::vector<LevelBand> bands;
  // No bands are returned when high is 0 or when the axis range is empty or inverted.
  if (g.high == 0 || !(mx > mn)) return bands;
  const int top = g.PlotTop(), bottom = g.PlotBottom();
  auto y = [&](double t) {
    // The top of the plot is mx and the bottom is mn, with thresholds outside the range clamped to
    // the plot edges. For example, with mn 0, mx 10, top 120 and bottom 500, a threshold of 8 maps
    // to 196.
    double v = top + (bottom - top) * (mx - t) / (mx - mn);
    return static_cast<int>(std::clamp(v, double(top), double(bottom)));
  };
  int yh = y(g.high), ym = y(g.moderate);
  // When high is at least moderate, high values are bad and red is on top. Otherwise the order is
  // flipped and red sits at the bottom.
  if (g.high >= g.moderate) {
    bands = {{colors::kRed, top, yh}, {colors::kYellow, yh, ym}, {colors::kGreen, ym, bottom}};
  } else {
    bands = {{colors::kGreen, top, ym}, {colors::kYellow, ym, yh}, {colors::kRed, yh, bottom}};
  }
  return bands;
}

int DayX(const CGraph& g, int j, int n) {
  const int left = g.PlotLeft(), right = g.PlotRight();
  // A window of one day or less places the point at x = right - left.
  if (n <= 1) return right - left;
  // Days spread evenly from the left edge to the right edge. With left 200, right 950 and n = 4,
  // day 1 is at 200 + 250 + 1 = 451.
  return left + j * (right - left) / (n - 1) + 1;
}

int ValueY(const CGraph& g, double v, double mn, double mx) {
  const int top = g.PlotTop(), bottom = g.PlotBottom();
  if (!(mx > mn)) return bottom - 1;
  // With top 120 and bottom 500, mn lands on 499 and mx on 119. The clamp keeps values far outside
  // the range within int range before GraphFrame clamps them to the graph.
  double y = bottom - std::floor((bottom - top) * (v - mn) / (mx - mn)) - 1;
  return static_cast<int>(std::clamp(y, -1e6, 1e6));
}

void DrawGraph(common::Canvas& c, const CGraph& g, const GraphContext& ctx) {
  // A graph that is not built, or that has no window, draws nothing at all, not even its frame.
  if (g.series.empty() || g.rangeMin > g.rangeMax || !ctx.window) return;
  const RenderOptions& o = ctx.options;
  const GraphFonts fonts = FontsFor(o.size);
  const GraphFrame f(g);
  const int left = g.PlotLeft(), top = g.PlotTop(), right = g.PlotRight(), bottom = g.PlotBottom();
  const ReportWindow& win = *ctx.window;
  const int n = win.Length();

  // Text background is cleared and the brush set hollow so that the outlines and texts drawn next
  // do not paint over what is beneath them.
  c.SetTextBackground(std::nullopt);
  c.SetBrush(common::Brush::Hollow());

  // Border and title.
  c.SetPen(SimplePen(colors::kBorder, 2));
  c.Rectangle(f.R(0, 0, g.rect.width, g.rect.height));
  c.SetFont(fonts.title);
  c.SetTextColor(colors::kTitle);
  c.Text(f.P(25, 10), g.title);
  const common::TextSize titleSize = c.MeasureText(g.title);
  // The title's box is kept so the legend rows can be moved below it if they would collide.
  const Box titleBox{25, 10, 25 + titleSize.width, 10 + titleSize.height};

  // Axes.
  c.SetPen(SimplePen(colors::kAxis, 2));
  c.Polyline({f.P(left, top), f.P(left, bottom), f.P(right, bottom)});

  // X caption.
  c.SetFont(fonts.axis);
  c.SetTextColor(colors::kAxisCaption);
  std::string xcap = g.xUnit.empty() ? g.xLabel : g.xLabel + " (" + g.xUnit + ")";
  common::TextSize xs = c.MeasureText(xcap);
  c.Text(f.P(g.rect.width / 2, g.rect.height - xs.height - 10), xcap, common::HAlign::Center);

  if (!o.printing) DrawHelpIcon(c, f, g);

  c.SetFont(fonts.axis);
  // The axis text height is measured with the axis font, because it decides how many y intervals
  // fit.
  const int axisTextHeight = c.MeasureText("0123").height;
  const YAxisScale axis = GraphAxis(g, axisTextHeight);
  const double mn = axis.min, mx = axis.max;

  // Level regions.
  if (o.regionOpacity != 0) {
    for (const LevelBand& b : LevelBands(g, mn, mx)) {
      // A band is skipped when both thresholds clamp to the same edge, which leaves it with no
      // height.
      if (b.bottom <= b.top) continue;
      common::Rect r = f.R(left, b.top, right, b.bottom);
      if (o.printing)
        c.FillRect(r, BandColor(b.color, o.regionOpacity, true), 255);
      else
        c.FillRect(r, b.color, o.regionOpacity);
    }
  }

  // The tick and date labels' boxes, so the y caption can keep clear of them.
  const SeriesKind headKind = g.series.front().kind;
  c.SetFont(fonts.axis);
  const int labelWidth = c.MeasureText("88/88/88").width;
  const std::vector<XTick> xticks = ComputeXTicks(win.Days(), left, right, labelWidth);
  std::vector<Box> labelBoxes;
  // These boxes must use the same positions and texts as the tick and date labels drawn below. The
  // y caption relies on them being identical to the drawn labels.
  for (int k = 0; k <= axis.intervals; ++k) {
    const int d = top + k * (bottom - top) / axis.intervals;
    const double v = mx - k * (mx - mn) / axis.intervals;
    const common::TextSize ts = c.MeasureText(ValueText(v, headKind, mx - mn, false));
    labelBoxes.push_back({left - 10 - ts.width, d - ts.height / 2, left - 10, d - ts.height / 2 + ts.height});
  }
  for (const XTick& t : xticks) {
    const common::TextSize ts = c.MeasureText(t.label);
    labelBoxes.push_back({t.x - ts.width / 2, bottom + 10, t.x - ts.width / 2 + ts.width, bottom + 10 + ts.height});
  }

  // The caption is drawn between the boxes' measurement and the labels themselves. It only needs
  // their boxes, not their pixels.
  DrawYCaption(c, f, g, fonts, labelBoxes);

  // Y ticks, grid and labels.
  c.SetFont(fonts.axis);
  c.SetTextColor(colors::kTickLabel);
  for (int k = 0; k <= axis.intervals; ++k) {
    int d = top + k * (bottom - top) / axis.intervals;
    c.SetPen(SimplePen(colors::kTick));
    // Every y tick reaches 10 outside the axis. All but the bottom one also reach 10 inside, where
    // the bottom one would only overdraw the x axis.
    c.Line(f.P(left - 10, d), f.P(k < axis.intervals ? left + 10 : left, d));
    if (k < axis.intervals) {
      c.SetPen(SimplePen(colors::kGrid));
      c.Line(f.P(left + 10, d), f.P(right, d));
    }
    double v = mx - k * (mx - mn) / axis.intervals;
    c.Text(f.P(left - 10, d), ValueText(v, headKind, mx - mn, false), common::HAlign::Right,
           common::VAlign::Middle);
  }

  // X ticks, grid and date labels.
  for (const XTick& t : xticks) {
    c.SetPen(SimplePen(colors::kTick));
    // The tick for day 0 stays outside the plot because the y axis line is already there.
    c.Line(f.P(t.x, bottom + 10), f.P(t.x, t.dayIndex > 0 ? bottom - 10 : bottom));
    if (t.dayIndex > 0) {
      c.SetPen(SimplePen(colors::kGrid));
      c.Line(f.P(t.x, bottom - 10), f.P(t.x, top));
    }
    c.Text(f.P(t.x, bottom + 10), t.label, common::HAlign::Center, common::VAlign::Top);
  }

  // Report-date markers.
  if (o.showReportDates && n > 1) {
    c.SetPen(SimplePen(colors::kReportDate, 2));
    const int64_t first = win.FirstDay(), last = win.LastDay();
    for (int64_t date : ctx.reportDates) {
      if (date < first || date > last) continue;
      int x = left + static_cast<int>((right - left) * static_cast<double>(date - first) /
                                      static_cast<double>(last - first));
      c.Line(f.P(x, bottom), f.P(x, top));
    }
  }

  // Raw values.
  const bool trend = o.showSmooth, raw = o.showRaw;
  const int dayCount = std::max(1, n);
  if (raw) {
    // With a trend shown, raw points get tiny crosses. Otherwise the cross is half the day
    // spacing, capped at 7: 750 wide over 30 days gives 12, so 7.
    int s = trend ? 1 : std::min(7, ((right - left) / dayCount) / 2);
    for (const CSeries& series : g.series) {
      // Lines are broken at missing values so that no segment bridges a gap. A single isolated
      // point gets a marker but no line.
      std::vector<common::Point> run;
      auto flush = [&] {
        if (run.size() >= 2) c.Polyline(run);
        run.clear();
      };
      c.SetPen(trend ? SimplePen(colors::kRawData, 2) : NormalPen(series.pen));
      std::vector<common::Point> points;
      for (int j = 0; j < static_cast<int>(series.values.size()); ++j) {
        double v = series.values[j];
        if (IsNoValue(v)) {
          flush();
          continue;
        }
        common::Point p = f.P(DayX(g, j, n), ValueY(g, v, mn, mx));
        run.push_back(p);
        points.push_back(p);
      }
      flush();
      for (const common::Point& p : points) {
        // When trends are shown, raw points become grey dots with small grey crosses on top, and
        // their lines are drawn in light grey.
        if (trend) DrawDot(c, p, 6);
        c.SetPen(trend ? SimplePen(colors::kRawData, 2) : NormalPen(series.pen));
        DrawCross(c, p, s);
      }
    }
  }

  // Trend curves.
  if (trend) {
    const int w = TrendWindow(n, o.smoothing);
    for (const CSeries& series : g.series) {
      // Curves are split into segments by the per-day record flags. Consecutive segments are
      // joined by a dotted line, with small crosses at both joined ends.
      auto segments = TrendSegments(series.values, ctx.hasRecord, w);
      common::Point prevEnd{};
      bool havePrev = false;
      for (const auto& seg : segments) {
        std::vector<common::Point> pts;
        for (const TrendPoint& tp : seg) pts.push_back(f.P(DayX(g, tp.day, n), ValueY(g, tp.value, mn, mx)));
        if (havePrev) {
          c.SetPen(NormalPen(series.pen));
          DrawCross(c, prevEnd, 1);
          DrawCross(c, pts.front(), 1);
          c.SetPen(DottedPen(series.pen));
          c.Line(prevEnd, pts.front());
        }
        // A one-point segment has no curve, but it still takes part in the dotted joins.
        if (pts.size() >= 2) {
          c.SetPen(HeavyPen(series.pen));
          c.Bezier(BezierChain(pts));
        }
        prevEnd = pts.back();
        havePrev = true;
      }
    }
  }

  // Legend.
  struct Entry {
    std::string label;
    common::Pen pen;
    int marks;  // 0 none, 1 crosses, 2 grey dots
  };
  std::vector<Entry> entries;
  // The grey raw-data entry appears only when both raw values and trends are shown. Only then are
  // raw points drawn differently from their series.
  if (raw && trend) entries.push_back({"Raw Data", SimplePen(colors::kRawData, 2), 2});
  for (const CSeries& s : g.series)
    entries.push_back({s.label, trend ? HeavyPen(s.pen) : NormalPen(s.pen), trend ? 0 : 1});
  c.SetFont(fonts.unit);
  c.SetTextColor(colors::kLegend);
  const int keyH = c.MeasureText("Key").height;
  const int count = static_cast<int>(entries.size());
  // Entry k stands in column j / 3 (column 0 at the right) and row j % 3, j = count - 1 - k. A
  // column's sample ends 300 left of the one before, or further when that column's labels reach so
  // far; the rows start below the title instead of beside it when an entry would touch the title.
  std::vector<int> labelWidths;
  for (const Entry& e : entries) labelWidths.push_back(c.MeasureText(e.label).width);
  const int columns = (count + 2) / 3;
  std::vector<int> columnRight(std::max(1, columns), g.rect.width - 50);
  for (int col = 1; col < columns; ++col) {
    int reach = columnRight[col - 1];
    for (int k = 0; k < count; ++k)
      if ((count - 1 - k) / 3 == col - 1) reach = std::min(reach, columnRight[col - 1] - 160 - labelWidths[k]);
    columnRight[col] = std::min(columnRight[col - 1] - 300, reach - 46);
  }
  auto entryBox = [&](int k, int firstRow) {
    // The last entry sits at column 0, row 0, at the right edge. With four entries, entries 3, 2
    // and 1 fill column 0 and entry 0 starts column 1.
    const int j = count - 1 - k;
    const int x2 = columnRight[j / 3];
    const int d = firstRow + (j % 3) * keyH;
    return Box{x2 - 160 - labelWidths[k], d - keyH / 2, x2 + 6, d - keyH / 2 + keyH};
  };
  // The first row's centre starts low enough for the row's text to clear the graph's top border.
  int firstRow = std::max(keyH - 10, keyH / 2 + 4);  // clear of the frame
  for (int k = 0; k < count; ++k)
    if (entryBox(k, firstRow).Meets(titleBox, 6)) {
      firstRow = titleBox.d2 + 2 + keyH / 2;
      break;
    }
  for (int k = 0; k < count; ++k) {
    const int j = count - 1 - k;
    // The sample line is 150 long, and its label ends 10 to the left of the line.
    const int x2 = columnRight[j / 3], x1 = x2 - 150;
    const int d = firstRow + (j % 3) * keyH;
    common::Point a = f.P(x1, d), b = f.P(x2, d);
    const Entry& e = entries[k];
    c.SetPen(e.pen);
    c.Line(a, b);
    if (e.marks == 1) {
      DrawCross(c, a, 5);
      DrawCross(c, b, 5);
    } else if (e.marks == 2) {
      DrawDot(c, a, 6);
      DrawDot(c, b, 6);
    }
    c.SetTextColor(colors::kLegend);
    c.Text(f.P(x1 - 10, d), e.label, common::HAlign::Right, common::VAlign::Middle);
  }
}

HoverReadout BuildHoverReadout(const CGraph& g, const ReportWindow& window, double f) {
  HoverReadout r;
  if (g.series.empty()) return r;
  const int n = static_cast<int>(g.series.front().values.size());
  // An empty readout is returned when there are no values, when the plot has fewer pixels than
  // days, or when the window is empty.
  if (n == 0 || g.PlotRight() - g.PlotLeft() < n || window.Length() == 0) return r;
  f = std::clamp(f, 0.0, 1.0);
  const int64_t first = window.FirstDay(), last = window.LastDay();
  // The span runs through the end of the last day. In a 10-day window, f = 0.35 falls 3.5 days
  // after the first midnight.
  r.date = first + static_cast<int64_t>(std::floor((last - first + 86400) * f));
  r.pieces.push_back({common::FormatLocal(r.date, "%m/%d/%y (%a) : "), {0, 0, 0}});
  // With n = 10, f = 0.35 picks day 3. f = 1 would give 10, which is capped to 9.
  const int idx = std::min(n - 1, static_cast<int>(std::floor(n * f)));
  const SeriesKind head = g.series.front().kind;
  const double width = g.rangeMax - g.rangeMin;
  for (size_t i = 0; i < g.series.size(); ++i) {
    const CSeries& s = g.series[i];
    std::string text;
    // For time-of-day graphs the values are joined with a dash, such as start-end. The separator's
    // length is stored so that wrapping can remove it at a line start.
    if (i > 0) text += head == SeriesKind::TimeOfDay ? "-" : ", ";
    const size_t separator = text.size();
    double v = idx < static_cast<int>(s.values.size()) ? s.values[idx] : kNoValue;
    text += ValueText(v, s.kind, width, true);
    // The unit is omitted for hour values and for missing values.
    if (head != SeriesKind::Hours && !g.yUnit.empty() && !IsNoValue(v)) text += " " + g.yUnit;
    r.pieces.push_back({text, SeriesColor(s.pen), separator});
  }
  return r;
}

std::vector<PlacedHoverPiece> WrapHoverReadout(const HoverReadout& readout,
                                               const std::function<int(const std::string&)>& width,
                                               int wrapWidth) {
  std::vector<PlacedHoverPiece> placed;
  if (readout.pieces.empty()) return placed;
  // The limit adds the date piece's width, so the wrap width applies only to the values that
  // follow the date.
  const int limit = wrapWidth + width(readout.pieces.front().text);
  int x = 0, line = 0;
  for (const HoverPiece& p : readout.pieces) {
    std::string text = p.text;
    int w = width(text);
    // A piece that starts a line is never wrapped, even when it is wider than the limit. Pieces
    // are moved whole and never split.
    if (x > 0 && x + w > limit) {
      x = 0;
      ++line;
      text.erase(0, std::min(p.separatorLength, text.size()));
      w = width(text);
    }
    placed.push_back({text, p.color, x, line});
    x += w;
  }
  return placed;
}

}  // namespace soloview
