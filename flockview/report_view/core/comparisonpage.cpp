/*
 * Builds the two-period comparison page as a vertical list of Items: wrapped text lines, band
 * charts, table headers and rows, and the risen-users header and rows. Each Item has a top and a
 * height measured down from the page's start, all fixed once in the constructor; drawing,
 * pagination and plain text then only walk that list. The constructor first measures the figures
 * table and splits it into bands that fit the width and repeat the group column, and measures the
 * risen list, because the items refer to those bands and widths. Row items record their header's
 * index, so PageBreaks can repeat that header on a page that begins among rows.
 */
#include "flockview/report_view/core/comparisonpage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

#include "common/localcalendar.h"
#include "common/showndate.h"
#include "flockview/report_view/core/bargroup.h"
#include "flockview/report_view/core/mingroup.h"
#include "flockview/report_view/core/pageddocument.h"
#include "flockview/report_view/core/reportformat.h"
#include "flockview/report_view/core/stackedpage.h"
#include "flockview/report_view/core/textfit.h"

namespace flockview::reportview {

namespace {

// Height of one band chart item; a note adds 45 to it, matching the note band DrawChart reserves.
constexpr int kChartHeight = 820;
constexpr int kChartGap = 50;
constexpr int kRowHeight = 46;
// One line of header text; a figures header holds three of them and a risen header two.
constexpr int kHeaderLine = 36;
constexpr int kCellPad = 10;
constexpr int kBandGap = 40;         // between two parts of the wrapped table
// The risen list never shortens a name, group or login column below this.
constexpr int kMinTextColumn = 140;  // a name column is never shortened below this
constexpr common::Color kSeparator{200, 200, 200};
constexpr int kLegendWidth = 300;
constexpr int kBox = 26;
constexpr common::Color kBlack{0, 0, 0}, kBetter{30, 130, 50}, kWorse{190, 40, 40}, kRule{120, 120, 120},
    kShade{236, 240, 246};
// One colour per risk band index 0 to 3; the chart and its legend both index this table by band.
const common::Color kBandColors[4] = {{192, 40, 40}, {220, 110, 20}, {185, 145, 0}, {40, 140, 60}};

// A figure of the table: its column title, its value in a period, how to show it and which way is better
// (+1 a rise, -1 a fall, 0 neither).
struct Measure {
  const char* name;
  // Picks the figure out of one period's means; the table and the colouring both call it for
  // before and after.
  double (*value)(const PeriodFigures&);
  int better;
  // Marks the figures that can reach the thousands, which drop their decimals from 100 on.
  bool strain;
  int decimals;
};
// Each entry gives three table columns, before, after and change, so measure m's columns are 4+3m
// to 6+3m; the order here fixes those indices.
const Measure kMeasures[] = {
    {"Desktop risk %", [](const PeriodFigures& f) { return f.risk * 100; }, -1, false, 1},
    {"Break compliance %", [](const PeriodFigures& f) { return f.compliance * 100; }, +1, false, 1},
    {"Hours per day", [](const PeriodFigures& f) { return f.hoursPerDay; }, 0, false, 2},
    {"Mouse strain", [](const PeriodFigures& f) { return f.mouseStrain; }, -1, true, 1},
    {"Keyboard strain", [](const PeriodFigures& f) { return f.keyboardStrain; }, -1, true, 1},
};
constexpr int kMeasureCount = static_cast<int>(sizeof kMeasures / sizeof kMeasures[0]);

// A strain of 1234.56 gives "1235"; a risk of 12.345 with the sign gives "+12.3".
std::string Number(const Measure& m, double v, bool sign) {
  // Strains run into the thousands: whole numbers from 100 on keep the columns narrow.
  const int decimals = m.strain && std::abs(v) >= 100 ? 0 : m.decimals;
  std::string text = Printf(sign ? "%+.*f" : "%.*f", decimals, v);
  // Rounding can leave "-0.0" for a value like -0.04; the minus is dropped so no sign shows.
  if (text == "-0.0" || text == "-0.00" || text == "-0") text.erase(0, 1);
  // An unchanged figure shows "0.0" rather than "+0.0". The row colouring compares against this
  // text to tell whether a change shows at all.
  if (sign && (text == "+0.0" || text == "+0.00" || text == "+0")) text.erase(0, 1);
  return text;
}


// The risen users' column titles, in one or two lines (the second may be null).
std::vector<std::array<const char*, 2>> RisenHeaderLines(const char* field) {
  // These entries follow RisenCells' column order. field is held as a raw pointer, so the string
  // it came from must outlive the returned list. A null second line marks a one-line, left-aligned
  // title.
  return {{"Login", nullptr},          {"Name", nullptr},         {field, nullptr},
          {"Band", "before"},         {"Band", "after"},         {"Risk", "before %"},
          {"Risk", "after %"}};
}

}  // namespace

// Each end is formatted as a local date; an end that localtime_r cannot convert shows kNoValue.
std::string PeriodRangeText(int64_t from, int64_t to) {
  auto day = [](int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return std::string(kNoValue);
    char buf[32];
    std::strftime(buf, sizeof buf, common::kShownDateFormat, &tm);
    return std::string(buf);
  };
  return day(from) + " to " + day(to);
}

// The table reads like the report's text: cells at its body size, headers a little smaller and bold.
common::Font CComparisonPage::CellFont() { return {"Arial", 30, 400}; }
common::Font CComparisonPage::HeaderFont() { return {"Arial", 28, 700}; }

// The whole group's row comes last, after the compare field's groups, and is the only row when
// there is no compare field.
std::vector<const ComparisonGroup*> CComparisonPage::Rows() const {
  std::vector<const ComparisonGroup*> rows;
  if (!titles_.field.empty())
    for (const ComparisonGroup& g : comparison_.groups) rows.push_back(&g);
  rows.push_back(&comparison_.everybody);
  return rows;
}

// The whole group's pair comes first, then at most kMaxGroups groups. Hidden groups are removed,
// and the whole group too if it is hidden. Chart items index into this list.
std::vector<const ComparisonGroup*> CComparisonPage::Pairs() const {
  std::vector<const ComparisonGroup*> pairs{&comparison_.everybody};
  if (!titles_.field.empty())
    for (size_t i = 0; i < comparison_.groups.size() && i < static_cast<size_t>(CBarGroup::kMaxGroups); ++i)
      pairs.push_back(&comparison_.groups[i]);
  // A hidden group has no figures to chart.
  std::erase_if(pairs, [](const ComparisonGroup* g) { return g->hiddenUnder > 0; });
  return pairs;
}

// The list holds 4 + 3 × 5 = 19 names; RowCells must give cells in this order.
std::vector<std::string> CComparisonPage::TableColumns() const {
  std::vector<std::string> columns{titles_.field.empty() ? "Group" : titles_.field, "Users in both periods",
                                   "Users in the earlier period only", "Users in the later period only"};
  for (const Measure& m : kMeasures)
    for (const char* when : {" before", " after", " change"}) columns.push_back(std::string(m.name) + when);
  return columns;
}

std::vector<std::string> CComparisonPage::RowCells(const ComparisonGroup& g) {
  if (g.hiddenUnder > 0) {
    // A hidden group keeps its name, and every other cell reads the fewer-than text.
    std::vector<std::string> cells(4 + 3 * kMeasureCount, FewerThanText(g.hiddenUnder));
    cells[0] = g.name;
    return cells;
  }
  std::vector<std::string> cells{g.name, std::to_string(g.usersBoth), std::to_string(g.onlyBefore),
                                 std::to_string(g.onlyAfter)};
  for (const Measure& m : kMeasures) {
    // With no user in both periods there is no mean, so all three cells show "-".
    if (g.usersBoth == 0) {
      cells.insert(cells.end(), {"-", "-", "-"});
      continue;
    }
    const double b = m.value(g.before), a = m.value(g.after);
    cells.push_back(Number(m, b, false));
    cells.push_back(Number(m, a, false));
    cells.push_back(Number(m, a - b, true));
  }
  return cells;
}

std::vector<std::string> CComparisonPage::RisenCells(size_t index) const {
  const BandRise& r = comparison_.risen[index];
  // Without a compare field every user is in the one group: the column stays empty.
  return {r.login, r.name, titles_.field.empty() ? std::string() : r.group, RiskBandName(r.bandBefore), RiskBandName(r.bandAfter),
          Printf("%.1f", r.riskBefore * 100), Printf("%.1f", r.riskAfter * 100)};
}

// The line is wrapped to the page width and takes one line height per wrapped piece; d advances
// past it for the next item.
void CComparisonPage::AddLine(common::Canvas& measure, const std::string& text, LineStyle style, int& d) {
  Item item;
  item.kind = Kind::Line;
  item.style = style;
  // Headings get 24 of space above, except when they are the page's first item.
  if (style == LineStyle::Heading && !items_.empty()) d += 24;
  item.top = d;
  item.wrapped = CReportLayout::WrapLine(measure, text, style, width_);
  item.height = CReportLayout::LineHeight(style) * static_cast<int>(item.wrapped.size());
  d += item.height;
  items_.push_back(std::move(item));
}

CComparisonPage::CComparisonPage(PeriodComparison comparison, ComparisonTitles titles, common::Canvas& measure,
                                 int width)
    : comparison_(std::move(comparison)), titles_(std::move(titles)), width_(width) {
  // These two must run before the items below: they fill bands_, risenWidths_ and contentWidth_,
  // which the table loop and drawing rely on.
  LayOutTable(measure);
  LayOutRisen(measure);

  const ComparisonGroup& all = comparison_.everybody;
  int d = 0;
  AddLine(measure, titles_.field.empty() ? "Comparison of two periods" : "Comparison of two periods by " + titles_.field,
          LineStyle::Title, d);
  AddLine(measure, "Earlier period: " + titles_.before, LineStyle::Body, d);
  AddLine(measure, "Later period: " + titles_.after, LineStyle::Body, d);
  if (all.hiddenUnder > 0)
    AddLine(measure, "Users in both periods: " + FewerThanText(all.hiddenUnder) + ". No figures are shown.",
            LineStyle::Body, d);
  else
    AddLine(measure,
            Printf("Users in both periods: %d; in the earlier period only: %d; in the later period only: %d. "
                   "The figures are the means over the users in both periods.",
                   all.usersBoth, all.onlyBefore, all.onlyAfter),
            LineStyle::Body, d);

  // The charts: the whole group's pair, then each group's, a few pairs to a chart.
  const int pairs = static_cast<int>(Pairs().size());
  // Half a gap separates the lines above from the first chart; each chart is then followed by a
  // full gap.
  d += kChartGap / 2;
  // Each chart takes the next kPairsPerChart pairs, so the last chart holds the remainder.
  for (int first = 0; first < pairs; first += kPairsPerChart) {
    Item chart;
    chart.kind = Kind::Chart;
    chart.top = d;
    chart.first = first;
    chart.count = std::min(kPairsPerChart, pairs - first);
    // Only the last chart carries the too-many-groups note, and only with a compare field and more
    // than kMaxGroups groups.
    chart.note = first + chart.count >= pairs && !titles_.field.empty() &&
                 !CBarGroup::TooManyGroupsNote(static_cast<int>(comparison_.groups.size())).empty();
    chart.height = kChartHeight + (chart.note ? 45 : 0);
    d += chart.height + kChartGap;
    items_.push_back(std::move(chart));
  }

  AddLine(measure, titles_.field.empty() ? "Figures of the whole group" : "Figures by " + titles_.field,
          LineStyle::Heading, d);
  const size_t rows = Rows().size();
  // Each band repeats every row. Rows store their band's header index, so a page break inside a
  // band repeats the right header.
  for (size_t b = 0; b < bands_.size(); ++b) {
    if (b > 0) d += kBandGap;
    Item header;
    header.kind = Kind::TableHeader;
    header.top = d;
    // Three header text lines plus 8, for the figure title, and the two lines of the counts' words
    // and the Before/After/Change words.
    header.height = 3 * kHeaderLine + 8;
    header.band = static_cast<int>(b);
    d += header.height;
    const int headerIndex = static_cast<int>(items_.size());
    items_.push_back(std::move(header));
    for (size_t i = 0; i < rows; ++i) {
      Item row;
      row.kind = Kind::TableRow;
      row.top = d;
      row.height = kRowHeight;
      row.row = static_cast<int>(i);
      row.header = headerIndex;
      row.band = static_cast<int>(b);
      d += row.height;
      items_.push_back(std::move(row));
    }
  }

  const int risen = static_cast<int>(comparison_.risen.size());
  // When the list is withheld only a note stands under the heading, and no header or rows are laid
  // out.
  if (comparison_.risenLeftOutUnder > 0) {
    AddLine(measure, "Users whose risk band rose", LineStyle::Heading, d);
    AddLine(measure, "   " + RisenLeftOutNote(comparison_.risenLeftOutUnder), LineStyle::Note, d);
  } else {
    AddLine(measure, Printf("Users whose risk band rose: %d", risen), LineStyle::Heading, d);
    if (risen == 0) {
      AddLine(measure, "   No user in both periods moved to a higher risk band.", LineStyle::Body, d);
    } else {
      Item rh;
      rh.kind = Kind::RisenHeader;
      rh.top = d;
      rh.height = 2 * kHeaderLine + 8;
      d += rh.height;
      const int risenHeader = static_cast<int>(items_.size());
      items_.push_back(std::move(rh));
      // At most kMaxRisenListed rows are listed; the rest are only counted in the note below.
      for (int i = 0; i < std::min(risen, kMaxRisenListed); ++i) {
        Item row;
        row.kind = Kind::RisenRow;
        row.top = d;
        row.height = kRowHeight;
        row.row = i;
        row.header = risenHeader;
        d += row.height;
        items_.push_back(std::move(row));
      }
      if (risen > kMaxRisenListed)
        AddLine(measure, Printf("   ... and %d more (the CSV output of the comparison lists them all).",
                                risen - kMaxRisenListed),
                LineStyle::Note, d);
    }
  }
  // The closing note appears only when some users were in one period alone.
  if (all.onlyBefore + all.onlyAfter > 0)
    AddLine(measure, "Users present in one period only are counted apart and left out of the figures.",
            LineStyle::Note, d);
  // The page's full height is the offset reached after the last item.
  height_ = d;
}

void CComparisonPage::LayOutTable(common::Canvas& measure) {
  const std::vector<const ComparisonGroup*> rows = Rows();
  const std::vector<std::string> columns = TableColumns();
  const size_t n = columns.size();
  // Each column as wide as its widest cell (bold, as the whole group's row is) or header word.
  std::vector<int> widths(n, 0);
  // Cells are measured bold, the wider face, so no row overflows its column.
  common::Font bold = CellFont();
  bold.weight = 700;
  measure.SetFont(bold);
  for (const ComparisonGroup* g : rows) {
    const std::vector<std::string> cells = RowCells(*g);
    for (size_t i = 0; i < n && i < cells.size(); ++i) widths[i] = std::max(widths[i], measure.MeasureText(cells[i]).width);
  }
  measure.SetFont(HeaderFont());
  auto wordWidth = [&measure](const char* text) { return measure.MeasureText(text).width; };
  widths[0] = std::max(widths[0], measure.MeasureText(columns[0]).width);
  // The count titles print on two lines, so each word is measured alone; the shared "Users in" is
  // handled by spread.
  const char* const userWords[3][2] = {{"both", "periods"}, {"earlier", "only"}, {"later", "only"}};
  for (int i = 0; i < 3; ++i)
    widths[1 + i] = std::max({widths[1 + i], wordWidth(userWords[i][0]), wordWidth(userWords[i][1])});
  const char* const lower[3] = {"Before", "After", "Change"};
  for (int m = 0; m < kMeasureCount; ++m)
    for (int k = 0; k < 3; ++k) widths[4 + 3 * m + k] = std::max(widths[4 + 3 * m + k], wordWidth(lower[k]));
  // Each column gets its cell padding on both sides; every column but the group column gets 8
  // more.
  for (size_t i = 0; i < n; ++i) widths[i] += 2 * kCellPad + (i == 0 ? 0 : 8);
  // A title over three columns widens them when it needs more room.
  auto spread = [&widths](int first, int need) {
    const int have = widths[first] + widths[first + 1] + widths[first + 2];
    for (int k = 0; need > have && k < 3; ++k) widths[first + k] += (need - have + 2 - k) / 3;
  };
  spread(1, wordWidth("Users in") + 2 * kCellPad);
  for (int m = 0; m < kMeasureCount; ++m) spread(4 + 3 * m, wordWidth(kMeasures[m].name) + 2 * kCellPad);
  // Long group names are shortened rather than pushing the figures apart.
  widths[0] = std::clamp(widths[0], 260, std::max(260, width_ * 9 / 40));

  // Parts: the group column, the user counts in the first, then as many whole figures as fit.
  bands_.clear();
  TableBand band;
  // The first band holds the group column and the three user counts; each later band starts with
  // the group column alone.
  band.cells = {0, 1, 2, 3};
  band.counts = true;
  for (int c : band.cells) band.widths.push_back(widths[static_cast<size_t>(c)]);
  for (int w : band.widths) band.width += w;
  for (int m = 0; m < kMeasureCount; ++m) {
    const int first = 4 + 3 * m;
    const int block = widths[first] + widths[first + 1] + widths[first + 2];
    // A band holding only the group column takes the next figure even when it is too wide, so
    // every figure is placed and the loop cannot stall.
    const bool empty = band.measures.empty() && !band.counts;
    // A figure whose three columns would pass the page width closes the band and opens a new one.
    if (band.width + block > width_ && !empty) {
      bands_.push_back(std::move(band));
      band = TableBand{};
      band.cells = {0};
      band.widths = {widths[0]};
      band.width = widths[0];
    }
    for (int k = 0; k < 3; ++k) {
      band.cells.push_back(first + k);
      band.widths.push_back(widths[static_cast<size_t>(first + k)]);
    }
    band.measures.push_back(m);
    band.width += block;
  }
  bands_.push_back(std::move(band));
  // contentWidth_ becomes the widest band; LayOutRisen may widen it further.
  for (const TableBand& b : bands_) contentWidth_ = std::max(contentWidth_, b.width);
}

void CComparisonPage::LayOutRisen(common::Canvas& measure) {
  std::vector<int> widths(7, 0);
  measure.SetFont(HeaderFont());
  const auto lines = RisenHeaderLines(titles_.field.c_str());
  // Both lines of a two-line header are measured; null second lines are skipped.
  for (size_t i = 0; i < widths.size(); ++i)
    for (const char* word : lines[i])
      if (word) widths[i] = std::max(widths[i], measure.MeasureText(word).width);
  measure.SetFont(CellFont());
  const size_t listed = std::min(comparison_.risen.size(), static_cast<size_t>(kMaxRisenListed));
  // Only the rows that will be listed are measured.
  for (size_t r = 0; r < listed; ++r) {
    const std::vector<std::string> cells = RisenCells(r);
    for (size_t i = 0; i < cells.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], measure.MeasureText(cells[i]).width);
  }
  int total = 0;
  // Each column gets its padding on both sides plus 8; total is their sum.
  for (int& w : widths) total += (w += 2 * kCellPad + 8);
  // Too wide: the name, then the group, then the login give way (their texts are shortened).
  for (size_t i : {size_t{1}, size_t{2}, size_t{0}}) {
    if (total <= width_) break;
    const int give = std::min(total - width_, std::max(0, widths[i] - kMinTextColumn));
    widths[i] -= give;
    total -= give;
  }
  risenWidths_ = widths;
  // An empty risen list adds no width.
  if (!comparison_.risen.empty()) contentWidth_ = std::max(contentWidth_, total);
}

