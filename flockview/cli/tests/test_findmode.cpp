// flockview --find: a preset against a database in the three modes, the found-set file, Hide
// Resolved, and the failures (invalid find, missing inputs, HR criteria without HR data).
#include <gtest/gtest.h>

#include <sstream>

#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/tests/headlessrun.h"
#include "flockview/find/core/findcriteria.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/reports/core/hsrrecord.h"
#include "platform/shell.h"
#include "testsupport/testenv.h"

using namespace flockview;

namespace {

using flockview::clitest::Headless;
using flockview::clitest::Outcome;

class FindModeTest : public ::testing::Test {
 protected:
  // Each test starts from six records with 10 times their number in right clicks, so 10 to 60.
  // Hide Resolved is written as off.
  void SetUp() override {
    dir = testsupport::MakeTempDir("findmode");
    db = dir + "/db.hsr";
    std::string bytes;
    // Records 1..6 with right clicks 10 x number; record 5 is resolved.
    for (int n = 1; n <= 6; ++n) {
      CHSRRecord r;
      r.recordNumber = n;
      r.SetNetworkLogin("user" + std::to_string(n));
      r.EditUsage().rightClicks = 10 * n;
      r.reportStatus = n == 5 ? kResolved : kNoActionYet;
      // The database file holds one encoded record per line.
      bytes += r.Encode() + "\n";
    }
    ASSERT_TRUE(testsupport::WriteFile(db, bytes));
    common::SettingsStore::Instance().WriteNumber(platform::Hive::CurrentUser, kFlockviewKey,
                                                  "HideResolved", 0);
  }
  // A preset finding right clicks over n.
  std::string Preset(const std::string& name, int over) {
    find::CFindCriteria c;
    // BRC is checked and TRC gets the threshold on the mouse page. The outputs describe this as
    // "If over N right clicks/day".
    c.Page(find::CFindCriteria::kMouse).SetChecked("BRC", true);
    c.Page(find::CFindCriteria::kMouse).SetText("TRC", std::to_string(over));
    // The preset is stored in the test folder, and its path is returned for --find.
    EXPECT_EQ(find::StorePreset(c, dir, name, "d").status, find::StoreResult::Stored);
    return find::PresetPath(dir, name);
  }
  std::string dir, db;
};

}  // namespace

TEST_F(FindModeTest, NewAndOrWithFoundFile) {
  Outcome r = Headless({"--find", Preset("over20", 20), db});
  ASSERT_EQ(r.code, 0) << r.err;
  // Output is the description, then the found record numbers. Over 20 keeps 30 to 60, which are
  // records 3 to 6.
  EXPECT_EQ(r.out, "If over 20 right clicks/day\n3\n4\n5\n6\n");
  // The output of one find is the found set of the next.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/found.txt", r.out));
  // With and, the found set 3 to 6 narrows to those over 40: records 5 and 6.
  Outcome a = Headless({"--find", Preset("over40", 40), db, "--mode", "and", "--within", dir + "/found.txt"});
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, "If over 40 right clicks/day\n5\n6\n");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/two.txt", "2\n6\n"));
  // With or, the given set {2, 6} joins {5, 6}, giving 2, 5, 6.
  Outcome o = Headless({"--find", Preset("over40", 40), db, "--mode", "or", "--within", dir + "/two.txt"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "If over 40 right clicks/day\n2\n5\n6\n");
  // and/or without --within start from every record.
  EXPECT_EQ(Headless({"--find", Preset("over40", 40), db, "--mode", "and"}).out,
            "If over 40 right clicks/day\n5\n6\n");
}

