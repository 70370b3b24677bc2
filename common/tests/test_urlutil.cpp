/*
 * Tests URL encoding and decoding, form-body building, web-address and maker-domain checks, and
 * opening addresses in a browser. Encoding keeps a safe set and writes other bytes as lowercase
 * %xx. With the utf8 flag, a byte of 128 or more is taken as a one-byte character and written as a
 * two-byte UTF-8 escape, and decoding with the flag joins such pairs back into one byte. Maker
 * domains come from SettingsStore, and a current-user value wins over a local-machine one. Browser
 * tests point environment variables at a shell script that records its arguments, then poll the
 * record file.
 */
#include "common/urlutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "common/makerservice.h"
#include "common/settingsstore.h"
#include "testsupport/testenv.h"

namespace {

// One table row: the input, the utf8 flag and the expected result. It is used for both encoding
// and decoding.
struct EncodeCase {
  std::string in;
  bool utf8;
  std::string out;
};

TEST(UrlEncode, KeepsTheSafeSetAndEscapesTheRest) {
  // Byte 0x7f passes through unescaped while 0x01 becomes %01. Space becomes %20, never "+".
  const EncodeCase cases[] = {
      {"a b", false, "a%20b"},
      {"x&y=z", false, "x%26y%3dz"},
      {"\xE9", true, "%c3%a9"},
      {"\xE9", false, "%e9"},
      {"\xFF", true, "%c3%bf"},
      {"AZaz09!'()*-.\\^_`{|}~", false, "AZaz09!'()*-.\\^_`{|}~"},
      {"+/:;<>?@[]#%\"", false, "%2b%2f%3a%3b%3c%3e%3f%40%5b%5d%23%25%22"},
      {std::string("\x01\x7f", 2), false, "%01\x7f"},
      {"", false, ""},
  };
  for (const EncodeCase& c : cases) {
    std::string text = c.in;
    // UrlEncode rewrites the string in place.
    common::UrlEncode(text, c.utf8);
    EXPECT_EQ(text, c.out) << "input " << c.in;
  }
}

TEST(UrlDecode, UndoesEscapesAndEntities) {
  // "+" is left alone, entities are matched case-insensitively ("&AMP;") and "&nbsp;" becomes a
  // space. A "%" with fewer than two characters after it is kept as written.
  const EncodeCase cases[] = {
      {"a%20b", false, "a b"},
      {"%c3%a9", true, "\xE9"},
      {"%c3%a9", false, "\xC3\xA9"},
      {"Tom &AMP; Jerry&nbsp;x", false, "Tom & Jerry x"},
      {"a+b", false, "a+b"},
      {"50%", false, "50%"},          // too short to be an escape
      {"5%2", false, "5%2"},
      {"%4g", false, std::string("\x40", 1)},  // a non-hex digit counts as 0
      {"%41%42", true, "AB"},          // values below 128 never pair up
  };
  for (const EncodeCase& c : cases) {
    std::string text = c.in;
    // UrlDecode returns the new length, which always equals the size of the decoded text here.
    size_t length = common::UrlDecode(text, c.utf8);
    EXPECT_EQ(text, c.out) << "input " << c.in;
    EXPECT_EQ(length, c.out.size());
  }
}

TEST(UrlEncode, RoundTripsEveryByteWithUtf8) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string text = all;
  // Bytes 1–255 are encoded with utf8 set, and no separator that could split a query or form field
  // may remain. Decoding then has to give back every byte.
  common::UrlEncode(text, true);
  EXPECT_EQ(text.find_first_of(" &=+#\r\n"), std::string::npos);
  common::UrlDecode(text, true);
  EXPECT_EQ(text, all);
}

TEST(BuildFormBody, EncodesEveryValueSoNoFieldCanBeAdded) {
  // Each value is encoded, so "&" and "=" inside a value cannot start a new field. The third
  // member, true, asks for UTF-8 encoding of that value: 0xE9 becomes %c3%a9.
  std::string body = common::BuildFormBody(
      {{"orgid", "ACME&password=x"}, {"password", "p=w&d"}, {"msg", "caf\xE9", true}});
  EXPECT_EQ(body, "orgid=ACME%26password%3dx&password=p%3dw%26d&msg=caf%c3%a9");
}

TEST(IsWebAddress, NeedsHttpOrHttps) {
  // The scheme is matched case-insensitively and must be followed by "//". Paths and other schemes
  // are refused.
  EXPECT_TRUE(common::IsWebAddress("http://x"));
  EXPECT_TRUE(common::IsWebAddress("HTTPS://x/y"));
  EXPECT_FALSE(common::IsWebAddress("ftp://x"));
  EXPECT_FALSE(common::IsWebAddress("c:\\data\\x.htm"));
  EXPECT_FALSE(common::IsWebAddress("http:/x"));
}

