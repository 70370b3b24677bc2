// --compare over two periods of a small company whose Sales department took more breaks later.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "common/localcalendar.h"
#include "common/userdatafile.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/tests/headlessrun.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

using namespace flockview;

namespace {

using flockview::clitest::Headless;
using flockview::clitest::Outcome;

// A working day of March 2024: six hours, breaks completed and skipped as given.
common::DailyRecord Day(int day, int completed, int skipped) {
  common::DailyRecord r = common::DailyRecord::Fresh();
  const int64_t midnight = common::LocalDate(2024, 3, day);
  r.Date = static_cast<uint32_t>(midnight + 10 * 3600);
  r.StartOfDay = static_cast<uint32_t>(midnight + 9 * 3600);
  r.EndOfDay = static_cast<uint32_t>(midnight + 17 * 3600);
  r.WorkSecs = 6 * 3600;
  r.KbdWorkSecs = 3 * 3600;
  r.PtrWorkSecs = 3 * 3600;
  r.MinsActive = 360;
  r.MinsActiveWithBT = 360;
  r.BreaksCompleted = static_cast<uint16_t>(completed);
  r.BreaksSkipped = static_cast<uint16_t>(skipped);
  r.KeyClicks = 5000;
  return r;
}

void WriteUser(const std::string& path, bool earlier, bool later, bool better) {
  common::UserDataFile file;
  file.SetVersionText("v5.0.17");
  for (int day = 4; day <= 8; ++day)
    if (earlier) file.AppendRecord(Day(day, 1, 5));
  for (int day = 18; day <= 22; ++day)
    if (later) file.AppendRecord(better ? Day(day, 5, 1) : Day(day, 1, 5));
  ASSERT_EQ(file.Save(path), "");
}

std::map<std::string, std::vector<std::string>> Rows(const std::string& csv) {
  std::map<std::string, std::vector<std::string>> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line != "\r") {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    rows[cells[0]] = cells;
  }
  return rows;
}

TEST(CompareMode, BetterBreaksInSalesShowAsHigherComplianceAndLowerRisk) {
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  const std::string root = testsupport::MakeTempDir("compare");
  ASSERT_TRUE(testsupport::WriteFile(root + "/people.csv",
                                     "PKey=Login,Name,Email,EmployeeID,Key=Location,Key=Department\n"
                                     "ann,Ann,ann@x.org,E1,Leeds,Sales\n"
                                     "bob,Bob,bob@x.org,E2,Leeds,Sales\n"
                                     "cy,Cy,cy@x.org,E3,York,Support\n"
                                     "dee,Dee,dee@x.org,E4,York,Support\n"));
  // The rights file beside the HR file lets this operator see everybody.
  ASSERT_TRUE(testsupport::WriteFile(root + "/UMAccess.txt", platform::UserName() + ",+\n"));
  std::filesystem::create_directories(root + "/data");
  WriteUser(root + "/data/ann.tid", true, true, true);
  WriteUser(root + "/data/bob.tid", true, true, true);
  WriteUser(root + "/data/cy.tid", true, true, false);
  WriteUser(root + "/data/dee.tid", false, true, false);  // joined in the later period
  const std::string out = root + "/compare.csv";
  Outcome r = Headless({"--compare", out, "--from", "2024-03-15", "--to", "2024-03-28", "--vs-from",
                        "2024-03-01", "--vs-to", "2024-03-14", "--by", "Department", "--data",
                        root + "/data", "--work", root + "/work", "--hr", root + "/people.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto rows = Rows(testsupport::ReadFile(out));
  ASSERT_EQ(rows.count("Sales"), 1u) << testsupport::ReadFile(out);
  ASSERT_EQ(rows.count("Support"), 1u);
  ASSERT_EQ(rows.count("Everybody"), 1u);
  // Columns: group, both, before only, after only, risk before/after/change, compliance b/a/c, ...
  const auto& sales = rows["Sales"];
  EXPECT_EQ(sales[1], "2");
  const double riskChange = std::stod(sales[6]), complianceChange = std::stod(sales[9]);
  EXPECT_LT(riskChange, -1.0);
  EXPECT_GT(complianceChange, 10.0);
  // The later figures are the means of the later period database's Sales records.
  const auto& support = rows["Support"];
  EXPECT_EQ(support[1], "1");
  EXPECT_EQ(support[3], "1");  // dee is counted apart
  EXPECT_EQ(support[6], "0.0");
  EXPECT_EQ(support[9], "0.0");
  EXPECT_EQ(rows["Everybody"][1], "3");

  // The same figures as the later period's own records: read the period file it built.
  HsrRecordList later;
  HsrLoadOptions options;
  options.showProgress = false;
  platform::ScriptedUserInteraction ui;
  std::string period = root + "/work/Data From 03-15-2024 to 03-28-2024.hsr";
  ASSERT_EQ(CHSRDatabase::Load(period, later, options, ui).error, "");
  double risk = 0;
  int n = 0;
  for (const auto& rec : later)
    if (rec->networkLogin == "ann" || rec->networkLogin == "bob") {
      risk += rec->desktopRisk;
      ++n;
    }
  ASSERT_EQ(n, 2);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", risk / n * 100);
  EXPECT_EQ(sales[5], text);
}

TEST(CompareMode, CommandLineMistakes) {
  EXPECT_EQ(Headless({"--compare", "x.csv", "--from", "2024-03-15", "--to", "2024-03-28"}).code, 2);
  EXPECT_EQ(Headless({"--compare", "x.txt", "--from", "2024-03-15", "--to", "2024-03-28", "--vs-from",
                      "2024-03-01", "--vs-to", "2024-03-14"}).code, 2);
  EXPECT_EQ(Headless({"--compare", "x.csv", "--from", "2024-03-15", "--to", "2024-03-01", "--vs-from",
                      "2024-03-01", "--vs-to", "2024-03-14"}).code, 2);
}

}  // namespace