// A negative index means the item has no header, which counts as 0.
int CComparisonPage::HeaderHeight(int item) const {
  return item >= 0 ? items_[static_cast<size_t>(item)].height : 0;
}

// cells are laid from x rightward. The first leftAligned cells are text, fitted and left-aligned;
// the rest are numbers, right-aligned and never shortened. Text is vertically centred in the row,
// whose top is y.
void CComparisonPage::DrawCells(common::Canvas& canvas, const std::vector<std::string>& cells,
                                const std::vector<int>& widths, int x, int y, int height, bool bold,
                                const std::vector<common::Color>* colors, int leftAligned) const {
  common::Font font = CellFont();
  if (bold) font.weight = 700;
  canvas.SetFont(font);
  for (size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
    canvas.SetTextColor(colors && i < colors->size() ? (*colors)[i] : kBlack);
    const int w = widths[i];
    const bool left = static_cast<int>(i) < leftAligned;
    // Names are shortened to their column; numbers are never cut.
    const std::string text = left ? FitText(canvas, cells[i], w - 2 * kCellPad) : cells[i];
    if (left)
      canvas.Text({x + kCellPad, y - height / 2}, text, common::HAlign::Left, common::VAlign::Middle);
    else
      canvas.Text({x + w - kCellPad, y - height / 2}, text, common::HAlign::Right, common::VAlign::Middle);
    x += w;
  }
}

