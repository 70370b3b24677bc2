/*
 * Lays a record report out once, in document order: each report line wrapped and measured, then
 * the pies two to a row and the bar charts one to a row. Each item gets a top and a height, and
 * the charts are built into pies_ and bars_ and referred to by index. The constructor fixes every
 * position, so Draw, Pages, DrawPage, LineAt and LineAtMark only read items_. Draw finds its first
 * item by binary search, which relies on items_ being sorted by top without overlaps, as the
 * constructor lays them down.
 */
#include "flockview/report_view/core/reportlayout.h"

#include <algorithm>

#include "flockview/report_view/core/textfit.h"

namespace flockview::reportview {

namespace {
// Vertical space before the first chart row and after every chart row, and also the horizontal gap
// between the two pies of a row.
constexpr int kChartGap = 60;
// Extra left offset of a line's second and later wrapped pieces; the wrap width is reduced by it
// so those pieces still fit the column.
constexpr int kContinuationIndent = 60;
constexpr common::Color kMarkColor{40, 100, 190}, kHotMarkColor{230, 120, 20}, kNoteColor{170, 30, 30};
}  // namespace

common::Font CReportLayout::BodyFont() { return {"Arial", 30, 400}; }
common::Font CReportLayout::TitleFont() { return {"Arial", 33, 700}; }
common::Font CReportLayout::HeadingFont() { return {"Arial", 31, 700}; }

int CReportLayout::LineHeight(LineStyle style) {
  switch (style) {
    case LineStyle::Title: return 50;
    case LineStyle::Heading: return 48;
    default: return 42;
  }
}

common::Font CReportLayout::LineFont(LineStyle style) {
  switch (style) {
    case LineStyle::Title: return TitleFont();
    case LineStyle::Heading: return HeadingFont();
    default: return BodyFont();
  }
}

// Sets the style's font on the measuring canvas before wrapping; an empty result becomes one empty
// line, so every report line takes at least one row of height.
std::vector<std::string> CReportLayout::WrapLine(common::Canvas& measure, const std::string& text, LineStyle style,
                                                 int width) {
  measure.SetFont(LineFont(style));
  std::vector<std::string> lines = WrapWords(measure, text, width);
  if (lines.empty()) lines.push_back("");
  return lines;
}

void CReportLayout::DrawWrapped(common::Canvas& canvas, const std::vector<std::string>& lines, LineStyle style,
                                common::Color color, int x, int y) {
  const int lineHeight = LineHeight(style);
  const common::Font font = LineFont(style);
  canvas.SetFont(font);
  canvas.SetTextColor(color);
  // Each piece sits k line heights lower, moved down by half the gap between line height and font
  // height: for a body line (42 and 30) that is 6 units.
  for (size_t k = 0; k < lines.size(); ++k)
    canvas.Text({x, y - static_cast<int>(k) * lineHeight - (lineHeight - font.height) / 2}, lines[k]);
}

CReportLayout::CReportLayout(const RecordReport& report, common::Canvas& measure, int width)
    : report_(report), width_(width) {
  int d = 0;
  for (size_t i = 0; i < report.lines.size(); ++i) {
    const ReportLine& line = report.lines[i];
    Item item;
    item.kind = Kind::Line;
    item.line = static_cast<int>(i);
    item.top = d;
    // Leading blanks are the line's indent; continuation lines sit a little further in.
    item.wrapped = WrapLine(measure, line.text, line.style, width_ - kTextIndent - kContinuationIndent);
    item.height = LineHeight(line.style) * static_cast<int>(item.wrapped.size());
    // Only headings after the first line get the extra 14; it is added to both the item's top and
    // d, so every later item moves down with it.
    if (line.style == LineStyle::Heading && i > 0) {
      item.top += 14;  // a little air above each section
      item.height += 0;
      d += 14;
    }
    d += item.height;
    items_.push_back(std::move(item));
  }
  // The charts are made once; each says how tall it is.
  for (const PieChartData& pie : report.pies) pies_.push_back(MakePie(pie));
  for (const BarChartData& bar : report.bars) bars_.push_back(MakeBar(bar));
  // Each pie gets half the width less the gap: (1800 - 60) / 2 = 870 at the default width.
  const int half = (width_ - kChartGap) / 2;
  if (!report.pies.empty() || !report.bars.empty()) d += kChartGap;
  for (size_t i = 0; i < report.pies.size(); i += 2) {
    Item item;
    item.kind = Kind::Pies;
    item.pie[0] = static_cast<int>(i);
    item.pie[1] = i + 1 < report.pies.size() ? static_cast<int>(i + 1) : -1;
    item.top = d;
    item.height = pies_[i].Height(half);
    // The row is as tall as the taller of its pies, both measured at the half width.
    if (i + 1 < pies_.size()) item.height = std::max(item.height, pies_[i + 1].Height(half));
    d += item.height + kChartGap;
    items_.push_back(std::move(item));
  }
  for (size_t i = 0; i < report.bars.size(); ++i) {
    Item item;
    item.kind = Kind::Bar;
    item.bar = static_cast<int>(i);
    item.top = d;
    item.height = bars_[i].Height(width_);
    d += item.height + kChartGap;
    items_.push_back(std::move(item));
  }
  height_ = d;
}

CPieChartCtrl CReportLayout::MakePie(const PieChartData& data) const {
  CPieChartCtrl pie;
  pie.title = data.title;
  pie.emptyText = data.emptyText;
  for (size_t i = 0; i < data.categories.size(); ++i) {
    // Categories whose angle comes out zero or negative are left out, but colours are still picked
    // by category index, so they stay tied to their categories; a category without a colour is
    // grey.
    const int angle = CPieChartCtrl::SliceAngle(data.categories[i].count, data.total);
    if (angle <= 0) continue;
    const common::Color color = i < data.colors.size() ? data.colors[i] : common::Color{100, 100, 100};
    pie.AddPiece(color, kSliceShadow, angle, data.categories[i].label);
  }
  return pie;
}

CBarGroup CReportLayout::MakeBar(const BarChartData& data) const {
  CBarGroup bars;
  bars.title = data.title;
  bars.emptyText = data.emptyText;
  bars.overallAverage = data.overallAverage;
  bars.extraNote = data.note;
  for (size_t i = 0; i < data.series.size(); ++i)
    bars.series.push_back({data.series[i], i < data.colors.size() ? data.colors[i] : common::Color{100, 100, 100}});
  for (const BarGroupData& g : data.groups) bars.groups.push_back({g.name, g.values, g.total});
  return bars;
}

common::Point CReportLayout::MarkPosition(const Item& item) const {
  // A body line gives (42 - 28) / 2 = 7, so the mark's top sits 7 units below the line's top,
  // centred in its first row.
  const int lineHeight = item.line >= 0 ? LineHeight(report_.lines[static_cast<size_t>(item.line)].style) : 0;
  return {0, item.top + (lineHeight - kMarkSize) / 2};
}

void CReportLayout::DrawLine(common::Canvas& canvas, const Item& item, common::Point at, bool mark, bool hot) const {
  const ReportLine& line = report_.lines[static_cast<size_t>(item.line)];
  const int lineHeight = LineHeight(line.style);
  // Marks are drawn only when asked for and only for lines with a nonzero topic; a hot mark grows
  // by 4 units on every side.
  if (mark && line.topic != 0) {
    const common::Point m = MarkPosition(item);
    const int grow = hot ? 4 : 0;
    // Canvas y grows upward, so the box's top is at.y - m.y and its bottom lies kMarkSize lower.
    const common::Rect box{at.x + m.x - grow, at.y - m.y + grow, at.x + m.x + kMarkSize + grow,
                           at.y - m.y - kMarkSize - grow};
    canvas.SetPen({{255, 255, 255}, 0, common::PenStyle::None});
    canvas.SetBrush(common::Brush::Solid(hot ? kHotMarkColor : kMarkColor));
    canvas.Ellipse(box);
    canvas.SetFont({"Arial", 22, 700});
    canvas.SetTextColor({255, 255, 255});
    canvas.Text({(box.left + box.right) / 2, (box.top + box.bottom) / 2}, "?", common::HAlign::Center,
                common::VAlign::Middle);
  }
  canvas.SetFont(LineFont(line.style));
  canvas.SetTextColor(line.style == LineStyle::Note ? kNoteColor : common::Color{0, 0, 0});
  for (size_t k = 0; k < item.wrapped.size(); ++k) {
    const int x = at.x + kTextIndent + (k ? kContinuationIndent : 0);
    const int y = at.y - item.top - static_cast<int>(k) * lineHeight - (lineHeight - LineFont(line.style).height) / 2;
    canvas.Text({x, y}, item.wrapped[k], common::HAlign::Left, common::VAlign::Top);
  }
}

void CReportLayout::Draw(common::Canvas& canvas, common::Point origin, int fromD, int toD, bool helpMarks,
                         int hotLine) const {
  canvas.SetTextBackground(std::nullopt);
  // Items are in document order: find the first that reaches the band.
  auto first = std::lower_bound(items_.begin(), items_.end(), fromD,
                                [](const Item& item, int d) { return item.top + item.height <= d; });
  for (auto it = first; it != items_.end() && it->top < toD; ++it) {
    const Item& item = *it;
    switch (item.kind) {
      case Kind::Line:
        DrawLine(canvas, item, origin, helpMarks, item.line == hotLine);
        break;
      case Kind::Pies: {
        const int half = (width_ - kChartGap) / 2;
        for (int k = 0; k < 2; ++k) {
          if (item.pie[k] < 0) continue;
          const int left = origin.x + k * (half + kChartGap);
          const common::Rect r{left, origin.y - item.top, left + half, origin.y - item.top - item.height};
          pies_[static_cast<size_t>(item.pie[k])].Draw(canvas, r);
        }
        break;
      }
      case Kind::Bar: {
        const common::Rect r{origin.x, origin.y - item.top, origin.x + width_, origin.y - item.top - item.height};
        bars_[static_cast<size_t>(item.bar)].Draw(canvas, r);
        break;
      }
    }
  }
}

std::vector<std::pair<int, int>> CReportLayout::Pages(int pageHeight) const {
  // No repeated header height and no item held to the next one, so only the items' tops and
  // heights decide the breaks.
  return PageBreaks(
      static_cast<int>(items_.size()), pageHeight, [&](int i) { return items_[static_cast<size_t>(i)].top; },
      [&](int i) { return items_[static_cast<size_t>(i)].height; }, [](int) { return 0; },
      [](int) { return false; });
}

void CReportLayout::DrawPage(common::Canvas& canvas, int page, int pageHeight) const {
  // Pagination is recomputed on every call; a page outside the list draws nothing.
  const auto pages = Pages(pageHeight);
  if (page < 0 || page >= static_cast<int>(pages.size())) return;
  const auto [from, to] = pages[static_cast<size_t>(page)];
  const Item& first = items_[static_cast<size_t>(from)];
  const Item& last = items_[static_cast<size_t>(to - 1)];
  // Shifting by the first item's top puts it at (kMargin, -kMargin); a toD of last.top + 1 ends
  // the band with the page's last item, and printed pages get no help marks.
  const common::Point origin{kMargin, -kMargin + first.top};
  Draw(canvas, origin, first.top, last.top + 1, false);
}

int CReportLayout::LineAtMark(common::Point doc, double unitsPerPixel, int markPixels) const {
  // The hit square is given in device pixels and converted: 12 pixels at 2.5 units per pixel is
  // 30.5, which rounds to 30 units.
  const int side = static_cast<int>(markPixels * unitsPerPixel + 0.5);
  const int at = LineAt(doc.y);
  // The mark may sit in the line above or below when the square is taller than a line.
  for (int candidate : {at, at - 1, at + 1}) {
    if (candidate < 0 || candidate >= static_cast<int>(report_.lines.size())) continue;
    for (const Item& item : items_) {
      if (item.kind != Kind::Line || item.line != candidate) continue;
      // A line with topic 0 has no mark, so its item ends the search for that candidate.
      if (report_.lines[static_cast<size_t>(candidate)].topic == 0) break;
      const common::Point m = MarkPosition(item);
      if (doc.x >= m.x && doc.x < m.x + side && doc.y >= m.y && doc.y < m.y + side) return candidate;
      break;
    }
  }
  return -1;
}

int CReportLayout::LineAt(int d) const {
  // A linear scan; chart items never match, so a point among the charts gives -1.
  for (const Item& item : items_)
    if (item.kind == Kind::Line && d >= item.top && d < item.top + item.height) return item.line;
  return -1;
}

}  // namespace flockview::reportview
