#pragma once
// Places the visible graphs and keyboard maps on the report page (screen: one tall page; printer:
// pages of the paper's size) and estimates the printed page count before printing.
#include <vector>

#include "soloview/core/graph.h"

namespace soloview {

enum class GraphSize : int { Large = 0, Medium = 1, Small = 2 };

/// Normalises a stored GraphSize value: anything but 0 or 2 is medium.
GraphSize GraphSizeFromSetting(int value);

/// Graph height in 0.1 mm for a size (1075 large, 716 otherwise).
int GraphHeight(GraphSize size);

struct LayoutInput {
  int pageWidth = 2000;     ///< 0.1 mm (screen: 2000; printer: paper width)
  int pageHeight = 32000;   ///< 0.1 mm (screen: 32000; printer: paper height)
  int leftMargin = 100;
  int topMargin = 250;
  bool printing = false;
  int clientWidth = 0;      ///< screen only: the window's client width in 0.1 mm
  GraphSize size = GraphSize::Medium;
  int visibleGraphs = 0;    ///< graphs to place, in list order
  bool keyboardData = false;  ///< the keyboard block was read: maps are placed
  int visibleMaps = 0;      ///< 0..2 maps to place (frequency first)
};

struct LayoutResult {
  int usableWidth = 1900;   ///< g
  int pageWidth = 2000;     ///< the page width after scaling by g ÷ 1900 (screen)
  int graphWidth = 1900;
  int graphHeight = 716;
  std::vector<PageRect> graphs;  ///< one per visible graph, relative to its page's top-left
  std::vector<int> graphPages;   ///< page (from 1) of each graph
  std::vector<PageRect> maps;    ///< one per visible map (when keyboard data was read)
  std::vector<int> mapPages;
  int pages = 1;
  int totalHeight = 0;      ///< bottom of the next free place + 50
  /// The width that shows every placed element with a right margin equal to the left one (the
  /// screen image and the horizontal scroll range use it; at least the page width).
  int extentWidth = 2000;
};

LayoutResult LayoutPage(const LayoutInput& in);

/// The page count estimated before the print dialog: units of six per page; a graph counts 3
/// (large) or 2 (medium), two small graphs count 2, each visible map 2.
int EstimateLastPage(GraphSize size, int visibleGraphs, bool frequencyMap, bool forceMap);

}  // namespace soloview
