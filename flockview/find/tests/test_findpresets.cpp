// Preset files: the presets folder and its one-time move, store, list, description, delete, the
// name filter, and the recent searches after two finds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findrun.h"
#include "testsupport/testenv.h"

using namespace flockview;
using namespace flockview::find;

TEST(FindPresetsTest, FolderMovesFromTheOldFolderOnce) {
  common::SettingsStore& store = common::SettingsStore::Instance();
  store.DeleteValue(platform::Hive::CurrentUser, kFlockviewKey, kPresetsFolderValue);
  const std::string docs = testsupport::MakeTempDir("docs");
  ASSERT_TRUE(testsupport::WriteFile(docs + "/Flockview Find Presets/old.hfp", "PDESC=old\n"));
  const std::string folder = PresetsFolder(store, docs);
  EXPECT_EQ(folder, docs + "/Flockview/Find Presets");
  EXPECT_EQ(ReadPresetDescription(PresetPath(folder, "old")), "old");
  // Once the folder exists nothing is copied again (a deleted preset stays deleted).
  EXPECT_EQ(DeletePreset(folder, "old"), "");
  EXPECT_EQ(PresetsFolder(store, docs), folder);
  EXPECT_TRUE(ListPresets(folder).empty());

  // A set folder is used as it stands and created when missing.
  const std::string mine = testsupport::MakeTempDir("mine") + "/sub";
  ASSERT_EQ(SetPresetsFolder(store, mine), 0);
  EXPECT_EQ(PresetsFolder(store, docs), mine);
  EXPECT_TRUE(common::IsFolder(mine));
  store.DeleteValue(platform::Hive::CurrentUser, kFlockviewKey, kPresetsFolderValue);
}

TEST(FindPresetsTest, StoreListDescribeAndOverwrite) {
  const std::string folder = testsupport::MakeTempDir("presets");
  CFindCriteria c;
  c.Page(CFindCriteria::kMouse).SetChecked("BRC", true);
  c.Page(CFindCriteria::kMouse).SetText("TRC", "5");
  StoreResult r = StorePreset(c, folder, "clicks", "If over 5 right clicks/day");
  ASSERT_EQ(r.status, StoreResult::Stored) << r.error;
  EXPECT_EQ(testsupport::ReadFile(PresetPath(folder, "clicks")), c.PresetText("If over 5 right clicks/day"));
  EXPECT_EQ(ReadPresetDescription(PresetPath(folder, "clicks")), "If over 5 right clicks/day");
  EXPECT_EQ(ReadPresetDescription(PresetPath(folder, "none")), "");
  testsupport::WriteFile(folder + "/nodesc.hfp", "PVERS=1\n");
  EXPECT_EQ(ReadPresetDescription(folder + "/nodesc.hfp"), "");

  // Only names longer than ".hfp" are listed, without the extension.
  testsupport::WriteFile(folder + "/.hfp", "");
  testsupport::WriteFile(folder + "/x.hfp", "");
  testsupport::WriteFile(folder + "/notes.txt", "");
  EXPECT_EQ(ListPresets(folder), (std::vector<std::string>{"clicks", "nodesc", "x"}));

  // Overwriting asks first; No leaves the file.
  int asked = 0;
  r = StorePreset(c, folder, "x", "new", [&] { return ++asked, false; });
  EXPECT_EQ(r.status, StoreResult::Declined);
  EXPECT_EQ(testsupport::ReadFile(folder + "/x.hfp"), "");
  r = StorePreset(c, folder, "x", "new", [&] { return ++asked, true; });
  EXPECT_EQ(r.status, StoreResult::Stored);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ReadPresetDescription(folder + "/x.hfp"), "new");

  // A preset read back gives the same criteria.
  CFindCriteria loaded;
  EXPECT_EQ(LoadPresetFile(PresetPath(folder, "clicks"), loaded), "");
  EXPECT_EQ(loaded.PresetText("d"), c.PresetText("d"));

  // Failures are reported with the file's name.
  EXPECT_NE(LoadPresetFile(folder + "/none.hfp", loaded).find(folder + "/none.hfp"), std::string::npos);
  r = StorePreset(c, folder + "/missing", "y", "d");
  EXPECT_EQ(r.status, StoreResult::Failed);
  EXPECT_NE(r.error.find(folder + "/missing/y.hfp"), std::string::npos);
}

