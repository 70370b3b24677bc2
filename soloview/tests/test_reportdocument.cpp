/*
 * Tests of the report document and its open rules: which files skip the password, how companion
 * report and keyboard file names are formed, and how loading a sample data file with its
 * companions fills in days, report flags, graphs and a scrollable window. The fixture creates a
 * registry in a temporary folder made for the test. It builds a settings store over that registry
 * and the document over those settings. Tests that compute days fix the local time zone and the
 * document's clock first, because window ends and day boundaries depend on both.
 */
#include <gtest/gtest.h>

#include "common/settingsstore.h"
#include "common/localcalendar.h"
#include "soloview/core/reportdocument.h"
#include "soloview/tests/samplefile.h"
#include "soloview/tests/tztest.h"
#include "testsupport/testenv.h"

using namespace soloview;
using soloview_test::Day;

namespace {
// Members are built in declaration order and each takes the one declared before it, so the order
// must stay: folder, registry, store, settings, document.
struct Doc : ::testing::Test {
  std::string dir = testsupport::MakeTempDir("doc");
  platform::Registry reg{dir + "/user.reg", dir + "/machine.reg"};
  common::SettingsStore store{&reg};
  SoloviewSettings settings{store};
  ReportDocument doc{settings};
};
}  // namespace

TEST(OpenRules, PasswordIsSkippedForSamplesOwnFilesAndTheToken) {
  struct Case {
    const char* path;
    const char* user;
    bool token;
    bool needed;
  } cases[] = {
      {"/data/SAMPLE/x.tid", "bob", false, false},
      {"/data/mySampleUser.tid", "bob", false, false},
      {"/data/jbob.tid", "bob", false, false},
      {"/data/JBOB.tid", "bob", false, true},      // the user name match is case-sensitive
      {"/bob/other.tid", "bob", false, true},      // only the file name counts
      {"C:\\bob\\other.tid", "bob", false, true},
      {"C:\\data\\UndefinedUser1.tid", "", false, false},
      {"/data/other.tid", "bob", true, false},
  };
  // The path is streamed into the failure message so that a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(PasswordNeeded(c.path, c.user, c.token), c.needed) << c.path;
}

TEST(OpenRules, CompanionFilePaths) {
  EXPECT_EQ(ReportFilePath("/x/Dir/User.TID"), "/x/dir/user.hsr");
  EXPECT_EQ(ReportFilePath("/x/user.dat"), "/x/user.dat");
  EXPECT_EQ(KeyboardFilePath("/x/User.TID"), "/x/User.kuf");
  // When the folder or file name has capitals, the name as given comes first and the lowercased
  // form second; an all-lowercase path gives a single candidate.
  EXPECT_EQ(ReportFileCandidates("/x/Dir/User.TID"),
            (std::vector<std::string>{"/x/Dir/User.hsr", "/x/dir/user.hsr"}));
  EXPECT_EQ(ReportFileCandidates("/x/user.tid"), (std::vector<std::string>{"/x/user.hsr"}));
  std::string text = "NMa\xFF" "DT100\xFF" "DT200\n" "XXnone\n" "AB1\xFF" "DT300\xFF\n" "DT-5\n";
  EXPECT_EQ(ReportDatesOfText(text), (std::vector<int64_t>{100, 300}));
}

