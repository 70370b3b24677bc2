// --compare over two periods of a small company whose Sales department took more breaks later.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <map>
#include <regex>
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
  // The date is stamped at 10:00, with the day running from 9:00 to 17:00. The 6 hours of work are
  // split evenly between keyboard and pointer.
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

// The earlier days are March 4 to 8, each with 1 break completed and 5 skipped. The later days are
// March 18 to 22, where better swaps these to 5 completed and 1 skipped.
void WriteUser(const std::string& path, bool earlier, bool later, bool better) {
  common::UserDataFile file;
  file.SetVersionText("v5.0.17");
  for (int day = 4; day <= 8; ++day)
    if (earlier) file.AppendRecord(Day(day, 1, 5));
  for (int day = 18; day <= 22; ++day)
    if (later) file.AppendRecord(better ? Day(day, 5, 1) : Day(day, 1, 5));
  // The assertion returns only from WriteUser, not from the calling test.
  ASSERT_EQ(file.Save(path), "");
}

// The header row is skipped, and reading stops at a row that is only "\r", so any later section is
// not read as groups. Rows are keyed by their first cell, and a repeated key keeps the last row.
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

// Ann and Bob (Sales) take more breaks in the later period, Cy (Support) does not, Dee (Support)
// joins in the later period. Returns the folder holding the HR file, data and work folders.
std::string MakeCompany() {
  // The settings key is deleted so no settings from an earlier run carry over.
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  const std::string root = testsupport::MakeTempDir("compare");
  EXPECT_TRUE(testsupport::WriteFile(root + "/people.csv",
                                     "PKey=Login,Name,Email,EmployeeID,Key=Location,Key=Department\n"
                                     "ann,Ann,ann@x.org,E1,Leeds,Sales\n"
                                     "bob,Bob,bob@x.org,E2,Leeds,Sales\n"
                                     "cy,Cy,cy@x.org,E3,York,Support\n"
                                     "dee,Dee,dee@x.org,E4,York,Support\n"));
  // The rights file beside the HR file lets this operator see everybody.
  EXPECT_TRUE(testsupport::WriteFile(root + "/UMAccess.txt", platform::UserName() + ",+\n"));
  std::filesystem::create_directories(root + "/data");
  // Ann and Bob improve, Cy stays the same, and Dee has only later days.
  WriteUser(root + "/data/ann.tid", true, true, true);
  WriteUser(root + "/data/bob.tid", true, true, true);
  WriteUser(root + "/data/cy.tid", true, true, false);
  WriteUser(root + "/data/dee.tid", false, true, false);  // joined in the later period
  return root;
}

std::vector<std::string> CompareArgs(const std::string& root, const std::string& out) {
  // The later period is March 15 to 28 and the earlier one, given by --vs-from and --vs-to, is
  // March 1 to 14. They line up with the days WriteUser writes.
  return {"--compare", out, "--from", "2024-03-15", "--to", "2024-03-28", "--vs-from", "2024-03-01",
          "--vs-to", "2024-03-14", "--by", "Department", "--data", root + "/data", "--work", root + "/work",
          "--hr", root + "/people.csv"};
}

