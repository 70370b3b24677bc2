/*
 * Exercises common::WebGet and common::WebPost against a local httplib server, where each route
 * provokes one behaviour. The behaviours are text and binary delivery into a string or a file,
 * append mode, redirects, size caps, timeouts, broken transfers, TLS checks and proxy replies.
 * Each call returns an empty string on success or a named error, and LastHttpStatus gives the
 * status of the most recent request. The two flags after the output pointer select binary handling
 * and appending. An optional WebConnection carries timeouts, a body cap and a CA file, and lets
 * calls share one connection.
 */
#include "common/webclient.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/tests/localserver.h"
#include "common/tests/testcert.h"
#include "common/urlutil.h"
#include "testsupport/testenv.h"

namespace {

using testsupport::LocalServer;

// Two copies of every byte value 0 to 255 make 512 bytes, so any byte that binary mode loses,
// alters or line-converts breaks the comparison.
std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes + bytes;
}

class WebClientTest : public ::testing::Test {
 protected:
  // Each route stands for one case that a test names by its path; dir_ is a temporary folder for
  // the tests' output files.
  void SetUp() override {
    dir_ = testsupport::MakeTempDir("web");
    server_->Get("/text", [](const httplib::Request&, httplib::Response& res) {
      // Mixes CRLF and bare LF endings and has no final newline, so text mode is checked to keep
      // the line endings exactly as sent.
      res.set_content("line one\r\nline two\nlast", "text/plain");
    });
    server_->Get("/binary", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(AllBytes(), "application/octet-stream");
    });
    server_->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html><body>Not here</body></html>\n", "text/html");
    });
    server_->Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_->Get("/dir/start", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "next.cgi");
      res.set_content("moved", "text/plain");
    });
    server_->Get("/dir/next.cgi", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("relative ok", "text/plain");
    });
    server_->Get("/rooted", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "/dir/next.cgi");
    });
    server_->Get("/see-other", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 303;
      res.set_header("Location", server_.Url("/text"));
    });
    server_->Get("/no-location", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_content("stay", "text/plain");
    });
    server_->Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      // The target points back at itself, so following redirects never ends and the client has to
      // stop by its own limit.
      res.set_header("Location", "loop");
    });
    server_->Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      // Announces 100000 bytes but sends only 1000 before the provider returns false, so the
      // client sees the connection end short of the Content-Length.
      res.set_content_provider(100000, "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;  // breaks off after the first piece
                                 std::string piece(1000, 'x');
                                 sink.write(piece.data(), piece.size());
                                 return true;
                               });
    });
    // A byte every 200 ms, for ever: no gap is long enough for the idle timeout.
    server_->Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return sink.write("x", 1);
      });
    });
    // 5000 bytes, announced (Content-Length) or not (chunked).
    server_->Get("/big-announced", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(5000, 'b'), "text/plain");
    });
    server_->Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // Sends ten 500-byte chunks with no length announced, so the cap can only be hit while
      // reading; /big-announced instead states its size up front.
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 5000) {
          sink.done();
          return true;
        }
        return sink.write(std::string(500, 'c').data(), 500);
      });
    });
    server_->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Stays silent for 3.5 seconds, longer than the 1-second timeout that SlowServerTimesOut
      // sets.
      std::this_thread::sleep_for(std::chrono::milliseconds(3500));
      res.set_content("late", "text/plain");
    });
    server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // Echoes three request headers and the body joined by |, so one string shows everything the
      // client sent.
      res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("User-Agent") +
                          "|" + req.get_header_value("Accept") + "|" + req.body,
                      "text/plain");
    });
    // Uses a content reader so that a large body is counted as it streams in; the reply is only
    // the byte count.
    server_->Post("/size", [](const httplib::Request&, httplib::Response& res,
                              const httplib::ContentReader& reader) {
      size_t total = 0;
      reader([&](const char*, size_t n) {
        total += n;
        return true;
      });
      res.set_content(std::to_string(total), "text/plain");
    });
    // The relative target "echo" resolves to /echo, and the test expects the form body to arrive
    // there again.
    server_->Post("/post-redirect", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "echo");
    });
    server_->Get("/peer", [](const httplib::Request& req, httplib::Response& res) {
      // Returns the client's source port: two requests over one reused connection report the same
      // port.
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    server_.Start();
  }

  // dir_ receives output files; server_ is configured through -> and gives addresses through Url.
  std::string dir_;
  LocalServer server_;
};

