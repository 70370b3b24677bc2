/*
 * Encodes and decodes form values byte by byte, assembles form bodies, tests whether an address
 * belongs to the maker by its exact host, and opens addresses in a browser. IsMakerAddress without
 * a list reads the domains through MakerDomains on each call. OpenInBrowser first rewrites a local
 * path with BrowserTarget, then tries the $BROWSER program and falls back to the desktop handler.
 */
#include "common/urlutil.h"

#include <cctype>
#include <cstdlib>

#include "common/asciistring.h"
#include "common/makerservice.h"
#include "common/settingsstore.h"
#include "platform/shell.h"
#include "platform/winpath.h"

namespace common {

namespace {

const char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Any character that is not a hex digit yields 0, so "%zz" decodes as byte 0 rather than being
// left as it is.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool KeptAsIs(unsigned char c) {
  return c == '!' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' ||
         (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '\\' || (c >= '^' && c <= 127);
}


}  // namespace

void UrlEncode(std::string& text, bool utf8) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (KeptAsIs(c)) {
      out += ch;
    } else if (c >= 128 && utf8) {
      // Writes the two-byte UTF-8 form of a byte taken as a code point: 0xE9 gives C3 and A9,
      // written "%c3%a9".
      AppendEscape(out, static_cast<unsigned char>(0xC0 | (c >> 6)));
      AppendEscape(out, static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
      AppendEscape(out, c);
    }
  }
  text.swap(out);
}

size_t UrlDecode(std::string& text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '%' && i + 2 < n) {
      int value = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
      i += 3;
      if (utf8 && value >= 128 && i + 2 < n && text[i] == '%') {
        int second = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
        // Reverses that form: "%c3%a9" gives (0xC3 & 0x0F) * 64 + (0xA9 & 0x3F) = 3 * 64 + 41 =
        // 233, which is byte 0xE9.
        value = (value & 0x0F) * 64 + (second & 0x3F);
        i += 3;
      }
      out += static_cast<char>(value & 0xFF);
    } else if (c == '&' && StartsWithNoCase(std::string_view(text).substr(i), "&amp;")) {
      out += '&';
      i += 5;
    } else if (c == '&' && StartsWithNoCase(std::string_view(text).substr(i), "&nbsp;")) {
      out += ' ';
      i += 6;
    } else {
      out += c;
      ++i;
    }
  }
  text.swap(out);
  return text.size();
}

std::string BuildFormBody(const std::vector<FormField>& fields) {
  std::string body;
  for (const FormField& field : fields) {
    if (!body.empty()) body += '&';
    // Works on a copy so the caller's field keeps its raw value.
    std::string value = field.value;
    UrlEncode(value, field.utf8);
    body += field.name;
    body += '=';
    body += value;
  }
  return body;
}

bool IsWebAddress(const std::string& address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

bool IsMakerAddress(const std::string& address, const std::vector<std::string>& domains) {
  std::string text = AsciiLower(address);
  size_t start;
  // rfind from position 0 tests only the start of the lowercased text, the same as a prefix check.
  if (text.rfind("http://", 0) == 0) {
    start = 7;
  } else if (text.rfind("https://", 0) == 0) {
    start = 8;
  } else {
    return false;
  }
  // The authority ends at the first "/", "?" or "#"; user information and the port are not part of
  // the host, so "https://evil.example?x=.maker.com" or "https://maker.com@evil.example" never pass.
  size_t end = text.find_first_of("/?#", start);
  std::string host = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Browsers end the authority at a backslash too, other readers do not: such an address has no
  // host that everybody agrees on, so it is never the maker's.
  if (host.find('\\') != std::string::npos) return false;
  size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  size_t colon = host.find(':');
  if (colon != std::string::npos) host.erase(colon);
  // A trailing dot names the same host, so "example.com." matches "example.com".
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  for (const std::string& raw : domains) {
    std::string domain = AsciiLower(raw);
    if (domain.empty()) continue;
    if (host == domain) return true;
    // A suffix match needs a dot just before it: "shop.example.com" passes for "example.com", but
    // "badexample.com" does not.
    if (host.size() > domain.size() + 1 &&
        host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
        host[host.size() - domain.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

const char* const kMakerDomainSettings[3] = {"MakerDomain1", "MakerDomain2", "MakerDomain3"};
const char* const kMakerDomainDefaults[3] = {"tenvora.com", "tenvora.net", "tenvora.org"};

std::vector<std::string> MakerDomains() {
  SettingsStore& store = SettingsStore::Instance();
  std::vector<std::string> domains;
  for (int i = 0; i < 3; ++i) {
    std::string domain;
    // The current user's value wins over the machine's; an empty string counts as not set.
    for (platform::Hive hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
      domain = store.ReadString(hive, kMakerServiceKey, kMakerDomainSettings[i], "");
      if (!domain.empty()) break;
    }
    // Stored values are lowercased too, so a mixed-case setting still matches.
    domains.push_back(AsciiLower(domain.empty() ? std::string(kMakerDomainDefaults[i]) : domain));
  }
  return domains;
}

bool IsMakerAddress(const std::string& address) { return IsMakerAddress(address, MakerDomains()); }

namespace {

// A local path as the browser wants it: Windows paths become native ones, native absolute paths
// become "file://" addresses (spaces escaped; "#" kept, it names a place in a help page).
std::string BrowserTarget(const std::string& text, BrowserStyle style) {
  if (IsWebAddress(text)) return text;
  std::string path = text;
  if (platform::IsWindowsPath(path)) path = platform::ToNativePath(path);
  if (style == BrowserStyle::Wardroom) return path;
  if (!path.empty() && path[0] == '/') {
    std::string address = "file://";
    for (char c : path) {
      if (c == ' ') {
        address += "%20";
      } else {
        address += c;
      }
    }
    return address;
  }
  return path;
}

std::string BrowserProgram() {
  const char* env = std::getenv("BROWSER");
  if (!env || !*env) return {};
  std::string list = env;
  // $BROWSER may list programs separated by ":"; only the first is used, or the whole text when
  // there is no colon.
  return list.substr(0, list.find(':'));
}

}  // namespace

std::string OpenInBrowser(const std::string& addressOrPath, bool useBrowser, BrowserStyle style) {
  if (addressOrPath.empty()) return "No address to open";
  std::string target = BrowserTarget(addressOrPath, style);
  std::string browser = BrowserProgram();
  // In Wardroom style only, a $BROWSER program whose name contains "firefox" in any case loses the
  // part of the address from "#" on.
  if (style == BrowserStyle::Wardroom && AsciiLower(browser).find("firefox") != std::string::npos) {
    size_t hash = target.find('#');
    if (hash != std::string::npos) target.erase(hash);
  }
  if (useBrowser && !browser.empty()) {
    platform::SpawnResult started = platform::Spawn({browser, target});
    // A failed start falls through to the desktop handler, whose text becomes the result.
    if (started.ok) return {};
  }
  return platform::OpenWithDesktop(target);
}

}  // namespace common
