/*
 * Drives MailGateway::Handle with forms built by GoodForm and checks the outcome on disk or over a
 * socket. Accepted mail lands as one file in the Maildir's new folder, while refused forms get a
 * status, a text starting with "MSG ", and leave nothing stored. Delivered files are read back to
 * check headers, the folding of long subjects and the decoding of encoded words through
 * DecodeBase64 and DeliveredSubject. Relay delivery is checked against FakeSmtp, a one-connection
 * SMTP listener on loopback whose recorded lines are read only after its thread has ended.
 */
#include "service/mailgateway.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "common/makerservice.h"
#include "testsupport/testenv.h"

namespace fs = std::filesystem;

namespace {

// Tests that need another subject pass it here instead of overwriting the field, so msgid is
// recomputed over it and still matches, leaving only the intended fault to be refused.
service::FormFields GoodForm(const std::string& subject8 = "Caf\xE9 break", const std::string& msg8 =
                                 "Dear user\r\n\r\n.\r\nStretch now.\r\n") {
  // What the program sends, decoded: 8-bit text as UTF-8, the identifier over the 8-bit text.
  auto utf8 = [](const std::string& text) {
    std::string out;
    // Each byte is taken as a code point from 0 to 255: below 128 it is copied, otherwise it
    // becomes two bytes, e.g. 0xE9 gives 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
    for (unsigned char c : text) {
      if (c < 128) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  };
  return {{"to", "ann.lee@example.org"},  {"from", "safety+team@example.org"},
          {"subject", utf8(subject8)},    {"ver", "5.0.17.0"},
          {"agent", "Flockview"},         {"passwd", "004217"},
          {"msg", utf8(msg8)},            {"msgid", service::MailGateway::MessageId(subject8, msg8)}};
}

// The error_code overloads make a missing or unreadable folder yield an empty list instead of
// throwing, so refusal tests can list new/ even when nothing was ever written.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().string());
  }
  return names;
}

TEST(MailGateway, DeliversIntoTheMaildir) {
  service::ServiceConfig config;
  config.dataFolder = testsupport::MakeTempDir("mail");
  service::MailGateway gateway(config);
  service::MailGateway::Reply reply = gateway.Handle(GoodForm());
  EXPECT_EQ(reply.text, "OK");
  EXPECT_EQ(reply.status, 200);
  // One file in new and nothing left over in tmp means the message was completed with no partial
  // copy behind.
  std::vector<std::string> delivered = Files(config.MailFolder() + "/new");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(Files(config.MailFolder() + "/tmp").empty());
  std::string message = testsupport::ReadFile(delivered[0]);
  EXPECT_NE(message.find("From: safety+team@example.org\n"), std::string::npos);
  EXPECT_NE(message.find("To: ann.lee@example.org\n"), std::string::npos);
  // The subject holds a byte above 127, so it must arrive as a base64 encoded word, not raw.
  EXPECT_NE(message.find("Subject: =?UTF-8?B?Q2Fmw6kgYnJlYWs=?=\n"), std::string::npos);
  EXPECT_NE(message.find("X-Mailer: Flockview 5.0.17.0\n"), std::string::npos);
  // CRLF becomes LF, and the line holding only a dot is written as =2E, so neither the blank line
  // nor the dot is lost or read as an end marker.
  EXPECT_NE(message.find("\n\nDear user\n\n=2E\nStretch now.\n"), std::string::npos) << message;
  EXPECT_EQ(message.find('\r'), std::string::npos);
}