// With a string and no file, the body replaces "old"; the second call's append flag adds the same
// body after it.
TEST_F(WebClientTest, GetDeliversTextIntoAStringAndSetsTheStatus) {
  std::string out = "old";
  EXPECT_EQ(common::WebGet(server_.Url("/text"), "", &out, false, false, "Flockview"), "");
  EXPECT_EQ(out, "line one\r\nline two\nlast");
  EXPECT_EQ(common::LastHttpStatus(), 200u);
  EXPECT_EQ(common::WebGet(server_.Url("/text"), "", &out, true, true, "Flockview"), "");
  EXPECT_EQ(out, "line one\r\nline two\nlastline one\r\nline two\nlast");
}

// A 404 is not an error result: WebGet returns empty and writes the error page to the file, so the
// caller must check LastHttpStatus.
TEST_F(WebClientTest, ErrorStatusDeliversTheBodyWithAnEmptyResult) {
  std::string file = dir_ + "/page.htm";
  EXPECT_EQ(common::WebGet(server_.Url("/missing"), file, nullptr, false, false, "Flockview"), "");
  EXPECT_EQ(common::LastHttpStatus(), 404u);
  EXPECT_EQ(testsupport::ReadFile(file), "<html><body>Not here</body></html>\n");
}

TEST_F(WebClientTest, BinaryKeepsEveryByteAndAppendAdds) {
  std::string file = dir_ + "/data.bin";
  // The first call has no append flag, so it must overwrite this content instead of adding to it.
  testsupport::WriteFile(file, "previous");
  EXPECT_EQ(common::WebGet(server_.Url("/binary"), file, nullptr, true, false, "a"), "");
  EXPECT_EQ(testsupport::ReadFile(file), AllBytes());
  EXPECT_EQ(common::WebGet(server_.Url("/binary"), file, nullptr, true, true, "a"), "");
  EXPECT_EQ(testsupport::ReadFile(file), AllBytes() + AllBytes());
  std::string text = dir_ + "/text.txt";
  // Text mode with append puts the second reply directly after the first, without adding a line
  // break.
  EXPECT_EQ(common::WebGet(server_.Url("/text"), text, nullptr, false, true, "a"), "");
  EXPECT_EQ(common::WebGet(server_.Url("/text"), text, nullptr, false, true, "a"), "");
  EXPECT_EQ(testsupport::ReadFile(text), "line one\r\nline two\nlastline one\r\nline two\nlast");
}

// A 204 carries no body, yet the target is still replaced with an empty file instead of keeping
// "stale".
TEST_F(WebClientTest, EmptyBodyStillReplacesTheFile) {
  std::string file = dir_ + "/empty.txt";
  testsupport::WriteFile(file, "stale");
  EXPECT_EQ(common::WebGet(server_.Url("/empty"), file, nullptr, false, false, "a"), "");
  EXPECT_EQ(common::LastHttpStatus(), 204u);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(testsupport::ReadFile(file), "");
}

TEST_F(WebClientTest, RedirectsAreFollowed) {
  struct Case {
    const char* path;
    std::string body;
  } cases[] = {
      {"/dir/start", "relative ok"},     // "next.cgi" against /dir/start
      {"/rooted", "relative ok"},        // "/dir/next.cgi" from the host's root
      {"/see-other", "line one\r\nline two\nlast"},  // absolute address
      {"/no-location", "stay"},          // no Location: the reply itself is delivered
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(common::WebGet(server_.Url(c.path), "", &out, false, false, "a"), "") << c.path;
    EXPECT_EQ(out, c.body) << c.path;
  }
  // The status left behind is that of the last case, /no-location's 302, because that reply was
  // delivered without being followed.
  EXPECT_EQ(common::LastHttpStatus(), 302u);
}

