#include "common/terminalprogress.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(TerminalProgressLine, RedrawsOneLinePerStage) {
  std::ostringstream err;
  {
    common::TerminalProgressLine line(err, true);
    line.Show("Building Database", "", 1834, 3000);
    line.Show("Building Database", "", 1834, 3000);  // the same: not drawn again
    line.Show("Building Database", "users", 3000, 3000);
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
