/*
 * Decides where the maker's web service lives, and builds the form bodies and message identifiers
 * sent to it. MakerServiceBase tries the environment, then the current-user and machine settings
 * through SettingsStore, and passes each candidate through NormalizeServiceBase; it falls back to
 * the built-in default when none is accepted. The form builders join fixed keys with caller values
 * through BuildFormBody. The mail identifier is an MD5 digest taken through OpenSSL's EVP
 * interface. Nothing is kept between calls, so each MakerServiceUrl call looks up the base afresh.
 */
#include "common/makerservice.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "common/asciistring.h"
#include "common/settingsstore.h"
#include "common/textcodec.h"
#include "common/urlutil.h"

namespace common {

const char* const kMakerServiceDefaultBase = "https://service.tenvora.com";
const char* const kMakerServiceKey = "Software\\Tenvora\\Reporting";
const char* const kMakerServiceValue = "ServiceBase";
const char* const kMakerServiceEnv = "TENVORA_SERVICE_BASE";

const char* const kReportDownloadPath = "/cgi-bin/hsr902.cgi";
const char* const kMailGatewayPath = "/cgi-bin/mailgatex2.php";
const char* const kCrashUploadPath = "/cgi-bin/errtrack.php";
const char* const kPrivacyPagePath = "/support/privacyerr.php";
const char* const kSoloviewHelpPath = "/help/Soloview/";
const char* const kInterpretDataPage = "/interpdata.htm";
const char* const kDataLevelsHelpPage = "/help/helpdlrr.htm";
const char* const kFlockviewHelpPage = "/help/Flockview/";
const char* const kHomePage = "/";
const char* const kServiceUserAgent = "Flockview";

const char* const kFormOrgId = "orgid";
const char* const kFormPassword = "password";
const char* const kFormRequest = "req";
const char* const kFormTo = "to";
const char* const kFormFrom = "from";
const char* const kFormSubject = "subject";
const char* const kFormVersion = "ver";
const char* const kFormAgent = "agent";
const char* const kFormMailPassword = "passwd";
const char* const kFormMessage = "msg";
const char* const kFormMessageId = "msgid";

namespace {


bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.a.b.c with decimal parts
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 0;
  size_t i = 0;
  // The loop runs up to i == size, so a trailing dot as in 127.0.0. yields an empty last part and
  // the host is rejected.
  while (i <= host.size()) {
    size_t dot = host.find('.', i);
    std::string part = host.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(part) > 255)
      return false;
    ++parts;
    if (dot == std::string::npos) break;
    i = dot + 1;
  }
  return parts == 4;
}

bool IsHostChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; }

}  // namespace

std::string NormalizeServiceBase(const std::string& textIn) {
  std::string text = textIn;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  while (!text.empty() && text.back() == '/') text.pop_back();
  std::string lower = AsciiLower(text);
  std::string scheme;
  if (lower.rfind("https://", 0) == 0) scheme = "https";
  else if (lower.rfind("http://", 0) == 0) scheme = "http";
  else return {};
  std::string rest = lower.substr(scheme.size() + 3);
  // host[:port] only: no user information, path, query or fragment.
  std::string host = rest, port;
  // A bracketed IPv6 host keeps its brackets. Only hex digits, colons and dots may appear inside
  // them, and only a colon may follow the closing bracket.
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) return {};
    host = rest.substr(0, close + 1);
    std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return {};
      port = after.substr(1);
    }
    std::string inside = host.substr(1, host.size() - 2);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](unsigned char c) {
          return std::isxdigit(c) || c == ':' || c == '.';
        }))
      return {};
  } else {
    // Characters such as '/', '@', '?' or '#' fail IsHostChar, which is how paths, user
    // information and queries are refused.
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return {};
  }
  // Refuses a bare trailing colon, such as host:, on an unbracketed host.
  if (rest.find(':') != std::string::npos && host[0] != '[' && port.empty()) return {};
  if (!port.empty()) {
    // A port of at most five digits cannot overflow stoi; the range check that follows also
    // refuses port 0.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
      return {};
    int p = std::stoi(port);
    if (p < 1 || p > 65535) return {};
  }
  // http survives only for a loopback host; https takes any host.
  if (scheme == "http" && !IsLoopbackHost(host)) return {};
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::string MakerServiceBase() {
  // The first acceptable source wins, so an invalid environment value falls through to the
  // settings instead of failing.
  if (const char* env = std::getenv(kMakerServiceEnv)) {
    std::string base = NormalizeServiceBase(env);
    if (!base.empty()) return base;
  }
  SettingsStore& store = SettingsStore::Instance();
  for (platform::Hive hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
    // An absent value reads as the empty default, which NormalizeServiceBase rejects, so the loop
    // moves on to the next hive.
    std::string base = NormalizeServiceBase(store.ReadString(hive, kMakerServiceKey, kMakerServiceValue, ""));
    if (!base.empty()) return base;
  }
  return kMakerServiceDefaultBase;
}

