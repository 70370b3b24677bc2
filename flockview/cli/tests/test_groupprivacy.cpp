// Group reports under a minimum group size (--min-group, MinGroupSize) and pseudonymised exports,
// run as the command line runs them: no login, name or e-mail of a member of a hidden group may
// appear in any byte written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "common/pseudonym.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/databaseaccess.h"
#include "flockview/cli/tests/headlessrun.h"
#include "flockview/reports/core/csvexport.h"
#include "platform/registry.h"
#include "testsupport/testenv.h"

using namespace flockview;
namespace fs = std::filesystem;

namespace {

using flockview::clitest::Headless;
using flockview::clitest::Outcome;
using platform::Hive;

// Registry key read for MinGroupSize and its MinGroupSize_Locked flag, in either hive; the first
// test writes the machine-hive lock and the user's own value under this same path.
const char* const kFlockviewKeyPath = "Software\\Tenvora\\Flockview\\Flockview";
// Machine-hive key whose value "Individual Copy" holds the pseudonym key; the export test reads it
// after first use and then overwrites it with another key and a damaged one.
const char* const kKeysPath = "Software\\Tenvora\\Flockview\\PseudonymKeys";

// Deletes the whole user branch and the machine-hive product key, which holds both the lock and
// the pseudonym key, then resets database access, so no lock, key or password carries from one
// test to the next; SetUp and TearDown both call it.
void ForgetSettings() {
  platform::Registry& reg = platform::Registry::Default();
  reg.DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
  reg.DeleteKey(Hive::LocalMachine, "Software\\Tenvora\\Flockview");
  ResetDatabaseAccess();
}

// Returns the text pdftotext extracts from one file, with layout kept; its error output is
// discarded, and the result is empty when the pipe cannot be started.
std::string PdfText(const std::string& path) {
  std::string text;
  FILE* pipe = popen(("pdftotext -layout '" + path + "' - 2>/dev/null").c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  // Reads the tool's standard output in chunks of up to 4096 bytes until fread returns 0.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127 valid for std::tolower.
// The expected pseudonyms are computed over these lowercased logins and e-mails.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The four HR columns the privacy checks need: three that must never leak from a hidden group, and
// the department that decides the group.
struct Person {
  std::string login, name, email, department;
};

// The demo company's people, from its HR library (Login, Name, Email, EmployeeID, Location, Department).
std::vector<Person> DemoPeople(const std::string& work) {
  std::vector<Person> people;
  std::istringstream library(testsupport::ReadFile(work + "/demouserlib.txt"));
  std::string line;
  // The first line is the column header and is skipped.
  std::getline(library, line);
  while (std::getline(library, line)) {
    // Removes a trailing carriage return, so a CRLF library gives the same cells as an LF one.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    // Cells are split at every comma; rows with fewer than six cells are dropped, and cell 5 is
    // taken as the department.
    if (cells.size() >= 6) people.push_back({cells[0], cells[1], cells[2], cells[5]});
  }
  return people;
}

// Each test starts from a fresh demo company of 40 users built with seed 29, its people, and a
// count of people per department.
class GroupPrivacyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetSettings();
    dir_ = testsupport::MakeTempDir("privacy");
    work_ = dir_ + "/work";
    Outcome demo = Headless({"--demo", "--users", "40", "--work", work_, "--seed", "29"});
    ASSERT_EQ(demo.code, 0) << demo.err;
    // The demo prints the database path and a line end; dropping the last character leaves the
    // path.
    db_ = demo.out.substr(0, demo.out.size() - 1);
    people_ = DemoPeople(work_);
    // sizes_ maps each department name to its head count, ordered by name.
    for (const Person& p : people_) ++sizes_[p.department];
    // The checks below need at least three departments.
    ASSERT_GT(sizes_.size(), 2u);
  }
  void TearDown() override { ForgetSettings(); }
  std::string dir_, work_, db_;
  std::vector<Person> people_;
  std::map<std::string, int> sizes_;
};

TEST_F(GroupPrivacyTest, MinGroupOutOfRangeIsAUsageErrorAndALockIsNeverLowered) {
  // The rejected values cover a negative number, one past the top of the range, text, an empty
  // value, trailing characters and a leading plus sign; each is a usage error with exit code 2.
  for (const char* bad : {"-1", "1001", "x", "", "12x", "+3"}) {
    Outcome r = Headless({"--report", db_, dir_ + "/r.txt", "--min-group", bad});
    EXPECT_EQ(r.code, 2) << bad << ": " << r.err;
    EXPECT_NE(r.err.find("--min-group takes a whole number from 0 to 1000"), std::string::npos) << r.err;
  }
  for (const char* good : {"0", "1000"})
    EXPECT_EQ(Headless({"--report", db_, dir_ + "/r.txt", "--min-group", good}).code, 0) << good;

  // The organisation locks 10 in the machine hive; the user's own 0 does not count.
  platform::Registry& reg = platform::Registry::Default();
  // A locked machine value of 10 outranks the user's 0 written two lines below.
  ASSERT_EQ(reg.SetNumber(Hive::LocalMachine, kFlockviewKeyPath, "MinGroupSize", 10), 0);
  ASSERT_EQ(reg.SetNumber(Hive::LocalMachine, kFlockviewKeyPath, "MinGroupSize_Locked", 1), 0);
  ASSERT_EQ(reg.SetNumber(Hive::CurrentUser, kFlockviewKeyPath, "MinGroupSize", 0), 0);
  CAppConfig config(common::SettingsStore::Instance());
  EXPECT_EQ(config.MinGroupSize(), 10);
  EXPECT_TRUE(config.MinGroupSizeLocked());
  // The write reports success (0), but the locked value still wins when it is read back.
  EXPECT_EQ(config.WriteNumber("MinGroupSize", 3), 0);
  EXPECT_EQ(config.MinGroupSize(), 10);
  // Asking for less than the lock is not a usage error but a refused run, with exit code 1 and a
  // message that names the locked value.
  Outcome lower = Headless({"--report", db_, dir_ + "/r.txt", "--min-group", "9"});
  EXPECT_EQ(lower.code, 1);
  EXPECT_NE(lower.err.find("the setting MinGroupSize is locked at 10"), std::string::npos) << lower.err;
  EXPECT_EQ(Headless({"--report", db_, dir_ + "/r.txt", "--min-group", "10"}).code, 0);
  EXPECT_EQ(Headless({"--report", db_, dir_ + "/r.txt", "--min-group", "25"}).code, 0);
  // An empty string means the override was accepted; raising the floor above a lock is allowed,
  // and 25 then holds.
  EXPECT_EQ(config.OverrideMinGroupSize(25), "");
  EXPECT_EQ(config.MinGroupSize(), 25);
  // Unlocked, the user's value holds and --min-group may lower it for one run.
  ASSERT_EQ(reg.SetNumber(Hive::LocalMachine, kFlockviewKeyPath, "MinGroupSize_Locked", 0), 0);
  ASSERT_EQ(reg.SetNumber(Hive::CurrentUser, kFlockviewKeyPath, "MinGroupSize", 7), 0);
  CAppConfig unlocked(common::SettingsStore::Instance());
  EXPECT_EQ(unlocked.MinGroupSize(), 7);
  // Without the lock the override may go below the stored 7, here to 2.
  EXPECT_EQ(unlocked.OverrideMinGroupSize(2), "");
  EXPECT_EQ(unlocked.MinGroupSize(), 2);
}

TEST_F(GroupPrivacyTest, ABookReportsNoGroupUnderKAndNamesNoMemberOfOne) {
#if !defined(TENVORA_HAVE_REPORT_UI)
  // Without the drawing code no PDF book can be made, so the test is skipped.
  GTEST_SKIP() << "a report book needs the drawing code";
#endif
  // K = 0, K = 1, and K around the size of a middle department (its size - 1, size, size + 1).
  std::vector<int> sizes;
  for (const auto& [d, n] : sizes_) sizes.push_back(n);
  std::sort(sizes.begin(), sizes.end());
  // Upper median of the department sizes; for sizes {3, 5, 8, 12} it is 8, and K runs over 0, 1,
  // 7, 8 and 9.
  const int middle = sizes[sizes.size() / 2];
  for (int k : {0, 1, middle - 1, middle, middle + 1}) {
    const std::string folder = dir_ + "/book" + std::to_string(k);
    Outcome book = Headless({"--report", db_, "--by", "Department", folder, "--min-group", std::to_string(k)});
    ASSERT_EQ(book.code, 0) << book.err;
    const std::string contents = PdfText(folder + "/00 Contents.pdf");
    std::string everything = contents;
    // Gathers the text of every file in the book; the contents file is read a second time here,
    // which does not change any search.
    for (const auto& entry : fs::directory_iterator(folder)) everything += PdfText(entry.path().string());
    for (const auto& [department, users] : sizes_) {
      // K = 0 turns the rule off, and a department is hidden only when it has strictly fewer than
      // K users, so with K = 8 a department of 8 is reported and K = 1 hides none.
      const bool hidden = k > 0 && users < k;
      bool file = false;
      for (const auto& entry : fs::directory_iterator(folder))
        file = file || entry.path().filename().string().ends_with(" " + department + ".pdf");
      EXPECT_EQ(file, !hidden) << "K=" << k << " " << department << " (" << users << ")";
      // The contents line uses an em dash (U+2014), so it must match byte for byte.
      const std::string line = department + ": fewer than " + std::to_string(k) + " users \u2014 not reported";
      EXPECT_EQ(contents.find(line) != std::string::npos, hidden) << "K=" << k << "\n" << contents;
      if (!hidden) continue;
      for (const Person& p : people_) {
        if (p.department != department) continue;
        // No login, name or e-mail of a hidden group may appear in any page, not even in another
        // department's file.
        for (const std::string& who : {p.login, p.name, p.email}) {
          EXPECT_EQ(everything.find(who), std::string::npos) << "K=" << k << ": " << who;
        }
      }
    }
  }
  // Everybody follows the rule: a whole company under K gets no report at all.
  const std::string folder = dir_ + "/bookall";
  // K is one more than the whole company, so every department and the company total fall under it;
  // the run still succeeds, says so on standard output, and writes only the contents file.
  Outcome all = Headless({"--report", db_, "--by", "Department", folder, "--min-group",
                          std::to_string(people_.size() + 1)});
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_NE(all.out.find("Everybody: fewer than"), std::string::npos) << all.out;
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "only the contents";
}

TEST_F(GroupPrivacyTest, PseudonymisedExportIsStablePerKeyAndNamesNoOne) {
  const std::string plain = dir_ + "/plain.csv", first = dir_ + "/p1.csv", second = dir_ + "/p2.csv";
  ASSERT_EQ(Headless({"--export-csv", db_, plain}).code, 0);
  // A plain export never makes a pseudonym key.
  EXPECT_FALSE(platform::Registry::Default().Query(Hive::LocalMachine, kKeysPath, "Individual Copy"));
  Outcome one = Headless({"--export-csv", db_, first, "--pseudonymise", "--quiet"});
  ASSERT_EQ(one.code, 0) << one.err;
  // The key was made on first use and kept in the machine hive.
  const auto stored = platform::Registry::Default().Query(Hive::LocalMachine, kKeysPath, "Individual Copy");
  ASSERT_TRUE(stored);
  const std::string key = stored->text;
  // The stored key must be in the form the pseudonym library accepts.
  ASSERT_TRUE(common::IsPseudonymKey(key)) << key;
  ASSERT_EQ(Headless({"--export-csv", db_, second, "--pseudonymise", "--quiet"}).code, 0);
  const std::string bytes = testsupport::ReadFile(first);
  // Two exports with one key must match byte for byte, so each person always gets the same
  // pseudonym.
  EXPECT_EQ(bytes, testsupport::ReadFile(second)) << "the same person, the same pseudonym";
  const std::string plainBytes = testsupport::ReadFile(plain);
  // Equal line counts show that pseudonymising replaces cells but drops or adds no rows.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(plainBytes.begin(), plainBytes.end(), '\n'));
  for (const Person& p : people_) {
    // A short login may be part of a column title ("NumHotkeysUsed"): logins are looked for as cells.
    for (const std::string& who : {"\"" + p.login + "\"", p.name, p.email})
      EXPECT_EQ(bytes.find(who), std::string::npos) << who;
    EXPECT_NE(plainBytes.find("\"" + p.login + "\""), std::string::npos) << "the plain export names " << p.login;
    // The expected pseudonym is built with the same library call, on the lowercased value and with
    // the field name "login" or "email".
    EXPECT_NE(bytes.find(common::Pseudonym(key, "login", Lower(p.login))), std::string::npos) << p.login;
    EXPECT_NE(bytes.find(common::Pseudonym(key, "email", Lower(p.email))), std::string::npos) << p.email;
  }
  // Another organisation key gives other pseudonyms.
  const std::string otherKey(64, 'a');
  ASSERT_EQ(platform::Registry::Default().SetString(Hive::LocalMachine, kKeysPath, "Individual Copy", otherKey), 0);
  const std::string third = dir_ + "/p3.csv";
  ASSERT_EQ(Headless({"--export-csv", db_, third, "--pseudonymise", "--quiet"}).code, 0);
  const std::string other = testsupport::ReadFile(third);
  for (const Person& p : people_) {
    // No pseudonym made with the first key may remain once the key has changed.
    EXPECT_EQ(other.find(common::Pseudonym(key, "login", Lower(p.login))), std::string::npos);
    EXPECT_NE(other.find(common::Pseudonym(otherKey, "login", Lower(p.login))), std::string::npos);
  }
  // A damaged key is an error naming the hive, and nothing is written.
  ASSERT_EQ(platform::Registry::Default().SetString(Hive::LocalMachine, kKeysPath, "Individual Copy", "xyz"), 0);
  Outcome damaged = Headless({"--export-csv", db_, dir_ + "/p4.csv", "--pseudonymise", "--quiet"});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
  // A key that fails the check aborts the export before the output file is created.
  EXPECT_FALSE(fs::exists(dir_ + "/p4.csv"));
}

}  // namespace
