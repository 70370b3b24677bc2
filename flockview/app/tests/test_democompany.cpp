#include "flockview/app/core/democompany.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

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
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

class DemoCompanyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Registry::Default().DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    work_ = testsupport::MakeTempDir("demo");
    platform::Registry::Default().SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", work_);
    config_ = std::make_unique<CAppConfig>(store_, true);
  }
  std::vector<std::string> LibraryLines() {
    std::vector<std::string> lines;
    std::ifstream in(work_ + "/demouserlib.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string work_;
  common::SettingsStore store_;
  platform::ScriptedUserInteraction ui_;
  std::unique_ptr<CAppConfig> config_;
};

TEST_F(DemoCompanyTest, LoginsClashIntoNumberedLogins) {
  std::string taken;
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
  std::set<std::string> unique(kDemoLastNames, kDemoLastNames + kDemoLastNameCount);
  EXPECT_EQ(unique.size(), static_cast<size_t>(kDemoLastNameCount));
}

TEST_F(DemoCompanyTest, GeneratesALibraryAndAYearOfRecordsPerEmployee) {
  CDemoCompany demo(*config_, ui_);
  demo.seed = [] { return 42u; };
  demo.chooseSize = [] { return 3; };  // a closed dialog: the small company
  const std::string library = demo.Prepare();
  EXPECT_EQ(library, work_ + "/demouserlib.txt");
  const std::vector<std::string> lines = LibraryLines();
  ASSERT_EQ(lines.size(), 76u);
  EXPECT_EQ(lines[0], "PKey=Login,Name,Email,EmployeeID,Key=Location,Key=Department,Key=Status,Key=Supervisor");
  std::set<std::string> logins;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f;
    std::stringstream in(lines[i]);
    for (std::string cell; std::getline(in, cell, ',');) f.push_back(cell);
    ASSERT_EQ(f.size(), 8u) << lines[i];
    EXPECT_TRUE(logins.insert(f[0]).second) << "duplicate login " << f[0];
    EXPECT_EQ(f[2], f[0] + "@" + kDemoMailDomain);
    EXPECT_EQ(f[3].size(), 7u);
    EXPECT_TRUE(f[6] == "Full time" || f[6] == "Part time" || f[6] == "Consultant");
  }
  // One employee's data file: 365 records, the last dated today; weekends idle.
  const std::string first = lines[1].substr(0, lines[1].find(','));
  common::UserDataFile file;
  ASSERT_EQ(file.Load(work_ + "/" + first + ".tid"), "");
  ASSERT_EQ(file.Count(), 365u);
  EXPECT_EQ(file.Organization(), "Demo Inc.");
  EXPECT_EQ(file.VersionText(), "5.0.17.0");
  EXPECT_EQ(file.Header().Carried160, 30);
  EXPECT_EQ(file.Record(364).Date, static_cast<uint32_t>(common::LocalMidnight(std::time(nullptr))));
  for (const common::DailyRecord& r : file.Records()) {
    std::time_t t = r.Date;
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_wday == 0 || tm.tm_wday == 6) {
      EXPECT_EQ(r.WorkSecs, 0);
    } else {
      EXPECT_GE(r.WorkSecs, 21600);
      EXPECT_LT(r.WorkSecs, 28800 + 18000);
      EXPECT_GE(r.Risk(), 0.0);
      EXPECT_LT(r.Risk(), 2.0);
      EXPECT_GE(r.OverallBreakCompliance(), 0.0);
    }
  }
}

TEST_F(DemoCompanyTest, ALibraryOfTodayIsReusedWhenTheOperatorAgrees) {
  CDemoCompany demo(*config_, ui_);
  demo.chooseSize = [] { return 75; };
  int cleared = 0;
  demo.clearWorkFolder = [&] { ++cleared; };
  demo.Prepare();
  EXPECT_EQ(cleared, 1);
  ui_.answers = {platform::Answer::Yes};
  demo.Prepare();
  EXPECT_EQ(cleared, 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Use Existing Data?");
  EXPECT_NE(ui_.messages[0].text.find("data for 75 users from today"), std::string::npos);
  // A library from yesterday is made anew without the question.
  struct utimbuf old {};
  old.actime = old.modtime = std::time(nullptr) - 2 * 86400;
  utime((work_ + "/demouserlib.txt").c_str(), &old);
  demo.Prepare();
  EXPECT_EQ(cleared, 2);
  EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(DemoCompanyTest, TheDemoBuildCountsWeekdaysOnly) {
  CGroupBuild build(*config_, ui_);
  build.GetHooks().prepareDemo = [this] {
    CDemoCompany demo(*config_, ui_);
    demo.chooseSize = [] { return 12; };
    demo.Prepare();
  };
  const int64_t now = std::time(nullptr);
  const std::string path = build.Build(common::AddLocalDays(now, -14), common::AddLocalDays(now, -1), false);
  ASSERT_NE(path.find("-DEMO.hsr"), std::string::npos) << path;
  EXPECT_EQ(build.UsersWritten(), 12);
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("\xff" "DA");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::atoi(line.c_str() + at + 3), 10) << line;  // two full weeks: ten weekdays
  }
}

}  // namespace
}  // namespace flockview
