/*
 * Tests the demo company generator, which writes a library of employee rows to the work folder and
 * a daily data file for each employee, with keyboard and report files beside some of them. The
 * fixture deletes the registry tree, points WorkFolder at a fresh temporary folder and then builds
 * the config, so each test's CDemoCompany writes into its own folder. Tests steer the generator
 * through its replaceable members (seed, chooseSize, clearWorkFolder, now) before calling Prepare
 * or Generate. They then read the output back with the app's own file classes and check counts,
 * ranges and repeatability.
 */
#include "flockview/app/core/democompany.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "common/userdatafile.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/demonames.h"
#include "flockview/app/core/groupbuild.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"
#include "platform/progress.h"

namespace {
// Work that reports its progress to nobody.
platform::Progress& NoProgress() {
  // A function-local static, so every caller gets the same instance, built once on first use.
  static platform::Progress silent;
  return silent;
}
}  // namespace


namespace flockview {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

class DemoCompanyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes settings that an earlier test wrote, so each test starts from defaults.
    platform::Registry::Default().DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    work_ = testsupport::MakeTempDir("demo");
    // Set before the config is constructed, so the config and everything built on it see this
    // test's folder.
    platform::Registry::Default().SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", work_);
    config_ = std::make_unique<CAppConfig>(store_, true);
  }
  // Reads the library written by Prepare or Generate one row per element, header first; a missing
  // file gives an empty vector.
  std::vector<std::string> LibraryLines() {
    std::vector<std::string> lines;
    std::ifstream in(work_ + "/demouserlib.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string work_;
  common::SettingsStore store_;
  // Scripted dialogs: tests queue answers in answers and read what was shown from messages.
  platform::ScriptedUserInteraction ui_;
  std::unique_ptr<CAppConfig> config_;
};

TEST_F(DemoCompanyTest, LoginsClashIntoNumberedLogins) {
  std::string taken;
  // The counter carries the clash suffix from call to call, so the first clash gives asmith1 and
  // the next gives asmith2.
  int counter = 1;
  EXPECT_EQ(CDemoCompany::MakeLogin("Ann", "Smith", taken, counter), "asmith");
  EXPECT_EQ(CDemoCompany::MakeLogin("Alan", "Smith", taken, counter), "asmith1");
  EXPECT_EQ(CDemoCompany::MakeLogin("Al", "Smith", taken, counter), "asmith2");
  EXPECT_EQ(CDemoCompany::MakeLogin("Bo", "Smithers", taken, counter), "bsmithers");
  // "smith" is part of "asmith" but not a login of its own
  EXPECT_EQ(CDemoCompany::MakeLogin("S", "Mith", taken, counter), "smith");
  EXPECT_EQ(CDemoCompany::Capitalised("MICHAEL"), "Michael");
  EXPECT_STREQ(kDemoFirstNames[0], "JAMES");
  EXPECT_STREQ(kDemoLastNames[3], "JONES");
  // The set drops duplicates, so equal sizes prove that every surname in the table is distinct.
  std::set<std::string> unique(kDemoLastNames, kDemoLastNames + kDemoLastNameCount);
  EXPECT_EQ(unique.size(), static_cast<size_t>(kDemoLastNameCount));
}

TEST_F(DemoCompanyTest, GeneratesALibraryAndAYearOfRecordsPerEmployee) {
  CDemoCompany demo(*config_, ui_);
  demo.seed = [] { return 42u; };
  demo.chooseSize = [] { return 3; };  // a closed dialog: the small company
  // Prepare returns the library path it wrote into the work folder.
  const std::string library = demo.Prepare();
  EXPECT_EQ(library, work_ + "/demouserlib.txt");
  const std::vector<std::string> lines = LibraryLines();
  // One header row plus 75 employee rows, the number chosen by size 3 here.
  ASSERT_EQ(lines.size(), 76u);
  EXPECT_EQ(lines[0], "PKey=Login,Name,Email,EmployeeID,Key=Location,Key=Department,Key=Status,Key=Supervisor");
  std::set<std::string> logins;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f;
    std::stringstream in(lines[i]);
    for (std::string cell; std::getline(in, cell, ',');) f.push_back(cell);
    ASSERT_EQ(f.size(), 8u) << lines[i];
    // insert reports false on a repeat, which catches two employees given the same login.
    EXPECT_TRUE(logins.insert(f[0]).second) << "duplicate login " << f[0];
    EXPECT_EQ(f[2], f[0] + "@" + kDemoMailDomain);
    // Employee IDs have a fixed width of seven characters.
    EXPECT_EQ(f[3].size(), 7u);
    EXPECT_TRUE(f[6] == "Full time" || f[6] == "Part time" || f[6] == "Consultant");
  }
  // One employee's data file: 365 records, the last dated today; weekends idle.
  const std::string first = lines[1].substr(0, lines[1].find(','));
  common::UserDataFile file;
  // Load returns an empty string on success and an error text otherwise.
  ASSERT_EQ(file.Load(work_ + "/" + first + ".tid"), "");
  ASSERT_EQ(file.Count(), 365u);
  EXPECT_EQ(file.Organization(), "Demo Inc.");
  EXPECT_EQ(file.VersionText(), "5.0.17.0");
  EXPECT_EQ(file.Header().Carried160, 30);
  // The final record of the year is stamped with local midnight of the current day.
  EXPECT_EQ(file.Record(364).Date, static_cast<uint32_t>(common::LocalMidnight(std::time(nullptr))));
  for (const common::DailyRecord& r : file.Records()) {
    std::time_t t = r.Date;
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_wday is 0 on Sunday and 6 on Saturday.
    if (tm.tm_wday == 0 || tm.tm_wday == 6) {
      EXPECT_EQ(r.WorkSecs, 0);
    } else {
      // 6 to 11 hours at work (8 to 13 on long days), part of it at the computer.
      const int64_t span = static_cast<int64_t>(r.EndOfDay) - r.StartOfDay;
      // 21600 s is 6 h; the upper bound 28800 + 18000 s is 8 h plus 5 h, so 13 h.
      EXPECT_GE(span, 21600);
      EXPECT_LT(span, 28800 + 18000);
      EXPECT_GT(r.WorkSecs, 0);
      EXPECT_LT(r.WorkSecs, span);
      // Risk is checked to stay in [0, 2) on every workday.
      EXPECT_GE(r.Risk(), 0.0);
      EXPECT_LT(r.Risk(), 2.0);
      EXPECT_GE(r.OverallBreakCompliance(), 0.0);
    }
  }
}