TEST_F(WebClientTest, AFailedRedirectTargetLeavesNoStatus) {
  // Following a redirect is a new request: its status starts at 0 again, like the error text's R.
  server_->Get("/gone", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://127.0.0.1:1/nowhere");
  });
  // Port 1 on loopback refuses the connection, so the second request fails and the 302 from the
  // first is cleared to 0.
  std::string out;
  EXPECT_EQ(common::WebGet(server_.Url("/gone"), "", &out, false, false, "a"),
            "InternetCannotConnect(C=105,R=1)");
  EXPECT_EQ(common::LastHttpStatus(), 0u);
}

TEST_F(WebClientTest, EndlessRedirectsGiveUp) {
  std::string out;
  EXPECT_EQ(common::WebGet(server_.Url("/loop"), "", &out, false, false, "a"), "TooManyRedirects");
}

TEST_F(WebClientTest, PostSendsTheFormWithItsHeadersAndFollowsRedirects) {
  // BuildFormBody percent-encodes & and = inside values in lower-case hex (A&B gives A%26B, x=y
  // gives x%3dy) but keeps the separators between pairs literal.
  std::string form = common::BuildFormBody({{"orgid", "A&B"}, {"password", "x=y"}, {"req", "1"}});
  std::string out;
  EXPECT_EQ(common::WebPost(server_.Url("/echo"), "", &out, true, false, form, "Flockview"), "");
  EXPECT_EQ(out, "application/x-www-form-urlencoded|Flockview|text/*|orgid=A%26B&password=x%3dy&req=1");
  EXPECT_EQ(common::WebPost(server_.Url("/post-redirect"), "", &out, true, false, form, "Flockview"), "");
  EXPECT_EQ(out, "application/x-www-form-urlencoded|Flockview|text/*|orgid=A%26B&password=x%3dy&req=1");
  // The body is 100002 bytes, so the check shows that a large post arrives whole.
  std::string big = "v=" + std::string(100000, 'z');
  EXPECT_EQ(common::WebPost(server_.Url("/size"), "", &out, true, false, big, "F"), "");
  EXPECT_EQ(out, std::to_string(big.size()));
}

// Both calls pass the same WebConnection; equal source ports from /peer show that the second
// request used the first one's socket.
TEST_F(WebClientTest, AConnectionIsReused) {
  common::WebConnection connection;
  std::string first, second;
  EXPECT_EQ(common::WebGet(server_.Url("/peer"), "", &first, false, false, "a", &connection), "");
  EXPECT_EQ(common::WebGet(server_.Url("/peer"), "", &second, false, false, "a", &connection), "");
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

TEST_F(WebClientTest, ABrokenTransferLeavesTheOldFileAlone) {
  std::string file = dir_ + "/keep.bin";
  testsupport::WriteFile(file, "precious");
  std::string result = common::WebGet(server_.Url("/cut"), file, nullptr, true, false, "a");
  // rfind at position 0 tests only the prefix, since more text may follow it.
  EXPECT_EQ(result.rfind("InternetConnectionAborted(C=114,R=200)", 0), 0u) << result;
  EXPECT_EQ(testsupport::ReadFile(file), "precious");
  // The folder may hold only keep.bin, so a partial download must not be left in a side file.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "keep.bin") << "temporary file left behind";
  }
  std::string out = "kept:";
  // Appending into a string gains nothing from a broken reply either: out keeps only what it held
  // before.
  EXPECT_NE(common::WebGet(server_.Url("/cut"), "", &out, true, true, "a"), "");
  EXPECT_EQ(out, "kept:");  // nothing of the broken reply
}

TEST_F(WebClientTest, ABrokenTextTransferIsReportedWhileReading) {
  // Text replies are read line by line: a reply that breaks off does so at the reading step, whether
  // the lines go into a string or a file.
  std::string file = dir_ + "/cut.txt";
  std::string out;
  // The loop delivers first into a string, then with a null string so that the lines go to
  // cut.txt.
  for (std::string* into : {&out, static_cast<std::string*>(nullptr)}) {
    std::string result = common::WebGet(server_.Url("/cut"), file, into, false, false, "a");
    EXPECT_EQ(result, "InternetConnectionAborted(C=109,R=200)") << (into ? "string" : "file");
  }
}

