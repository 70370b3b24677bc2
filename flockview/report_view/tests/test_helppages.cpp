// Every help topic of the record report has its page among the suite's help pages.
#include <gtest/gtest.h>

#include "common/fileutils.h"
#include "flockview/report_view/core/helptopics.h"

TEST(HelpPages, EveryTopicHasItsPage) {
  const std::string folder = std::string(TENVORA_SOURCE_DIR) + "/help/Flockview/ContextHelp/";
  ASSERT_EQ(flockview::reportview::HelpTopics().size(), 37u);
  for (const auto& topic : flockview::reportview::HelpTopics()) {
    EXPECT_TRUE(common::FileExists(folder + topic.page)) << "no help page for topic " << topic.number;
  }
  EXPECT_TRUE(common::FileExists(folder + "../index.htm"));
}