TEST_F(DemoCompanyTest, ALibraryOfTodayIsReusedWhenTheOperatorAgrees) {
  CDemoCompany demo(*config_, ui_);
  // Size 75 is a real size, not the closed-dialog value 3.
  demo.chooseSize = [] { return 75; };
  int cleared = 0;
  // Counts how often Prepare wipes the folder, which shows whether it made a new library or kept
  // the old one.
  demo.clearWorkFolder = [&] { ++cleared; };
  // No library exists yet, so Prepare builds one without asking and clears the folder once.
  demo.Prepare();
  EXPECT_EQ(cleared, 1);
  // Queued before the second Prepare, which finds today's library for 75 users and asks whether to
  // use it.
  ui_.answers = {platform::Answer::Yes};
  demo.Prepare();
  EXPECT_EQ(cleared, 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Use Existing Data?");
  EXPECT_NE(ui_.messages[0].text.find("data for 75 users from today"), std::string::npos);
  // A library from yesterday is made anew without the question.
  struct utimbuf old {};
  // Two days back keeps the stamp before today at any time of day, so the library counts as old.
  old.actime = old.modtime = std::time(nullptr) - 2 * 86400;
  utime((work_ + "/demouserlib.txt").c_str(), &old);
  demo.Prepare();
  EXPECT_EQ(cleared, 2);
  EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(DemoCompanyTest, TheDemoBuildCountsWeekdaysOnly) {
  CGroupBuild build(*config_, ui_);
  // Build calls this hook to create the demo data before it reads the work folder; here it makes a
  // 12-user company.
  build.GetHooks().prepareDemo = [this] {
    CDemoCompany demo(*config_, ui_);
    demo.chooseSize = [] { return 12; };
    demo.Prepare();
  };
  const int64_t now = std::time(nullptr);
  // From 14 days ago to yesterday covers exactly two full weeks.
  const std::string path = build.Build(common::AddLocalDays(now, -14), common::AddLocalDays(now, -1), false, NoProgress());
  // The demo build names its period file with a -DEMO suffix.
  ASSERT_NE(path.find("-DEMO.hsr"), std::string::npos) << path;
  EXPECT_EQ(build.UsersWritten(), 12);
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // Every line of the period file must carry the DA field; its number follows the three-byte
    // marker.
    const size_t at = line.find("\xff" "DA");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::atoi(line.c_str() + at + 3), 10) << line;  // two full weeks: ten weekdays
  }
}