// Opening fails because the folder does not exist; the error names the path in brackets, with Text
// or Binary according to the mode.
TEST_F(WebClientTest, OutputFileThatCannotBeOpenedIsReported) {
  std::string file = dir_ + "/no/such/folder/x.txt";
  EXPECT_EQ(common::WebGet(server_.Url("/text"), file, nullptr, false, false, "a"),
            "FailedWritingTextResponse[" + file + "]");
  EXPECT_EQ(common::WebGet(server_.Url("/binary"), file, nullptr, true, true, "a"),
            "FailedWritingBinaryResponse[" + file + "]");
}

TEST_F(WebClientTest, SlowServerTimesOut) {
  common::WebConnection connection;
  // One second without data is the limit, and /slow stays silent for 3.5.
  connection.timeoutSeconds = 1;
  std::string out;
  EXPECT_EQ(common::WebGet(server_.Url("/slow"), "", &out, false, false, "a", &connection),
            "InternetTimeout(C=105,R=1)");
}

// Each byte arrives within the 1-second idle limit, so only the 2-second deadline can end the
// call. The 10-second bound leaves slack while still catching a client that ignores the deadline.
TEST_F(WebClientTest, ATricklingServerMeetsTheOverallDeadline) {
  common::WebConnection connection;
  connection.timeoutSeconds = 1;
  connection.deadlineSeconds = 2;
  std::string out = "kept";
  const auto start = std::chrono::steady_clock::now();
  const std::string result =
      common::WebGet(server_.Url("/trickle"), "", &out, false, true, "a", &connection);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result.rfind("InternetTimeout(", 0), 0u) << result;
  EXPECT_LT(seconds, 10.0);
  // A timed-out append leaves the string as it was.
  EXPECT_EQ(out, "kept");
}

// With a cap of 4999, both the announced and the chunked 5000-byte replies are refused, and
// neither the file nor the string changes. Raising the cap to 5000 lets the same reply through, so
// a body exactly at the cap is accepted.
TEST_F(WebClientTest, ABodyPastTheCapIsRefusedAndDeliversNothing) {
  for (const char* path : {"/big-announced", "/big-chunked"}) {
    SCOPED_TRACE(path);
    common::WebConnection connection;
    connection.maxBodyBytes = 4999;
    std::string file = dir_ + "/capped.txt";
    testsupport::WriteFile(file, "precious");
    EXPECT_EQ(common::WebGet(server_.Url(path), file, nullptr, true, false, "a", &connection),
              "ReplyTooLarge");
    EXPECT_EQ(testsupport::ReadFile(file), "precious");
    std::string out = "kept";
    EXPECT_EQ(common::WebGet(server_.Url(path), "", &out, false, true, "a", &connection), "ReplyTooLarge");
    EXPECT_EQ(out, "kept");
    // At the cap itself the body is whole.
    connection.maxBodyBytes = 5000;
    EXPECT_EQ(common::WebGet(server_.Url(path), file, nullptr, true, false, "a", &connection), "");
    EXPECT_EQ(testsupport::ReadFile(file).size(), 5000u);
  }
}

TEST(WebClient, NetworkFailuresAreNamed) {
  // A port nobody listens on.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 lets the system choose a free port; closing without listen leaves that port
  // refusing connections.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  close(sock);
  std::string out;
  EXPECT_EQ(common::WebGet("http://127.0.0.1:" + std::to_string(port) + "/", "", &out, false, false, "a"),
            "InternetCannotConnect(C=105,R=1)");
  EXPECT_EQ(common::LastHttpStatus(), 0u);

  // A host label longer than DNS allows fails in the resolver without any query leaving the machine.
  std::string host = std::string(70, 'a') + ".test";
  // IsConnected selects the expected error: without a network interface the call stops before any
  // resolving.
  std::string expected = common::IsConnected() ? "InternetNameNotResolved(C=105,R=1)" : "InternetNotConnected";
  EXPECT_EQ(common::WebGet("http://" + host + "/x", "", &out, false, false, "a"), expected);

  // Other schemes, text that is not an address and an empty string all fail at parsing.
  for (const char* bad : {"ftp://127.0.0.1/x", "not an address", "file:///etc/passwd", ""}) {
    EXPECT_EQ(common::WebGet(bad, "", &out, false, false, "a"), "ParseURLFailed") << bad;
  }
}

