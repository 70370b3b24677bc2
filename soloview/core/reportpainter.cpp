/*
 * Builds the two header lines, counts the visible graphs and maps for the page layout, copies the
 * layout's rectangles back into them and paints the report, either on screen or one printer page
 * at a time. ApplyLayout and DrawReport both walk the visible elements in vector order, so the
 * n-th visible graph gets the n-th rectangle and the n-th page number, and the two loops must keep
 * the same order.
 */
#include "soloview/core/reportpainter.h"

#include <cstdio>

#include "soloview/core/drawstyle.h"
#include "soloview/core/mappainter.h"

namespace soloview {

std::string ReportTitleLine(const ReportHeader& h, const std::string& windowTitle, bool printing,
                            int page, int pageCount) {
  std::string text = h.profileName.empty() ? "Report name:" + windowTitle
                                           : "Soloview Report for " + h.profileName;
  if (printing) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "       Page %d of %d", page, pageCount);
    text += buf;
  }
  return text;
}

std::string ReportSecondLine(const ReportHeader& h) {
  std::string line;
  if (!h.organization.empty()) line = h.organization + ":  ";
  std::vector<std::string> items;
  if (!h.windowsUser.empty()) items.push_back("Username: " + h.windowsUser);
  if (!h.employeeId.empty()) items.push_back("ID#: " + h.employeeId);
  if (!h.department.empty()) items.push_back("Dept.: " + h.department);
  if (!h.location.empty()) items.push_back("Site: " + h.location);
  // Separators go only between the items that are present, so a header with just a user and a site
  // gives "Username: x  -  Site: y". The organization prefix stays even when there are no items.
  for (size_t i = 0; i < items.size(); ++i) line += (i ? "  -  " : "") + items[i];
  return line;
}

LayoutInput MakeLayoutInput(const ReportScene& scene, GraphSize size) {
  LayoutInput in;
  in.size = size;
  if (scene.graphs)
    for (const CGraph& g : *scene.graphs) in.visibleGraphs += g.visible ? 1 : 0;
  in.keyboardData = scene.keyboardRead;
  if (scene.maps)
    for (const CKbd& m : *scene.maps) in.visibleMaps += m.visible ? 1 : 0;
  return in;
}

void ApplyLayout(std::vector<CGraph>& graphs, std::vector<CKbd>& maps, const LayoutResult& layout,
                 bool keyboardRead) {
  size_t i = 0;
  for (CGraph& g : graphs) {
    if (!g.visible) continue;
    // A visible graph beyond the layout's rectangles keeps the rectangle it already had.
    if (i < layout.graphs.size()) g.rect = layout.graphs[i++];
  }
  size_t m = 0;
  for (CKbd& k : maps) {
    if (!k.visible || !keyboardRead) continue;
    if (m < layout.maps.size()) k.rect = layout.maps[m++];
  }
}

namespace {

void Centered(common::Canvas& c, int pageWidth, int margin, int d, const std::string& text) {
  int w = c.MeasureText(text).width;
  // Centres the text between margin and pageWidth. With width 2000, margin 100 and text 400 wide,
  // x is 850, so the text spans 850 to 1250 around 1050. The line sits d below the top, given as a
  // negative y.
  c.Text({(pageWidth + margin - w) / 2, -d}, text);
}

}  // namespace

void DrawReport(common::Canvas& c, const ReportScene& scene, const LayoutResult& layout, int page) {
  const bool printing = page > 0;
  const int margin = printing ? 0 : 100;
  c.SetTextBackground(std::nullopt);

  bool anyVisible = false;
  if (scene.graphs)
    for (const CGraph& g : *scene.graphs) anyVisible |= g.visible;
  if (scene.maps)
    for (const CKbd& m : *scene.maps) anyVisible |= m.visible;
  // When elements are visible but no data is loaded, the no-file message shows. When nothing is
  // visible, the hidden-all message shows whether data is loaded or not. Either message is centred
  // on the whole width.
  if (!anyVisible || !scene.dataLoaded) {
    c.SetFont(FontF1());
    c.SetTextColor(colors::kMessage);
    Centered(c, layout.pageWidth, 0, 100, anyVisible ? kNoFileMessage : kHiddenAllMessage);
    return;
  }

  c.SetFont(FontF1());
  c.SetTextColor({0, 0, 0});
  Centered(c, layout.pageWidth, margin, 100,
           ReportTitleLine(scene.header, scene.windowTitle, printing, page, layout.pages));
  c.SetFont(FontF3());
  Centered(c, layout.pageWidth, margin, 175, ReportSecondLine(scene.header));

  const bool banded = !printing && scene.visibleBottom > scene.visibleTop;
  auto outside = [&](const PageRect& r) {
    // An element that only touches the band edge still counts as inside and is drawn.
    return banded && (r.top > scene.visibleBottom || r.top + r.height < scene.visibleTop);
  };
  size_t gi = 0;
  for (const CGraph& g : *scene.graphs) {
    if (!g.visible) continue;
    // gi counts visible graphs only, matching the order of graphPages. A graph with no entry is
    // put on page 1.
    int p = gi < layout.graphPages.size() ? layout.graphPages[gi] : 1;
    ++gi;
    if ((printing && p != page) || outside(g.rect)) continue;
    DrawGraph(c, g, scene.context);
  }
  if (scene.keyboardRead && scene.keyboard && scene.maps) {
    size_t mi = 0;
    for (const CKbd& m : *scene.maps) {
      if (!m.visible) continue;
      int p = mi < layout.mapPages.size() ? layout.mapPages[mi] : 1;
      ++mi;
      if ((printing && p != page) || outside(m.rect)) continue;
      DrawKeyboardMap(c, m, *scene.keyboard);
    }
  }
}

}  // namespace soloview