// The frame matches CBarGroup's layout, with a 60 title band and a fixed legend width. Each pair
// draws a Before and an After stack of band shares of the users in both periods.
void CComparisonPage::DrawChart(common::Canvas& canvas, const Item& item, const common::Rect& r) const {
  const std::vector<const ComparisonGroup*> all = Pairs();
  const std::string title = item.first == 0 ? "Share of users in each risk band, before and after"
                                            : "Share of users in each risk band, before and after (continued)";
  DrawChartTitle(canvas, {(r.left + r.right) / 2, r.top}, title, CBarGroup::TitleFont());

  const common::Font label = CBarGroup::LabelFont();
  const int lineHeight = label.height + 3;
  const int noteBand = item.note ? 45 : 0;
  // Room under the plot for the 26-high Before/After labels, two name lines and 16 of padding.
  const int nameBand = 26 + 2 * lineHeight + 16;
  const common::Rect plot{r.left + 10, r.top - 60, r.right - kLegendWidth, r.bottom + noteBand + nameBand};
  DrawSunkenPlot(canvas, plot);

  // Each pair takes an equal slot, the same in every chart of the page and never wider than a quarter
  // of the plot: two bars with a gap.
  const int slots = std::max(4, std::min(static_cast<int>(all.size()), kPairsPerChart));
  const double slot = static_cast<double>(plot.Width()) / slots;
  // Each bar is 36% of the slot and the gap 6%, so a pair fills 78% of its slot.
  const int barWidth = std::max(2, static_cast<int>(slot * 0.36));
  const int gap = std::max(2, static_cast<int>(slot * 0.06));
  const int height = plot.Height() - 10;
  // The used slots are centred: a plot 1600 wide with 4 slots of 400 and 2 pairs gives an offset
  // of 400.
  const double offset = (plot.Width() - slot * item.count) / 2;
  for (int k = 0; k < item.count; ++k) {
    const ComparisonGroup& g = *all[static_cast<size_t>(item.first + k)];
    // A dashed line separates the whole group's pair from the groups, on the first chart only and
    // only when another pair follows.
    if (item.first + k == 0 && item.count > 1) {
      const int x = plot.left + static_cast<int>(offset + slot);
      canvas.SetPen({{200, 200, 200}, 2, common::PenStyle::Dashed});
      canvas.Line({x, plot.top - 4}, {x, plot.bottom + 4});
    }
    const int centre = plot.left + static_cast<int>(offset + slot * k + slot / 2);
    for (int side = 0; side < 2; ++side) {
      const PeriodFigures& f = side == 0 ? g.before : g.after;
      const int left = side == 0 ? centre - gap / 2 - barWidth : centre + gap / 2;
      const int right = left + barWidth;
      canvas.SetFont({"Arial", 20, 400});
      canvas.SetTextColor(kBlack);
      canvas.Text({(left + right) / 2, plot.bottom - 6}, side == 0 ? "Before" : "After", common::HAlign::Center,
                  common::VAlign::Top);
      // With no user in both periods the pair shows "-" and no stack.
      if (g.usersBoth <= 0) {
        canvas.Text({(left + right) / 2, plot.bottom + 10}, "-", common::HAlign::Center, common::VAlign::Bottom);
        continue;
      }
      // The first band (High) sits on top of the stack, as it heads the legend.
      std::vector<double> upward;
      for (int band = 3; band >= 0; --band) upward.push_back(f.bands[static_cast<size_t>(band)]);
      // f.bands holds user counts per band, scaled to usersBoth; the share labels divide by the
      // same number.
      const std::vector<int> tops = CBarGroup::StackTops(upward, g.usersBoth, height);
      int base = 0;
      canvas.SetFont(label);
      for (size_t u = 0; u < tops.size(); ++u) {
        // u runs up the stack over bands 3 down to 0, so the band index is 3 - u.
        const int band = 3 - static_cast<int>(u);
        const common::Rect seg{left, plot.bottom + tops[u], right, plot.bottom + base};
        if (seg.Height() > 0) {
          canvas.SetPen({{64, 64, 64}, 0, common::PenStyle::Solid});
          canvas.SetBrush(common::Brush::Solid(kBandColors[band]));
          canvas.Rectangle(seg);
          const int segHeight = seg.Height();
          const std::string text = CBarGroup::ShareLabel(upward[u] / g.usersBoth, [&](const std::string& t) {
            const common::TextSize size = canvas.MeasureText(t);
            return size.width <= barWidth - 4 && size.height <= segHeight;
          });
          if (!text.empty()) {
            canvas.SetTextColor({255, 255, 255});
            canvas.Text({(left + right) / 2, (seg.top + seg.bottom) / 2}, text, common::HAlign::Center,
                        common::VAlign::Middle);
          }
        }
        // The base advances even past a zero-height segment, keeping the next one in place.
        base = tops[u];
      }
    }
    canvas.SetFont(label);
    canvas.SetTextColor(kBlack);
    // The name is wrapped to the slot less 8; past two lines, the second is cut with "..." fitted
    // to the slot.
    std::vector<std::string> name = WrapWords(canvas, g.name, static_cast<int>(slot) - 8);
    if (name.size() > 2) {
      name.resize(2);
      name[1] = FitText(canvas, name[1] + "...", static_cast<int>(slot) - 8);
    }
    for (size_t line = 0; line < name.size(); ++line)
      canvas.Text({centre, plot.bottom - 32 - static_cast<int>(line) * lineHeight}, name[line],
                  common::HAlign::Center, common::VAlign::Top);
  }

  // Legend: the bands, top down beside the plot.
  canvas.SetFont(label);
  canvas.SetTextColor(kBlack);
  int y = plot.top - 10;
  // Legend boxes run down in band index order, from 10 below the plot's top.
  for (int band = 0; band < 4; ++band) {
    const common::Rect box{plot.right + 30, y, plot.right + 30 + kBox, y - kBox};
    canvas.SetPen({{64, 64, 64}, 0, common::PenStyle::Solid});
    canvas.SetBrush(common::Brush::Solid(kBandColors[band]));
    canvas.Rectangle(box);
    canvas.Text({box.right + 14, box.top}, std::string(RiskBandName(band)) + " risk");
    y -= kBox + 16;
  }
  // The note text is the same one CBarGroup shows, placed like its note.
  if (item.note) {
    canvas.SetTextColor(CBarGroup::kNoteColor);
    canvas.Text({r.left + 10, r.bottom + noteBand - 8},
                CBarGroup::TooManyGroupsNote(static_cast<int>(comparison_.groups.size())), common::HAlign::Left,
                common::VAlign::Top);
  }
}

