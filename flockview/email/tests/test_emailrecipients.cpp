// Recipient lists, the summary line, reply words and the message identifier.
#include "flockview/email/core/emailrecipients.h"

#include <gtest/gtest.h>

#include "common/makerservice.h"

#include "flockview/email/core/emailrun.h"
#include "flockview/reports/core/hsrrecord.h"

namespace {

using namespace flockview::email;

TEST(EmailRecipients, DistinctAddressesWithAnAtInListOrder) {
  EXPECT_EQ(CollectRecipients({"ann@x.org", "no address", "bob@x.org", "ann@x.org", "Ann@x.org", ""}),
            (std::vector<std::string>{"ann@x.org", "bob@x.org", "Ann@x.org"}));
  std::vector<std::string> many;
  for (int i = 0; i < 9000; ++i) many.push_back("u" + std::to_string(i) + "@x.org");
  auto list = CollectRecipients(many);
  ASSERT_EQ(list.size(), kMaxRecipients);
  EXPECT_EQ(list.back(), "u8191@x.org");
}

TEST(EmailRecipients, ResolvedReportsAreLeftOutOnlyWhileHidden) {
  flockview::CHSRRecord open, resolved;
  open.emailAddress = "open@x.org";
  resolved.emailAddress = "done@x.org";
  resolved.reportStatus = flockview::kResolved;
  std::vector<const flockview::CHSRRecord*> records{&open, &resolved};
  EXPECT_EQ(AddressesOf(records, true), (std::vector<std::string>{"open@x.org"}));
  EXPECT_EQ(AddressesOf(records, false), (std::vector<std::string>{"open@x.org", "done@x.org"}));
}

TEST(EmailRecipients, AdditionalTextAndSummary) {
  struct Case {
    const char* text;
    int count;
  };
  const Case cases[] = {
      {"", 0},
      {"jane@example.com", 1},
      {"jane@example.com john@example.com", 1},  // one well-formed address counts as one
      {"@example.com", 0},                       // "@" must not be the first character
      {"jane@example", 0},                       // no "." after the "@"
      {"jane@example.", 0},                      // "." is the last character
      {"jane.doe@example", 0},                   // the "." comes before the "@"
      {"a@b.c", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(AdditionalCount(c.text), c.count) << c.text;
  EXPECT_EQ(SummaryText(0), "You have not selected any recipients yet");
  EXPECT_EQ(SummaryText(3), "Based on your selection, your email will be addressed to these 3 users:");
}

TEST(EmailRecipients, FirstWordsAndRest) {
  std::string rest;
  EXPECT_EQ(FirstWord("  OK  done", &rest), "OK");
  EXPECT_EQ(rest, "done");
  EXPECT_EQ(FirstWord("\"two words\" then", &rest), "two words");
  EXPECT_EQ(rest, "then");
  EXPECT_EQ(FirstWord("MSG\tThe server said no.", &rest), "MSG");
  EXPECT_EQ(rest, "The server said no.");
  EXPECT_EQ(FirstWord("", &rest), "");
  EXPECT_EQ(rest, "");
}

TEST(EmailGateway, RepliesDecideSentOrTheErrorText) {
  const std::string suffix = " Click OK to try next recipient or Cancel to stop trying.";
  EXPECT_TRUE(ReadGatewayReply("OK").sent);
  EXPECT_TRUE(ReadGatewayReply("OK\n").sent);
  EXPECT_EQ(ReadGatewayReply("MSG The address is not valid.\n").errorText, "The address is not valid." + suffix);
  const std::string standard =
      "Email error. Email server may be unavailable. Try again later or contact Tenvora support." + suffix;
  EXPECT_EQ(ReadGatewayReply("").errorText, standard);
  EXPECT_EQ(ReadGatewayReply("<html>error</html>").errorText, standard);
  EXPECT_EQ(ReadGatewayReply("OKAY").errorText, standard);
}

TEST(EmailGateway, IdentifierDependsOnlyOnSubjectAndText) {
  EXPECT_EQ(common::MailMessageId("", ""), "037c5de191a0416f4a85b618d83c8434");
  EXPECT_EQ(common::MailMessageId("Hello", "Dear all\r\nBye"), "8e8ea5bd346f8b9b5f3b29c7689064ad");
}

}  // namespace
