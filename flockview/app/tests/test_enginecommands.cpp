/*
 * Tests the command-line entry points, which take an argument vector, an output stream, an error
 * stream and a scripted UI and return an exit code. Bad arguments give 2 and put usage text on the
 * error stream; a run that fails gives 1; success gives 0. The demo command prints the path of the
 * period file it built, and the export command then reads that file. Tests that use settings
 * delete the registry tree first, so no earlier test leaks into them.
 */
#include "flockview/app/core/enginecommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/localcalendar.h"
#include "flockview/app/core/appconfig.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

namespace fs = std::filesystem;

TEST(EngineCommands, DatesAreRealCalendarDates) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"2024-03-01", true}, {"2024-02-29", true}, {"2023-02-29", false},
               {"2024-04-31", false}, {"2024-13-01", false}, {"2024-3-1", true},
               {"2024-03-01x", false}, {"yesterday", false}, {"", false}};
  for (const Case& c : cases) {
    int64_t t = 0;
    EXPECT_EQ(ParseCommandDate(c.text, &t), c.ok) << c.text;
  }
  int64_t t = 0;
  ASSERT_TRUE(ParseCommandDate("2024-03-01", &t));
  // A good date gives local midnight of that day.
  EXPECT_EQ(t, common::LocalDate(2024, 3, 1));
}

TEST(EngineCommands, BadArgumentsExitWithTwo) {
  platform::ScriptedUserInteraction ui;
  std::ostringstream out, err;
  // A lone --from, a range that ends before it starts, --to with no value, an unknown option and a
  // stray positional word.
  const std::vector<std::vector<std::string>> bad = {
      {"--from", "2024-03-01"},
      {"--from", "2024-03-10", "--to", "2024-03-01"},
      {"--to"},
      {"--frobnicate"},
      {"stray"},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(RunBuildCommand(args, out, err, ui), 2) << args[0];
  }
  EXPECT_EQ(RunDemoCommand({"--users", "0"}, out, err, ui), 2);
  // 4294967296 is one past the largest 32-bit unsigned value; "7x" has trailing text.
  for (const char* seed : {"x", "-1", "4294967296", "", "7x"})
    EXPECT_EQ(RunDemoCommand({"--seed", seed}, out, err, ui), 2) << seed;
  EXPECT_EQ(RunDemoCommand({"--seed"}, out, err, ui), 2);
  EXPECT_EQ(RunExportCsvCommand({"only-one.hsr"}, out, err, ui), 2);
  EXPECT_EQ(RunExportCsvCommand({"a.hsr", "b.csv", "--records", "1,x"}, out, err, ui), 2);
  // No failure writes anything to standard output.
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("usage: flockview --build"), std::string::npos);
}

TEST(EngineCommands, DemoThenExportOfChosenRecords) {
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  const std::string work = testsupport::MakeTempDir("cmd");
  platform::ScriptedUserInteraction ui;
  std::ostringstream out, err;
  ASSERT_EQ(RunDemoCommand({"--users", "12", "--work", work}, out, err, ui), 0) << err.str();
  std::string path = out.str();
  ASSERT_FALSE(path.empty());
  // Drops the newline that ends the printed path.
  path.pop_back();  // the line end
  // rfind with start 0 succeeds only at position 0, so this checks a prefix.
  EXPECT_EQ(path.rfind(work + "/Data From ", 0), 0u);
  EXPECT_TRUE(fs::exists(path));

  // A second run with the same size reuses the company and the period file.
  std::ostringstream again;
  ASSERT_EQ(RunDemoCommand({"--users", "12", "--work", work}, again, err, ui), 0);
  // The second run prints the same path as the first.
  EXPECT_EQ(again.str(), out.str());

  std::ostringstream exported;
  ASSERT_EQ(RunExportCsvCommand({path, work + "/out.csv", "--records", "2,5"}, exported, err, ui), 0);
  std::istringstream csv(testsupport::ReadFile(work + "/out.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  // A header line plus the two chosen records.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("2,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("5,", 0), 0u);

  std::ostringstream none;
  // A missing input file is a failed run, not bad arguments.
  EXPECT_EQ(RunExportCsvCommand({work + "/missing.hsr", work + "/x.csv"}, none, err, ui), 1);
}

TEST(EngineCommands, TheSameSeedMakesTheSameDemoCompany) {
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  platform::ScriptedUserInteraction ui;
  auto make = [&](const std::string& seed) {
    const std::string work = testsupport::MakeTempDir("seed");
    std::ostringstream out, err;
    EXPECT_EQ(RunDemoCommand({"--users", "10", "--work", work, "--seed", seed}, out, err, ui), 0) << err.str();
    return work;
  };
  const std::string a = make("4242"), b = make("4242"), c = make("4243");
  const std::string library = testsupport::ReadFile(a + "/demouserlib.txt");
  EXPECT_EQ(testsupport::ReadFile(b + "/demouserlib.txt"), library);
  EXPECT_NE(testsupport::ReadFile(c + "/demouserlib.txt"), library);
  // Skips the header row and takes the login, the first field of the first employee.
  const size_t row = library.find('\n') + 1;
  const std::string first = library.substr(row, library.find(',', row) - row);
  // Records of the same day carry the same numbers (their time of day is the run's).
  EXPECT_EQ(fs::file_size(a + "/" + first + ".tid"), fs::file_size(b + "/" + first + ".tid"));
  EXPECT_EQ(testsupport::ReadFile(a + "/" + first + ".kuf"), testsupport::ReadFile(b + "/" + first + ".kuf"));
  // A seed always makes the company anew, even when one of that size is there from today.
  const std::string work = a;
  std::ostringstream out, err;
  // Spoils the keyboard file so the next check shows that the seeded run wrote it again.
  testsupport::WriteFile(work + "/" + first + ".kuf", "changed");
  ASSERT_EQ(RunDemoCommand({"--users", "10", "--work", work, "--seed", "4242"}, out, err, ui), 0);
  EXPECT_EQ(testsupport::ReadFile(work + "/" + first + ".kuf"), testsupport::ReadFile(b + "/" + first + ".kuf"));
}

TEST(EngineCommands, SyncWithoutAFilingLocationFails) {
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  platform::ScriptedUserInteraction ui;
  std::ostringstream out, err;
  // With the registry tree deleted, no filing location is set and sync fails.
  EXPECT_EQ(RunSyncCommand({}, out, err, ui), 1);
  EXPECT_NE(err.str().find("filing location"), std::string::npos);
}

}  // namespace
}  // namespace flockview
