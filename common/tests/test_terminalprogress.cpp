/*
 * Checks TerminalProgressLine, which redraws one status line on a stream with a carriage return
 * and erase-to-end-of-line, as the stage, then "done/total" or just the count when the total is 0,
 * then any text. A line ends with a newline when the next stage begins and on End or destruction;
 * when not on a terminal nothing is printed. TerminalProgressSink forwards a platform Progress's
 * reports to such a line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "common/terminalprogress.h"

TEST(TerminalProgressLine, RedrawsOneLinePerStage) {
  std::ostringstream err;
  {
    common::TerminalProgressLine line(err, true);
    line.Show("Building Database", "", 1834, 3000);
    line.Show("Building Database", "", 1834, 3000);  // the same: not drawn again
    // Moving on to the next stage ends this line with a newline.
    line.Show("Building Database", "users", 3000, 3000);
    // A total of 0 shows only the count.
    line.Show("Optimizing Database", "", 5, 0);
  }  // closing ends the line
  EXPECT_EQ(err.str(),
            "\r\033[KBuilding Database  1834/3000"
            "\r\033[KBuilding Database  3000/3000  users\n"
            "\r\033[KOptimizing Database  5\n");
}

TEST(TerminalProgressLine, PrintsNothingWithoutATerminal) {
  std::ostringstream err;
  {
    common::TerminalProgressLine line(err, false);
    line.Show("Building Database", "", 1, 3);
    line.End();
  }
  EXPECT_EQ(err.str(), "");
}

TEST(TerminalProgressLine, DrawsTheReportsOfAProgress) {
  std::ostringstream err;
  common::TerminalProgressLine line(err, true);
  common::TerminalProgressSink sink(line);
  {
    platform::Progress progress(&sink, {},
                                platform::Progress::Options{std::chrono::milliseconds(0)});
    progress.Stage("Building database", 3000);
    progress.Set(1834);
    progress.Text("users");
    // A stage with a total of 0 and no count set shows just its name.
    progress.Stage("Optimizing database", 0);
  }  // the work closes: the line ends
  const std::string text = err.str();
  EXPECT_NE(
      text.find(
          "\r\033[KBuilding database  1834/3000\r\033[KBuilding database  1834/3000  users\n"),
      std::string::npos)
      << text;
  // The last 24 characters are "\r\033[K" (4), "Optimizing database" (19) and "\n" (1).
  EXPECT_EQ(text.substr(text.size() - 24), "\r\033[KOptimizing database\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);  // one line per stage
}