// Whole file as raw bytes, for exact comparison between runs.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Sorted, so two folders can be compared name by name whatever order the directory returns.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DemoCompanyTest, TheSameSeedMakesTheSameFiles) {
  // A fixed afternoon time, so all three runs date their records alike.
  const int64_t now = common::LocalDate(2026, 3, 18) + 15 * 3600;
  auto make = [&](uint32_t seed) {
    const std::string folder = testsupport::MakeTempDir("seeded");
    // Each run gets its own folder, set before its config is built.
    platform::Registry::Default().SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", folder);
    CAppConfig config(store_, true);
    CDemoCompany demo(config, ui_);
    demo.seed = [seed] { return seed; };
    demo.now = now;
    // Generate returns an empty string on success.
    EXPECT_EQ(demo.Generate(20), "");
    return folder;
  };
  // a and b share a seed and must match byte for byte; c uses another seed.
  const std::string a = make(2026), b = make(2026), c = make(2027);
  const std::vector<std::string> names = FilesOf(a);
  ASSERT_EQ(FilesOf(b), names);
  int kinds[3] = {};
  for (const std::string& name : names) {
    EXPECT_EQ(Bytes(a + "/" + name), Bytes(b + "/" + name)) << name;
    kinds[0] += name.ends_with(".tid");
    kinds[1] += name.ends_with(".kuf");
    kinds[2] += name.ends_with(".hsr");
  }
  // Exactly one data file per employee. Keyboard and report files only have to exist.
  EXPECT_EQ(kinds[0], 20);
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2], 0);
  // Another seed, another company.
  EXPECT_NE(Bytes(a + "/demouserlib.txt"), Bytes(c + "/demouserlib.txt"));
}