std::string MakerServiceUrl(const std::string& path) { return MakerServiceBase() + path; }

std::string ReportDownloadForm(const std::string& orgId, const std::string& password, int request) {
  return BuildFormBody({{kFormOrgId, orgId},
                        {kFormPassword, password},
                        {kFormRequest, std::to_string(request)}});
}

std::string MailMessageId(const std::string& subject, const std::string& message) {
  // The fixed separator text is part of the digest input, so changing it or swapping subject and
  // message changes the identifier. The result is empty when the digest fails, otherwise 32
  // lower-case hex digits with the high nibble first.
  std::string input = subject + "qorv" + message;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

namespace {

// The 8-bit form of UTF-8 text whose characters all lie below U+0100; false when one does not.
bool EightBitForm(const std::string& utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += utf8[i];
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      // A lead byte C2 or C3 followed by a continuation byte encodes U+0080 to U+00FF, and the
      // lead's low two bits become the top bits. For é, C3 A9 gives (3<<6)|0x29 = 0xE9. Any other
      // non-ASCII byte, including a lead without a continuation, returns false.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string MailMessageIdOfText(const std::string& subject, const std::string& message) {
  // Both texts are first brought to UTF-8, reading non-UTF-8 input as Windows-1252, so the same
  // visible text gives the same identifier whichever encoding it came in.
  const std::string s = IsUtf8(subject) ? subject : Cp1252ToUtf8(subject);
  const std::string m = IsUtf8(message) ? message : Cp1252ToUtf8(message);
  std::string s8, m8;
  // The 8-bit digest needs both texts to fit in eight bits. If either holds a character at or
  // above U+0100, both are hashed as UTF-8 bytes.
  if (EightBitForm(s, s8) && EightBitForm(m, m8)) return MailMessageId(s8, m8);
  return MailMessageId(s, m);
}

std::string MailGatewayForm(const MailGatewayRequest& r) {
  char digits[16];
  // Zero-pads to six digits, so 4217 is sent as 004217; the 16-byte buffer holds any int.
  std::snprintf(digits, sizeof digits, "%06d", r.password);
  // Texts travel as UTF-8, each byte percent-encoded once (8-bit text is read as Windows-1252).
  auto utf8 = [](const std::string& text) { return IsUtf8(text) ? text : Cp1252ToUtf8(text); };
  // Only subject and message are converted; the addresses, version, agent and message identifier
  // go as given.
  return BuildFormBody({{kFormTo, r.to},
                        {kFormFrom, r.from},
                        {kFormSubject, utf8(r.subject)},
                        {kFormVersion, r.version},
                        {kFormAgent, r.agent},
                        {kFormMailPassword, digits},
                        {kFormMessage, utf8(r.message)},
                        {kFormMessageId, r.messageId}});
}

}  // namespace common
