#include "flockview/cli/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "flockview/reports/core/hsrrecord.h"
#include "testsupport/testenv.h"

using namespace flockview;

namespace {

struct Outcome {
  std::optional<int> code;
  std::string out, err;
};

Outcome Headless(std::vector<std::string> args) {
  std::ostringstream out, err;
  Outcome r;
  r.code = RunHeadless(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

std::string Record(int number, const std::string& login) {
  CHSRRecord r;
  r.recordNumber = number;
  r.networkLogin = login;
  return r.Encode() + "\n";
}

}  // namespace

TEST(HeadlessTest, WindowCommandLinesAreNotHeadless) {
  EXPECT_FALSE(Headless({}).code);
  EXPECT_FALSE(Headless({"DEMO"}).code);
  EXPECT_FALSE(Headless({"/data/reports.hsr"}).code);
}

TEST(HeadlessTest, HelpListsEveryMode) {
  Outcome r = Headless({"--help"});
  ASSERT_EQ(r.code, 0);
  for (const HeadlessMode& m : HeadlessModes())
    EXPECT_NE(r.out.find(m.option), std::string::npos) << m.option;
  EXPECT_NE(r.out.find("--check DB.hsr"), std::string::npos);
  Outcome unknown = Headless({"--bogus"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("unknown option '--bogus'"), std::string::npos);
}

TEST(HeadlessTest, CheckPrintsCountAndRenumbered) {
  std::string dir = testsupport::MakeTempDir("check");
  std::string path = dir + "/db.hsr";
  const std::string bytes = Record(7, "ann") + Record(7, "bob") + "\n" + Record(0, "cid");
  testsupport::WriteFile(path, bytes);
  Outcome r = Headless({"--check", path});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "records: 3\nrenumbered: 2\n  00007 -> 00008\n  00000 -> 00009\n");
  EXPECT_EQ(testsupport::ReadFile(path), bytes);  // checking never writes

  Outcome missing = Headless({"--check", dir + "/none.hsr"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("flockview: cannot read '" + dir + "/none.hsr': Unable to open HSR database"),
            std::string::npos);
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);

  EXPECT_EQ(Headless({"--check", dir}).code, 1);  // a folder
  EXPECT_EQ(Headless({"--check"}).code, 2);
  EXPECT_EQ(Headless({"--check", "a", "b"}).code, 2);
}
