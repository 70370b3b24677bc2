// --trend over four weekly periods of a small company: Sales takes more breaks every week, Support
// works the same way every week. Every row and column of the CSV is checked against the records of
// the period databases the trend built.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "common/localcalendar.h"
#include "common/userdatafile.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/tests/headlessrun.h"
#include "flockview/report_view/core/comparisonpage.h"
#include "flockview/report_view/core/periodtrend.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

using namespace flockview;

namespace {

using flockview::clitest::Headless;
using flockview::clitest::Outcome;

// Four consecutive seven-day periods. TrendArgs passes them as --periods and --length, and the
// test names week p from day p*7+1 to day (p+1)*7, so week 2 runs from 03-15 to 03-21.
constexpr int kPeriods = 4, kDays = 7;  // 03-01..03-07, 03-08..03-14, 03-15..03-21, 03-22..03-28

// Builds one working day of 2024-03-day: the record is stamped at 10:00 and the day runs from
// 09:00 to 17:00. Work time is split evenly between keyboard and pointer. For example, hours=6
// gives WorkSecs 21600, KbdWorkSecs and PtrWorkSecs 10800 each, MinsActive 360 and KeyClicks 4800.
common::DailyRecord Day(int day, int completed, int skipped, int hours) {
  common::DailyRecord r = common::DailyRecord::Fresh();
  const int64_t midnight = common::LocalDate(2024, 3, day);
  r.Date = static_cast<uint32_t>(midnight + 10 * 3600);
  r.StartOfDay = static_cast<uint32_t>(midnight + 9 * 3600);
  r.EndOfDay = static_cast<uint32_t>(midnight + 17 * 3600);
  r.WorkSecs = static_cast<uint32_t>(hours * 3600);
  r.KbdWorkSecs = static_cast<uint32_t>(hours * 1800);
  r.PtrWorkSecs = static_cast<uint32_t>(hours * 1800);
  r.MinsActive = static_cast<uint16_t>(hours * 60);
  r.MinsActiveWithBT = static_cast<uint16_t>(hours * 60);
  r.BreaksCompleted = static_cast<uint16_t>(completed);
  r.BreaksSkipped = static_cast<uint16_t>(skipped);
  r.KeyClicks = static_cast<uint32_t>(800 * hours);
  return r;
}

// improving: breaks completed rise week by week; otherwise every week is the same.
void WriteUser(const std::string& path, bool improving, int hours) {
  common::UserDataFile file;
  file.SetVersionText("v5.0.17");
  for (int week = 0; week < kPeriods; ++week)
    for (int d = 1; d <= kDays; ++d) {
      // Days are numbered from March 1, so week 0 covers days 1..7 and week 3 covers days 22..28.
      // That is why the trend ends at 2024-03-28.
      const int day = week * kDays + d;
      // An improving user has 1 completed and 5 skipped breaks in week 0, rising to 4 and 2 in
      // week 3. That is six breaks a day in every week, and only the share completed changes. A
      // flat user has 2 and 4 every day.
      file.AppendRecord(improving ? Day(day, 1 + week, 5 - week, hours) : Day(day, 2, 4, hours));
    }
  // Save returns error text, and an empty string means the file was written. If it fails,
  // ASSERT_EQ returns from this void helper.
  ASSERT_EQ(file.Save(path), "");
}

std::string MakeCompany() {
  // Removes the stored settings under this key, so each test starts from the same settings
  // whatever an earlier run left behind.
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  const std::string root = testsupport::MakeTempDir("trend");
  // Login is the primary key, and Location and Department are key columns. Grouping by Department
  // gives Sales (ann, bob) and Support (cy, dee), two users each.
  EXPECT_TRUE(testsupport::WriteFile(root + "/people.csv",
                                     "PKey=Login,Name,Email,EmployeeID,Key=Location,Key=Department\n"
                                     "ann,Ann,ann@x.org,E1,Leeds,Sales\n"
                                     "bob,Bob,bob@x.org,E2,Leeds,Sales\n"
                                     "cy,Cy,cy@x.org,E3,York,Support\n"
                                     "dee,Dee,dee@x.org,E4,York,Support\n"));
  // The access file names the account running the test, followed by ",+".
  EXPECT_TRUE(testsupport::WriteFile(root + "/UMAccess.txt", platform::UserName() + ",+\n"));
  std::filesystem::create_directories(root + "/data");
  // Sales users improve from week to week, at 6 and 4 hours a day. Support users keep the same
  // pattern every week, at 5 and 7 hours.
  WriteUser(root + "/data/ann.tid", true, 6);
  WriteUser(root + "/data/bob.tid", true, 4);
  WriteUser(root + "/data/cy.tid", false, 5);
  WriteUser(root + "/data/dee.tid", false, 7);
  return root;
}

// The option order is fixed. Later tests overwrite values by position: args[3] is the --periods
// count, args[7] is the --to date and args[9] is the --by column.
std::vector<std::string> TrendArgs(const std::string& root, const std::string& out) {
  return {"--trend", out, "--periods", std::to_string(kPeriods), "--length", std::to_string(kDays),
          "--to", "2024-03-28", "--by", "Department", "--data", root + "/data", "--work", root + "/work",
          "--hr", root + "/people.csv"};
}

// Splits on CR LF and then on commas, with no handling of quoted cells. getline drops an empty
// last field, so a row ending in a comma gets it back: "a,," yields "a" and "" from getline, plus
// one more "" here, for 3 cells. The non-empty check keeps an empty line at zero cells.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  for (size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::vector<std::string> cells;
    std::istringstream row(csv.substr(start, end - start));
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (!csv.substr(start, end - start).empty() && csv[end - 1] == ',') cells.push_back("");
    rows.push_back(cells);
  }
  // start only reaches the end of the text if the last line also ended in CR LF. Any text after
  // the last CR LF is left out of the rows and flagged here.
  EXPECT_EQ(start, csv.size()) << "every line ends in CR LF";
  return rows;
}