// The text of a PDF as pdftotext reads it.
std::string PdfText(const std::string& path) {
  std::string text;
  // This runs the pdftotext tool with the path in single quotes. If popen fails, the text is empty
  // and the text assertions fail.
  FILE* pipe = popen(("pdftotext -layout '" + path + "' -").c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

TEST(CompareMode, BetterBreaksInSalesShowAsHigherComplianceAndLowerRisk) {
  const std::string root = MakeCompany();
  const std::string out = root + "/compare.csv";
  Outcome r = Headless(CompareArgs(root, out));
  ASSERT_EQ(r.code, 0) << r.err;
  auto rows = Rows(testsupport::ReadFile(out));
  ASSERT_EQ(rows.count("Sales"), 1u) << testsupport::ReadFile(out);
  ASSERT_EQ(rows.count("Support"), 1u);
  ASSERT_EQ(rows.count("Everybody"), 1u);
  // Columns: group, both, before only, after only, risk before/after/change, compliance b/a/c, ...
  const auto& sales = rows["Sales"];
  // Cell 1 counts users in both periods: Ann and Bob.
  EXPECT_EQ(sales[1], "2");
  // Sales improved, so its risk change must be below -1 and its compliance change above 10.
  const double riskChange = std::stod(sales[6]), complianceChange = std::stod(sales[9]);
  EXPECT_LT(riskChange, -1.0);
  EXPECT_GT(complianceChange, 10.0);
  // The later figures are the means of the later period database's Sales records.
  const auto& support = rows["Support"];
  EXPECT_EQ(support[1], "1");
  // Cell 3 counts later-only users. Dee is counted there, not among Support's users in both
  // periods.
  EXPECT_EQ(support[3], "1");  // dee is counted apart
  // Cy's two periods hold the same days, so both changes come out as 0.0.
  EXPECT_EQ(support[6], "0.0");
  EXPECT_EQ(support[9], "0.0");
  // Ann, Bob and Cy are in both periods. Dee is not.
  EXPECT_EQ(rows["Everybody"][1], "3");

  // The same figures as the later period's own records: read the period file it built.
  HsrRecordList later;
  HsrLoadOptions options;
  platform::ScriptedUserInteraction ui;
  // The period file the comparison built in the work folder is loaded again, to recompute the
  // later risk on its own.
  std::string period = root + "/work/Data From 03-15-2024 to 03-28-2024.hsr";
  ASSERT_EQ(CHSRDatabase::Load(period, later, options, ui).error, "");
  double risk = 0;
  int n = 0;
  for (const auto& rec : later)
    if (rec->NetworkLogin() == "ann" || rec->NetworkLogin() == "bob") {
      risk += rec->Usage().desktopRisk;
      ++n;
    }
  ASSERT_EQ(n, 2);
  char text[32];
  // The mean risk is shown as a percentage with one decimal. Risks of 0.123 and 0.125 give a mean
  // of 0.124, shown as "12.4".
  std::snprintf(text, sizeof text, "%.1f", risk / n * 100);
  EXPECT_EQ(sales[5], text);
}

TEST(CompareMode, PdfPageHasTheGroupRowsAndAFailedWriteFails) {
  const std::string root = MakeCompany();
  const std::string out = root + "/compare.pdf";
  Outcome r = Headless(CompareArgs(root, out));
#if !defined(TENVORA_HAVE_REPORT_UI)
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("this build draws no PDF"), std::string::npos) << r.err;
  GTEST_SKIP() << "the comparison page needs the drawing code";
#endif
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(out + ": 1 page"), std::string::npos) << r.out;
  // rfind with position 0 checks only that the file starts with "%PDF-".
  ASSERT_EQ(testsupport::ReadFile(out).rfind("%PDF-", 0), 0u);
  const std::string text = PdfText(out);
  EXPECT_NE(text.find("Comparison of two periods by Department"), std::string::npos) << text;
  EXPECT_NE(text.find("Earlier period: 03-01-2024 to 03-14-2024"), std::string::npos) << text;
  EXPECT_NE(text.find("Later period: 03-15-2024 to 03-28-2024"), std::string::npos) << text;
  // The rows as the CSV has them: group, users in both, earlier only, later only, risk before.
  auto rows = Rows(testsupport::ReadFile([&] {
    const std::string csv = root + "/compare.csv";
    EXPECT_EQ(Headless(CompareArgs(root, csv)).code, 0);
    return csv;
  }()));
  for (const char* group : {"Sales", "Support", "Everybody"}) {
    const auto& cells = rows[group];
    ASSERT_GE(cells.size(), 7u) << group;
    // The cells are joined by " +" because pdftotext's layout separates columns with runs of
    // spaces. A change that is not negative may carry a leading "+" in the PDF, hence the optional
    // "\\+?".
    const std::string row = std::string(group) + " +" + cells[1] + " +" + cells[2] + " +" + cells[3] + " +" +
                            cells[4] + " +" + cells[5] + " +" + (cells[6][0] == '-' ? "" : "\\+?") + cells[6];
    EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << "\n" << text;
  }

  // A write that cannot be made fails, names the file and leaves what was there.
  const std::string missing = root + "/no such folder/compare.pdf";
  r = Headless(CompareArgs(root, missing));
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  const std::string folder = root + "/taken.pdf";
  // The output path is a folder with something inside it. After the failed run that folder must
  // still be there.
  std::filesystem::create_directories(folder + "/inside");
  r = Headless(CompareArgs(root, folder));
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find(folder), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
}