TEST_F(Doc, LoadsRecordsReportDatesAndKeyboardBlock) {
  soloview_test::ScopedTimeZone tz("Europe/London");
  soloview_test::SampleSpec spec;
  spec.lastDay = Day(2024, 3, 29);
  spec.days = 100;
  spec.skipWeekends = false;
  std::string path = dir + "/pat.tid";
  ASSERT_EQ(soloview_test::WriteSampleFile(path, spec), "");
  // Two report dates inside the data span, so exactly two day flags should be set after loading.
  ASSERT_TRUE(soloview_test::WriteReportFile(dir + "/pat.hsr", {Day(2024, 3, 1), Day(2024, 3, 20)}));
  ASSERT_TRUE(soloview_test::WriteKeyboardFile(dir + "/pat.kuf"));
  // Noon of the last sample day makes that day today, so the 31-day window ends on it.
  doc.SetNow(Day(2024, 3, 29) + 12 * 3600);

  ASSERT_EQ(doc.Load(path), "");
  EXPECT_TRUE(doc.Loaded());
  EXPECT_EQ(doc.Days().size(), 100u);
  EXPECT_EQ(doc.ReportPath(), dir + "/pat.hsr");
  int flagged = 0;
  for (bool f : doc.ReportFlags()) flagged += f;
  EXPECT_EQ(flagged, 2);
  EXPECT_TRUE(doc.KeyboardRead());
  EXPECT_EQ(doc.Header().profileName, "Pat Example");
  EXPECT_EQ(doc.Graphs().size(), 24u);
  EXPECT_EQ(doc.Window().Length(), 31);
  EXPECT_EQ(doc.Window().LastDay(), Day(2024, 3, 29));

  // 100 days of data (span 99) and 31-day graphs: the oldest offset is 99 - 23 = 76.
  EXPECT_TRUE(doc.Scroll(ScrollOp::Oldest));
  EXPECT_EQ(doc.ScrollOffset(), 76);
  EXPECT_EQ(doc.Window().LastDay(), common::AddLocalDays(Day(2024, 3, 29), -76));
  // At the oldest offset a further step back cannot move and returns false; Newest then moves to
  // offset 0 and returns true.
  EXPECT_FALSE(doc.Scroll(ScrollOp::WeekBack));
  EXPECT_TRUE(doc.Scroll(ScrollOp::Newest));

  // A keyboard file one byte short counts as absent; a missing data file fails with the reader's text.
  ASSERT_TRUE(soloview_test::WriteKeyboardFile(dir + "/pat.kuf", kKeyboardBlockSize - 1));
  // Reloading the same file reads the companions again and picks up the shortened keyboard file.
  ASSERT_EQ(doc.Load(path), "");
  EXPECT_FALSE(doc.KeyboardRead());
  EXPECT_EQ(doc.Load(dir + "/missing.tid"), "No file found");
  EXPECT_FALSE(doc.Loaded());
  EXPECT_TRUE(doc.Days().empty());
}

TEST_F(Doc, VisibilityAndLengthComeFromTheSettings) {
  soloview_test::ScopedTimeZone tz("UTC");
  soloview_test::SampleSpec spec;
  spec.lastDay = Day(2024, 3, 29);
  spec.portable = true;
  std::string path = dir + "/lap.tid";
  ASSERT_EQ(soloview_test::WriteSampleFile(path, spec), "");
  // These settings are changed before Load, which reads graph visibility and window length from
  // them.
  settings.SetGraphVisible("KP", false);
  settings.SetMapVisible("KBDForce", false);
  settings.SetReportLength(7);
  doc.SetNow(Day(2024, 3, 29));
  ASSERT_EQ(doc.Load(path), "");
  EXPECT_EQ(doc.Graphs().size(), 25u);
  for (const CGraph& g : doc.Graphs()) EXPECT_EQ(g.visible, g.code != "KP") << g.code;
  EXPECT_TRUE(doc.Maps()[0].visible);
  EXPECT_FALSE(doc.Maps()[1].visible);
  EXPECT_EQ(doc.Window().Length(), 7);
  // A stored length beyond what a data file can hold is read as the longest window (a huge value
  // would otherwise exhaust memory building the graphs).
  settings.SetReportLength(2000000000);
  EXPECT_EQ(settings.ReportLength(), kMaxReportLength);
  // BuildSeries reads the length from the settings again without a reload.
  doc.BuildSeries();
  EXPECT_EQ(doc.Window().Length(), kMaxReportLength);
  settings.SetReportLength(365);
  EXPECT_EQ(settings.ReportLength(), 365);
  // A locked value keeps its state: the store refuses the write.
  reg.SetNumber(platform::Hive::CurrentUser, kSettingsKey, "GraphKP_Locked", 1);
  settings.SetGraphVisible("KP", true);
  EXPECT_FALSE(settings.GraphVisible("KP"));
}
