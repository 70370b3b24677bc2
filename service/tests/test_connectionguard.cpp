// The connection guard: request heads, places per client, password slow-down; and the running
// service against clients that trickle, smuggle or guess.
#include "service/connectionguard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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
using namespace std::string_literals;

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
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 0},
      {"POST /a HTTP/1.1\r\ntransfer-encoding:  Chunked \r\n\r\n", 0},
      // A coding that cannot be read is refused at once, not after waiting for a body.
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: xchunked\r\n\r\n", 501},
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", 501},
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

using Throttle = service::PasswordThrottle;

// Asks until the throttle answers other than "wait" (the time moves to each ask-again time).
Throttle::Turn AskUntilAnswered(Throttle& throttle, const std::string& key, const std::string& address,
                                Throttle::Clock::time_point& now) {
  uint64_t ticket = 0;
  for (int i = 0; i < 10000; ++i) {
    Throttle::Turn turn = throttle.Ask(key, address, ticket, now);
    if (turn.kind != Throttle::Turn::kWait) return turn;
    EXPECT_GT(turn.askAgainAt, now);
    now = turn.askAgainAt;
  }
  ADD_FAILURE() << "no answer";
  return {};
}

TEST(PasswordThrottle, AnAddressIsSlowedDownAloneAndARightPasswordClearsIt) {
  Throttle::Settings settings;
  settings.freeAttempts = 3;
  settings.firstDelay = 2s;
  settings.maxDelay = 10s;
  settings.checkInterval = 0ms;
  Throttle throttle(settings);
  auto t = Throttle::Clock::now();
  EXPECT_EQ(throttle.Failure("ACME", "a", t), 0);
  EXPECT_EQ(throttle.Failure("ACME", "a", t), 0);
  EXPECT_EQ(throttle.Failure("ACME", "a", t), 2);
  EXPECT_EQ(throttle.AddressWait("a", t), 2);
  EXPECT_EQ(throttle.AddressWait("b", t), 0);
  uint64_t ticket = 0;
  Throttle::Turn turn = throttle.Ask("OTHER", "a", ticket, t);  // the address is held for every organisation
  EXPECT_EQ(turn.kind, Throttle::Turn::kRefused);
  EXPECT_EQ(turn.retryAfter, 2);
  turn = throttle.Ask("ACME", "b", ticket, t);  // the organisation is not held for other addresses
  EXPECT_EQ(turn.kind, Throttle::Turn::kCheck);
  throttle.Success("ACME", "b", t);
  EXPECT_EQ(throttle.Failure("ACME", "a", t + 3s), 4);
  EXPECT_EQ(throttle.Failure("ACME", "a", t + 8s), 8);
  EXPECT_EQ(throttle.Failure("ACME", "a", t + 20s), 10);  // up to the longest delay
  EXPECT_EQ(throttle.AddressWait("a", t + 31s), 0);
  throttle.Success("ACME", "a", t + 32s);
  EXPECT_EQ(throttle.Failure("ACME", "a", t + 32s), 0);
}

TEST(PasswordThrottle, OneWrongPasswordASecondWhateverTheAddressesAndRightOnesBetween) {
  // 100 simulated seconds: guesses from 100 addresses asked every 20 ms, the organisation's user
  // logs in every 3 s from an address it used before. Every guess is wrong.
  Throttle throttle;
  auto start = Throttle::Clock::now();
  auto user = start;
  ASSERT_EQ(AskUntilAnswered(throttle, "ACME", "user", user).kind, Throttle::Turn::kCheck);
  throttle.Success("ACME", "user", user);

  struct Guesser {
    uint64_t ticket = 0;
    Throttle::Clock::time_point next;
  };
  std::vector<Guesser> guessers(100);
  std::vector<std::string> addresses;
  for (size_t i = 0; i < guessers.size(); ++i) {
    guessers[i].next = start + std::chrono::milliseconds(i % 20);
    addresses.push_back("10.0.0." + std::to_string(i));
  }
  int wrongChecked = 0, userTries = 0, userIn = 0;
  std::chrono::milliseconds longestUserWait{0};
  Throttle::Clock::time_point lastWrong{};
  bool userWaiting = false;
  uint64_t userTicket = 0;
  Throttle::Clock::time_point userSince{}, userNext = start + 1500ms;
  const auto end = start + 100s;
  for (auto now = start; now < end; now += 10ms) {
    if (!userWaiting && now >= userNext) {
      userWaiting = true;
      userSince = now;
      userTicket = 0;
      ++userTries;
    }
    if (userWaiting && now >= userNext) {
      Throttle::Turn turn = throttle.Ask("ACME", "user", userTicket, now);
      if (turn.kind == Throttle::Turn::kCheck) {
        throttle.Success("ACME", "user", now);
        userWaiting = false;
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - userSince);
        longestUserWait = std::max(longestUserWait, waited);
        if (waited <= 5s) ++userIn;
        userNext = userSince + 3s;
      } else if (turn.kind == Throttle::Turn::kWait) {
        userNext = turn.askAgainAt;
      } else {
        userWaiting = false;
        userNext = userSince + 3s;
      }
    }
    for (size_t i = 0; i < guessers.size(); ++i) {
      Guesser& g = guessers[i];
      if (now < g.next) continue;
      const std::string& address = addresses[i];
      Throttle::Turn turn = throttle.Ask("ACME", address, g.ticket, now);
      if (turn.kind == Throttle::Turn::kCheck) {
        if (wrongChecked > 0) {
          EXPECT_GE(now - lastWrong, 1s);
        }
        lastWrong = now;
        ++wrongChecked;
        throttle.Failure("ACME", address, now);
        g.next = now + 20ms;
      } else if (turn.kind == Throttle::Turn::kWait) {
        g.next = std::max(turn.askAgainAt, now + 20ms);
      } else {
        g.next = now + 20ms;
      }
    }
  }
  EXPECT_LE(wrongChecked, 100);
  EXPECT_GE(wrongChecked, 75);  // the limit slows guesses down; it does not stop the service
  EXPECT_GE(userTries, 30);
  EXPECT_EQ(userIn, userTries);
  EXPECT_LE(longestUserWait, 1100ms);
}