TEST(CompareMode, APeriodWithoutUsersLeavesNothingToCompare) {
  const std::string root = MakeCompany();
  const std::string out = root + "/empty.csv";
  std::vector<std::string> args = CompareArgs(root, out);
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    // The earlier period moves to 2023, where no user has data.
    if (args[i] == "--vs-from") args[i + 1] = "2023-03-01";
    if (args[i] == "--vs-to") args[i + 1] = "2023-03-14";
  }
  Outcome r = Headless(args);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("there are no users with data in the earlier period (03-01-2023 to 03-14-2023) in '" +
                       root + "/data': none of the 4 users' data files has enough use in the period"),
            std::string::npos)
      << r.err;
  // On this failure no CSV is left behind.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CompareMode, WithoutAccessRightsTheRealCauseIsNamed) {
  const std::string root = MakeCompany();
  // Without the rights file the operator may see none of the users. The failure has to say so
  // rather than report "no data".
  std::filesystem::remove(root + "/UMAccess.txt");
  const std::string out = root + "/norights.csv";
  Outcome r = Headless(CompareArgs(root, out));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the access rights show operator '" + platform::UserName() + "' none of the 4 users"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CompareMode, CommandLineMistakes) {
  // The first call lacks the earlier period, the second writes to .txt, and the third has --to
  // before --from. All three are usage errors with code 2.
  EXPECT_EQ(Headless({"--compare", "x.csv", "--from", "2024-03-15", "--to", "2024-03-28"}).code, 2);
  EXPECT_EQ(Headless({"--compare", "x.txt", "--from", "2024-03-15", "--to", "2024-03-28", "--vs-from",
                      "2024-03-01", "--vs-to", "2024-03-14"}).code, 2);
  EXPECT_EQ(Headless({"--compare", "x.csv", "--from", "2024-03-15", "--to", "2024-03-01", "--vs-from",
                      "2024-03-01", "--vs-to", "2024-03-14"}).code, 2);
}

}  // namespace

namespace {

TEST(CompareMode, GroupsUnderTheMinimumSizeShowNoFiguresAndNoOneIsNamed) {
  const std::string root = MakeCompany();
  // Sales has 2 users in both periods, Support 1 (Dee is in the later period only), everybody 3.
  struct Case {
    int k;
    bool sales, support, everybody;  // hidden
  };
  // A group is hidden when its users in both periods number fewer than k. Sales has 2, so it hides
  // at k 3 and 4. Support has 1, so it hides at k 2 to 4. Everybody has 3, so it hides at k 4. k 0
  // and 1 hide nothing.
  const Case cases[] = {{0, false, false, false}, {1, false, false, false}, {2, false, true, false},
                        {3, true, true, false},   {4, true, true, true}};
  for (const Case& c : cases) {
    const std::string k = std::to_string(c.k);
    const std::string csvPath = root + "/k" + k + ".csv";
    std::vector<std::string> args = CompareArgs(root, csvPath);
    args.insert(args.end(), {"--min-group", k});
    Outcome r = Headless(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string csv = testsupport::ReadFile(csvPath);
    auto rows = Rows(csv);
    for (const auto& [group, hidden] : {std::pair{"Sales", c.sales}, {"Support", c.support}, {"Everybody", c.everybody}}) {
      ASSERT_EQ(rows.count(group), 1u) << csv;
      const auto& cells = rows[group];
      // Each row has 31 cells: the group name, 3 counts, 15 and then 12 more figures.
      ASSERT_EQ(cells.size(), 1u + 3 + 15 + 12) << csv;
      for (size_t i = 1; i < cells.size(); ++i)
        EXPECT_EQ(cells[i] == "<" + k, hidden) << "K=" << k << " " << group << " cell " << i << ": " << cells[i];
    }
    // The note that risen users are not listed appears for any k above 0, and the list itself
    // never does.
    EXPECT_EQ(csv.find("Users whose risk band rose are not listed") != std::string::npos, c.k > 0) << csv;
    EXPECT_EQ(csv.find("Users whose risk band rose,Name"), std::string::npos) << "K=" << k;
#if defined(TENVORA_HAVE_REPORT_UI)
    const std::string pdfPath = root + "/k" + k + ".pdf";
    args = CompareArgs(root, pdfPath);
    args.insert(args.end(), {"--min-group", k});
    ASSERT_EQ(Headless(args).code, 0);
    const std::string text = PdfText(pdfPath);
    // "fewer than k" appears in the PDF exactly when Support is hidden. In these cases Support is
    // hidden whenever Sales is.
    EXPECT_EQ(text.find("fewer than " + k) != std::string::npos, c.support) << text;
    if (c.support) {
      // When Support is hidden, neither Cy's nor Dee's name or email may appear, and Cy's login is
      // not in the CSV.
      for (const char* who : {"Cy", "cy@x.org", "Dee", "dee@x.org"}) EXPECT_EQ(text.find(who), std::string::npos) << who;
      EXPECT_EQ(csv.find(",cy,"), std::string::npos);
    }
    if (c.k > 0) {
      EXPECT_NE(text.find("are not listed"), std::string::npos) << text;
    }
#endif
  }
}

}  // namespace