TEST(MailGateway, RefusesBadForms) {
  service::ServiceConfig config;
  config.dataFolder = testsupport::MakeTempDir("mailbad");
  service::MailGateway gateway(config);
  // Each case changes one field of a good form: a missing or doubled recipient, a CRLF followed by
  // another header, a missing or doubled '@', angle brackets, a five-digit passwd, a non-hex or
  // non-matching msgid, and a changed msg whose identifier no longer fits.
  struct Case {
    const char* key;
    std::string value;  // "\x01" removes the field
    int status;
  } cases[] = {
      {"to", "\x01", 400},
      {"to", "a@b.org, c@d.org", 400},
      {"to", "a@b.org\r\nBcc: x@y.org", 400},
      {"to", "nobody", 400},
      {"from", "<a@b.org>", 400},
      {"from", "a@@b.org", 400},
      {"passwd", "12345", 400},
      {"msgid", "0123456789abcdef0123456789abcdeg", 400},
      {"msgid", "0123456789abcdef0123456789abcdef", 400},  // does not match the text
      {"subject", "Hi\r\nBcc: x@y.org", 400},
      {"msg", "changed on the way", 400},
  };
  for (const Case& c : cases) {
    service::FormFields form = GoodForm();
    if (c.value == "\x01") {
      form.erase(c.key);
    } else {
      form[c.key] = c.value;
    }
    service::MailGateway::Reply reply = gateway.Handle(form);
    EXPECT_EQ(reply.status, c.status) << c.key << "=" << c.value;
    // Every refusal must explain itself: the text starts with "MSG " and, by the size check, has
    // more after it.
    EXPECT_EQ(reply.text.rfind("MSG ", 0), 0u) << reply.text;
    EXPECT_GT(reply.text.size(), 4u);
  }
  EXPECT_TRUE(Files(config.MailFolder() + "/new").empty());
}

TEST(MailGateway, RefusesControlCharactersInHeaderFields) {
  service::ServiceConfig config;
  config.dataFolder = testsupport::MakeTempDir("mailctl");
  service::MailGateway gateway(config);
  // Each value holds one control character: NUL, SOH, TAB, ESC or DEL. The explicit lengths keep
  // the embedded NUL, e.g. 18 = 5 for "Break" + 1 NUL + 12 after it; a plain literal would stop at
  // the NUL.
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {
      {"subject", std::string("Break\0Bcc: x@y.org", 18)},
      {"subject", "Break\x01now"},
      {"subject", "Break\tnow"},
      {"subject", "Break\x1b[2Jnow"},
      {"subject", "Break\x7Fnow"},
      {"to", std::string("ann@example.org\0x", 17)},
      {"to", "ann\t@example.org"},
      {"from", "safety@exam\x1bple.org"},
  };
  for (const Case& c : cases) {
    // The identifier matches the text, so only the control character can be the reason.
    service::FormFields form = c.key == std::string("subject") ? GoodForm(c.value) : GoodForm();
    // Address fields are not part of MessageId's input, so overwriting them after GoodForm leaves
    // msgid valid.
    if (c.key != std::string("subject")) form[c.key] = c.value;
    service::MailGateway::Reply reply = gateway.Handle(form);
    EXPECT_EQ(reply.status, 400) << c.key << " " << c.value;
    EXPECT_EQ(reply.text.rfind("MSG ", 0), 0u) << reply.text;
  }
  EXPECT_TRUE(Files(config.MailFolder() + "/new").empty());
}

