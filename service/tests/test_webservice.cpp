// The service driven through the programs' own web client.
#include "service/webservice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/makerservice.h"
#include "common/tests/testcert.h"
#include "common/urlutil.h"
#include "common/webclient.h"
#include "service/passwordhash.h"
#include "service/tests/runningservice.h"
#include "testsupport/testenv.h"

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "org pass&=1";
const std::string kRecord1 = "MS1\xFFRN7\xFFNMAnn%20Lee\xFF";
const std::string kRecord2 = "MS2\xFFRN8\xFF";

using Running = servicetest::RunningService;

// Each service gets its own data folder, a system-chosen port (0), one organisation with hashed
// password and submit key, and a 64 KiB body limit that the oversized-request case exceeds.
service::ServiceConfig TestConfig() {
  service::ServiceConfig config;
  config.port = 0;
  config.dataFolder = testsupport::MakeTempDir("svc");
  config.maxBody = 64 * 1024;
  service::OrganisationConfig org;
  org.id = "ACME";
  org.passwordHash = service::HashPassword(kPassword, 1000);
  org.submitKeyHash = service::HashPassword("submit-key", 1000);
  config.organisations["ACME"] = org;
  return config;
}

// Returns the response body on success or the client's error text otherwise, so one string carries
// both outcomes.
std::string Submit(Running& svc, const std::string& path, const std::string& lines,
                   const std::string& key = "submit-key") {
  std::string out;
  std::string result = common::WebPost(svc.Url(path), "", &out, true, false,
                                       common::BuildFormBody({{"key", key}, {"report", lines}}), "Tenvora");
  return result.empty() ? out : result;
}