// The company's values per graph, weekdays of every employee, against the graphs' level bands.
TEST_F(DemoCompanyTest, EveryGraphHasVariedValuesMostlyInTheGreen) {
  CDemoCompany demo(*config_, ui_);
  demo.seed = [] { return 2026u; };
  // A fixed time keeps the generated year the same from run to run.
  demo.now = common::LocalDate(2026, 3, 18) + 15 * 3600;
  ASSERT_EQ(demo.Generate(75), "");
  struct Graph {
    const char* name;
    double high, moderate;  // level thresholds; high below moderate: low values are the bad ones
    double (*value)(const common::DailyRecord&);
    bool redDays;           // some days of the company reach the red band
  };
  // Each row gives its two thresholds. Their order picks the bad side: risk 80/60 makes 85 red, 70
  // yellow and 50 green, while break compliance 25/50 makes 20 red, 40 yellow and 60 green.
  const Graph graphs[] = {
      {"risk", 80, 60, [](const common::DailyRecord& r) { return r.Risk() * 100; }, true},
      {"computer hours", 6.7, 5.4, [](const common::DailyRecord& r) { return r.WorkSecs / 3600.0; }, true},
      {"keyboard hours", 4.9, 3.7, [](const common::DailyRecord& r) { return r.KbdWorkSecs / 3600.0; }, false},
      {"mouse hours", 4.9, 3.7, [](const common::DailyRecord& r) { return r.PtrWorkSecs / 3600.0; }, false},
      {"keyboard strain", 3000, 2000, [](const common::DailyRecord& r) { return r.KbdStrain / 10.0; }, true},
      {"mouse strain", 4500, 3250, [](const common::DailyRecord& r) { return r.PtrStrain / 100.0; }, true},
      {"break compliance", 25, 50, [](const common::DailyRecord& r) { return r.BasicBreakCompliance() * 100; }, true},
      {"micro-break compliance", 25, 50, [](const common::DailyRecord& r) { return r.MicroBreakCompliance() * 100; }, true},
      {"postponed minutes", 30, 15, [](const common::DailyRecord& r) { return r.PostponementTime / 60.0; }, false},
      {"keypresses", 18000, 12300, [](const common::DailyRecord& r) { return double(r.KeyClicks); }, true},
      {"mouse metres", 142000 / 2835.0, 100000 / 2835.0, [](const common::DailyRecord& r) { return r.TotMseDistance / 2835.0; }, true},
      {"clicks", 4400, 3100, [](const common::DailyRecord& r) { return double(r.PtrClicks); }, true},
      {"work restriction", 50, 10, [](const common::DailyRecord& r) { return r.WRExceeded > 4 ? r.WRExceeded - 5.0 : 0.0; }, true},
  };
  // Values every employee should show varying from day to day (no flat lines), breaks included.
  const std::pair<const char*, double (*)(const common::DailyRecord&)> varied[] = {
      {"timed breaks", [](const common::DailyRecord& r) { return double(r.BreaksCompleted); }},
      {"micro-breaks", [](const common::DailyRecord& r) { return double(r.NumMicroBreaksTaken); }},
      {"break time", [](const common::DailyRecord& r) { return double(r.BreakTime); }},
      {"natural breaks", [](const common::DailyRecord& r) { return double(r.NatBreaks15sec); }},
      {"stretches", [](const common::DailyRecord& r) { return double(r.StretchesViewed); }},
      {"automatic clicks", [](const common::DailyRecord& r) { return double(r.NumZodoDerevs); }},
      {"drag and drops", [](const common::DailyRecord& r) { return double(r.ManDragDrops); }},
      {"switches", [](const common::DailyRecord& r) { return double(r.PtrKbdSwitches); }},
      {"key force", [](const common::DailyRecord& r) { return double(r.KeypressIntensity); }},
      {"error ratio", [](const common::DailyRecord& r) { return r.KbdErrors * 100.0 / std::max(r.WordCount, 5); }},
      {"textual typing", [](const common::DailyRecord& r) { return r.WordCount * 6 * 100.0 / r.KeyClicks; }},
      {"mouse metres", [](const common::DailyRecord& r) { return r.TotMseDistance / 2835.0; }},
  };
  struct Count {
    int green = 0, yellow = 0, red = 0;
  };
  // One tally of green, yellow and red days per row of graphs.
  std::vector<Count> counts(std::size(graphs));
  std::vector<double> textual, metres;  // per employee means
  int employees = 0;
  for (const std::string& name : FilesOf(work_)) {
    if (!name.ends_with(".tid")) continue;
    ++employees;
    common::UserDataFile file;
    ASSERT_EQ(file.Load(work_ + "/" + name), "");
    std::vector<const common::DailyRecord*> days;
    for (const common::DailyRecord& r : file.Records())
      if (r.WorkSecs > 0) days.push_back(&r);
    // A year has about 260 weekdays, so more than 250 working days are expected.
    ASSERT_GT(days.size(), 250u) << name;
    for (size_t g = 0; g < std::size(graphs); ++g)
      for (const common::DailyRecord* r : days) {
        const double v = graphs[g].value(*r);
        // When the high threshold is below the moderate one, low values are the bad ones.
        const bool lowIsBad = graphs[g].high < graphs[g].moderate;
        const bool red = lowIsBad ? v <= graphs[g].high : v >= graphs[g].high;
        const bool yellow = !red && (lowIsBad ? v <= graphs[g].moderate : v >= graphs[g].moderate);
        (red ? counts[g].red : yellow ? counts[g].yellow : counts[g].green)++;
      }
    for (const auto& [what, value] : varied) {
      // Start values that the first day always replaces.
      double lo = 1e300, hi = -1e300;
      for (const common::DailyRecord* r : days) {
        lo = std::min(lo, value(*r));
        hi = std::max(hi, value(*r));
      }
      // lo equal to hi means a flat line across the whole year.
      EXPECT_LT(lo, hi) << name << ": " << what << " is the same every day";
      if (std::string(what) != "stretches") {
        EXPECT_GT(hi, 0) << name << ": no " << what;
      }
    }
    double sumText = 0, sumMetres = 0;
    for (const common::DailyRecord* r : days) {
      // Words times six as a share of keypresses: 200 words over 2400 keypresses gives 50.
      sumText += r->WordCount * 6 * 100.0 / r->KeyClicks;
      sumMetres += r->TotMseDistance / 2835.0;
    }
    textual.push_back(sumText / days.size());
    metres.push_back(sumMetres / days.size());
  }
  EXPECT_EQ(employees, 75);
  for (size_t g = 0; g < std::size(graphs); ++g) {
    const Count& c = counts[g];
    // Held as a double so the ratios below are not integer division.
    const double all = c.green + c.yellow + c.red;
    SCOPED_TRACE(graphs[g].name);
    EXPECT_GT(c.green / all, 0.7);         // most in the green
    EXPECT_GT(c.yellow / all, 0.002);      // some yellow (dozens of days)
    EXPECT_LT(c.red / all, 0.08);          // a few red
    if (graphs[g].redDays) {
      EXPECT_GT(c.red, 0);
    }
  }
  // Textual typing and mouse travel differ between employees and sit inside their scales.
  std::sort(textual.begin(), textual.end());
  std::sort(metres.begin(), metres.end());
  EXPECT_GT(textual.front(), 30);
  EXPECT_LT(textual.back(), 100);
  EXPECT_GT(textual.back() - textual.front(), 25);
  EXPECT_GT(metres.front(), 3);
  // The median employee stays below the high threshold of the mouse metres graph.
  EXPECT_LT(metres[metres.size() / 2], 142000 / 2835.0);
  EXPECT_GT(metres.back() - metres.front(), 15);
}