// Preset texts people typed read as they were written, whether the file holds them in UTF-8 or in
// Windows-1252; the criteria hold UTF-8, and a stored preset reads back the same.
TEST(FindPresetsTest, TextsReadAsWritten) {
  const std::string folder = testsupport::MakeTempDir("texts");
  const std::string name = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 5 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D";
  const std::string cjk = "\xE6\x9D\xB1\xE4\xBA\xAC\xF0\x9F\x98\x80";
  struct Case {
    const char* file;
    std::string bytes, want;
  } cases[] = {
      {"utf8", "PDESC=" + name + "\nBNM=1\nTNM=" + name + "\n", name},
      {"cjk", "PDESC=" + cjk + "\nTNM=" + cjk + "\n", cjk},
      {"cp1252", "PDESC=Gr\xFC\xDF" "e \x96 5 \x80 \x93q\x94\r\nTNM=Gr\xFC\xDF" "e \x96 5 \x80 \x93q\x94\r\n", name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder + "/" + c.file + ".hfp";
    testsupport::WriteFile(path, c.bytes);
    EXPECT_EQ(ReadPresetDescription(path), c.want);
    CFindCriteria loaded;
    ASSERT_EQ(LoadPresetFile(path, loaded), "");
    EXPECT_EQ(loaded.Page(CFindCriteria::kID).Text("TNM"), c.want);
    ASSERT_EQ(StorePreset(loaded, folder, "again", c.want).status, StoreResult::Stored);
    CFindCriteria again;
    ASSERT_EQ(LoadPresetFile(PresetPath(folder, "again"), again), "");
    EXPECT_EQ(again.Page(CFindCriteria::kID).Text("TNM"), c.want);
    EXPECT_EQ(ReadPresetDescription(PresetPath(folder, "again")), c.want);
  }
}

// A preset of no lines is read in pieces, never held: memory stays flat and every key of the
// file still counts (a piece is a line of its own).
TEST(FindPresetsTest, APresetWithoutLineBreaksIsNotHeld) {
  const std::string folder = testsupport::MakeTempDir("flat");
  const std::string path = folder + "/flat.hfp";
  std::string bytes = "PDESC=" + std::string(300, 'd');
  bytes += std::string((8u << 20) - bytes.size() % 254 + 254 - 6, 'x');
  bytes.resize(bytes.size() - bytes.size() % 254);
  bytes += "BNM=1\nTNM=ann";  // both begin a piece of their own
  testsupport::WriteFile(path, bytes);
  CFindCriteria loaded;
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  ASSERT_EQ(LoadPresetFile(path, loaded), "");
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 4 * 1024) << "kB more at the peak";
  EXPECT_TRUE(loaded.Page(CFindCriteria::kID).Checked("BNM"));
  EXPECT_EQ(loaded.Page(CFindCriteria::kID).Text("TNM"), "ann");
}

TEST(FindPresetsTest, NameFilter) {
  EXPECT_EQ(FilterPresetName("a/b:c"), "abc");
  EXPECT_EQ(FilterPresetName("\\/:*?\"<>|ok name"), "ok name");
}

TEST(FindPresetsTest, RecentSearchesAfterTwoFinds) {
  const std::string folder = testsupport::MakeTempDir("recent");
  HsrRecordList records;
  records.push_back(std::make_unique<CHSRRecord>());
  FindSession session;
  FindRunOptions o;
  o.presetsFolder = folder;
  CFindCriteria first;
  first.Page(CFindCriteria::kMouse).SetChecked("BRC", true);
  first.Page(CFindCriteria::kMouse).SetText("TRC", "5");
  FindResult r1 = RunFind(first, session, o, records, AllRecords(records));
  EXPECT_EQ(r1.start.recentError, "");
  CFindCriteria second;
  second.Page(CFindCriteria::kKbd).SetChecked("BKI", true);
  second.Page(CFindCriteria::kKbd).SetText("TKI", "9");
  RunFind(second, session, o, records, AllRecords(records));

  EXPECT_EQ(ListPresets(folder),
            (std::vector<std::string>{"+Most Recent Search", "+Next Most Recent Search"}));
  const std::string next = PresetPath(folder, kNextMostRecentSearch);
  EXPECT_EQ(ReadPresetDescription(next), "Recent search: If over 5 right clicks/day");
  CFindCriteria back;
  ASSERT_EQ(LoadPresetFile(next, back), "");
  EXPECT_EQ(back.PresetText("d"), first.PresetText("d"));
  EXPECT_EQ(ReadPresetDescription(PresetPath(folder, kMostRecentSearch)),
            "Recent search: If keypress force over 9 msec-held/keystroke");
}