// x and y are the item's top-left corner in canvas coordinates, with y running up; each kind draws
// itself within its recorded height.
void CComparisonPage::DrawItem(common::Canvas& canvas, const Item& item, int x, int y) const {
  switch (item.kind) {
    case Kind::Line:
      // Note lines are drawn in dark red and all other lines in black.
      CReportLayout::DrawWrapped(canvas, item.wrapped, item.style, item.style == LineStyle::Note ? common::Color{170, 30, 30} : kBlack, x, y);
      break;
    case Kind::Chart:
      DrawChart(canvas, item, {x, y, x + width_, y - item.height});
      break;
    case Kind::TableHeader: {
      const TableBand& band = bands_[static_cast<size_t>(item.band)];
      // The shaded header stops 4 short of its bottom, leaving the rule at its foot clear.
      canvas.FillRect({x, y, x + band.width, y - item.height + 4}, kShade);
      canvas.SetFont(HeaderFont());
      canvas.SetTextColor(kBlack);
      // line1 holds the figure titles and "Users in"; line2 and line3 hold the counts' two words,
      // and line3 holds Before/After/Change.
      const int line1 = y - kHeaderLine / 2 - 2, line2 = line1 - kHeaderLine, line3 = line2 - kHeaderLine;
      canvas.Text({x + kCellPad, y - item.height / 2},
                  FitText(canvas, titles_.field.empty() ? "Group" : titles_.field, band.widths[0] - 2 * kCellPad),
                  common::HAlign::Left, common::VAlign::Middle);
      int cx = x + band.widths[0];
      size_t col = 1;
      // Only the first band holds the counts, so later bands go straight to figures, with col at 1
      // after the group column.
      if (band.counts) {
        const int usersWidth = band.widths[1] + band.widths[2] + band.widths[3];
        canvas.Text({cx + usersWidth / 2, line1}, "Users in", common::HAlign::Center, common::VAlign::Middle);
        const char* const userLower[3][2] = {{"both", "periods"}, {"earlier", "only"}, {"later", "only"}};
        for (int i = 0; i < 3; ++i) {
          const int w = band.widths[col];
          for (int l = 0; l < 2; ++l)
            canvas.Text({cx + w - kCellPad, l == 0 ? line2 : line3}, userLower[i][l], common::HAlign::Right,
                        common::VAlign::Middle);
          cx += w;
          ++col;
        }
      }
      for (int m : band.measures) {
        const int w0 = band.widths[col], w1 = band.widths[col + 1], w2 = band.widths[col + 2];
        const int w = w0 + w1 + w2;
        // Each figure's block: a separator before it, its title over a rule, then its three columns.
        canvas.SetPen({kSeparator, 2, common::PenStyle::Solid});
        // The vertical separator before each figure block runs the header's height; rows continue
        // it in TableRow.
        canvas.Line({cx, y - 4}, {cx, y - item.height + 6});
        canvas.SetPen({kRule, 2, common::PenStyle::Solid});
        canvas.Line({cx + 10, y - kHeaderLine - 2}, {cx + w - 10, y - kHeaderLine - 2});
        canvas.Text({cx + w / 2, line1}, FitText(canvas, kMeasures[m].name, w - 8), common::HAlign::Center,
                    common::VAlign::Middle);
        const char* const lower[3] = {"Before", "After", "Change"};
        int right = cx;
        for (int k = 0; k < 3; ++k) {
          right += band.widths[col + static_cast<size_t>(k)];
          canvas.Text({right - kCellPad, line3}, lower[k], common::HAlign::Right, common::VAlign::Middle);
        }
        cx += w;
        col += 3;
      }
      canvas.SetPen({kBlack, 3, common::PenStyle::Solid});
      canvas.Line({x, y - item.height + 2}, {x + band.width, y - item.height + 2});
      break;
    }
    case Kind::TableRow: {
      const TableBand& band = bands_[static_cast<size_t>(item.band)];
      const std::vector<const ComparisonGroup*> rows = Rows();
      const ComparisonGroup& g = *rows[static_cast<size_t>(item.row)];
      const bool whole = &g == &comparison_.everybody;
      // The whole group's row gets a heavy rule above it when group rows precede it; other odd
      // rows get light shading.
      if (whole && rows.size() > 1) {
        canvas.SetPen({kBlack, 3, common::PenStyle::Solid});
        canvas.Line({x, y}, {x + band.width, y});
      } else if (item.row % 2 == 1) {
        canvas.FillRect({x, y, x + band.width, y - item.height}, {248, 248, 248});
      }
      // A colour for each of the 19 columns; only a change cell can be coloured. Risk going from
      // 20.0 to 18.5 is a change of -1.5 on a lower-is-better figure, so it shows green.
      std::vector<common::Color> colors(4, kBlack);
      for (const Measure& m : kMeasures) {
        common::Color c = kBlack;
        if (g.usersBoth > 0) {
          const double change = m.value(g.after) - m.value(g.before);
          // A change that rounds to zero shows uncoloured, like a measure with no better
          // direction.
          const bool shows = Number(m, change, true) != Number(m, 0, true);
          if (m.better != 0 && shows) c = (change > 0) == (m.better > 0) ? kBetter : kWorse;
        }
        colors.insert(colors.end(), {kBlack, kBlack, c});
      }
      if (g.hiddenUnder > 0) {
        // A hidden group: its name, then one text across the figures (narrow cells would break it).
        const std::vector<int> spans{band.widths[0], band.width - band.widths[0]};
        const std::vector<std::string> cells{g.name, FewerThanText(g.hiddenUnder) + " users: no figures are shown"};
        DrawCells(canvas, cells, spans, x, y, item.height, whole, &colors, 2);
      } else {
        const std::vector<std::string> all = RowCells(g);
        std::vector<std::string> cells;
        std::vector<common::Color> shown;
        // The band's columns are picked out of the full 19-cell row with their colours.
        for (int c : band.cells) {
          cells.push_back(all[static_cast<size_t>(c)]);
          shown.push_back(colors[static_cast<size_t>(c)]);
        }
        DrawCells(canvas, cells, band.widths, x, y, item.height, whole, &shown, 1);
        // The separators of the figures' blocks run through the rows too.
        canvas.SetPen({kSeparator, 2, common::PenStyle::Solid});
        int cx = x;
        for (size_t i = 0; i < band.cells.size(); ++i) {
          // The separator goes before the first column of each figure block, at cell indices 4, 7,
          // 10 and so on.
          if (band.cells[i] >= 4 && (band.cells[i] - 4) % 3 == 0) canvas.Line({cx, y}, {cx, y - item.height});
          cx += band.widths[i];
        }
      }
      canvas.SetPen({{215, 215, 215}, 0, common::PenStyle::Solid});
      canvas.Line({x, y - item.height}, {x + band.width, y - item.height});
      break;
    }
    case Kind::RisenHeader: {
      // The risen list's width is the sum of its column widths, used for the shade and the rule.
      int total = 0;
      for (int w : risenWidths_) total += w;
      canvas.FillRect({x, y, x + total, y - item.height + 4}, kShade);
      canvas.SetFont(HeaderFont());
      canvas.SetTextColor(kBlack);
      const auto lines = RisenHeaderLines(titles_.field.c_str());
      int cx = x;
      for (size_t i = 0; i < lines.size(); ++i) {
        const int w = risenWidths_[i];
        // One-line titles are left-aligned and fitted; two-line titles are right-aligned over
        // their numbers.
        if (!lines[i][1]) {
          canvas.Text({cx + kCellPad, y - item.height / 2}, FitText(canvas, lines[i][0], w - 2 * kCellPad),
                      common::HAlign::Left, common::VAlign::Middle);
        } else {
          for (int l = 0; l < 2; ++l)
            canvas.Text({cx + w - kCellPad, y - kHeaderLine / 2 - 4 - l * kHeaderLine}, lines[i][l],
                        common::HAlign::Right, common::VAlign::Middle);
        }
        cx += w;
      }
      canvas.SetPen({kBlack, 3, common::PenStyle::Solid});
      canvas.Line({x, y - item.height + 2}, {x + total, y - item.height + 2});
      break;
    }
    case Kind::RisenRow: {
      int total = 0;
      for (int w : risenWidths_) total += w;
      if (item.row % 2 == 1) canvas.FillRect({x, y, x + total, y - item.height}, {248, 248, 248});
      std::vector<common::Color> colors(7, kBlack);
      // The after band and after risk are shown in the worse colour.
      colors[4] = colors[6] = kWorse;
      // The first three columns, login, name and group, are left-aligned and shortened; the rest
      // are numbers.
      DrawCells(canvas, RisenCells(static_cast<size_t>(item.row)), risenWidths_, x, y, item.height, false, &colors,
                3);
      break;
    }
  }
}

