// Every graph's help key has its page among the suite's help pages.
#include <gtest/gtest.h>

#include <set>

#include "common/fileutils.h"
#include "soloview/core/catalogue.h"

// Help keys from all four catalogue variants (portable or not, risk or not) go into a set, so keys
// shared between variants count once. Each key must have a matching .htm page in the help folder,
// next to the index and two shared pages one folder up.
TEST(HelpPages, EveryGraphHasItsPage) {
  const std::string folder = std::string(TENVORA_SOURCE_DIR) + "/help/Soloview/";
  std::set<std::string> keys;
  for (bool portable : {false, true}) {
    for (bool risk : {false, true}) {
      for (const auto& g : soloview::BuildCatalogue(portable, risk, folder)) keys.insert(g.helpKey);
    }
  }
  EXPECT_GE(keys.size(), 24u);
  for (const std::string& key : keys) {
    EXPECT_TRUE(common::FileExists(folder + key + ".htm")) << "no help page for " << key;
  }
  for (const char* page : {"index.htm", "../helpdlrr.htm", "../interpdata.htm"}) {
    EXPECT_TRUE(common::FileExists(folder + page)) << page;
  }
}