// Rounds the way printf does, for example Fixed(33.333, 1) is "33.3" and Fixed(5, 2) is "5.00".
std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// The row the trend should write for a group's records of one period, worked out from the records.
std::vector<std::string> Expected(const std::string& group, const std::string& from, const std::string& to,
                                  const std::vector<const CHSRRecord*>& records) {
  // A row has 13 cells: group, from, to, user count, five averages, and four risk-band shares. A
  // group with no records keeps its count of 0 and gets nine empty cells, as the empty-period test
  // expects.
  std::vector<std::string> row{group, from, to, std::to_string(records.size())};
  if (records.empty()) {
    row.resize(13);
    return row;
  }
  double risk = 0, compliance = 0, hours = 0, mouse = 0, keyboard = 0;
  int bands[4] = {};
  for (const CHSRRecord* r : records) {
    risk += r->Usage().desktopRisk;
    compliance += r->Usage().overallBreakCompliance;
    hours += r->Usage().activeHours;
    mouse += r->Usage().mouseStrain;
    keyboard += r->Usage().keyboardStrain;
    // Risk bands in header order: 0.79 or more is High, 0.59 or more is Above Avg, 0.3 or more is
    // Average, and anything lower is Low. For example, a risk of 0.6 counts in bands[1].
    ++bands[r->Usage().desktopRisk >= 0.79 ? 0 : r->Usage().desktopRisk >= 0.59 ? 1 : r->Usage().desktopRisk >= 0.3 ? 2 : 3];
  }
  const double n = static_cast<double>(records.size());
  // Risk and compliance are averaged and shown as percentages with one decimal. Hours get two
  // decimals and the strains one. For example, risks of 0.5 and 0.7 give "60.0".
  row.insert(row.end(), {Fixed(risk / n * 100, 1), Fixed(compliance / n * 100, 1), Fixed(hours / n, 2),
                         Fixed(mouse / n, 1), Fixed(keyboard / n, 1)});
  // Each band is a share of the group's users, so 1 of 2 users gives "50.0".
  for (int band : bands) row.push_back(Fixed(band * 100.0 / n, 1));
  return row;
}

