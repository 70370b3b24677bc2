// The sending run: against the web service stand-in's mail gateway (Maildir spool) and with a
// scripted gateway for cancelling and failures.
#include "flockview/email/core/emailrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/makerservice.h"
#include "common/textcodec.h"
#include "service/mailgateway.h"
#include "common/webclient.h"
#include "service/webservice.h"
#include "testsupport/testenv.h"

namespace fs = std::filesystem;

namespace {

using namespace flockview::email;

// Binary mode keeps CR bytes, so callers can decide how to treat line ends.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Quoted-printable back to bytes (soft line breaks dropped, line ends as LF).
std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Dropping every CR turns CRLF lines into LF lines.
    if (text[i] == '\r') continue;
    // A soft break is "=" followed by a line end. For "=\r\n", adding 2 plus the loop's own
    // increment skips all three bytes.
    if (text[i] == '=' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
      i += text[i + 1] == '\r' ? 2 : 1;
      continue;
    }
    // "=C3" becomes the single byte 0xC3. A "=" that is followed by neither a line end nor two hex
    // digits is copied as it stands.
    if (text[i] == '=' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Each byte is taken as a Latin-1 code point. For example, 0xE9 becomes 0xC3 (0xC0 | 0xE9>>6)
// followed by 0xA9 (0x80 | 0x29).
std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 128) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Runs the web service in this process with its mail gateway. Delivered mail lands as files in the
// mail folder's "new" subfolder, which Messages() reads.
class Service {
 public:
  Service() {
    service::ServiceConfig config;
    // Port 0 leaves the choice of port to the service; Post() reads the actual port back through
    // Port().
    config.port = 0;
    config.dataFolder = testsupport::MakeTempDir("mailsvc");
    config.logPath = "-";
    mail_ = config.MailFolder();
    web_ = std::make_unique<service::WebService>(config);
    // Start returns an error text, where empty means success, and only then is Run given a thread.
    // Tests check Error() first.
    error_ = web_->Start();
    if (error_.empty()) thread_ = std::thread([this] { web_->Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Stop must come before join, or the join would wait on a Run that never returns.
  ~Service() {
    web_->Stop();
    if (thread_.joinable()) thread_.join();
  }
  GatewayPost Post() const {
    std::string url = "http://127.0.0.1:" + std::to_string(web_->Port()) + common::kMailGatewayPath;
    return [url](const std::string& form) {
      std::string reply;
      // When WebPost returns an error text the reply is emptied. ReadGatewayReply then reports the
      // standard "server may be unavailable" error.
      if (!common::WebPost(url, "", &reply, true, false, form, "Flockview").empty()) reply.clear();
      return reply;
    };
  }
  /// The delivered messages' texts.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    // No "new" folder means nothing has been delivered yet.
    if (!fs::exists(mail_ + "/new")) return out;
    // Directory order is unspecified, so tests count matches instead of relying on positions.
    for (const auto& entry : fs::directory_iterator(mail_ + "/new")) out.push_back(ReadAll(entry.path()));
    return out;
  }
  const std::string& Error() const { return error_; }

 private:
  std::unique_ptr<service::WebService> web_;
  std::thread thread_;
  std::string mail_, error_;
};

// Runs to the end, answering every error box with OK; returns the error texts shown.
std::vector<std::string> RunAnsweringOk(CEmailRun& run) {
  std::vector<std::string> shown;
  platform::Progress progress;
  for (;;) {
    // Each call sends until a recipient fails, the run is done or it is cancelled. Looping on
    // Failed acts like pressing OK in every error box.
    CEmailRun::Result result = run.SendUntilFailure(progress);
    if (result.step != CEmailRun::Step::Failed) break;
    shown.push_back(result.address + ": " + result.errorText);
  }
  // Finish comes once after the last step, as the sending window's Done does.
  run.Finish();
  return shown;
}

TEST(EmailRun, EveryRecipientGetsOneMessageWithItsTextIntact) {
  Service svc;
  ASSERT_EQ(svc.Error(), "");
  EmailMessage message;
  message.from = "officer@example.org";
  // The subject holds "&" and "=", which are special in form bodies, plus a lone Latin-1 byte.
  message.subject = "Breaks & posture = caf\xE9 talk";
  message.text = "Dear Tenvora User\r\n\r\nTea & cake = 100% at 3pm.\r\nSee you, Ren\xE9\r\n";
  std::string folder = testsupport::MakeTempDir("maillog");
  // The additional text holds two addresses, one padded with blanks and one in quotes. Together
  // with the three listed, five addresses are tried.
  CEmailRun run(message, {"ann@example.org", "bob@example.org", "bad@nodomain"},
                "  dee@example.org \"eve@example.org\"", svc.Post());
  run.Start(folder, 1700000000);
  std::vector<std::string> shown = RunAnsweringOk(run);

  // The gateway refused one address with "MSG": its text is shown, the others went out.
  ASSERT_EQ(shown.size(), 1u);
  // rfind at position 0 is a prefix test.
  EXPECT_EQ(shown[0].rfind("bad@nodomain: The recipient address", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find(" Click OK to try next recipient or Cancel to stop trying."), std::string::npos);
  EXPECT_EQ(run.Errors(), 1);
  EXPECT_EQ(run.Sent(), 4);

  std::vector<std::string> messages = svc.Messages();
  ASSERT_EQ(messages.size(), 4u);
  int seen = 0;
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  for (std::string m : messages) {
    // Removing CR lets the LF-based searches below match header lines.
    m.erase(std::remove(m.begin(), m.end(), '\r'), m.end());
    for (const char* to : {"ann@example.org", "bob@example.org", "dee@example.org", "eve@example.org"}) {
      // Matching "\nTo: <addr>\n" as a whole line checks that each message has exactly one of the
      // four addresses. Together the four messages must give seen == 4.
      if (m.find(std::string("\nTo: ") + to + "\n") != std::string::npos) ++seen;
    }
    // No header came from the texts; the body decodes to the text as typed, in UTF-8.
    std::string body = DecodeQuotedPrintable(m.substr(m.find("\n\n") + 2));
    // The Latin-1 byte typed into the text arrives as its UTF-8 form, and "&", "=" and "%" arrive
    // unchanged.
    EXPECT_EQ(trimmed(body), Latin1ToUtf8("Dear Tenvora User\n\nTea & cake = 100% at 3pm.\nSee you, Ren\xE9"));
    EXPECT_NE(m.find("X-Tenvora-Message: " + run.Id()), std::string::npos);
    // "Breaks & posture = caf\xE9 talk" in UTF-8, base64
    EXPECT_NE(m.find("Subject: =?UTF-8?B?QnJlYWtzICYgcG9zdHVyZSA9IGNhZsOpIHRhbGs=?="), std::string::npos);
  }
  EXPECT_EQ(seen, 4);

  // The log keeps the text's own bytes, with its CRLF as LF. The refused address is marked
  // [Failed] in place.
  EXPECT_EQ(ReadAll(run.LogPath()),
            "From: officer@example.org\n\nTo:\n"
            "   ann@example.org\n   bob@example.org\n   bad@nodomain[Failed]\n"
            "   dee@example.org\n   eve@example.org\n"
            "\nSubject: Breaks & posture = caf\xE9 talk\n\nMessage:\n"
            "Dear Tenvora User\n\nTea & cake = 100% at 3pm.\nSee you, Ren\xE9\n\n");
}

// CR LF in the subject or in an address must not turn into an extra header. Each such send counts
// as a failure, and no delivered file contains the injected name.
TEST(EmailRun, NoHeaderCanBeSmuggledThroughSubjectOrAddresses) {
  Service svc;
  ASSERT_EQ(svc.Error(), "");
  EmailMessage message{"officer@example.org", "Hello\r\nBcc: victim@example.org", "text"};
  CEmailRun run(message, {"ann@example.org"}, "", svc.Post());
  run.Start(testsupport::MakeTempDir("maillog"), 1700000000);
  EXPECT_EQ(RunAnsweringOk(run).size(), 1u);
  EmailMessage plain{"officer@example.org", "Hello", "text"};
  CEmailRun second(plain, {"ann@example.org\r\nBcc: victim@example.org", "x@example.org&to=victim@example.org"},
                   "", svc.Post());
  second.Start(testsupport::MakeTempDir("maillog"), 1700000000);
  EXPECT_EQ(RunAnsweringOk(second).size(), 2u);
  for (const std::string& m : svc.Messages()) EXPECT_EQ(m.find("victim"), std::string::npos) << m;
}

TEST(EmailRun, CancelOnTheThirdOfFive) {
  int calls = 0;
  // The scripted gateway refuses only the third request.
  GatewayPost post = [&](const std::string&) { return ++calls == 3 ? std::string("MSG Refused.") : std::string("OK"); };
  EmailMessage message{"me@x.org", "Subject line", "Line one\r\nLine two"};
  CEmailRun run(message, {"a@x.org", "b@x.org", "c@x.org", "d@x.org", "e@x.org"}, "", post);
  run.Start(testsupport::MakeTempDir("maillog"), 1700000000);
  platform::Progress progress;
  CEmailRun::Result result = run.SendUntilFailure(progress);
  ASSERT_EQ(result.step, CEmailRun::Step::Failed);
  EXPECT_EQ(result.address, "c@x.org");
  // After Cancel, the next step returns Cancelled without posting, so calls stays at 3. The log
  // then shows [Canceled] after the failed address, and d and e are absent.
  run.Cancel();  // the operator chose Cancel in the error box
  EXPECT_EQ(run.SendUntilFailure(progress).step, CEmailRun::Step::Cancelled);
  run.Finish();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(run.Errors(), 1);
  EXPECT_EQ(ReadAll(run.LogPath()),
            "From: me@x.org\n\nTo:\n   a@x.org\n   b@x.org\n   c@x.org[Failed]\n[Canceled]\n"
            "\nSubject: Subject line\n\nMessage:\nLine one\nLine two\n");
}

TEST(EmailRun, CancelFromTheProgressWindowStopsAfterTheCurrentRecipient) {
  platform::CancelToken token;
  platform::RecordingProgressSink sink;
  // The progress carries the cancel token, so a cancel during a request ends the run after that
  // request.
  platform::Progress progress(&sink, token, platform::Progress::Options{std::chrono::milliseconds(0)});
  std::vector<std::string> forms;
  GatewayPost post = [&](const std::string& form) {
    forms.push_back(form);
    // The second request still completes and counts as sent. Neither c nor the additional d is
    // tried.
    if (forms.size() == 2) token.Cancel();  // pressed while the second request is under way
    return std::string("OK");
  };
  CEmailRun run({"me@x.org", "S", "T"}, {"a@x.org", "b@x.org", "c@x.org"}, "d@x.org", post);
  run.Start(testsupport::MakeTempDir("maillog"), 1700000000);
  EXPECT_EQ(run.SendUntilFailure(progress).step, CEmailRun::Step::Cancelled);
  run.Finish();
  EXPECT_EQ(forms.size(), 2u);
  EXPECT_EQ(run.Sent(), 2);
  EXPECT_NE(ReadAll(run.LogPath()).find("   b@x.org\n[Canceled]\n"), std::string::npos);
  // Every request carries the same identifier and a six-digit number; the progress named each one.
  for (const std::string& form : forms) {
    // The identifier comes from subject and text alone, so it is the same for every recipient.
    EXPECT_NE(form.find("&msgid=" + common::MailMessageId("S", "T")), std::string::npos);
    size_t p = form.find("&passwd=");
    ASSERT_NE(p, std::string::npos);
    // Seven characters whose first non-digit is at index 6 means exactly six digits followed by
    // another character.
    EXPECT_EQ(form.substr(p + 8, 7).find_first_not_of("0123456789"), 6u);
  }
  bool namedSecond = false;
  for (const auto& r : sink.Reports()) namedSecond |= r.text == "Sending email 2 of 3 to b@x.org";
  EXPECT_TRUE(namedSecond);
}

TEST(EmailRun, WithoutALogTheRunGoesOn) {
  // A plain file sits where the log folder's parent would have to be.
  std::string blocker = testsupport::MakeTempDir("maillog") + "/file";
  std::ofstream(blocker) << "x";
  CEmailRun run({"me@x.org", "S", "T"}, {"a@x.org"}, "", [](const std::string&) { return std::string("OK"); });
  run.Start(blocker + "/EmailLog", 1700000000);  // a folder below a file cannot be made
  // An empty LogPath is how a failed log shows; sending still runs to Done.
  EXPECT_EQ(run.LogPath(), "");
  platform::Progress progress;
  EXPECT_EQ(run.SendUntilFailure(progress).step, CEmailRun::Step::Done);
  run.Finish();
  EXPECT_EQ(run.Sent(), 1);
}


// The fields of a form body, each value percent-decoded byte for byte (as any server reads it).
std::map<std::string, std::string> FormFieldsOf(const std::string& form) {
  std::map<std::string, std::string> fields;
  std::istringstream in(form);
  std::string pair;
  while (std::getline(in, pair, '&')) {
    const size_t eq = pair.find('=');
    std::string value;
    // Values are decoded as a server reads them: "%XX" becomes one byte and "+" becomes a space.
    for (size_t i = eq + 1; i < pair.size(); ++i) {
      if (pair[i] == '%' && i + 2 < pair.size()) {
        value += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        value += pair[i] == '+' ? ' ' : pair[i];
      }
    }
    // A repeated name keeps its last value.
    fields[pair.substr(0, eq)] = value;
  }
  return fields;
}

// Each alphabet character adds 6 bits, and a byte is emitted whenever 8 are pending. For "QQ==",
// the two 'Q' values of 16 give 1040 with 12 bits, which emits (1040 >> 4) & 0xFF = 65, 'A'.
// Padding and folding whitespace are skipped as non-alphabet characters.
std::string DecodeBase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, value = 0;
  for (char c : text) {
    const size_t v = kAlphabet.find(c);
    if (v == std::string::npos) continue;
    value = (value * 64 + static_cast<int>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// The text of a header value made of encoded words ("=?UTF-8?B?...?=", folded or not).
std::string DecodeEncodedWords(const std::string& value) {
  // A value without encoded words is returned unchanged.
  if (value.find("=?UTF-8?B?") == std::string::npos) return value;
  std::string out;
  // The offset 10 is the length of "=?UTF-8?B?". Decoded words are joined directly, so the
  // whitespace between folded words is dropped.
  for (size_t at = value.find("=?UTF-8?B?"); at != std::string::npos; at = value.find("=?UTF-8?B?", at)) {
    const size_t end = value.find("?=", at + 10);
    out += DecodeBase64(value.substr(at + 10, end - at - 10));
    at = end + 2;
  }
  return out;
}

// Text beyond 8 bits (an en dash, the euro sign, curly quotes, CJK and an emoji) crosses every
// boundary once: typed text (UTF-8 or Windows-1252) -> request -> gateway's message -> as written.
TEST(EmailRun, TextBeyondEightBitsArrivesAsWritten) {
  const std::string subject =
      "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 5 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80";
  const std::string body = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 5 \xE2\x82\xAC\r\n\xE2\x80\x98single\xE2\x80\x99 "
                           "\xE2\x80\x9C" "double\xE2\x80\x9D\r\n\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\r\n";
  // The same subject as Windows-1252 bytes, where 1252 has the characters (no CJK, no emoji).
  const std::string subject1252 = "Gr\xFC\xDF" "e \x96 5 \x80 \x93q\x94";
  // The first case goes UTF-8 in and out unchanged. The second shows Windows-1252 input converted
  // to the same characters in UTF-8.
  struct Case {
    std::string subject, text, wantSubject, wantText;
  } cases[] = {
      {subject, body, subject, body},
      {subject1252, "x", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 5 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D", "x"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> forms;
    CEmailRun run({"officer@example.org", c.subject, c.text}, {"ann@example.org"}, "",
                  [&](const std::string& form) {
                    forms.push_back(form);
                    return std::string("OK");
                  });
    run.Start(testsupport::MakeTempDir("maillog"), 1700000000);
    EXPECT_TRUE(RunAnsweringOk(run).empty());
    ASSERT_EQ(forms.size(), 1u);
    std::map<std::string, std::string> fields = FormFieldsOf(forms[0]);
    EXPECT_EQ(fields["subject"], c.wantSubject);  // encoded once, as UTF-8
    EXPECT_EQ(fields["msg"], c.wantText);
    // The identifier is computed over the converted UTF-8 text, not over the bytes as typed.
    EXPECT_EQ(fields["msgid"], common::MailMessageId(c.wantSubject, c.wantText));
    // The gateway's message shows both as written.
    std::string message = service::MailGateway::BuildMessage(fields["to"], fields["from"], fields["subject"],
                                                             fields["msg"], fields["msgid"], "Flockview");
    // The offset 11 is the length of "\r\nSubject: ". The header runs up to the Message-ID line,
    // so a folded subject is taken whole.
    const size_t subjectAt = message.find("\r\nSubject: ") + 11;
    std::string header = message.substr(subjectAt, message.find("\r\nMessage-ID:") - subjectAt);
    EXPECT_EQ(DecodeEncodedWords(header), c.wantSubject);
    // The body's lines end as the message's lines do; the text is the same.
    auto lines = [](std::string text) {
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
      while (!text.empty() && text.back() == '\n') text.pop_back();
      return text;
    };
    // CR and trailing line ends are ignored on both sides, so only the text and its line breaks
    // are compared.
    EXPECT_EQ(lines(DecodeQuotedPrintable(message.substr(message.find("\r\n\r\n") + 4))), lines(c.wantText));
  }
  // Text every character of which fits in 8 bits goes through the gateway as it stands today.
  Service svc;
  ASSERT_EQ(svc.Error(), "");
  CEmailRun run({"officer@example.org", "Gr\xC3\xBC\xC3\x9F" "e", "Sch\xC3\xB6n\r\n"}, {"ann@example.org"}, "",
                svc.Post());
  run.Start(testsupport::MakeTempDir("maillog"), 1700000000);
  EXPECT_TRUE(RunAnsweringOk(run).empty());
  std::vector<std::string> messages = svc.Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string& m = messages[0];
  // The offset 9 is the length of "Subject: ". The header is cut at the first line end, which
  // assumes this short subject is not folded.
  const size_t at = m.find("Subject: ") + 9;
  std::string header = m.substr(at, m.find('\n', at) - at);
  // The spool file may keep CRLF line ends.
  if (!header.empty() && header.back() == '\r') header.pop_back();
  EXPECT_EQ(DecodeEncodedWords(header), "Gr\xC3\xBC\xC3\x9F" "e");
}

// An address with a line break is refused before anything is sent; the log and the error keep it
// on one line.
TEST(EmailRun, AnAddressWithALineBreakIsRefusedBeforeSending) {
  std::vector<std::string> forms;
  CEmailRun run({"officer@example.org", "S", "T"}, {"ann@example.org\r\nBcc: spy1@evil.example", "bob@example.org"},
                "cy@example.org\x01", [&](const std::string& form) {
                  forms.push_back(form);
                  return std::string("OK");
                });
  run.Start(testsupport::MakeTempDir("maillog"), 1700000000);
  std::vector<std::string> shown = RunAnsweringOk(run);
  ASSERT_EQ(forms.size(), 1u);
  // "%40" is the percent-encoded "@", so only bob's address was posted.
  EXPECT_NE(forms[0].find("to=bob%40example.org&"), std::string::npos) << forms[0];
  ASSERT_EQ(shown.size(), 2u);
  // Control characters are shown escaped as the text "\r\n" or "\x01", which keeps the error and
  // the log entry on one line.
  EXPECT_EQ(shown[0], "ann@example.org\\r\\nBcc: spy1@evil.example: The address ann@example.org\\r\\nBcc: "
                      "spy1@evil.example holds a line break or another control character; nothing was sent to "
                      "it. Click OK to try next recipient or Cancel to stop trying.");
  EXPECT_EQ(run.Errors(), 2);
  EXPECT_EQ(ReadAll(run.LogPath()),
            "From: officer@example.org\n\nTo:\n   ann@example.org\\r\\nBcc: spy1@evil.example[Failed]\n"
            "   bob@example.org\n   cy@example.org\\x01[Failed]\n\nSubject: S\n\nMessage:\nT\n");
}

}  // namespace
