// The connection guard: request heads, places per client, password slow-down; and the running
// service against clients that trickle, smuggle or guess.
#include "service/connectionguard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/tests/testcert.h"
#include "common/urlutil.h"
#include "common/webclient.h"
#include "service/passwordhash.h"
#include "service/webservice.h"
#include "service/tests/runningservice.h"
#include "testsupport/testenv.h"

namespace {

using namespace std::chrono_literals;

TEST(RequestHead, Verdicts) {
  struct Case {
    const char* head;
    int status;
  };
  const uint64_t maxBody = 1000;
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 0},
      {"POST /a HTTP/1.1\r\nContent-Length: 12\r\n\r\n", 0},
      {"POST /a HTTP/1.1\r\ncontent-length:  1000 \r\n\r\n", 0},
      {"POST /a HTTP/1.1\r\nContent-Length: 0012\r\n\r\n", 0},
      {"GET /index.html%2500.txt HTTP/1.1\r\n\r\n", 0},  // an escaped "%", not a NUL
      // Two lengths, equal or not: which one a proxy believes is anybody's guess.
      {"POST /a HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413},
      {"POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
      {"POST /a HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"GET /index.html%00.txt HTTP/1.1\r\n\r\n", 400},
      {"GET /a?x=%00 HTTP/1.1\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nX: a\r\n folded\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nBad Name: a\r\n\r\n", 400},
      {"GET\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service::CheckRequestHead(c.head, maxBody).status, c.status) << c.head;
  }
  std::string withNul = std::string("GET /a HTTP/1.1\r\nX: a") + '\0' + "b\r\n\r\n";
  EXPECT_EQ(service::CheckRequestHead(withNul, maxBody).status, 400);
}

TEST(RequestHead, EndIsFoundAfterTheEmptyLine) {
  EXPECT_EQ(service::FindHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), std::string_view::npos);
  EXPECT_EQ(service::FindHeadEnd("GET / HTTP/1.1\r\n\r\nbody"), 18u);
  EXPECT_EQ(service::FindHeadEnd("GET / HTTP/1.1\n\nbody"), 16u);
}

TEST(ConnectionGate, PlacesPerAddressAndInAll) {
  service::ConnectionLimits limits;
  limits.maxPerAddress = 2;
  limits.maxConnections = 3;
  service::ConnectionGate gate(limits);
  EXPECT_TRUE(gate.Enter("10.0.0.1"));
  EXPECT_TRUE(gate.Enter("10.0.0.1"));
  EXPECT_FALSE(gate.Enter("10.0.0.1"));
  EXPECT_TRUE(gate.Enter("10.0.0.2"));
  EXPECT_FALSE(gate.Enter("10.0.0.3"));  // all places taken
  gate.Leave("10.0.0.1");
  EXPECT_TRUE(gate.Enter("10.0.0.3"));
  EXPECT_EQ(gate.Active(), 3);
}

TEST(PasswordThrottle, DelaysDoubleAndARightPasswordClears) {
  service::PasswordThrottle::Settings settings;
  settings.freeAttempts = 3;
  settings.firstDelay = 2s;
  settings.maxDelay = 10s;
  settings.organisationMaxDelay = 4s;
  service::PasswordThrottle throttle(settings);
  auto t = service::PasswordThrottle::Clock::now();
  EXPECT_EQ(throttle.Failure("ACME", "a", t), 0);
  EXPECT_EQ(throttle.Failure("ACME", "a", t), 0);
  EXPECT_EQ(throttle.Failure("ACME", "a", t), 2);
  EXPECT_EQ(throttle.WaitSeconds("ACME", "other address", t), 2);  // the organisation is held
  EXPECT_EQ(throttle.WaitSeconds("OTHER", "a", t), 2);             // and so is the address
  EXPECT_EQ(throttle.WaitSeconds("OTHER", "b", t), 0);
  EXPECT_EQ(throttle.Failure("ACME", "a", t + 3s), 4);
  EXPECT_EQ(throttle.Failure("ACME", "a", t + 8s), 8);   // the address's delay keeps doubling,
  EXPECT_EQ(throttle.WaitSeconds("ACME", "b", t + 8s), 4);  // the organisation's stops at its cap
  EXPECT_EQ(throttle.Failure("ACME", "a", t + 20s), 10);
  EXPECT_EQ(throttle.WaitSeconds("ACME", "a", t + 31s), 0);
  throttle.Success("ACME", "a");
  EXPECT_EQ(throttle.Failure("ACME", "a", t + 32s), 0);
}

// ---- The running service ----

const std::string kPassword = "org pass";

using Running = servicetest::RunningService;

service::ServiceConfig TestConfig() {
  service::ServiceConfig config;
  config.port = 0;
  config.dataFolder = testsupport::MakeTempDir("guard");
  config.maxBody = 64 * 1024;
  config.limits.headSeconds = 2;
  config.limits.maxPerAddress = 4;
  config.limits.maxConnections = 12;
  service::OrganisationConfig org;
  org.id = "ACME";
  org.passwordHash = service::HashPassword(kPassword, 1000);
  config.organisations["ACME"] = org;
  return config;
}

// A raw client connection, from the given loopback source address.
class RawClient {
 public:
  RawClient(int port, const char* source = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connected() const { return connected_; }
  void Send(const std::string& bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  /// Everything the server sends until it closes or the time is up.
  std::string Receive(std::chrono::milliseconds wait) {
    std::string out;
    auto until = std::chrono::steady_clock::now() + wait;
    char buffer[4096];
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

TEST(GuardedService, SlowClientsDoNotStopOthers) {
  Running svc(TestConfig());
  ASSERT_EQ(svc.Error(), "");
  // Eight clients from one address that send a header line now and then and never finish.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<RawClient>(svc.Port(), "127.0.0.2"));
    ASSERT_TRUE(slow.back()->Connected());
    slow.back()->Send("POST /cgi-bin/mailgatex2.php HTTP/1.1\r\n");
  }
  std::this_thread::sleep_for(100ms);
  for (auto& client : slow) client->Send("X-Slow: 1\r\n");

  // Everybody else is served at once.
  auto started = std::chrono::steady_clock::now();
  std::string page;
  common::WebGet(svc.Url("/missing.html"), "", &page, true, false, "Tenvora");
  EXPECT_EQ(common::LastHttpStatus(), 404u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3000ms);  // not the 30 s of a blocked server

  // Past the place limit the slow address is refused straight away; the others run out of time.
  int refused = 0, timedOut = 0;
  std::string seen;
  for (auto& client : slow) {
    std::string status = StatusLine(client->Receive(4s));
    seen += "[" + status + "]";
    refused += status == "HTTP/1.1 503 Service Unavailable";
    timedOut += status == "HTTP/1.1 408 Request Timeout";
  }
  EXPECT_EQ(refused, 4) << seen;
  EXPECT_EQ(timedOut, 4) << seen;
}

TEST(GuardedService, OverHttpsSilentClientsRunOutOfTimeToo) {
  service::ServiceConfig config = TestConfig();
  config.limits.maxPerAddress = 16;
  testcert::Files cert = testcert::MakeSelfSigned(config.dataFolder, "service", "IP:127.0.0.1");
  config.certificate = cert.cert;
  config.privateKey = cert.key;
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");
  // Twelve connections that never start their handshake take every place for a moment...
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 12; ++i) silent.push_back(std::make_unique<RawClient>(svc.Port(), "127.0.0.2"));
  std::this_thread::sleep_for(200ms);
  // ...and lose them when the deadline passes; then an HTTPS request is served.
  for (auto& client : silent) EXPECT_EQ(client->Receive(4s), "");
  common::WebConnection connection;
  connection.caFile = cert.cert;
  std::string page;
  common::WebGet("https://127.0.0.1:" + std::to_string(svc.Port()) + "/missing.html", "", &page, true, false,
                 "Tenvora", &connection);
  EXPECT_EQ(common::LastHttpStatus(), 404u);
}

TEST(GuardedService, AmbiguousOrImpossibleHeadsAreRefusedAtOnce) {
  service::ServiceConfig config = TestConfig();
  std::string pages = config.dataFolder + "/pages";
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");
  std::ofstream(pages + "/index.html") << "<html>home</html>";
  struct Case {
    std::string request;
    std::string status;
  };
  const Case cases[] = {
      {"POST /cgi-bin/mailgatex2.php HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 40\r\n\r\n"
       "to=a@b&from=c@d&subject=x&message=y",
       "HTTP/1.1 400 Bad Request"},
      {"POST /cgi-bin/mailgatex2.php HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"POST /cgi-bin/mailgatex2.php HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999999\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large"},
      {"GET /index.html%00.txt HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
  };
  for (const Case& c : cases) {
    RawClient client(svc.Port());
    ASSERT_TRUE(client.Connected());
    auto started = std::chrono::steady_clock::now();
    client.Send(c.request);
    std::string reply = client.Receive(3s);
    EXPECT_EQ(StatusLine(reply), c.status) << c.request;
    // The answer comes at once and the connection is closed: nothing is left to read as a next request.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << c.request;
  }
}

TEST(GuardedService, WrongPasswordsAreSlowedDownAndLoggedWithoutThem) {
  service::ServiceConfig config = TestConfig();
  std::string log = config.dataFolder + "/service.log";
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");
  std::string download = svc.Url("/cgi-bin/hsr-pull.cgi");
  auto pull = [&](const std::string& password) {
    std::string out;
    common::WebPost(download, "", &out, true, false,
                    common::BuildFormBody({{"orgid", "ACME"}, {"password", password}}), "Tenvora");
    return common::LastHttpStatus();
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pull("guess-" + std::to_string(i)), 403u);
  // Locked now: even the right password waits.
  EXPECT_EQ(pull(kPassword), 429u);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("password lockout: organisation ACME"), std::string::npos);
  EXPECT_EQ(text.str().find("guess-"), std::string::npos);
  EXPECT_EQ(text.str().find(kPassword), std::string::npos);
}

}  // namespace