TEST(TrendMode, EveryRowAndColumnComesFromThePeriodDatabases) {
  const std::string root = MakeCompany();
  const std::string out = root + "/trend.csv";
  const Outcome r = Headless(TrendArgs(root, out));
  ASSERT_EQ(r.code, 0) << r.err;
  // In CSV mode, standard output is just the output path and a newline.
  EXPECT_EQ(r.out, out + "\n");
  const std::vector<std::vector<std::string>> rows = CsvRows(testsupport::ReadFile(out));
  // One header row plus three groups (Sales, Support, Everybody) of four periods each, for 13
  // rows.
  ASSERT_EQ(rows.size(), 1u + 3 * kPeriods) << testsupport::ReadFile(out);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Department", "Period from", "Period to", "Users", "Desktop risk %",
                                               "Break compliance %", "Hours at computer per day", "Mouse strain",
                                               "Keyboard strain", "High risk %", "Above Avg risk %",
                                               "Average risk %", "Low risk %"}));

  // The expected rows: Sales, Support, Everybody, each oldest period first.
  std::map<std::string, std::vector<std::vector<std::string>>> expected;
  for (int p = 0; p < kPeriods; ++p) {
    // Formats dates the way the period file names and CSV cells write them, MM-DD-YYYY. For
    // example, day 8 gives "03-08-2024".
    auto march = [](int day) {
      char text[16];
      std::snprintf(text, sizeof text, "03-%02d-2024", day);
      return std::string(text);
    };
    const std::string from = march(p * kDays + 1), to = march((p + 1) * kDays);
    HsrRecordList records;
    HsrLoadOptions options;
    platform::ScriptedUserInteraction ui;
    // Loads back the period database the trend built in the work folder. The expected rows then
    // come from the stored records and not from the CSV writer.
    const std::string period = root + "/work/Data From " + from + " to " + to + ".hsr";
    ASSERT_EQ(CHSRDatabase::Load(period, records, options, ui).error, "") << period;
    // All four users have data in every week.
    ASSERT_EQ(records.size(), 4u) << period;
    std::map<std::string, std::vector<const CHSRRecord*>> byDepartment;
    std::vector<const CHSRRecord*> all;
    for (const auto& rec : records) {
      byDepartment[std::string(rec->Department())].push_back(rec.get());
      all.push_back(rec.get());
    }
    ASSERT_EQ(byDepartment.size(), 2u);
    for (const auto& [department, set] : byDepartment)
      expected[department].push_back(Expected(department, from, to, set));
    // Under the key "~Everybody", this group sorts after the department names in the std::map,
    // because '~' comes after letters. Iterating the map then gives Sales, Support, Everybody,
    // which is the CSV order. The row itself is labelled "Everybody".
    expected["~Everybody"].push_back(Expected("Everybody", from, to, all));
  }
  // Starts at 1 to skip the header row.
  size_t line = 1;
  for (const auto& [group, groupRows] : expected)
    for (const auto& want : groupRows) {
      ASSERT_LT(line, rows.size());
      EXPECT_EQ(rows[line], want) << "line " << line;
      ++line;
    }

  // Sales gets better every week, Support's figures are the same in every week.
  for (int p = 1; p < kPeriods; ++p) {
    // Rows 1..4 are Sales from oldest to newest, so row 1+p is the week after row p. Column 4 is
    // risk and column 5 is compliance.
    EXPECT_LT(std::stod(rows[1 + p][4]), std::stod(rows[p][4])) << "Sales risk falls";
    EXPECT_GT(std::stod(rows[1 + p][5]), std::stod(rows[p][5])) << "Sales compliance rises";
    // Support's rows start at 1+kPeriods. The comparison starts at column 3 because the name and
    // dates differ between periods.
    const auto& support = rows[1 + kPeriods + p];
    const auto& first = rows[1 + kPeriods];
    EXPECT_EQ(std::vector<std::string>(support.begin() + 3, support.end()),
              std::vector<std::string>(first.begin() + 3, first.end()));
  }
  EXPECT_EQ(rows[1][0], "Sales");
  EXPECT_EQ(rows[1 + kPeriods][0], "Support");
  EXPECT_EQ(rows[1 + 2 * kPeriods][0], "Everybody");
  // Everybody counts all four users in each period.
  EXPECT_EQ(rows[1 + 2 * kPeriods][3], "4");
}