TEST_F(DemoCompanyTest, KeyboardAndReportFilesSitBesideTheDataFiles) {
  CDemoCompany demo(*config_, ui_);
  demo.seed = [] { return 2026u; };
  // Taken before Generate, so every report written stays earlier than this moment.
  const int64_t now = std::time(nullptr);
  ASSERT_EQ(demo.Generate(40), "");
  int keyboards = 0, reports = 0;
  for (const std::string& name : FilesOf(work_)) {
    const std::string path = work_ + "/" + name;
    if (name.ends_with(".kuf")) {
      ++keyboards;
      const std::string block = Bytes(path);
      // A keyboard file is one block of fixed size.
      ASSERT_EQ(block.size(), kDemoKeyboardBlockSize);
      auto u32 = [&block](size_t at) {
        uint32_t v = 0;
        // Assembles four bytes as a little-endian unsigned value, with the byte at at + 3 most
        // significant.
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(block[at + i]);
        return v;
      };
      uint64_t counted = 0;
      for (int key = 0; key < 256; ++key) {
        // Sums the 256 per-key counts at offset 4104. The table at 3080 must never exceed them,
        // key by key.
        counted += u32(4104 + 4 * key);
        EXPECT_LE(u32(3080 + 4 * key), u32(4104 + 4 * key));
      }
      // The value at offset 4 must equal the sum of the per-key table.
      EXPECT_EQ(u32(4), counted);
      // Key 32 is the space character.
      EXPECT_GT(u32(4104 + 4 * 32), u32(4104 + 4 * 'Q'));  // space far more often than Q
      EXPECT_GT(u32(2056 + 4 * 'E'), 0u);
      // Each keyboard file has a data file of the same login beside it.
      EXPECT_TRUE(fs::exists(work_ + "/" + name.substr(0, name.size() - 4) + ".tid"));
    } else if (name.ends_with(".hsr")) {
      ++reports;
      const std::string login = name.substr(0, name.size() - 4);
      HsrRecordList records;
      HsrLoadOptions options;
      ASSERT_EQ(CHSRDatabase::Load(path, records, options, ui_).error, "");
      ASSERT_FALSE(records.empty());
      int64_t newest = 0;
      for (const auto& r : records) {
        // Every report in a login's file belongs to that login.
        EXPECT_EQ(r->NetworkLogin(), login);
        newest = std::max<int64_t>(newest, r->endOfPeriod);
      }
      // The newest report falls in the default month the viewer shows.
      EXPECT_GT(newest, now - 28 * 86400);
      EXPECT_LT(newest, now);
    }
  }
  // The library's first employee has both.
  const std::string first = LibraryLines()[1].substr(0, LibraryLines()[1].find(','));
  EXPECT_TRUE(fs::exists(work_ + "/" + first + ".kuf"));
  EXPECT_TRUE(fs::exists(work_ + "/" + first + ".hsr"));
  // At least 24 of the 40 employees get a keyboard file, and not all of them do.
  EXPECT_GE(keyboards, 40 * 6 / 10);
  EXPECT_LT(keyboards, 40);
  // Between 4 and 20 of the 40 employees have a report file.
  EXPECT_GE(reports, 4);
  EXPECT_LE(reports, 40 / 2);
  // Clearing the work folder takes the keyboard and report files with the data files.
  CGroupBuild build(*config_, ui_);
  // Clears the folder the generator filled; the loop below checks that all three file kinds are
  // gone.
  build.ClearWorkFolder();
  for (const std::string& name : FilesOf(work_))
    EXPECT_FALSE(name.ends_with(".tid") || name.ends_with(".kuf") || name.ends_with(".hsr")) << name;
}

}  // namespace
}  // namespace flockview