// Shifts six bits per digit into bits and emits a byte whenever eight or more are pending; it
// stops at the first '=' and returns a marker string on any other character. Example: "QQ" gives
// 16, then 16<<6|16 = 1040 with 12 bits, so the byte is (1040>>4)&0xFF = 65 and 4 bits wait.
std::string DecodeBase64(const std::string& text) {
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    size_t v = digits.find(c);
    if (v == std::string::npos) return "<bad base64>";
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The Subject field of a delivered message, its folded lines unfolded and encoded words decoded.
std::string DeliveredSubject(const std::string& message, size_t& longestHeaderLine) {
  // With no blank line, find returns npos and substr takes the whole message as header.
  std::string head = message.substr(0, message.find("\n\n"));
  longestHeaderLine = 0;
  std::string subject;
  bool inSubject = false;
  size_t pos = 0;
  while (pos < head.size()) {
    size_t end = head.find('\n', pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    // Every header line is measured, not only Subject's, so the caller can check the length limit
    // over the whole header.
    longestHeaderLine = std::max(longestHeaderLine, line.size());
    // A line starting with a space continues the current field; any other line ends Subject, so
    // only Subject: and its continuations are gathered.
    if (line.rfind("Subject:", 0) == 0) {
      inSubject = true;
      line = line.substr(8);
    } else if (!(inSubject && !line.empty() && line[0] == ' ')) {
      inSubject = false;
    }
    if (inSubject) {
      // Leading spaces are dropped and each part is decoded on its own when it is a whole encoded
      // word (10 characters of prefix, 2 of suffix); parts are joined with no separator.
      std::string word = line.substr(line.find_first_not_of(' '));
      if (word.rfind("=?UTF-8?B?", 0) == 0 && word.size() > 12 && word.substr(word.size() - 2) == "?=") {
        subject += DecodeBase64(word.substr(10, word.size() - 12));
      } else {
        subject += word;
      }
    }
    pos = end + 1;
  }
  return subject;
}

TEST(MailGateway, LongSubjectsAreFoldedAndArriveWhole) {
  std::string latin;
  // 20000 repeats of a 5-byte word make 100000 bytes; dropping the last space leaves 99999, with a
  // byte above 127 in every word.
  for (int i = 0; i < 20000; ++i) latin += "Caf\xE9 ";
  const std::string cases[] = {
      std::string(100 * 1024, 'x'),            // one word of 100 KB
      "Weekly report " + std::string(200, 'a'),  // plain words past the line length
      latin.substr(0, latin.size() - 1),         // 100 KB with letters beyond ASCII
      "Short",
  };
  for (const std::string& subject8 : cases) {
    service::ServiceConfig config;
    config.dataFolder = testsupport::MakeTempDir("maillong");
    service::MailGateway gateway(config);
    service::FormFields form = GoodForm(subject8);
    ASSERT_EQ(gateway.Handle(form).text, "OK");
    std::vector<std::string> delivered = Files(config.MailFolder() + "/new");
    ASSERT_EQ(delivered.size(), 1u);
    size_t longest = 0;
    EXPECT_EQ(DeliveredSubject(testsupport::ReadFile(delivered[0]), longest), form["subject"])
        << subject8.substr(0, 40);
    // No header line may pass 78 characters, so even the single 100 KB word must be folded.
    EXPECT_LE(longest, 78u) << subject8.substr(0, 40);
  }
}

TEST(MailGateway, TextBeyondEightBitsArrivesAsWritten) {
  // Characters without an 8-bit form (euro, dash, curly quotes, CJK, an emoji) travel as UTF-8 and
  // the identifier is taken over the UTF-8 bytes, as the program computes it.
  const std::string subject = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 5 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D "
                              "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80";
  const std::string body = "Pause \xE2\x80\x93 5 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n";
  service::ServiceConfig config;
  config.dataFolder = testsupport::MakeTempDir("mailutf8");
  service::MailGateway gateway(config);
  service::FormFields form = GoodForm();
  form["subject"] = subject;
  form["msg"] = body;
  // The text is already UTF-8, so the identifier is taken over these bytes directly rather than
  // through GoodForm's conversion.
  form["msgid"] = common::MailMessageIdOfText(subject, body);
  ASSERT_EQ(gateway.Handle(form).text, "OK");
  std::vector<std::string> delivered = Files(config.MailFolder() + "/new");
  ASSERT_EQ(delivered.size(), 1u);
  size_t longest = 0;
  EXPECT_EQ(DeliveredSubject(testsupport::ReadFile(delivered[0]), longest), subject);
  // The identifier still guards the text, and bytes that are not UTF-8 are refused.
  form["msg"] = "Pause \xE2\x80\x93 6 \xE2\x82\xAC\r\n";
  // msgid still belongs to the old body, so the changed body is refused.
  EXPECT_EQ(gateway.Handle(form).status, 400);
  form["msg"] = body;
  // Bytes above 127 that do not form UTF-8 are refused even though msgid is recomputed to match
  // them.
  form["subject"] = "Gr\xFC\xDF" "e";
  form["msgid"] = common::MailMessageIdOfText(form["subject"], body);
  EXPECT_EQ(gateway.Handle(form).status, 400);
}

TEST(MailGateway, AllowedDomainsLimitSendersAndRecipients) {
  service::ServiceConfig config;
  config.dataFolder = testsupport::MakeTempDir("maildom");
  config.mailAllowedDomains = {"example.org"};
  service::MailGateway gateway(config);
  EXPECT_EQ(gateway.Handle(GoodForm()).text, "OK");
  service::FormFields form = GoodForm();
  // With the list set, a recipient outside the listed domain gets 403, while a subdomain of it
  // passes.
  form["to"] = "someone@elsewhere.net";
  EXPECT_EQ(gateway.Handle(form).status, 403);
  form["to"] = "someone@mail.example.org";
  EXPECT_EQ(gateway.Handle(form).text, "OK");
  // The expected 403 depends on the gateway seeing these changes made to config after it was
  // built.
  config.mailAllowedDomains.clear();
  config.mailRelay = "smtp://127.0.0.1:1";
  EXPECT_EQ(gateway.Handle(GoodForm()).status, 403);  // a relay without a list sends for nobody
}

// A minimal SMTP server that takes one message and records the conversation.
class FakeSmtp {
 public:
  // Binding port 0 lets the system pick a free port, which getsockname reads back; the thread
  // serves exactly one accepted connection.
  FakeSmtp() {
    sock_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(sock_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  // On Linux, shutdown makes an accept still waiting in Serve fail, so join returns even if no
  // client ever connected.
  ~FakeSmtp() {
    shutdown(sock_, SHUT_RDWR);
    thread_.join();
    close(sock_);
  }
  int Port() const { return port_; }
  // Joining first means Serve has ended (QUIT or closed connection) before transcript_ is read, so
  // no lock is needed; the empty thread keeps the destructor's join valid. It blocks until the
  // client finishes.
  std::string Transcript() {
    thread_.join();
    thread_ = std::thread([] {});
    return transcript_;
  }

 private:
  void Serve() {
    int client = accept(sock_, nullptr, nullptr);
    if (client < 0) return;
    auto say = [client](const char* text) { (void)!write(client, text, std::strlen(text)); };
    say("220 fake ready\r\n");
    std::string buffer;
    bool data = false;
    char chunk[4096];
    for (;;) {
      ssize_t n = read(client, chunk, sizeof chunk);
      if (n <= 0) break;
      // Reads can split or merge lines, so bytes gather in buffer and only complete CRLF-ended
      // lines are handled.
      buffer.append(chunk, static_cast<size_t>(n));
      size_t end;
      while ((end = buffer.find("\r\n")) != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        transcript_ += line + "\n";
        // In DATA every message line is recorded too; only a line of a single dot ends it and gets
        // 250.
        if (data) {
          if (line == ".") {
            data = false;
            say("250 queued\r\n");
          }
        } else if (line.rfind("DATA", 0) == 0) {
          data = true;
          say("354 go on\r\n");
        } else if (line.rfind("QUIT", 0) == 0) {
          say("221 bye\r\n");
          close(client);
          return;
        } else {
          // Every other command gets 250, so the client is never refused.
          say("250 ok\r\n");
        }
      }
    }
    close(client);
  }

  // transcript_ is written only by the Serve thread and read only after joining it.
  int sock_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string transcript_;
};

TEST(MailGateway, DeliversThroughTheRelay) {
  FakeSmtp smtp;
  service::ServiceConfig config;
  config.dataFolder = testsupport::MakeTempDir("relay");
  config.mailRelay = "smtp://127.0.0.1:" + std::to_string(smtp.Port());
  config.mailAllowedDomains = {"example.org"};
  config.mailEnvelopeSender = "bounces@example.org";
  service::MailGateway gateway(config);
  EXPECT_EQ(gateway.Handle(GoodForm()).text, "OK");
  std::string transcript = smtp.Transcript();
  // The envelope sender comes from mailEnvelopeSender, while the From header keeps the form's
  // sender.
  EXPECT_NE(transcript.find("MAIL FROM:<bounces@example.org>"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("RCPT TO:<ann.lee@example.org>"), std::string::npos);
  EXPECT_NE(transcript.find("\nFrom: safety+team@example.org\n"), std::string::npos);
  EXPECT_NE(transcript.find("\nStretch now.\n"), std::string::npos);
  EXPECT_TRUE(Files(config.MailFolder() + "/new").empty());
}

TEST(MailGateway, RelayThatCannotBeReachedIsReported) {
  service::ServiceConfig config;
  config.dataFolder = testsupport::MakeTempDir("norelay");
  config.mailRelay = "smtp://127.0.0.1:1";
  config.mailAllowedDomains = {"example.org"};
  service::MailGateway gateway(config);
  service::MailGateway::Reply reply = gateway.Handle(GoodForm());
  // With nothing expected to listen on loopback port 1, the failed relay must be reported as 502
  // with an explanation.
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.text.rfind("MSG ", 0), 0u);
}

}  // namespace
