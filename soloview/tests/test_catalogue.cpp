/*
 * Checks the graph catalogue in three steps. BuildCatalogue lists the graphs for a desktop or
 * portable computer. SeriesValue turns one day's DayFields into the value a series plots.
 * BuildSeries fills every graph's per-day values over a ReportWindow and sets its ranges and level
 * thresholds. Worked supplies a baseline working day that each test then alters. ByCode finds a
 * graph by code, which is not unique on portables. Tests using Day and At pin the time zone to UTC
 * so dates map to fixed midnights.
 */
#include <gtest/gtest.h>

#include "soloview/core/catalogue.h"
#include "soloview/tests/tztest.h"

using namespace soloview;
using soloview_test::At;
using soloview_test::Day;

namespace {

// Five hours of work (two on the keyboard, three on the mouse) from 08:30 to 17:00. That is 510
// and 1020 minutes, which the Starting Time value and the SETAC range below rest on.
DayFields Worked(int64_t date) {
  DayFields d;
  d.date = date;
  d.workSecs = 3600 * 5;
  d.kbdWorkSecs = 3600 * 2;
  d.ptrWorkSecs = 3600 * 3;
  d.startOfDay = date + 8 * 3600 + 30 * 60;
  d.endOfDay = date + 17 * 3600;
  return d;
}

// nth is counted down only on matching codes, so nth = 1 returns the second graph with that code,
// as needed for the two portable HUKM graphs. A missing code throws instead of returning a
// reference to nothing.
const CGraph& ByCode(const std::vector<CGraph>& graphs, const std::string& code, int nth = 0) {
  for (const CGraph& g : graphs)
    if (g.code == code && nth-- == 0) return g;
  throw std::runtime_error("no graph " + code);
}

}  // namespace

TEST(Catalogue, PortableComputersGetSeparateKeyboardAndMouseGraphs) {
  auto desk = BuildCatalogue(false, true, "/help/");
  ASSERT_EQ(desk.size(), 24u);
  EXPECT_EQ(desk[0].title, "Combined Risk Estimate");
  EXPECT_EQ(desk[2].title, "Hours using Keyboard & Mouse");
  EXPECT_EQ(desk[2].helpPath, "/help/uihours.htm");
  EXPECT_EQ(desk[2].RegistryName(), "GraphHUKM");
  EXPECT_EQ(desk.back().code, "TTA");

  auto laptop = BuildCatalogue(true, false, "/help/");
  // The portable catalogue has one graph more, because hours are split into a keyboard graph and a
  // mouse graph, each with a dashed built-in series.
  ASSERT_EQ(laptop.size(), 25u);
  EXPECT_EQ(laptop[0].title, "Combined Computer Exposure Score");
  EXPECT_EQ(laptop[0].series[0].label, "Computer Exposure");
  EXPECT_EQ(laptop[2].title, "Hours using Keyboard");
  EXPECT_EQ(laptop[3].title, "Hours using Mouse");
  EXPECT_EQ(laptop[3].series[1].label, "Built-in Mouse");
  EXPECT_EQ(laptop[3].series[1].pen, SeriesPen::GreenDashed);
  for (const CGraph& g : laptop) {
    EXPECT_FALSE(g.series.empty()) << g.code;
    // A rangeMax of -1 marks a graph whose series have not been built; the build test relies on
    // the same marker after a build with no records.
    EXPECT_EQ(g.rangeMax, -1) << g.code;  // not built yet
  }
}

TEST(Catalogue, SeriesValuesFollowTheirFields) {
  DayFields d = Worked(Day(2024, 3, 1));
  d.wrExceeded = 7;
  d.kbdErrors = 1;
  d.wordCount = 2;
  d.ptrStrain = 4599;
  d.kbdStrain = 2345;
  d.builtinKbdSecs = 0xFFF00001u;
  d.builtinPtrSecs = 7200;
  d.keyClicks = 0;
  d.breakTime = 119;
  struct Case {
    const char* code;
    const char* label;
    double want;
  } cases[] = {
      {"WRE", "Work Restriction Level", 2},
      {"ER", "Fatigue Proxy", 20},  // divisor at least 5
      {"SUM", "Mouse Strain", 45},  // integer division
      {"SUK", "Keyboard Strain", 234},
      {"HUKM", "Built-in Keyboard", 0},  // 0xFFF00001 and above count as 0
      {"HUKM", "Built-in Mouse", 2},
      {"TTA", "Typing Activity Proxy", 1200},  // divided by 1 without keypresses
      {"SETAC", "Starting Time", 510},
      {"BTT", "Time Spent In Breaks", 1},
      {"TSUC", "Time Using Computer", 5},
  };
  // Cases name both code and series label because one graph, HUKM, carries several series. The
  // values show the conversions, for example 4599 mouse strain plotted as 45 and 119 break seconds
  // as 1.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SeriesValue(c.code, c.label, d, true), c.want) << c.label;
  d.wrExceeded = 3;
  EXPECT_DOUBLE_EQ(SeriesValue("WRE", "Work Restriction Level", d, true), 0);
  d.workSecs = 0;
  d.breaksCompleted = 3;
  // With no work seconds the day has no value even though breaksCompleted is set. EXPECT_EQ is
  // used because kNoValue is an exact marker, not a measured number.
  EXPECT_EQ(SeriesValue("BBTS", "Completed", d, true), kNoValue);
}