// The text of a PDF as pdftotext reads it.
std::string PdfText(const std::string& path) {
  std::string text;
  // -layout keeps the page layout, and "-" sends the text to the pipe. The quotes let the
  // temporary path hold spaces. If the pipe cannot be opened, the result is empty and every later
  // find fails visibly.
  FILE* pipe = popen(("pdftotext -layout '" + path + "' -").c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

TEST(TrendMode, PdfPageHoldsTheGroupsAndPeriodsAndAFailedWriteFails) {
  const std::string root = MakeCompany();
  const std::string out = root + "/trend.pdf";
  Outcome r = Headless(TrendArgs(root, out));
#if !defined(TENVORA_HAVE_REPORT_UI)
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("this build draws no PDF"), std::string::npos) << r.err;
  GTEST_SKIP() << "the trend page needs the drawing code";
#endif
  ASSERT_EQ(r.code, 0) << r.err;
  // In PDF mode, standard output is the path, a colon and the page count, for example
  // ".../trend.pdf: 2 pages".
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^" + out + ": [0-9]+ pages\n$"))) << r.out;
  // The file must begin with the PDF signature.
  ASSERT_EQ(testsupport::ReadFile(out).rfind("%PDF-", 0), 0u);
  const std::string text = PdfText(out);
  EXPECT_NE(text.find("Trend over 4 periods by Department"), std::string::npos) << text;
  for (const char* group : {"Sales", "Support", "Everybody"}) EXPECT_NE(text.find(group), std::string::npos) << group;
  for (const char* period : {"03-01-2024 to 03-07-2024", "03-08-2024 to 03-14-2024", "03-15-2024 to 03-21-2024",
                             "03-22-2024 to 03-28-2024"})
    EXPECT_NE(text.find(period), std::string::npos) << period << "\n" << text;
  // The short period-end dates and the first and last band headings must appear in the page text.
  for (const char* label : {"03-07", "03-14", "03-21", "03-28", "Desktop risk %", "Low risk %"})
    EXPECT_NE(text.find(label), std::string::npos) << label;

  // A write that cannot be made fails and names the file.
  const std::string missing = root + "/no such folder/trend.pdf";
  r = Headless(TrendArgs(root, missing));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  const std::string csv = root + "/no such folder/trend.csv";
  r = Headless(TrendArgs(root, csv));
  EXPECT_EQ(r.code, 1);
  // For CSV, the message wraps the path as "cannot write '...'" followed by the system error text.
  EXPECT_NE(r.err.find("cannot write '" + csv + "'"), std::string::npos) << r.err;
}

TEST(TrendMode, PeriodsWithoutDataHaveEmptyFiguresAndNoDataAtAllFails) {
  const std::string root = MakeCompany();
  const std::string out = root + "/trend.csv";
  // Six weeks ending 03-28: the first two have no data at all.
  std::vector<std::string> args = TrendArgs(root, out);
  // args[3] is the --periods value. Six weeks ending 03-28 start on 02-16, and the weeks
  // 02-16..02-22 and 02-23..02-29 (2024 is a leap year) hold no records.
  args[3] = "6";
  Outcome r = Headless(args);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = CsvRows(testsupport::ReadFile(out));
  // One header row plus 3 groups of 6 periods, for 19 rows.
  ASSERT_EQ(rows.size(), 1u + 3 * 6);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Sales", "02-16-2024", "02-22-2024", "0", "", "", "", "", "", "", "",
                                               "", ""}));
  // rows[3] is Sales' third period, the first with data: it starts on 03-01 and has both Sales
  // users.
  EXPECT_EQ(rows[3][1], "03-01-2024");
  EXPECT_EQ(rows[3][3], "2");

  args = TrendArgs(root, out);
  // args[7] is the --to value. All four periods then fall a year before the records, and the
  // message lists their whole span.
  args[7] = "2023-03-28";  // a year before any data
  // Removing the file first means the exists check below shows that the failed run wrote nothing.
  std::filesystem::remove(out);
  r = Headless(args);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("there are no users with data in the periods (03-01-2023 to 03-28-2023) in '" + root +
                       "/data'"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  args = TrendArgs(root, out);
  // args[9] is the --by value. Floor is not a column of people.csv.
  args[9] = "Floor";
  r = Headless(args);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("there is no HR column 'Floor' to compare by"), std::string::npos) << r.err;
}

