/*
 * Runs headless --report and checks its text against the report built in-process by BuildReport
 * over the same encoded records, with settings read the way the window reads them. A fixture
 * writes a three-record database for each test. The tests cover one record versus the average of
 * all, a find preset that picks records and becomes the last search, a warning when the most
 * recent search cannot be stored, report books and chart compare fields from a seeded demo
 * company, PDF and PNG output, and usage and write errors. Tests that need the drawing code skip,
 * or check the refusal, when TENVORA_HAVE_REPORT_UI is not defined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <map>
#include <sstream>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/tests/headlessrun.h"
#include "flockview/find/core/findcriteria.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/report_view/core/recordreport.h"
#include "flockview/reports/core/hsrrecord.h"
#include "testsupport/testenv.h"

using namespace flockview;

namespace {

using flockview::clitest::Headless;
using flockview::clitest::Outcome;

// Every record has 20 of 30 days in its average and 6 active hours; only the desktop risk and the
// reason differ.
std::string Encoded(int number, float risk) {
  CHSRRecord r;
  r.recordNumber = number;
  r.SetNetworkLogin("user" + std::to_string(number));
  r.EditUsage().daysInAverage = 20;
  r.EditUsage().daysInPeriod = 30;
  r.EditUsage().desktopRisk = risk;
  r.EditUsage().activeHours = 6;
  // number % 3 gives records 1, 2 and 3 the reasons 1, 2 and 0; because all three differ, the
  // averaged report shows "<Various>".
  r.EditSurvey().reason = static_cast<uint8_t>(number % 3);
  return r.Encode();
}

// The report the window would show for these encoded records of the database at path.
std::string Expected(const std::string& path, const std::vector<std::string>& encoded) {
  std::vector<CHSRRecord> records;
  for (const std::string& e : encoded) records.emplace_back(e);
  std::vector<const CHSRRecord*> set;
  // The pointers stay valid because records is not resized after they are taken, and records lives
  // until the report text has been built.
  for (const CHSRRecord& r : records) set.push_back(&r);
  CAppConfig config(common::SettingsStore::Instance());
  reportview::ReportContext context;
  // The context reads the same settings the mode reads, and only the database path is set by hand.
  // The expected text therefore matches only if the mode derives everything else from those
  // settings too.
  context.ReadSettings(config);
  context.databasePath = path;
  return reportview::BuildReport(set, context).PlainText();
}

class ReportModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDir("report");
    db_ = dir_ + "/Data From 03-01-2024 to 03-30-2024.hsr";
    // Risks are 0.25, 0.5 and 0.75; their mean of 0.5 is why the all-records report expects "50%
    // (Average)".
    for (int n = 1; n <= 3; ++n) encoded_.push_back(Encoded(n, 0.25f * static_cast<float>(n)));
    std::string bytes;
    for (const std::string& e : encoded_) bytes += e + "\n";
    ASSERT_TRUE(testsupport::WriteFile(db_, bytes));
  }
  std::string dir_, db_;
  std::vector<std::string> encoded_;
};

TEST_F(ReportModeTest, TextOfOneRecordOrTheAverageOfAll) {
  Outcome one = Headless({"--report", db_, "--records", "2", dir_ + "/one.txt"});
  ASSERT_EQ(one.code, 0) << one.err;
  // --records 2 is the second encoding, encoded_[1]; its line count goes into the exact summary
  // message the mode prints.
  const std::string expected = Expected(db_, {encoded_[1]});
  const auto lines = std::count(expected.begin(), expected.end(), '\n');
  EXPECT_EQ(one.out, "Wrote the report of 1 record (" + std::to_string(lines) + " lines) to " + dir_ + "/one.txt\n");
  const std::string text = testsupport::ReadFile(dir_ + "/one.txt");
  EXPECT_EQ(text, expected);
  // 20 of 30 days is 66.7%, printed as 67%.
  EXPECT_NE(text.find("   Avg days of computer use: 20 of the 30 days in report period (67%)\n"), std::string::npos);

  Outcome all = Headless({"--report", db_, dir_ + "/all.txt"});
  ASSERT_EQ(all.code, 0) << all.err;
  const std::string averaged = testsupport::ReadFile(dir_ + "/all.txt");
  EXPECT_EQ(averaged, Expected(db_, encoded_));
  EXPECT_NE(averaged.find("Reason for Report: <Various>\n"), std::string::npos);
  EXPECT_NE(averaged.find("   Overall avg daily risk level: 50% (Average)\n"), std::string::npos);
}

TEST_F(ReportModeTest, AFindPresetChoosesTheRecordsAndIsTheLastSearch) {
  // Right clicks 10, 20 and 30 a day: a preset for over 15 finds records 2 and 3.
  std::vector<std::string> encoded;
  std::string bytes;
  for (int n = 1; n <= 3; ++n) {
    // Each record is rebuilt from the fixture's encoding, so only right clicks change (10, 20, 30)
    // and the risks stay 0.25, 0.5 and 0.75.
    CHSRRecord r(encoded_[static_cast<size_t>(n - 1)]);
    r.EditUsage().rightClicks = 10 * n;
    encoded.push_back(r.Encode());
    bytes += encoded.back() + "\n";
  }
  ASSERT_TRUE(testsupport::WriteFile(db_, bytes));
  find::CFindCriteria c;
  c.Page(find::CFindCriteria::kMouse).SetChecked("BRC", true);
  c.Page(find::CFindCriteria::kMouse).SetText("TRC", "15");
  ASSERT_EQ(find::StorePreset(c, dir_, "clicks", "d").status, find::StoreResult::Stored);
  Outcome r = Headless({"--report", db_, "--find", find::PresetPath(dir_, "clicks"), dir_ + "/found.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("the report of 2 records"), std::string::npos) << r.out;
  const std::string text = testsupport::ReadFile(dir_ + "/found.txt");
  // Records 2 and 3 average (0.5 + 0.75) / 2 = 0.625, which the report prints as 62%.
  EXPECT_NE(text.find("   Overall avg daily risk level: 62% (Above Average)"), std::string::npos) << text;
  EXPECT_NE(text.find("Last Search: If over 15 right clicks/day"), std::string::npos) << text;
  // A preset path that does not exist fails with exit code 1 and names the file.
  Outcome missing = Headless({"--report", db_, "--find", dir_ + "/none.hfp", dir_ + "/x.txt"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.hfp"), std::string::npos);
}

// The most recent search that cannot be stored is a warning that names the preset and why; the
// report is still written.
TEST_F(ReportModeTest, ARecentSearchThatCannotBeStoredIsAWarning) {
  find::CFindCriteria c;
  c.Page(find::CFindCriteria::kMouse).SetChecked("BRC", true);
  c.Page(find::CFindCriteria::kMouse).SetText("TRC", "15");
  ASSERT_EQ(find::StorePreset(c, dir_, "clicks", "d").status, find::StoreResult::Stored);
  // The presets folder lies below a plain file: nothing can be stored there, whoever runs this.
  ASSERT_TRUE(testsupport::WriteFile(dir_ + "/plain", "x"));
  common::SettingsStore& store = common::SettingsStore::Instance();
  // The presets folder setting is pointed below a plain file. The mode's attempt to store "+Most
  // Recent Search.hfp" there then fails, whatever the user's permissions.
  store.WriteString(platform::Hive::CurrentUser, kFlockviewKey, find::kPresetsFolderValue, dir_ + "/plain/presets");
  Outcome r = Headless({"--report", db_, "--find", find::PresetPath(dir_, "clicks"), dir_ + "/found.txt"});
  // The setting is deleted straight after the run, before any expectation can end the test, so
  // later tests see the default folder.
  store.DeleteValue(platform::Hive::CurrentUser, kFlockviewKey, find::kPresetsFolderValue);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("flockview: warning: The preset '" + dir_ + "/plain/presets/+Most Recent Search.hfp' "
                       "could not be written: a part of the path is not a folder"),
            std::string::npos)
      << r.err;
  // The failed store is only a warning: exit code 0 and the report file exists.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/found.txt"));
}

TEST_F(ReportModeTest, ABookHasOneReportPerDepartmentWithItsUsers) {
#if !defined(TENVORA_HAVE_REPORT_UI)
  GTEST_SKIP() << "a report book needs the drawing code";
#endif
  const std::string work = dir_ + "/work";
  // A fixed seed gives the same demo company on every run. The mode prints the new database path
  // followed by a newline, which the next line strips.
  Outcome demo = Headless({"--demo", "--users", "24", "--work", work, "--seed", "11"});
  ASSERT_EQ(demo.code, 0) << demo.err;
  const std::string db = demo.out.substr(0, demo.out.size() - 1);
  // Users per department, from the demo company's HR library (column 6).
  std::map<std::string, int> expected;
  std::istringstream library(testsupport::ReadFile(work + "/demouserlib.txt"));
  std::string line;
  // The first line is the header row and is skipped.
  std::getline(library, line);
  while (std::getline(library, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    ASSERT_GE(cells.size(), 6u);
    // Column 6 (index 5) holds the department; counting its values gives the users expected in
    // each department's report.
    ++expected[cells[5]];
  }
  // At least two departments are needed, or the book would not show that it splits.
  ASSERT_GT(expected.size(), 1u);
  int all = 0;
  for (const auto& [department, users] : expected) all += users;
  // The output path ends in a slash, and the book is written as files inside that folder.
  Outcome book = Headless({"--report", db, "--by", "Department", dir_ + "/book/"});
  ASSERT_EQ(book.code, 0) << book.err;
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/book/00 Contents.pdf").rfind("%PDF", 0), 0u);
  int number = 1;
  // std::map iterates departments in sorted order, and the files are expected to be numbered 01,
  // 02 and so on in that order after "00 Contents.pdf". Each file's line in the output gives its
  // user count, singular for 1.
  for (const auto& [department, users] : expected) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d ", number++);
    const std::string path = dir_ + "/book/" + name + department + ".pdf";
    EXPECT_EQ(testsupport::ReadFile(path).rfind("%PDF", 0), 0u) << path;
    const std::string count = std::to_string(users) + (users == 1 ? " user\n" : " users\n");
    EXPECT_NE(book.out.find(path + ": " + count), std::string::npos) << book.out;
  }
  EXPECT_NE(book.out.find("Everybody.pdf: " + std::to_string(all) + " users\n"), std::string::npos) << book.out;
  // Grouping by a column the HR file lacks fails with exit code 1.
  EXPECT_EQ(Headless({"--report", db, "--by", "Nonesuch", dir_ + "/book2/"}).code, 1);
}

TEST_F(ReportModeTest, WithoutCompareTheChartsCompareByTheWindowsCompareFields) {
#if !defined(TENVORA_HAVE_REPORT_UI)
  GTEST_SKIP() << "the charts need the drawing code";
#endif
  const std::string work = dir_ + "/work";
  Outcome demo = Headless({"--demo", "--users", "12", "--work", work, "--seed", "5"});
  ASSERT_EQ(demo.code, 0) << demo.err;
  const std::string db = demo.out.substr(0, demo.out.size() - 1);
  // The output name depends only on how many extra arguments there are, so calls with equal counts
  // overwrite one file; each result is read before the next call.
  auto image = [&](std::vector<std::string> extra) {
    const std::string out = dir_ + "/r" + std::to_string(extra.size()) + ".png";
    std::vector<std::string> args = {"--report", db};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(out);
    Outcome r = Headless(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return testsupport::ReadFile(out);
  };
  // The window's defaults are Location and Department.
  const std::string byDefault = image({});
  ASSERT_FALSE(byDefault.empty());
  // With no --compare, the image must equal one drawn with Location,Department given explicitly;
  // swapping the order must draw a different image.
  EXPECT_EQ(byDefault, image({"--compare", "Location,Department"}));
  const std::string swapped = image({"--compare", "Department,Location"});
  EXPECT_NE(byDefault, swapped);
  // The fields chosen in the window's compare boxes.
  CAppConfig config(common::SettingsStore::Instance());
  // Written through CAppConfig into the same settings store the mode reads, as the window's
  // compare boxes would save them.
  config.WriteString("CompField0", "Department");
  config.WriteString("CompField1", "Location");
  EXPECT_EQ(image({}), swapped);
  // A saved name this HR file lacks leaves its charts unchosen; it is no error.
  config.WriteString("CompField0", "Nonesuch");
  // An unknown saved field still exits 0, as the lambda checks, but draws a different image. The
  // same name passed through --compare is an error with exit code 1.
  EXPECT_NE(image({}), byDefault);
  EXPECT_EQ(Headless({"--report", db, "--compare", "Nonesuch", dir_ + "/x.png"}).code, 1);
}

TEST_F(ReportModeTest, PdfAndPngThroughTheDrawingCode) {
#if !defined(TENVORA_HAVE_REPORT_UI)
  // A build without Qt says so instead of writing a file.
  Outcome none = Headless({"--report", db_, dir_ + "/r.pdf"});
  // Without the drawing code, a .pdf output is refused with exit code 1, and no file is written.
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("draws no PDF or PNG"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/r.pdf"), "");
  return;
#endif
  Outcome pdf = Headless({"--report", db_, dir_ + "/r.pdf"});
  ASSERT_EQ(pdf.code, 0) << pdf.err;
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/r.pdf").rfind("%PDF", 0), 0u);
  Outcome png = Headless({"--report", db_, "--records", "1,3", dir_ + "/r.png"});
  ASSERT_EQ(png.code, 0) << png.err;
  // A PNG file begins with byte 0x89 followed by "PNG".
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/r.png").rfind("\x89PNG", 0), 0u);
}

TEST_F(ReportModeTest, MissingInputsAndFailedWritesAreErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const std::string out = dir_ + "/x.txt";
  // Exit code 2 marks usage errors: a bad number, a bad extension, a missing operand, or options
  // that do not go together. Exit code 1 marks well-formed runs that fail on missing data or a
  // write.
  const Case cases[] = {
      {{"--report", db_, "--records", "9", out}, 1, "has no record 9"},
      {{"--report", db_, "--records", "1,x", out}, 2, "bad record number 'x'"},
      {{"--report", dir_ + "/none.hsr", out}, 1, "'" + dir_ + "/none.hsr' does not exist"},
      {{"--report", db_, dir_ + "/x.doc"}, 2, "must end in .txt, .pdf or .png"},
      {{"--report", db_}, 2, "--help"},  // the table counts the operands
      {{"--report", db_, "--compare", "Department", out}, 1, "no HR column 'Department'"},
      {{"--report", db_, "--records", "1", "--find", "p.hfp", out}, 2, "do not go together"},
      {{"--report", db_, dir_ + "/no/such/folder/r.txt"}, 1, "cannot write '" + dir_ + "/no/such/folder/r.txt'"},
#if defined(TENVORA_HAVE_REPORT_UI)
      {{"--report", db_, dir_ + "/no/such/folder/r.pdf"}, 1, "cannot write '" + dir_ + "/no/such/folder/r.pdf'"},
#endif
  };
  for (const Case& c : cases) {
    Outcome r = Headless(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No case may print anything on standard output, including a "Wrote the report" line.
    EXPECT_EQ(r.out, "") << c.message;
  }
  // None of the cases succeeds, so the shared output file is never written.
  EXPECT_FALSE(testsupport::ReadFile(out).size());
}

}  // namespace
