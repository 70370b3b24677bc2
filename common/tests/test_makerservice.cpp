/*
 * Covers how the service base address is checked and chosen, and how request forms are built.
 * NormalizeServiceBase lowercases scheme and host and drops a trailing slash; it answers "" for
 * user info, a path, an empty or zero port, another scheme, or plain HTTP to anything but this
 * machine. MakerServiceBase takes the first acceptable value from the environment variable, the
 * user hive and the machine hive, in that order, and otherwise uses the default; MakerServiceUrl
 * appends a path to that base.
 */
#include "common/makerservice.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/settingsstore.h"
#include "platform/registry.h"

namespace {

using namespace common;
using platform::Hive;

// A host that only begins with the loopback address is refused, so the whole host is compared, not
// its start.
TEST(MakerService, NormalizesAcceptableBases) {
  struct Case {
    const char* text;
    const char* base;
  } cases[] = {
      {"https://service.example.org", "https://service.example.org"},
      {"HTTPS://Service.Example.org/", "https://service.example.org"},
      {"https://service.example.org:8443", "https://service.example.org:8443"},
      {"http://127.0.0.1:18080", "http://127.0.0.1:18080"},
      {"http://localhost:9000/", "http://localhost:9000"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"http://service.example.org", ""},      // plain HTTP only to this machine
      {"http://127.0.0.1.example.org", ""},
      {"https://user@service.example.org", ""},
      {"https://service.example.org/cgi-bin", ""},
      {"https://service.example.org:0", ""},
      {"https://service.example.org:", ""},
      {"https://", ""},
      {"ftp://service.example.org", ""},
      {"service.example.org", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeServiceBase(c.text), c.base) << c.text;
}

TEST(MakerService, BaseComesFromEnvironmentThenUserThenMachineThenDefault) {
  auto& reg = platform::Registry::Default();
  // All three sources are cleared first, so only the default can answer whatever earlier runs left
  // behind.
  unsetenv(kMakerServiceEnv);
  reg.DeleteValue(Hive::CurrentUser, kMakerServiceKey, kMakerServiceValue);
  reg.DeleteValue(Hive::LocalMachine, kMakerServiceKey, kMakerServiceValue);
  EXPECT_EQ(MakerServiceBase(), kMakerServiceDefaultBase);

  reg.SetString(Hive::LocalMachine, kMakerServiceKey, kMakerServiceValue, "https://m.example.org");
  EXPECT_EQ(MakerServiceBase(), "https://m.example.org");
  // The user hive outranks the machine hive, and its trailing slash is removed before a path is
  // appended.
  reg.SetString(Hive::CurrentUser, kMakerServiceKey, kMakerServiceValue, "http://127.0.0.1:18080/");
  EXPECT_EQ(MakerServiceBase(), "http://127.0.0.1:18080");
  EXPECT_EQ(MakerServiceUrl(kMailGatewayPath), "http://127.0.0.1:18080/cgi-bin/mailgatex2.php");

  reg.SetString(Hive::CurrentUser, kMakerServiceKey, kMakerServiceValue, "http://elsewhere.example.org");
  EXPECT_EQ(MakerServiceBase(), "https://m.example.org");  // refused setting: the next source counts

  // The environment variable outranks both hives.
  setenv(kMakerServiceEnv, "http://127.0.0.1:5555", 1);
  EXPECT_EQ(MakerServiceBase(), "http://127.0.0.1:5555");
  // Clearing every source again leaves the default for the tests that follow.
  unsetenv(kMakerServiceEnv);
  reg.DeleteValue(Hive::CurrentUser, kMakerServiceKey, kMakerServiceValue);
  reg.DeleteValue(Hive::LocalMachine, kMakerServiceKey, kMakerServiceValue);
}

TEST(MakerService, FixedPaths) {
  EXPECT_STREQ(kReportDownloadPath, "/cgi-bin/hsr902.cgi");
  EXPECT_STREQ(kMailGatewayPath, "/cgi-bin/mailgatex2.php");
  EXPECT_STREQ(kCrashUploadPath, "/cgi-bin/errtrack.php");
  EXPECT_STREQ(kPrivacyPagePath, "/support/privacyerr.php");
  EXPECT_STREQ(kSoloviewHelpPath, "/help/Soloview/");
  EXPECT_STREQ(kServiceUserAgent, "Flockview");
}

TEST(MakerService, ReportDownloadForm) {
  // The fields come as orgid, password and req, in that order, with req in decimal.
  EXPECT_EQ(ReportDownloadForm("ACME01", "secret", 3), "orgid=ACME01&password=secret&req=3");
  // A value cannot add a field of its own.
  EXPECT_EQ(ReportDownloadForm("a&req=9", "p=w", 0), "orgid=a%26req%3d9&password=p%3dw&req=0");
}

TEST(MakerService, MailGatewayForm) {
  MailGatewayRequest r;
  r.to = "ann@example.org";
  r.from = "ergo@example.org";
  r.subject = "Hello you";
  r.version = "5.0.17.0";
  r.agent = "Flockview";
  r.password = 42;
  r.message = std::string("Caf") + static_cast<char>(0xE9);
  r.messageId = "0123456789abcdef0123456789abcdef";
  // Encoding uses lowercase hex for '@', ' ', '=' and '&'; the number password is zero-padded to
  // six digits; the single byte 0xE9 leaves as the two UTF-8 bytes %c3%a9, so the message is
  // converted from a one-byte encoding first.
  EXPECT_EQ(MailGatewayForm(r),
            "to=ann%40example.org&from=ergo%40example.org&subject=Hello%20you&ver=5.0.17.0"
            "&agent=Flockview&passwd=000042&msg=Caf%c3%a9&msgid=0123456789abcdef0123456789abcdef");
}

}  // namespace