TEST(Catalogue, BuildFillsTheWindowAndSetsRanges) {
  soloview_test::ScopedTimeZone tz("UTC");
  auto graphs = BuildCatalogue(false, true, "");
  std::vector<DayFields> records;
  for (int day : {1, 2, 4}) records.push_back(Worked(Day(2024, 5, day)));
  records[1].keyClicks = 20000;
  records[2].workSecs = 0;  // a day without work shows no value
  records[2].breaksCompleted = 4;
  // The 7-day window runs from 28 April to 4 May, so records for 1, 2 and 4 May land at indexes 3,
  // 4 and 6.
  ReportWindow w = ReportWindow::Compute(Day(2024, 5, 4), At(2024, 7, 1, 0, 0), 7, 0);  // 28 Apr..4 May
  std::vector<bool> has = BuildSeries(graphs, records, w, false);
  // Index 6 is true although 4 May has no work: the flag marks a record, while its values still
  // read kNoValue.
  EXPECT_EQ(has, (std::vector<bool>{false, false, false, true, true, false, true}));
  const CGraph& kp = ByCode(graphs, "KP");
  EXPECT_EQ(kp.series[0].values[4], 20000);
  EXPECT_EQ(kp.series[0].values[6], kNoValue);
  EXPECT_EQ(kp.series[0].values[0], kNoValue);
  EXPECT_DOUBLE_EQ(kp.rangeMax, 20000);
  EXPECT_DOUBLE_EQ(kp.high, 18000);
  EXPECT_DOUBLE_EQ(kp.moderate, 12300);
  const CGraph& tsuc = ByCode(graphs, "TSUC");
  EXPECT_DOUBLE_EQ(tsuc.rangeMin, 0);
  EXPECT_DOUBLE_EQ(tsuc.rangeMax, 8);
  const CGraph& setac = ByCode(graphs, "SETAC");
  // SETAC works in minutes from midnight: its range runs from the earlier of 480 and the 510 start
  // to the 1020 end.
  EXPECT_DOUBLE_EQ(setac.rangeMin, 480);  // min(480, 510)
  EXPECT_DOUBLE_EQ(setac.rangeMax, 1020);  // the latest ending time
  EXPECT_DOUBLE_EQ(setac.high, 0);
  const CGraph& bc = ByCode(graphs, "BC");
  EXPECT_LT(bc.high, bc.moderate);  // low values are the bad ones
  const CGraph& kfe = ByCode(graphs, "KFE");
  EXPECT_DOUBLE_EQ(kfe.rangeMin, -10);
  EXPECT_DOUBLE_EQ(kfe.rangeMax, 10);

  // Scrolling to a window without records clears every value from the earlier window.
  ReportWindow empty = ReportWindow::Compute(Day(2024, 5, 4), At(2024, 7, 1, 0, 0), 7, 20);
  BuildSeries(graphs, records, empty, false);
  for (double v : ByCode(graphs, "KP").series[0].values) EXPECT_EQ(v, kNoValue);
  // No records at all: nothing is built.
  BuildSeries(graphs, {}, w, false);
  // A build with no records puts rangeMax back to -1, undoing the ranges set by the earlier
  // builds.
  EXPECT_EQ(ByCode(graphs, "KP").rangeMax, -1);
}

// The portable catalogue has two HUKM graphs. The keyboard graph (2 h) takes the mouse graph's 6 h
// maximum so both graphs share one scale.
TEST(Catalogue, BothHoursGraphsShareTheirMaximum) {
  soloview_test::ScopedTimeZone tz("UTC");
  auto graphs = BuildCatalogue(true, true, "");
  DayFields d = Worked(Day(2024, 5, 4));
  d.ptrWorkSecs = 6 * 3600;
  ReportWindow w = ReportWindow::Compute(Day(2024, 5, 4), At(2024, 5, 5, 0, 0), 7, 0);
  BuildSeries(graphs, {d}, w, true);
  EXPECT_DOUBLE_EQ(ByCode(graphs, "HUKM", 0).rangeMax, 6);
  EXPECT_DOUBLE_EQ(ByCode(graphs, "HUKM", 1).rangeMax, 6);
  EXPECT_DOUBLE_EQ(ByCode(graphs, "HUKM", 0).high, 4.9);
}
