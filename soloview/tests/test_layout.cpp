#include <gtest/gtest.h>

#include "soloview/core/pagelayout.h"

using namespace soloview;

namespace {
LayoutInput Screen(GraphSize size, int graphs, int clientWidth = 0) {
  LayoutInput in;
  in.size = size;
  in.visibleGraphs = graphs;
  in.clientWidth = clientWidth;
  return in;
}
LayoutInput Paper(GraphSize size, int graphs, bool maps) {
  LayoutInput in;
  in.pageWidth = 2100;  // A4 in 0.1 mm
  in.pageHeight = 2970;
  in.printing = true;
  in.size = size;
  in.visibleGraphs = graphs;
  in.keyboardData = maps;
  in.visibleMaps = maps ? 2 : 0;
  return in;
}
}  // namespace

TEST(Layout, MediumGraphsStackDownTheScreenPage) {
  LayoutResult r = LayoutPage(Screen(GraphSize::Medium, 3));
  ASSERT_EQ(r.graphs.size(), 3u);
  EXPECT_EQ(r.graphs[0], (PageRect{100, 250, 1900, 716}));
  EXPECT_EQ(r.graphs[1], (PageRect{100, 250 + 766, 1900, 716}));
  EXPECT_EQ(r.graphs[2], (PageRect{100, 250 + 2 * 766, 1900, 716}));
  EXPECT_EQ(r.pages, 1);
  // The next free row is below the third graph; the total height ends 50 below it.
  EXPECT_EQ(r.totalHeight, 250 + 3 * 766 + 716 + 50);
}

TEST(Layout, SmallGraphsPairUpAndAnOddOneClosesItsRow) {
  LayoutInput in = Screen(GraphSize::Small, 3);
  in.keyboardData = true;
  in.visibleMaps = 1;
  LayoutResult r = LayoutPage(in);
  EXPECT_EQ(r.graphWidth, 925);
  EXPECT_EQ(r.graphs[0], (PageRect{100, 250, 925, 716}));
  EXPECT_EQ(r.graphs[1], (PageRect{1075, 250, 925, 716}));
  EXPECT_EQ(r.graphs[2], (PageRect{100, 1016, 925, 716}));
  ASSERT_EQ(r.maps.size(), 1u);
  EXPECT_EQ(r.maps[0], (PageRect{100, 1782, 1900, 650}));
}

TEST(Layout, WideWindowWidensGraphsAndPage) {
  LayoutResult r = LayoutPage(Screen(GraphSize::Medium, 1, 3000));
  EXPECT_EQ(r.usableWidth, 2800);
  EXPECT_EQ(r.graphWidth, 2800);
  EXPECT_EQ(r.pageWidth, 2000 * 2800 / 1900);
  // The extent shows the graphs with a right margin as wide as the left one.
  EXPECT_EQ(r.extentWidth, 3000);
  EXPECT_EQ(LayoutPage(Screen(GraphSize::Medium, 1)).extentWidth, 2100);
  EXPECT_EQ(LayoutPage(Screen(GraphSize::Small, 2)).extentWidth, 2100);
  // Narrow windows keep the minimum width.
  EXPECT_EQ(LayoutPage(Screen(GraphSize::Medium, 1, 800)).graphWidth, 1900);
}

TEST(Layout, PaperPagesRestartAtTheTopMargin) {
  // A4: medium graphs of 716 + 50 fit three to a page (250 + 3 * 766 = 2548 < 2970).
  LayoutResult r = LayoutPage(Paper(GraphSize::Medium, 7, true));
  std::vector<int> pages(r.graphPages.begin(), r.graphPages.end());
  EXPECT_EQ(pages, (std::vector<int>{1, 1, 1, 2, 2, 2, 3}));
  EXPECT_EQ(r.graphs[3], (PageRect{100, 250, 1900, 716}));
  // The first map fits below the 7th graph; the second one goes to a new page.
  ASSERT_EQ(r.maps.size(), 2u);
  EXPECT_EQ(r.mapPages[0], 3);
  EXPECT_EQ(r.maps[0].top, 250 + 766);
  EXPECT_EQ(r.mapPages[1], 3);
  EXPECT_EQ(r.pages, 3);
  // Without keyboard data no maps are placed.
  EXPECT_TRUE(LayoutPage(Paper(GraphSize::Medium, 7, false)).maps.empty());
}

TEST(Layout, PageEstimate) {
  EXPECT_EQ(EstimateLastPage(GraphSize::Large, 24, true, true), 13);  // (72 + 4 + 5) / 6
  EXPECT_EQ(EstimateLastPage(GraphSize::Medium, 24, false, false), 8);
  EXPECT_EQ(EstimateLastPage(GraphSize::Small, 25, true, false), (13 * 2 + 2 + 5) / 6);
  EXPECT_EQ(EstimateLastPage(GraphSize::Medium, 0, false, false), 0);
  EXPECT_EQ(GraphSizeFromSetting(7), GraphSize::Medium);
  EXPECT_EQ(GraphSizeFromSetting(0), GraphSize::Large);
}