TEST(WebClient, ANonHttpReplyIsAnInvalidServerResponse) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  listen(sock, 1);
  // The peer accepts the connection, reads the request and closes without replying, which the
  // client reports as an invalid server response.
  std::thread peer([sock] {
    int client = accept(sock, nullptr, nullptr);
    char buffer[1024];
    (void)!read(client, buffer, sizeof buffer);
    close(client);  // closes without a word
  });
  std::string out;
  std::string result = common::WebGet("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/",
                                      "", &out, false, false, "a");
  peer.join();
  close(sock);
  EXPECT_EQ(result, "HttpInvalidServerResponse(C=105,R=1)");
}

// The proxy answers every path with 407. The result names the proxy status, LastHttpStatus records
// 407, and the body "auth" is not delivered to out.
TEST(WebClient, ProxyAskingForAPasswordIsReported) {
  if (!common::IsConnected()) GTEST_SKIP() << "no network interface: requests stop before the proxy";
  LocalServer proxy;
  proxy->Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 407;
    res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
    res.set_content("auth", "text/plain");
  });
  proxy.Start();
  // The variable is set only for this one call and removed right after, so the later tests do not
  // go through the proxy.
  setenv("http_proxy", proxy.Url("").c_str(), 1);
  std::string out;
  std::string result = common::WebGet("http://tenvora.test/page", "", &out, false, false, "a");
  unsetenv("http_proxy");
  EXPECT_EQ(result, "ProxyErr:407");
  EXPECT_EQ(common::LastHttpStatus(), 407u);
  EXPECT_EQ(out, "");
}

class HttpsTest : public ::testing::Test {
 protected:
  std::string dir_ = testsupport::MakeTempDir("tls");

  // Starts a TLS server on the given certificate and key, serving a plain page and a redirect to
  // plain http.
  std::unique_ptr<LocalServer> Serve(const testcert::Files& files) {
    auto server = std::make_unique<LocalServer>(
        std::make_unique<httplib::SSLServer>(files.cert.c_str(), files.key.c_str()));
    (*server)->Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure hello", "text/plain");
    });
    (*server)->Get("/downgrade", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://127.0.0.1:1/plain");
    });
    server->Start();
    return server;
  }
};

TEST_F(HttpsTest, TrustedCertificateWorksOthersAreNamed) {
  testcert::Files good = testcert::MakeSelfSigned(dir_, "good", "IP:127.0.0.1,DNS:localhost");
  testcert::Files wrongName = testcert::MakeSelfSigned(dir_, "wrong", "DNS:other.example");
  // The certificate is valid from ten days ago until one day ago, so it has already expired.
  testcert::Files expired = testcert::MakeSelfSigned(dir_, "old", "IP:127.0.0.1", -86400 * 10, -86400);
  struct Case {
    const testcert::Files* served;
    bool trust;
    std::string result;
  } cases[] = {
      {&good, true, ""},
      {&good, false, "InvalidCA(MissingRootCert)(C=105,R=1)"},
      {&wrongName, true, "InternetSecCertCNInvalid(C=105,R=1)"},
      {&expired, true, "InternetSecCertDateInvalid(C=105,R=1)"},
  };
  for (const Case& c : cases) {
    auto server = Serve(*c.served);
    common::WebConnection connection;
    // A self-signed certificate is its own authority, so the trusting cases trust the served
    // certificate itself.
    connection.caFile = c.trust ? c.served->cert : good.cert;
    if (!c.trust) connection.caFile = wrongName.cert;  // trusts somebody else
    std::string out;
    EXPECT_EQ(common::WebGet(server->Url("/hello", "https"), "", &out, false, false, "a", &connection),
              c.result)
        << c.served->cert;
    if (c.result.empty()) {
      EXPECT_EQ(out, "secure hello");
    }
  }
}

// The target on port 1 would fail to connect, so getting InsecureRedirect shows that the redirect
// was rejected by rule rather than by a failed connection.
TEST_F(HttpsTest, NoRedirectFromHttpsToPlainHttp) {
  testcert::Files good = testcert::MakeSelfSigned(dir_, "good", "IP:127.0.0.1");
  auto server = Serve(good);
  common::WebConnection connection;
  connection.caFile = good.cert;
  std::string out;
  EXPECT_EQ(common::WebGet(server->Url("/downgrade", "https"), "", &out, false, false, "a", &connection),
            "InsecureRedirect");
}

}  // namespace