TEST_F(FindModeTest, HideResolvedAndRecentSearch) {
  common::SettingsStore::Instance().WriteNumber(platform::Hive::CurrentUser, kFlockviewKey,
                                                "HideResolved", 1);
  Outcome r = Headless({"--find", Preset("over20", 20), db});
  ASSERT_EQ(r.code, 0) << r.err;
  // With Hide Resolved on, record 5 drops from the result.
  EXPECT_EQ(r.out, "If over 20 right clicks/day\n3\n4\n6\n");
  const std::string folder = find::PresetsFolder(common::SettingsStore::Instance());
  // The run also stores itself as the most recent search in the presets folder, with a "Recent
  // search: " description.
  EXPECT_EQ(find::ReadPresetDescription(find::PresetPath(folder, find::kMostRecentSearch)),
            "Recent search: If over 20 right clicks/day");
}

TEST_F(FindModeTest, Failures) {
  // Nothing checked: the invalid-find message, exit 1, nothing on standard output.
  find::CFindCriteria empty;
  ASSERT_EQ(find::StorePreset(empty, dir, "empty", "").status, find::StoreResult::Stored);
  // A preset with nothing checked exits 1 and prints nothing on standard output.
  Outcome r = Headless({"--find", find::PresetPath(dir, "empty"), db});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Invalid 'Find': You have not specified anything to find."), std::string::npos);

  r = Headless({"--find", dir + "/none.hfp", db});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "flockview: cannot read the preset '" + dir + "/none.hfp': no such file or folder\n");
  r = Headless({"--find", Preset("p", 1), dir + "/none.hsr"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("'" + dir + "/none.hsr'"), std::string::npos);

  // A found-set file's first line is its description. "x7" on the third line is not a number.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/bad.txt", "desc\n3\nx7\n"));
  r = Headless({"--find", Preset("p", 1), db, "--mode", "and", "--within", dir + "/bad.txt"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 3 is not a record number"), std::string::npos);

  // These are usage errors with code 2: an unknown mode, no database, and --within without --mode.
  EXPECT_EQ(Headless({"--find", Preset("p", 1), db, "--mode", "xor"}).code, 2);
  EXPECT_EQ(Headless({"--find", Preset("p", 1)}).code, 2);
  EXPECT_EQ(Headless({"--find", Preset("p", 1), db, "--within", dir + "/bad.txt"}).code, 2);

  // A preset that finds by an HR column no HR data provides is refused, not silently widened.
  testsupport::WriteFile(dir + "/hr.hfp", "PDESC=x\nT\xB9" "F=Boston\nB\xB9" "F=1\n");
  r = Headless({"--find", dir + "/hr.hfp", db});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("HR data key column 1"), std::string::npos);
}

TEST_F(FindModeTest, FindsByHrColumn) {
  const std::string hr = dir + "/hr.csv";
  // Site is matched without regard to case, so "Boston" and "boston" match BOSTON, giving users 2
  // and 4. Lima does not match.
  ASSERT_TRUE(testsupport::WriteFile(hr, "PKey=Login,Name,Key=Site\nuser2,B,Boston\nuser4,D,boston\nuser5,E,Lima\n"));
  // The rights file beside the HR file lets the operator see every user.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/UMAccess.txt", platform::UserName() + ",+\n"));
  testsupport::WriteFile(dir + "/hr.hfp", "PDESC=x\nT\xB9" "F=BOSTON\nB\xB9" "F=1\n");
  Outcome r = Headless({"--find", dir + "/hr.hfp", db, "--hr", hr});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "If Site is \"BOSTON\"\n2\n4\n");
}

TEST_F(FindModeTest, WarningsCarryTheProgramNameAndQuietSilencesThem) {
  // No shared settings file here: the window warns, so does --find, as every mode does.
  Outcome loud = Headless({"--find", Preset("over20", 20), db});
  EXPECT_EQ(loud.code, 0) << loud.err;
  // The warning is the first text on standard error and carries the "flockview: warning: " prefix.
  EXPECT_EQ(loud.err.rfind("flockview: warning: The shared settings file", 0), 0u) << loud.err;
  Outcome quiet = Headless({"--find", Preset("over20", 20), db, "--quiet"});
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.err, "");
  // --quiet changes only standard error. The found records stay the same.
  EXPECT_EQ(quiet.out, loud.out);
}
