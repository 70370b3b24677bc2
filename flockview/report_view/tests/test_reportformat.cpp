/*
 * Checks the report's value formatters and level words against a table of inputs at and around
 * each boundary, then checks the help topic table and its page and path lookups. Each row pairs a
 * formatter with an input and the exact string it must return; inputs outside a formatter's range
 * must give "<No Value>".
 */
#include "flockview/report_view/core/reportformat.h"

#include <gtest/gtest.h>

#include <functional>

#include "flockview/report_view/core/helptopics.h"

using namespace flockview::reportview;

namespace {

// One row of the table: a label printed on failure, the formatter wrapped as a std::function so
// that every formatter fits one type, the input and the exact expected text.
struct Case {
  const char* name;
  std::function<std::string(double)> format;
  double value;
  const char* expected;
};

TEST(ReportFormat, FormattersAndLevelWordsAtEveryBoundary) {
  // Duration and the time levels take minutes: 7.25 is 7m 15s, 125 is 2h 5m and 4000 is 66h, the
  // part hour dropped. TimeOfDay takes minutes after midnight, so 510 is 08:30AM.
  // ComputerTimeLevel 6.7 * 60 = 402 minutes prints "6h 42m (High)". TravelLevel prints its value
  // rounded to a whole number but picks the word from the unrounded value.
  const Case cases[] = {
      {"whole", WholeNumber, 2.49, "2"},
      {"whole", WholeNumber, 2.5, "3"},
      {"whole", WholeNumber, -0.4, "0"},
      {"whole", WholeNumber, -0.6, "0"},  // -0.1 has the integer part 0
      {"whole", WholeNumber, -1.6, "<No Value>"},
      {"whole", WholeNumber, 16777215, "16777215"},
      {"whole", WholeNumber, 16777215.6, "<No Value>"},
      {"whole", WholeNumber, -999, "<No Value>"},
      {"two", TwoDecimals, 0, "0.00"},
      {"two", TwoDecimals, 1.005, "1.00"},
      {"two", TwoDecimals, 1000000, "1000000.00"},
      {"two", TwoDecimals, 1000000.5, "<No Value>"},
      {"two", TwoDecimals, -0.01, "<No Value>"},
      {"pct", Percentage, 0.05, "5.0%"},
      {"pct", Percentage, 0.0999, "10.0%"},
      {"pct", Percentage, 0.1, "10%"},
      {"pct", Percentage, 0.5, "50%"},
      {"pct", Percentage, 1.0, "100%"},
      {"pct", Percentage, 1.2, "<No Value>"},
      {"pct", Percentage, -0.01, "<No Value>"},
      {"dur", Duration, 0.5, "30s"},
      {"dur", Duration, 7.25, "7m 15s"},
      {"dur", Duration, 7.999, "8m 0s"},  // never "7m 60s"
      {"dur", Duration, 1, "1m 0s"},
      {"dur", Duration, 45, "45m"},
      {"dur", Duration, 125, "2h 5m"},
      {"dur", Duration, 4000, "66h"},
      {"dur", Duration, 10000, "166h"},
      {"dur", Duration, 20000, "<No Value>"},
      {"dur", Duration, -1, "<No Value>"},
      {"tod", TimeOfDay, 510, "08:30AM"},
      {"tod", TimeOfDay, 0, "12:00AM"},
      {"tod", TimeOfDay, 735, "12:15PM"},
      {"tod", TimeOfDay, 1439, "11:59PM"},
      {"tod", TimeOfDay, 1500, "11:00PM"},  // hour limited to 23
      {"tod", TimeOfDay, -1, "<No Value>"},
      {"tod", TimeOfDay, 16777216, "<No Value>"},
      {"risk", RiskWord, 0.29, "Low"},
      {"risk", RiskWord, 0.3, "Average"},
      {"risk", RiskWord, 0.59, "Average"},
      {"risk", RiskWord, 0.591, "Above Average"},
      {"risk", RiskWord, 0.79, "Above Average"},
      {"risk", RiskWord, 0.791, "High"},
      {"risk", RiskWord, 1.0, "Very High"},
      {"computer", ComputerTimeLevel, 6.7 * 60, "6h 42m (High)"},
      {"computer", ComputerTimeLevel, 5.4 * 60, "5h 24m (Above Average)"},
      {"computer", ComputerTimeLevel, 2.8 * 60, "2h 48m (Average)"},
      {"computer", ComputerTimeLevel, 2.79 * 60, "2h 47m (Low)"},
      {"keyboard", KeyboardTimeLevel, 4.9 * 60, "4h 54m (High)"},
      {"keyboard", KeyboardTimeLevel, 3.7 * 60, "3h 42m (Above Average)"},
      {"keyboard", KeyboardTimeLevel, 1.9 * 60, "1h 54m (Average)"},
      {"keyboard", KeyboardTimeLevel, 60, "1h 0m (Low)"},
      {"mouse", MouseTimeLevel, 6.3 * 60, "6h 18m (High)"},
      {"mouse", MouseTimeLevel, 5.1 * 60, "5h 6m (Above Average)"},
      {"mouse", MouseTimeLevel, 2.7 * 60, "2h 42m (Average)"},
      {"mouse", MouseTimeLevel, 2.6 * 60, "2h 36m (Low)"},
      {"kstrain", KeyboardStrainLevel, 3000, "3000 (High)"},
      {"kstrain", KeyboardStrainLevel, 2999, "2999 (Above Average)"},
      {"kstrain", KeyboardStrainLevel, 2000, "2000 (Above Average)"},
      {"kstrain", KeyboardStrainLevel, 800, "800 (Average)"},
      {"kstrain", KeyboardStrainLevel, 799, "799 (Low)"},
      {"mstrain", MouseStrainLevel, 4500, "4500 (High)"},
      {"mstrain", MouseStrainLevel, 3250, "3250 (Above Average)"},
      {"mstrain", MouseStrainLevel, 1500, "1500 (Average)"},
      {"mstrain", MouseStrainLevel, 1499, "1499 (Low)"},
      {"travel", TravelLevel, 142000.0 / 2835, "50 (High)"},
      {"travel", TravelLevel, 50, "50 (Above Average)"},  // just under 142000 / 2835 = 50.09
      {"travel", TravelLevel, 100000.0 / 2835, "35 (Above Average)"},
      {"travel", TravelLevel, 65000.0 / 2835, "23 (Average)"},
      {"travel", TravelLevel, 22, "22 (Low)"},
      {"will", WillpowerWord, 0.1, "High (0.1)"},
      {"will", WillpowerWord, 0.5, "High to Medium (0.5)"},
      {"will", WillpowerWord, 0.9, "Medium (0.9)"},
      {"will", WillpowerWord, 1.1, "Medium to Low (1.1)"},
      {"will", WillpowerWord, 1.9, "Low (1.9)"},
      {"will", WillpowerWord, 2.1, "Low to Very Low (2.1)"},
      {"will", WillpowerWord, 2.9, "Very Low (2.9)"},
  };
  // EXPECT_EQ rather than ASSERT keeps the loop going, so every failing row is reported with its
  // label and input.
  for (const Case& c : cases) EXPECT_EQ(c.format(c.value), c.expected) << c.name << " of " << c.value;
}

// The help table must hold 37 topics numbered in order from 1. Each topic needs a non-empty page.
// HelpPage gives nullptr outside 1..37. HelpPath joins the base directory, the help subfolders and
// the page, and gives an empty string for an unknown topic.
TEST(HelpTopics, EveryTopicHasOnePageAndAPath) {
  const auto& topics = HelpTopics();
  ASSERT_EQ(topics.size(), 37u);
  for (size_t i = 0; i < topics.size(); ++i) {
    // Each topic's number must equal its index plus one, so the table must stay dense and sorted.
    EXPECT_EQ(topics[i].number, static_cast<int>(i) + 1);
    EXPECT_STRNE(topics[i].page, "");
  }
  EXPECT_STREQ(HelpPage(8), "Days.htm");
  EXPECT_STREQ(HelpPage(36), "SearchDesc.htm");
  // 0 and 38 sit just outside the valid 1..37, one at each end.
  EXPECT_EQ(HelpPage(0), nullptr);
  EXPECT_EQ(HelpPage(38), nullptr);
  EXPECT_EQ(HelpPath("/opt/Tenvora", 37), "/opt/Tenvora/help/Flockview/ContextHelp/Equipment.htm");
  EXPECT_EQ(HelpPath("/opt/Tenvora", 0), "");
}

}  // namespace