void CComparisonPage::Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD) const {
  DrawStackedItems(canvas, items_, origin, fromD, toD,
                   [this](common::Canvas& c, const Item& item, int x, int y) { DrawItem(c, item, x, y); });
}

std::vector<std::pair<int, int>> CComparisonPage::Pages(int pageHeight) const {
  auto at = [this](int i) -> const Item& { return items_[static_cast<size_t>(i)]; };
  // A page that begins among a table's rows repeats its header; a heading or a table header never
  // ends a page when something follows it.
  return PageBreaks(
      static_cast<int>(items_.size()), pageHeight, [&](int i) { return at(i).top; },
      [&](int i) { return at(i).height; }, [&](int i) { return at(i).header >= 0 ? HeaderHeight(at(i).header) : 0; },
      [&](int i) {
        // These kinds stay with what follows them, so a page never ends on a header or heading.
        return at(i).kind == Kind::TableHeader || at(i).kind == Kind::RisenHeader ||
               (at(i).kind == Kind::Line && at(i).style == LineStyle::Heading);
      });
}

void CComparisonPage::DrawPage(common::Canvas& canvas, int page, int pageHeight) const {
  DrawStackedPage(canvas, items_, Pages(pageHeight), page, kMargin,
                  [this](common::Canvas& c, const Item& item, int x, int y) { DrawItem(c, item, x, y); });
}