// The number of pages pdfinfo counts.
int PdfPages(const std::string& path) {
  // Reads pdfinfo's output line by line and keeps the first "Pages:" count. It returns -1 if the
  // tool cannot run or prints no such line.
  FILE* pipe = popen(("pdfinfo '" + path + "'").c_str(), "r");
  if (!pipe) return -1;
  char line[512];
  int pages = -1;
  while (fgets(line, sizeof line, pipe))
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  pclose(pipe);
  return pages;
}

TEST(TrendMode, ReportBookEndsEachGroupsReportWithItsTrend) {
#if !defined(TENVORA_HAVE_REPORT_UI)
  GTEST_SKIP() << "a report book needs the drawing code";
#endif
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  const std::string dir = testsupport::MakeTempDir("booktrend");
  const std::string work = dir + "/work";
  // Builds a demo database of 24 users with a fixed seed. Its path is printed with a trailing
  // newline, which the next line strips.
  const Outcome demo = Headless({"--demo", "--users", "24", "--work", work, "--seed", "11"});
  ASSERT_EQ(demo.code, 0) << demo.err;
  const std::string db = demo.out.substr(0, demo.out.size() - 1);
  // With a folder as the target (note the trailing slash) and --by, one report file is written per
  // group. The plain run has no trend pages, and the book run adds them.
  Outcome plain = Headless({"--report", db, "--by", "Department", dir + "/plain/"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  Outcome book = Headless({"--report", db, "--by", "Department", dir + "/book/", "--trend-periods", "3"});
  ASSERT_EQ(book.code, 0) << book.err;
  std::string sameFiles = plain.out;
  // "/plain/" is 7 characters. Swapping every occurrence for "/book/" checks that both runs write
  // the same set of file names.
  for (size_t at; (at = sameFiles.find("/plain/")) != std::string::npos;) sameFiles.replace(at, 7, "/book/");
  EXPECT_EQ(book.out, sameFiles);
  BuildPeriod period;
  // The expected periods are 3 periods of the database's own length, ending on its last day.
  ASSERT_TRUE(reportview::PeriodOfFile(db, &period));
  const std::vector<BuildPeriod> periods = reportview::TrendPeriods(period.to, 3, period.Days());
  int groups = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/book")) {
    const std::string name = entry.path().filename().string();
    // The contents file belongs to no group.
    if (name == "00 Contents.pdf") continue;
    ++groups;
    // Strips a 3-character prefix and the ".pdf" ending. For example, "01 Sales.pdf" (12
    // characters) gives substr(3, 5), which is "Sales".
    const std::string group = name.substr(3, name.size() - 7);
    // The group's report, then its trend beside the whole group's, on pages of their own.
    const int pages = PdfPages(entry.path().string()), reportPages = PdfPages(dir + "/plain/" + name);
    // The book file must have more pages than the plain report of the same group, because of the
    // trend pages.
    EXPECT_GT(pages, reportPages) << name;
    const std::string text = PdfText(entry.path().string());
    const size_t trend = text.find("Trend over 3 periods by Department");
    ASSERT_NE(trend, std::string::npos) << name;
    // Searching from the trend heading makes sure the group, Everybody and each period appear on
    // the trend pages and not only in the report.
    EXPECT_NE(text.find(group, trend), std::string::npos) << name;
    EXPECT_NE(text.find("Everybody", trend), std::string::npos) << name;
    for (const BuildPeriod& p : periods)
      EXPECT_NE(text.find(reportview::PeriodRangeText(p.from, p.to), trend), std::string::npos) << name;
  }
  EXPECT_GT(groups, 2);

  // Trend pages without --by, or 61 periods (one over the maximum of 60), are usage mistakes and
  // exit with code 2.
  EXPECT_EQ(Headless({"--report", db, dir + "/x.pdf", "--trend-periods", "3"}).code, 2);
  EXPECT_EQ(Headless({"--report", db, "--by", "Department", dir + "/b2/", "--trend-periods", "61"}).code, 2);
  // A database that names no period has no periods to trend.
  const std::string other = dir + "/work/Everything-DEMO.hsr";
  std::filesystem::copy_file(db, other);
  const Outcome noPeriod = Headless({"--report", other, "--by", "Department", dir + "/b3/", "--trend-periods", "3"});
  EXPECT_EQ(noPeriod.code, 1);
  EXPECT_NE(noPeriod.err.find("the trend pages need a period database"), std::string::npos) << noPeriod.err;
}

TEST(TrendMode, CommandLineMistakesExitTwoWithOneLine) {
  const std::vector<std::string> base = {"--trend", "x.csv", "--periods", "12", "--length", "30"};
  struct Case {
    // An option already in base has its value replaced, and any other option is appended with its
    // value.
    const char* option;  // replaced or added
    const char* value;
    const char* says;
  };
  for (const Case& c : {Case{"--periods", "1", "--periods takes a number from 2 to 60, not '1'"},
                        Case{"--periods", "61", "--periods takes a number from 2 to 60"},
                        Case{"--periods", "twelve", "--periods takes"}, Case{"--periods", "-3", "--periods takes"},
                        Case{"--periods", "12x", "--periods takes"},
                        Case{"--length", "0", "--length takes a number of days from 1 to 366, not '0'"},
                        Case{"--length", "367", "--length takes"},
                        Case{"--to", "2024-02-30", "bad date '2024-02-30'"},
                        Case{"--to", "28.03.2024", "bad date"}}) {
    std::vector<std::string> args = base;
    bool replaced = false;
    // i+1 < size makes sure the value slot exists. Here, only --to is missing from base and gets
    // appended.
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == c.option) {
        args[i + 1] = c.value;
        replaced = true;
      }
    if (!replaced) args.insert(args.end(), {c.option, c.value});
    const Outcome r = Headless(args);
    EXPECT_EQ(r.code, 2) << c.option << " " << c.value;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The error text must be exactly one line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A wrong extension, or a missing --periods or --length, is also a usage mistake.
  EXPECT_EQ(Headless({"--trend", "x.txt", "--periods", "12", "--length", "30"}).code, 2);
  EXPECT_EQ(Headless({"--trend", "x.png", "--periods", "12", "--length", "30"}).code, 2);
  EXPECT_EQ(Headless({"--trend", "x.csv", "--length", "30"}).code, 2);
  EXPECT_EQ(Headless({"--trend", "x.csv", "--periods", "12"}).code, 2);
  // The smallest and largest allowed go through to the work (which fails here for want of data).
  const std::string empty = testsupport::MakeTempDir("nodata");
  // The bounds 2/1 and 60/366 pass validation. The run then fails later, with exit code 1, because
  // the data folder does not exist.
  for (const auto& [n, days] : {std::pair{"2", "1"}, std::pair{"60", "366"}}) {
    const Outcome r = Headless({"--trend", empty + "/x.csv", "--periods", n, "--length", days, "--data",
                                empty + "/missing"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot read the data folder '" + empty + "/missing'"), std::string::npos) << r.err;
  }
}

}  // namespace