TEST(WebService, ReportsGoOutOnceToTheRightPassword) {
  Running svc(TestConfig());
  ASSERT_EQ(svc.Error(), "");
  // Records of one submission are stored as separate lines; a wrong key gives 403 and text that is
  // not report lines gives 400, each with a "MSG " text.
  EXPECT_EQ(Submit(svc, "/org/ACME/hsr-write.cgi", kRecord1 + "\r\n" + kRecord2), "OK\n");
  EXPECT_EQ(Submit(svc, "/org/ACME/hsr-write.cgi", kRecord1, "wrong key").rfind("MSG ", 0), 0u);
  EXPECT_EQ(common::LastHttpStatus(), 403u);
  EXPECT_EQ(Submit(svc, "/org/ACME/hsr-write.cgi", "<html>\xFF").rfind("MSG ", 0), 0u);
  EXPECT_EQ(common::LastHttpStatus(), 400u);

  std::string file = testsupport::MakeTempDir("dl") + "/HSRDL.tmp";
  std::string download = svc.Url(std::string(common::kReportDownloadPath) + "?");
  // A wrong password, or an organisation that does not exist, gets an error page.
  for (const auto& [org, password] : {std::pair<std::string, std::string>{"ACME", "org pass"},
                                      {"NOBODY", kPassword}, {"../ACME", kPassword}}) {
    EXPECT_EQ(common::WebPost(download, file, nullptr, false, false,
                              common::ReportDownloadForm(org, password, 1), common::kServiceUserAgent),
              "");
    EXPECT_EQ(common::LastHttpStatus(), 403u);
    // Each refusal writes an HTML error page, checked by its first character, into the download
    // file.
    EXPECT_EQ(testsupport::ReadFile(file).substr(0, 1), "<") << org;
  }
  EXPECT_EQ(common::WebPost(download, file, nullptr, false, false,
                            common::ReportDownloadForm("ACME", kPassword, 2), common::kServiceUserAgent),
            "");
  EXPECT_EQ(common::LastHttpStatus(), 200u);
  // Both records arrive in submission order, each ending in LF, and are taken out of the store.
  EXPECT_EQ(testsupport::ReadFile(file), kRecord1 + "\n" + kRecord2 + "\n");
  // Delivered: the next request finds nothing.
  EXPECT_EQ(common::WebPost(download, file, nullptr, false, false,
                            common::ReportDownloadForm("ACME", kPassword, 3), common::kServiceUserAgent),
            "");
  EXPECT_EQ(testsupport::ReadFile(file), "");

  // The organisation's own pull address serves the same store.
  EXPECT_EQ(Submit(svc, "/cgi-bin/hsr-write.cgi?orgid=ACME", kRecord2), "OK\n");
  std::string out;
  EXPECT_EQ(common::WebPost(svc.Url("/org/ACME/hsr-pull.cgi"), "", &out, false, false,
                            common::BuildFormBody({{"password", kPassword}}), "Flockview"),
            "");
  // Only the record submitted after the earlier download is pulled, as the first two were already
  // delivered.
  EXPECT_EQ(out, kRecord2 + "\n");

  // Nothing secret is logged.
  std::string log = testsupport::ReadFile(svc.Web().Config().LogPath());
  // The log keeps method, path and status of the download requests, while neither the password,
  // raw or percent-encoded, nor the submit key appears.
  EXPECT_NE(log.find("POST /cgi-bin/hsr902.cgi 403"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /cgi-bin/hsr902.cgi 200"), std::string::npos);
  EXPECT_EQ(log.find("org pass"), std::string::npos);
  EXPECT_EQ(log.find("org%20pass"), std::string::npos);
  EXPECT_EQ(log.find("submit-key"), std::string::npos);
}

TEST(WebService, BadRequestsAreRefusedAndTheServiceGoesOn) {
  Running svc(TestConfig());
  ASSERT_EQ(svc.Error(), "");
  std::string out;
  std::string download = svc.Url(std::string(common::kReportDownloadPath) + "?");
  // Each body is malformed in one way: a repeated field, a bad escape, missing fields, a body over
  // maxBody (413), or a stray ';' after the last value.
  struct Case {
    std::string body;
    unsigned status;
  } cases[] = {
      {"orgid=ACME&orgid=X&password=x&req=1", 400},
      {"orgid=ACME&password=%zz", 400},
      {"orgid=ACME", 400},
      {"v=" + std::string(100 * 1024, 'x'), 413},
      {"orgid=ACME&password=" + common::BuildFormBody({{"p", kPassword}}).substr(2) + "&req=1;", 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::WebPost(download, "", &out, false, false, c.body, "Flockview"), "");
    EXPECT_EQ(common::LastHttpStatus(), c.status) << c.body.substr(0, 40);
    EXPECT_EQ(out.substr(0, 1), "<");
  }
  // A valid request after all the refusals still gets 200, so none of them stopped the service.
  EXPECT_EQ(common::WebPost(download, "", &out, false, false,
                            common::ReportDownloadForm("ACME", kPassword, 1), "Flockview"),
            "");
  EXPECT_EQ(common::LastHttpStatus(), 200u);
}

TEST(WebService, MailGatewayUploadsAndPages) {
  service::ServiceConfig config = TestConfig();
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");
  common::MailGatewayRequest mail;
  mail.to = "ann+x@example.org";
  mail.from = "safety@example.org";
  mail.subject = "R\xE9sum\xE9 & more";
  mail.version = "5.0.17.0";
  mail.agent = "Flockview";
  mail.password = 42;
  mail.message = "Hello\r\n100% = done\r\n";
  mail.messageId = service::MailGateway::MessageId(mail.subject, mail.message);
  std::string out;
  EXPECT_EQ(common::WebPost(svc.Url(common::kMailGatewayPath), "", &out, true, false,
                            common::MailGatewayForm(mail), common::kServiceUserAgent),
            "");
  EXPECT_EQ(out, "OK");
  std::vector<fs::path> spooled;
  for (const auto& entry : fs::directory_iterator(config.MailFolder() + "/new")) spooled.push_back(entry.path());
  ASSERT_EQ(spooled.size(), 1u);
  // The message is stored in the Maildir's new folder, with the plus sign of the recipient kept.
  EXPECT_NE(testsupport::ReadFile(spooled[0]).find("To: ann+x@example.org\n"), std::string::npos);
  mail.to = "not an address";
  EXPECT_EQ(common::WebPost(svc.Url(common::kMailGatewayPath), "", &out, true, false,
                            common::MailGatewayForm(mail), common::kServiceUserAgent),
            "");
  EXPECT_EQ(out.rfind("MSG ", 0), 0u);

  // The body carries a NUL; passing its 10 bytes explicitly keeps it, and it is stored byte for
  // byte as upload.bin in a folder of its own.
  EXPECT_EQ(common::WebPost(svc.Url(common::kCrashUploadPath), "", &out, true, false,
                            std::string("crash\0dump", 10), "CrashReporter"),
            "");
  EXPECT_EQ(out, "OK\n");
  std::vector<fs::path> uploads;
  for (const auto& entry : fs::directory_iterator(config.UploadFolder())) uploads.push_back(entry.path());
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(testsupport::ReadFile((uploads[0] / "upload.bin").string()), std::string("crash\0dump", 10));

  testsupport::WriteFile(config.PagesFolder() + "/help/Soloview/graphs.htm", "<html>graphs</html>");
  testsupport::WriteFile(config.dataFolder + "/secret.txt", "outside the pages");
  EXPECT_EQ(common::WebGet(svc.Url("/help/Soloview/graphs.htm"), "", &out, false, false, "Soloview"), "");
  EXPECT_EQ(out, "<html>graphs</html>");
  // A path with .. must not reach the file in the data folder outside pages: the status is not 200
  // and the body lacks the file's text.
  EXPECT_EQ(common::WebGet(svc.Url("/../secret.txt"), "", &out, false, false, "x"), "");
  EXPECT_NE(common::LastHttpStatus(), 200u);
  EXPECT_EQ(out.find("outside"), std::string::npos);
  EXPECT_EQ(common::WebGet(svc.Url("/interpdata.htm"), "", &out, false, false, "x"), "");
  EXPECT_EQ(common::LastHttpStatus(), 404u);
  EXPECT_EQ(out.substr(0, 1), "<");
}

TEST(WebService, ALogLineCannotBeForgedThroughThePath) {
  Running svc(TestConfig());
  ASSERT_EQ(svc.Error(), "");
  std::string out;
  // The path percent-encodes CR LF, a fake log entry and ESC; decoded into the log they would
  // start a forged line.
  EXPECT_EQ(common::WebGet(svc.Url("/x%0d%0a2000-01-01T00:00:00Z%201.2.3.4%20POST%20/fake%20200%200%1b"),
                           "", &out, false, false, "x"),
            "");
  EXPECT_EQ(common::LastHttpStatus(), 404u);
  std::string log;  // the line is written once the reply has gone out
  // The log line is written after the reply, so the test polls up to 200 × 10 ms = 2 s until a 404
  // entry appears.
  for (int i = 0; i < 200 && log.find(" 404 ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = testsupport::ReadFile(svc.Web().Config().LogPath());
  }
  EXPECT_EQ(log.find("\n2000-01-01"), std::string::npos) << log;
  EXPECT_EQ(log.find_first_of("\r\x1b"), std::string::npos) << log;
  // The path is logged still encoded, with escapes in upper case, so each request stays on one log
  // line.
  EXPECT_NE(log.find("GET /x%0D%0A2000-01-01T00:00:00Z%201.2.3.4%20POST%20/fake%20200%200%1B 404"),
            std::string::npos)
      << log;
}

// Lists a folder's entries, giving an empty list when the folder is missing.
std::vector<fs::path> Entries(const std::string& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  return entries;
}

TEST(WebService, FullStoresRefuseMoreAndTheServiceGoesOn) {
  service::ServiceConfig config = TestConfig();
  // An upload of up to 4 KiB takes three blocks (its folder, upload.bin, upload.txt).
  config.maxUploadsBytes = 8 * 4096;
  // The Maildir's tmp/, new/ and cur/ take three blocks: room for one small message.
  config.maxSpoolBytes = 4 * 4096;
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");

  // Worked numbers for the 8-block limit: 100 bytes take 3 blocks; 9000 bytes take the folder, 3
  // blocks of upload.bin and one of upload.txt, 5 in all, reaching 8 of 8; later uploads, even
  // empty ones, still need blocks and get 507.
  struct Upload {
    size_t bytes;
    unsigned status;
    size_t stored;  // uploads in the folder afterwards
  } uploads[] = {
      {100, 200, 1},
      {9000, 200, 2},    // five blocks: the folder is exactly full
      {1, 507, 2},
      {0, 507, 2},
  };
  std::string out;
  for (const Upload& u : uploads) {
    EXPECT_EQ(common::WebPost(svc.Url(common::kCrashUploadPath), "", &out, true, false,
                              std::string(u.bytes, 'c'), "CrashReporter"),
              "");
    EXPECT_EQ(common::LastHttpStatus(), u.status) << u.bytes;
    EXPECT_EQ(out.rfind(u.status == 200 ? "OK" : "ERROR ", 0), 0u) << out;
    EXPECT_EQ(Entries(config.UploadFolder()).size(), u.stored) << u.bytes;
  }

  common::MailGatewayRequest mail;
  mail.to = "ann@example.org";
  mail.from = "safety@example.org";
  mail.subject = "Break";
  mail.version = "5.0.17.0";
  mail.agent = "Flockview";
  mail.password = 42;
  mail.message = "Stretch now.\r\n";
  mail.messageId = service::MailGateway::MessageId(mail.subject, mail.message);
  // tmp, new and cur use 3 of the 4 spool blocks, so the first message fits and the next two get
  // 507; every refusal leaves tmp empty and new at one file.
  for (unsigned expected : {200u, 507u, 507u}) {
    EXPECT_EQ(common::WebPost(svc.Url(common::kMailGatewayPath), "", &out, true, false,
                              common::MailGatewayForm(mail), common::kServiceUserAgent),
              "");
    EXPECT_EQ(common::LastHttpStatus(), expected);
    EXPECT_EQ(out.rfind(expected == 200 ? "OK" : "MSG ", 0), 0u) << out;
    EXPECT_EQ(Entries(config.MailFolder() + "/new").size(), 1u);
    EXPECT_TRUE(Entries(config.MailFolder() + "/tmp").empty());
  }

  // Other requests are still served.
  EXPECT_EQ(Submit(svc, "/org/ACME/hsr-write.cgi", kRecord1), "OK\n");
  std::string log = testsupport::ReadFile(svc.Web().Config().LogPath());
  // The refusal is logged with bytes in use and the limit (8 × 4096 = 32768) and the size sent,
  // while no recipient or message text is logged.
  EXPECT_NE(log.find("crash upload refused: the uploads folder is full "
                     "(32768 of 32768 bytes in use, 1 bytes sent)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("mail gateway: spool full"), std::string::npos) << log;
  EXPECT_EQ(log.find("ann@example.org"), std::string::npos);
  EXPECT_EQ(log.find("Stretch"), std::string::npos);
}

TEST(WebService, ServesHttpsWithTheConfiguredCertificate) {
  service::ServiceConfig config = TestConfig();
  // The certificate names the loopback IP, matching the URL host, and caFile makes the client
  // trust this self-signed certificate.
  testcert::Files cert = testcert::MakeSelfSigned(config.dataFolder, "service", "IP:127.0.0.1");
  config.certificate = cert.cert;
  config.privateKey = cert.key;
  Running svc(config);
  ASSERT_EQ(svc.Error(), "");
  ASSERT_EQ(svc.Url("/").substr(0, 8), "https://");
  // The report is put straight into the service's store, so only the download travels over TLS.
  ASSERT_EQ(svc.Web().Reports().Submit("ACME", kRecord1 + "\n"), "");
  common::WebConnection connection;
  connection.caFile = cert.cert;
  std::string out;
  EXPECT_EQ(common::WebPost(svc.Url(std::string(common::kReportDownloadPath) + "?"), "", &out, false,
                            false, common::ReportDownloadForm("ACME", kPassword, 1), "Flockview",
                            &connection),
            "");
  EXPECT_EQ(out, kRecord1 + "\n");

  // Certificate and key paths that do not exist make the service report an error when it starts.
  service::ServiceConfig broken = TestConfig();
  broken.certificate = broken.dataFolder + "/missing.crt";
  broken.privateKey = broken.dataFolder + "/missing.key";
  Running refused(broken);
  EXPECT_NE(refused.Error(), "");
}

}  // namespace