std::string CComparisonPage::PlainText() const {
  std::string text;
  for (const Item& item : items_) {
    switch (item.kind) {
      case Kind::Line: {
        std::string joined;
        // The wrapped pieces are joined back into one line of text.
        for (size_t k = 0; k < item.wrapped.size(); ++k) joined += (k ? " " : "") + item.wrapped[k];
        text += joined + "\n";
        break;
      }
      case Kind::Chart: {
        // The chart data goes out once, at the first chart item, covering every pair from all the
        // charts.
        if (item.first != 0) break;
        text += "Share of users in each risk band, before and after (%)\n";
        std::vector<std::string> head{titles_.field.empty() ? "Group" : titles_.field};
        for (int band = 0; band < 4; ++band)
          for (const char* when : {" before", " after"}) head.push_back(std::string(RiskBandName(band)) + when);
        text += JoinCells(head) + "\n";
        for (const ComparisonGroup* g : Pairs()) {
          std::vector<std::string> cells{g->name};
          for (size_t band = 0; band < 4; ++band)
            for (const PeriodFigures* f : {&g->before, &g->after})
              cells.push_back(g->usersBoth > 0 ? Printf("%.1f", f->bands[band] * 100.0 / g->usersBoth) : "-");
          text += JoinCells(cells) + "\n";
        }
        break;
      }
      // The table as one: its parts are one table cut to the page's width.
      case Kind::TableHeader:
        // Only the first band emits text, as the full 19-column row, so the later bands add
        // nothing.
        if (item.band == 0) text += JoinCells(TableColumns()) + "\n";
        break;
      case Kind::TableRow:
        if (item.band == 0) text += JoinCells(RowCells(*Rows()[static_cast<size_t>(item.row)])) + "\n";
        break;
      case Kind::RisenHeader:
        // The risen list's columns with each title's two lines joined.
        text += JoinCells({"Login", "Name", titles_.field, "Band before",
                      "Band after", "Risk before %", "Risk after %"}) +
                "\n";
        break;
      case Kind::RisenRow: text += JoinCells(RisenCells(static_cast<size_t>(item.row))) + "\n"; break;
    }
  }
  return text;
}

}  // namespace flockview::reportview
