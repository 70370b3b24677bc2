// Draws a fixture file offscreen and checks pixels where the report fixes them.
#include <QImage>
#include <gtest/gtest.h>

#include "common/settingsstore.h"
#include "soloview/core/catalogue.h"
#include "common/localcalendar.h"
#include "soloview/tests/samplefile.h"
#include "soloview/tests/tztest.h"
#include "soloview/ui/pagerender.h"
#include "testsupport/testenv.h"

using namespace soloview;

namespace {

struct Rendered : ::testing::Test {
  soloview_test::ScopedTimeZone tz{"UTC"};
  std::string dir = testsupport::MakeTempDir("render");
  platform::Registry reg{dir + "/user.reg", dir + "/machine.reg"};
  common::SettingsStore store{&reg};
  SoloviewSettings settings{store};
  ReportDocument doc{settings};
  int64_t last = soloview_test::Day(2024, 5, 31);
  int64_t reported = common::AddLocalDays(last, -10);

  void SetUp() override {
    soloview_test::SampleSpec spec;
    spec.lastDay = last;
    ASSERT_EQ(soloview_test::WriteSampleFile(dir + "/pat.tid", spec), "");
    ASSERT_TRUE(soloview_test::WriteReportFile(dir + "/pat.hsr", {reported}));
    doc.SetNow(last + 3600);
    // Only the first two graphs are drawn: the page stays small and quick to paint.
    for (const CGraph& g : BuildCatalogue(false, true, ""))
      if (g.code != "CRE" && g.code != "TSUC") settings.SetGraphVisible(g.code, false);
    ASSERT_EQ(doc.Load(dir + "/pat.tid"), "");
  }
  // One pixel per 0.1 mm: page coordinates are pixel coordinates.
  QImage Render() { return RenderScreenPage(doc, settings.ReadRenderOptions(false, 8), "t", 1.0); }
};

// Share of the pixels of a row segment that have the colour (within 2 per channel).
double Share(const QImage& img, int y, int x0, int x1, QColor want) {
  int hits = 0;
  for (int x = x0; x < x1; ++x) {
    QColor c = img.pixelColor(x, y);
    hits += std::abs(c.red() - want.red()) <= 2 && std::abs(c.green() - want.green()) <= 2 &&
            std::abs(c.blue() - want.blue()) <= 2;
  }
  return double(hits) / (x1 - x0);
}

}  // namespace

TEST_F(Rendered, LevelRegionsBlendTheirColoursOverThePlot) {
  // The first graph (risk, 0..100, high 80, moderate 60) sits at (100, 250), 1900 × 716; its plot
  // runs from 370 to 866 down the page and from 300 to 2050 across. Red lies above 80 (y < 469),
  // yellow between 80 and 60, green below 60 (y > 568).
  settings.SetRegionOpacity(20);
  QImage light = Render();
  EXPECT_GT(Share(light, 395, 310, 2040, QColor(255, 235, 235)), 0.8);
  EXPECT_GT(Share(light, 520, 310, 2040, QColor(255, 255, 235)), 0.8);
  EXPECT_GT(Share(light, 850, 310, 2040, QColor(235, 255, 235)), 0.5);
  // Outside the plot the page stays white.
  EXPECT_GT(Share(light, 395, 110, 190, QColor(255, 255, 255)), 0.8);

  settings.SetRegionOpacity(60);
  QImage dark = Render();
  EXPECT_GT(Share(dark, 395, 310, 2040, QColor(255, 195, 195)), 0.8);

  settings.SetRegionOpacity(0);
  QImage none = Render();
  EXPECT_GT(Share(none, 395, 310, 2040, QColor(255, 255, 255)), 0.8);
}

TEST_F(Rendered, ReportDateMarkerStandsAtItsDay) {
  settings.SetRegionOpacity(0);
  settings.SetDisplay(false, false);  // no values in the way
  QImage img = Render();
  // 31 days ending on the last record's day; the report is 10 days before: day 20 of 30.
  const CGraph& g = doc.Graphs()[0];
  const int left = g.rect.left + g.PlotLeft(), right = g.rect.left + g.PlotRight();
  const int x = left + (right - left) * 20 / 30;
  auto redAt = [&](int px, int y) {
    QColor c = img.pixelColor(px, y);
    return c.red() > 200 && c.green() < 90 && c.blue() < 90;
  };
  const int top = g.rect.top + g.PlotTop(), bottom = g.rect.top + g.PlotBottom();
  for (int y : {top + 30, (top + bottom) / 2, bottom - 30}) {
    EXPECT_TRUE(redAt(x, y) || redAt(x - 1, y)) << y;
    EXPECT_FALSE(redAt(x + 8, y) || redAt(x - 9, y)) << y;
  }
  // Hiding the report dates removes the marker.
  settings.SetShowReportDates(false);
  QImage hidden = Render();
  EXPECT_FALSE(hidden.pixelColor(x, (top + bottom) / 2).red() > 200 &&
               hidden.pixelColor(x, (top + bottom) / 2).green() < 90);
}

TEST_F(Rendered, SmallGraphsPairUpOnThePage) {
  settings.SetSize(GraphSize::Small);
  QImage img = Render();
  const auto& graphs = doc.Graphs();
  EXPECT_EQ(graphs[0].rect.top, graphs[1].rect.top);
  EXPECT_EQ(graphs[1].rect.left, 100 + 925 + 50);
  // The second graph's border is drawn where the layout put it.
  QColor border = img.pixelColor(graphs[1].rect.left, graphs[1].rect.top + 300);
  EXPECT_LT(border.red(), 100);
  EXPECT_EQ(img.width(), 2100);
}

TEST_F(Rendered, ImageHoldsTheRightFrameWithTheLeftMargin) {
  // Graphs run from 100 to 2000: the image is 2100 wide, the right frame is drawn and the 100
  // units right of it stay white, as on paper.
  QImage img = Render();
  ASSERT_EQ(img.width(), 2100);
  const CGraph& g = doc.Graphs()[0];
  const int y = g.rect.top + g.rect.height / 2;
  EXPECT_LT(img.pixelColor(g.rect.left + g.rect.width - 1, y).red(), 100);
  EXPECT_GT(Share(img, y, 2003, 2100, QColor(255, 255, 255)), 0.99);
}