TEST(IsMakerAddress, MatchesTheDomainOrASubdomainOnly) {
  const std::vector<std::string> domains{"maker.com", "maker.net", "other.org"};
  struct Case {
    const char* address;
    bool maker;
  } cases[] = {
      {"https://maker.com/help", true},
      {"http://WWW.Maker.Com", true},
      {"https://service.maker.net:8443/x", true},
      {"https://maker.com.", true},
      {"https://notmaker.com/", false},
      {"https://maker.com.evil.example/", false},
      {"https://evil.example?x=.maker.com", false},
      {"https://evil.example#.maker.com", false},
      {"https://maker.com@evil.example/", false},
      {"https://user@maker.com/", true},
      {"https://evil.example\\@maker.com/", false},  // browsers read a backslash as "/"
      {"https://maker.com\\@evil.example/", false},  // others see host evil.example
      {"https://maker.com\\help", false},
      {"ftp://maker.com/", false},
      {"maker.com", false},
  };
  // The host must equal a domain or end in "." plus a domain, case-insensitively; a trailing dot
  // and a port are allowed. User info before "@" is skipped, and the host ends at "?" or "#". A
  // backslash in the host part makes the address fail.
  for (const Case& c : cases) EXPECT_EQ(common::IsMakerAddress(c.address, domains), c.maker) << c.address;
}

TEST(IsMakerAddress, DomainsComeFromTheSettingsWithDefaults) {
  auto& store = common::SettingsStore::Instance();
  // With no settings values, the built-in defaults accept this address.
  EXPECT_TRUE(common::IsMakerAddress("https://service.tenvora.com/cgi-bin/x"));
  EXPECT_FALSE(common::IsMakerAddress("https://example.org/"));
  // The local-machine value replaces only the second domain; the first and third keep their
  // defaults.
  store.WriteString(platform::Hive::LocalMachine, common::kMakerServiceKey, "MakerDomain2", "Example.ORG");
  EXPECT_TRUE(common::IsMakerAddress("https://www.example.org/"));
  EXPECT_TRUE(common::IsMakerAddress("https://tenvora.org/"));  // the third keeps its default
  // A current-user value for the same name overrides the local-machine one.
  store.WriteString(platform::Hive::CurrentUser, common::kMakerServiceKey, "MakerDomain2", "else.net");
  EXPECT_FALSE(common::IsMakerAddress("https://www.example.org/"));
  EXPECT_TRUE(common::IsMakerAddress("https://else.net/"));
  // Both values are removed so that later tests see the defaults again.
  store.DeleteValue(platform::Hive::CurrentUser, common::kMakerServiceKey, "MakerDomain2");
  store.DeleteValue(platform::Hive::LocalMachine, common::kMakerServiceKey, "MakerDomain2");
}

// A stand-in opener records what it was asked to open.
std::string InstallRecordingOpener(const std::string& dir) {
  // Writes an executable script that appends each argument on its own line to opened.txt, and
  // returns that record's path.
  std::string script = dir + "/opener.sh";
  std::string record = dir + "/opened.txt";
  testsupport::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return record;
}

std::string WaitForFile(const std::string& path) {
  // The opener runs apart from the caller, so the record is polled up to 200 times at 20 ms, about
  // 4 s. The first nonempty content is returned, or an empty text on timeout.
  for (int i = 0; i < 200; ++i) {
    std::string text = testsupport::ReadFile(path);
    if (!text.empty()) return text;
    usleep(20000);
  }
  return {};
}

TEST(OpenInBrowser, HandsAddressesAndLocalFilesToTheBrowser) {
  std::string dir = testsupport::MakeTempDir("browser");
  std::string record = InstallRecordingOpener(dir);
  setenv("BROWSER", (dir + "/opener.sh").c_str(), 1);
  // An empty result means the address was handed off.
  EXPECT_EQ(common::OpenInBrowser("https://tenvora.com/help/a.htm#x", true), "");
  EXPECT_EQ(WaitForFile(record), "https://tenvora.com/help/a.htm#x\n");
  // The record is removed so that the next wait sees only the next address.
  std::remove(record.c_str());
  EXPECT_EQ(common::OpenInBrowser("/srv/help pages/a.htm#top", true), "");
  // A local path becomes a file URL: the space is escaped as %20 and the "#top" fragment is kept.
  EXPECT_EQ(WaitForFile(record), "file:///srv/help%20pages/a.htm#top\n");
  unsetenv("BROWSER");
}

TEST(OpenInBrowser, FallsBackToTheDesktopHandler) {
  std::string dir = testsupport::MakeTempDir("desktop");
  std::string record = InstallRecordingOpener(dir);
  unsetenv("BROWSER");
  // With BROWSER unset, the handler is taken from this environment variable instead.
  setenv("TENVORA_OPENER", (dir + "/opener.sh").c_str(), 1);
  EXPECT_EQ(common::OpenInBrowser("http://127.0.0.1/x", true), "");
  EXPECT_EQ(WaitForFile(record), "http://127.0.0.1/x\n");
  unsetenv("TENVORA_OPENER");
  // An empty address gives a nonempty error text.
  EXPECT_NE(common::OpenInBrowser("", false), "");
}

}  // namespace