TEST(PasswordThrottle, AWaitingRequestIsRefusedAfterTheLongestWait) {
  Throttle::Settings settings;
  settings.longestWait = 2s;
  settings.maxWaiting = 2;
  Throttle throttle(settings);
  auto t = Throttle::Clock::now();
  uint64_t first = 0, second = 0, third = 0, fourth = 0;
  ASSERT_EQ(throttle.Ask("ACME", "a", first, t).kind, Throttle::Turn::kCheck);  // a check under way...
  EXPECT_EQ(throttle.Ask("ACME", "b", second, t).kind, Throttle::Turn::kWait);  // ...so others wait
  EXPECT_EQ(throttle.Ask("ACME", "c", third, t).kind, Throttle::Turn::kWait);
  EXPECT_EQ(throttle.Ask("ACME", "d", fourth, t).kind, Throttle::Turn::kRefused);  // too many waiting
  Throttle::Turn turn = throttle.Ask("ACME", "b", second, t + 2s);
  EXPECT_EQ(turn.kind, Throttle::Turn::kRefused);
  EXPECT_GE(turn.retryAfter, 1);
  // The check ends wrong: the next one waits the interval, then the waiting request gets it.
  throttle.Failure("ACME", "a", t + 2s);
  EXPECT_EQ(throttle.Ask("ACME", "c", third, t + 2500ms).kind, Throttle::Turn::kRefused);  // waited too long
  uint64_t fresh = 0;
  EXPECT_EQ(throttle.Ask("ACME", "e", fresh, t + 2500ms).kind, Throttle::Turn::kWait);
  EXPECT_EQ(throttle.Ask("ACME", "e", fresh, t + 3s).kind, Throttle::Turn::kCheck);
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
  int Fd() const { return fd_; }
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

// True while the server holds the connection open (nothing to read, not closed).
bool HeldOpen(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 0;
}

// Posts a form from the given loopback source address; the reply's status line.
std::string PostForm(int port, const char* source, const std::string& path, const std::string& form) {
  RawClient client(port, source);
  if (!client.Connected()) return "not connected";
  client.Send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
  return StatusLine(client.Receive(10s));
}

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

  // Past the place limit the slow address's connections are closed straight away; the others run out
  // of time.
  int refused = 0, timedOut = 0;
  std::string seen;
  for (auto& client : slow) {
    std::string status = StatusLine(client->Receive(4s));
    seen += "[" + status + "]";
    refused += status.empty();  // closed at once, nothing read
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
       "HTTP/1.1 413 Content Too Large"},  // the name the status has had since RFC 9110
      {"POST /cgi-bin/mailgatex2.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n",
       "HTTP/1.1 501 Not Implemented"},
      {"GET /index.html%00.txt HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      // A NUL byte in a header name.
      {"GET /index.html HTTP/1.1\r\nHost: x\r\nX-No"s + '\0' + "te: a\r\n\r\n", "HTTP/1.1 400 Bad Request"},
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

TEST(GuardedService, HeadsTooLongOrUnreadableAreRefusedAndLogged) {
  service::ServiceConfig config = TestConfig();
  std::string log = config.dataFolder + "/service.log";
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");
  const std::pair<std::string, std::string> cases[] = {
      {"POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 12abc\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /a HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(40000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const auto& [request, status] : cases) {
    RawClient client(svc.Port());
    ASSERT_TRUE(client.Connected());
    client.Send(request);
    EXPECT_EQ(StatusLine(client.Receive(3s)), status);
  }
  std::string text;
  for (int i = 0; i < 100; ++i) {
    std::ifstream in(log);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    size_t first = text.find("127.0.0.1 request refused");
    if (first != std::string::npos && text.find("127.0.0.1 request refused", first + 1) != std::string::npos) break;
    std::this_thread::sleep_for(20ms);
  }
  size_t first = text.find("127.0.0.1 request refused");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("127.0.0.1 request refused", first + 1), std::string::npos) << text;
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

TEST(GuardedService, HundredsOfSlowClientsAreHeldWhileOthersAreServed) {
  service::ServiceConfig config = TestConfig();
  config.limits.headSeconds = 20;
  config.limits.maxPerAddress = 20;
  config.limits.maxConnections = 400;
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");
  // 300 connections from 15 addresses that send a line now and then and never finish their head:
  // far more than there are threads, so a thread per connection would refuse everyone else.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int a = 0; a < 15; ++a) {
    std::string source = "127.0.0." + std::to_string(10 + a);
    for (int i = 0; i < 20; ++i) {
      slow.push_back(std::make_unique<RawClient>(svc.Port(), source.c_str()));
      ASSERT_TRUE(slow.back()->Connected());
      slow.back()->Send("POST /cgi-bin/mailgatex2.php HTTP/1.1\r\n");
    }
  }
  std::this_thread::sleep_for(200ms);
  for (auto& client : slow) client->Send("X-Slow: 1\r\n");
  // Past its limit an address is closed at once; the others are not touched.
  RawClient extra(svc.Port(), "127.0.0.10");
  EXPECT_EQ(extra.Receive(2s), "");

  for (int i = 0; i < 20; ++i) {
    RawClient client(svc.Port());
    ASSERT_TRUE(client.Connected());
    client.Send("GET /missing.html HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusLine(client.Receive(5s)), "HTTP/1.1 404 Not Found") << i;
  }
  int held = 0;
  for (auto& client : slow) held += HeldOpen(client->Fd());
  EXPECT_EQ(held, 300);
}

TEST(GuardedService, GuessingFromManyAddressesNeitherKeepsTheUserOutNorChecksMoreThanOneASecond) {
  service::ServiceConfig config = TestConfig();
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");
  const std::string path = "/cgi-bin/hsr-pull.cgi";
  const std::string right = common::BuildFormBody({{"orgid", "ACME"}, {"password", kPassword}});
  const std::string wrong = common::BuildFormBody({{"orgid", "ACME"}, {"password", "guess"}});
  // The organisation's user has logged in from its machine before.
  ASSERT_EQ(PostForm(svc.Port(), "127.0.0.1", path, right), "HTTP/1.1 200 OK");

  // Twelve guessers over forty addresses, each guess sent as soon as the last is answered.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::atomic<bool> stop{false};
  std::atomic<int> checked{0}, refused{0}, other{0};
  std::atomic<int> next{0};
  std::vector<std::thread> guessers;
  for (int g = 0; g < 12; ++g) {
    guessers.emplace_back([&] {
      while (!stop) {
        std::string source = "127.0.0." + std::to_string(10 + next++ % 40);
        std::string status = PostForm(svc.Port(), source.c_str(), path, wrong);
        if (status == "HTTP/1.1 403 Forbidden") {
          ++checked;
        } else if (status == "HTTP/1.1 429 Too Many Requests") {
          ++refused;
        } else {
          ++other;
        }
      }
    });
  }
  // Meanwhile the user logs in again and again; a try counts when it is in within 5 s.
  std::this_thread::sleep_for(1s);
  int tries = 0, within = 0;
  std::chrono::milliseconds longest{0};
  std::string firstTimeStatus;
  std::chrono::milliseconds firstTime{0};
  while (tries < 8) {
    std::this_thread::sleep_for(200ms);
    ++tries;
    auto begun = Clock::now();
    std::string status;
    while (Clock::now() - begun < 5s && (status = PostForm(svc.Port(), "127.0.0.1", path, right)) != "HTTP/1.1 200 OK") {
      std::this_thread::sleep_for(100ms);
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
    longest = std::max(longest, took);
    within += status == "HTTP/1.1 200 OK" && took <= 5s;
    if (tries == 3) {
      // A user on a machine the service has not seen is one more voice among the guessers.
      auto fresh = Clock::now();
      firstTimeStatus = PostForm(svc.Port(), "127.0.0.5", path, right);
      firstTime = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - fresh);
    }
  }
  stop = true;
  for (auto& thread : guessers) thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("lockout trial: user in within 5 s on %d of %d tries (longest %lld ms); %d guesses checked in "
              "%.1f s (%.2f per second), %d refused, %d other; a first login from a new address: %s after %lld ms\n",
              within, tries, static_cast<long long>(longest.count()), checked.load(), seconds,
              checked.load() / seconds, refused.load(), other.load(), firstTimeStatus.c_str(),
              static_cast<long long>(firstTime.count()));
  EXPECT_GE(within * 100, tries * 95);
  EXPECT_LE(checked.load(), static_cast<int>(seconds) + 1);
  EXPECT_GE(checked.load(), 5);  // guesses are slowed down, not the service stopped
  EXPECT_EQ(other.load(), 0);
}

}  // namespace
