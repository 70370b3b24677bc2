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
  // 9000 distinct addresses exceed the cap. Because the list keeps input order, a last entry of
  // u8191 together with a size of kMaxRecipients means the cap is 8192 and the tail is cut off.
  for (int i = 0; i < 9000; ++i) many.push_back("u" + std::to_string(i) + "@x.org");
  auto list = CollectRecipients(many);
  ASSERT_EQ(list.size(), kMaxRecipients);
  EXPECT_EQ(list.back(), "u8191@x.org");
}

// With the hiding flag true, records whose reportStatus is kResolved give no address. With it
// false, every record's address is kept in record order.
TEST(EmailRecipients, ResolvedReportsAreLeftOutOnlyWhileHidden) {
  flockview::CHSRRecord open, resolved;
  open.SetEmailAddress("open@x.org");
  resolved.SetEmailAddress("done@x.org");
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
  // AdditionalCount returns 0 or 1 in every case here. Two well-formed addresses still give 1.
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
  // Streaming the text names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(AdditionalCount(c.text), c.count) << c.text;
  // Zero gets its own sentence rather than "these 0 users".
  EXPECT_EQ(SummaryText(0), "You have not selected any recipients yet");
  EXPECT_EQ(SummaryText(3), "Based on your selection, your email will be addressed to these 3 users:");
}

// Leading blanks are skipped. A double-quoted run is one word returned without its quotes, a tab
// separates like a space, and rest loses its leading blanks. Empty input leaves both results
// empty.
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

// Only a reply whose first word is exactly "OK" counts as sent; a trailing newline is allowed, but
// "OKAY" is not. "MSG <text>" shows the server's text, and anything else shows the standard text.
// Every error gets the same OK/Cancel suffix.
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

// The identifier is a fixed function of subject and text only, so these pinned values catch any
// change to how it is computed.
TEST(EmailGateway, IdentifierDependsOnlyOnSubjectAndText) {
  EXPECT_EQ(common::MailMessageId("", ""), "037c5de191a0416f4a85b618d83c8434");
  EXPECT_EQ(common::MailMessageId("Hello", "Dear all\r\nBye"), "8e8ea5bd346f8b9b5f3b29c7689064ad");
}

// The count includes the additional address: 4 listed plus 1 is 5, and three are named, leaving
// "and 2 more". Lines lose their CR and are indented three spaces, and at most six are shown. The
// first message has seven lines, so "..." follows.
TEST(EmailConfirmation, SummaryNamesRecipientsSubjectAndTheFirstLines) {
  struct Case {
    const char* what;
    std::vector<std::string> listed;
    std::string additional, subject, message, want;
  } cases[] = {
      {"many",
       {"ann@x.org", "bob@x.org", "cy@x.org", "dee@x.org"},
       "eve@y.org",
       "Breaks",
       "Dear all\r\n\r\nTake your breaks.\r\nOne\r\nTwo\r\nThree\r\nFour\r\n",
       "To: 5 recipients: ann@x.org, bob@x.org, cy@x.org, and 2 more\nSubject: Breaks\nMessage:\n   Dear all\n   \n"
       "   Take your breaks.\n   One\n   Two\n   Three\n   ...\n"},
      {"one, short message, no subject",
       {},
       "  solo@x.org  ",
       "",
       "Hi\nBye\n",
       "To: 1 recipient: solo@x.org\nSubject: (no subject)\nMessage:\n   Hi\n   Bye\n"},
      {"exactly the lines shown, blank lines after",
       {"a@x.org"},
       "",
       "S",
       "1\n2\n3\n4\n5\n6\n\n\n",
       "To: 1 recipient: a@x.org\nSubject: S\nMessage:\n   1\n   2\n   3\n   4\n   5\n   6\n"},
  };
  // The third case has exactly six lines plus trailing blank lines, and these blank lines do not
  // earn a "...".
  for (const Case& c : cases)
    EXPECT_EQ(ConfirmSummary(c.listed, c.additional, c.subject, c.message), c.want) << c.what;
}

// Placeholders are reported in the order they appear. The question quotes each one and joins two
// with "and", and text without placeholders gives an empty question.
TEST(EmailConfirmation, AnUneditedTemplateIsAskedAbout) {
  const std::string untouched = "Dear Tenvora User\r\n\r\n<Replace with message>\r\n\r\nSincerely,\r\n   <Your Signature>\r\n";
  EXPECT_EQ(UnfilledPlaceholders(untouched), (std::vector<std::string>{"<Replace with message>", "<Your Signature>"}));
  EXPECT_EQ(PlaceholderQuestion(untouched),
            "The message still holds \"<Replace with message>\" and \"<Your Signature>\" from the template, so "
            "every recipient would read it as it stands. Send it anyway?");
  EXPECT_EQ(PlaceholderQuestion("Dear all\r\nPlease stretch.\r\n   <Your Signature>"),
            "The message still holds \"<Your Signature>\" from the template, so every recipient would read it as it "
            "stands. Send it anyway?");
  EXPECT_EQ(PlaceholderQuestion("Dear all\r\nPlease stretch.\r\nJo"), "");
}

// The cancelled part appears only when the cancelled flag is set. An empty log path replaces the
// path with "no log was written".
TEST(EmailConfirmation, ResultLine) {
  EXPECT_EQ(RunResultText(52, 0, 0, false, "/home/o/Documents/Flockview/EmailLog/20261213-101500.txt"),
            "52 sent, 0 failed \u2014 log: /home/o/Documents/Flockview/EmailLog/20261213-101500.txt");
  EXPECT_EQ(RunResultText(2, 1, 17, true, "/l.txt"), "2 sent, 1 failed; cancelled, 17 not tried \u2014 log: /l.txt");
  EXPECT_EQ(RunResultText(3, 0, 0, false, ""), "3 sent, 0 failed \u2014 no log was written");
}

}  // namespace
