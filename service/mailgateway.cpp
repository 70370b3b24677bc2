/*
 * Turns a client's mail form into a MIME message and either stores it in a local maildir spool or
 * hands it to an SMTP relay. Handle checks the required fields, the shapes of both addresses, the
 * password and id formats and the subject, then verifies that the id matches the texts and that
 * both domains are allowed. BuildMessage then assembles the headers and a quoted-printable body.
 * Delivery goes to DeliverToMaildir when no relay is configured, else to DeliverBySmtp. The spool
 * quota is shared by all calls: space is reserved before writing and given back when the message
 * is not stored.
 */
#include "service/mailgateway.h"

#include "common/textcodec.h"

#include "common/makerservice.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "common/asciistring.h"
#include "service/safefile.h"

namespace fs = std::filesystem;

namespace service {

namespace {

const char kHexUpper[] = "0123456789ABCDEF";

// Allows four output characters per started group of three bytes, plus one for the terminating NUL
// that EVP_EncodeBlock writes; for 5 bytes that is 4*((5+2)/3)+1 = 9, and the resize then keeps n
// = 8.
std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool IsPrintableAscii(const std::string& text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// A header field "Name: value" within the line length mail allows (78 characters wanted, 998 at
// most): kept as it is when it is plain printable ASCII and short enough, else as encoded words of
// whole UTF-8 characters, one per folded line, which readers put back together unchanged.
std::string HeaderField(const std::string& name, const std::string& text) {
  // "Subject" (7) plus ": " plus a 69-character text is exactly 78, so it stays unencoded; one
  // more character, or any byte outside printable ASCII, switches to encoded words.
  if (IsPrintableAscii(text) && name.size() + 2 + text.size() <= 78) return name + ": " + text;
  std::string out = name + ":";
  size_t pos = 0;
  while (pos < text.size()) {
    // Chunks are at most 42 bytes, which is 56 Base64 characters; with " =?UTF-8?B?" and "?=" a
    // folded line is 69 characters. The end is moved back while it points at a continuation byte,
    // so no character is split across two words.
    size_t end = std::min(text.size(), pos + 42);
    while (end < text.size() && end > pos && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // If every byte back to pos is a continuation byte (not valid UTF-8), the full 42 bytes are
    // taken, so the loop still advances.
    if (end == pos) end = std::min(text.size(), pos + 42);
    // CRLF followed by the word's leading space folds the header; the first word stays on the
    // "Name:" line.
    if (pos > 0) out += "\r\n";
    out += " =?UTF-8?B?" + Base64(text.substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    // Tab counts as a control character here, so Handle rejects subjects holding tabs.
    return u < 0x20 || u == 0x7F;
  });
}

// Quoted-printable body with CRLF line ends; lines of at most 76 characters.
std::string QuotedPrintable(const std::string& text) {
  std::string normal;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CRLF keeps only its LF and a lone CR becomes LF, so every line end is one '\n' before
    // encoding.
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      normal += '\n';
    } else {
      normal += text[i];
    }
  }
  std::string out;
  size_t pos = 0;
  // An empty text, or one ending in '\n', still runs one pass for the final empty line; the break
  // below ends the loop after the last line.
  while (pos <= normal.size()) {
    size_t end = normal.find('\n', pos);
    if (end == std::string::npos) end = normal.size();
    std::string line = normal.substr(pos, end - pos);
    std::string encoded;
    size_t width = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      auto c = static_cast<unsigned char>(line[i]);
      bool last = i + 1 == line.size();
      std::string piece;
      // A character is written as is only when it is printable and not '='. A '.' at the start of
      // a line (width 0, which includes after a soft break) is always escaped. Space and tab are
      // escaped when they end a line, where transport may strip them.
      if ((c >= 33 && c <= 126 && c != '=' && !(c == '.' && width == 0)) ||
          ((c == ' ' || c == '\t') && !last)) {
        piece = std::string(1, static_cast<char>(c));
      } else {
        piece = {'=', kHexUpper[c >> 4], kHexUpper[c & 15]};
      }
      // 75 leaves room for the '=' of the soft break within 76 characters, and an "=XX" escape is
      // never split across lines.
      if (width + piece.size() > 75) {
        encoded += "=\r\n";
        width = 0;
      }
      encoded += piece;
      width += piece.size();
    }
    out += encoded;
    if (end >= normal.size()) break;
    out += "\r\n";
    pos = end + 1;
  }
  // The body always ends with CRLF, even when it is empty.
  out += "\r\n";
  return out;
}

std::string DateHeader() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&now, &tm);
  // Fixed English names give the mail date format whatever the process locale is, always in UTC.
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday],
                tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string UniqueToken(unsigned counter) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // Microseconds, process id and a counter together keep tokens distinct both across processes and
  // within one microsecond.
  return std::to_string(micros) + "." + std::to_string(getpid()) + "_" + std::to_string(counter);
}

std::string HostName() {
  char name[256] = {0};
  // The buffer is zeroed and only size-1 bytes are offered, so the name is always terminated.
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  std::string host = name;
  for (char& c : host) {
    // Any other character becomes '_' so the host fits inside a Message-ID and a maildir file
    // name.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
  }
  return host;
}

// Printable ASCII only, at most 64 characters (for the mailer header).
std::string Sanitise(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Unwanted characters are dropped, not replaced, and characters past the 64 kept ones are
    // dropped too.
    if (c >= 0x20 && c <= 0x7E && out.size() < 64) out += c;
  }
  return out;
}

struct Upload {
  const std::string* data;
  size_t pos = 0;
};

// libcurl read callback: copies as many bytes as fit, starting where the previous call stopped; it
// returns 0 once the message is used up, which ends the upload.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  size_t n = std::min(size * count, up->data->size() - up->pos);
  std::memcpy(buffer, up->data->data() + up->pos, n);
  up->pos += n;
  return n;
}

}  // namespace

MailGateway::MailGateway(const ServiceConfig& config)
    : config_(config), spoolQuota_(config.MailFolder(), config.maxSpoolBytes) {}

bool MailGateway::IsPlainAddress(const std::string& address) {
  if (address.size() < 5 || address.size() > 254) return false;
  size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || at > 64 || address.find('@', at + 1) != std::string::npos) {
    return false;
  }
  for (size_t i = 0; i < at; ++i) {
    char c = address[i];
    if (c <= 0x20 || c > 0x7E || std::strchr("\"(),:;<>[\\]", c)) return false;
  }
  std::string domain = address.substr(at + 1);
  if (domain.find('.') == std::string::npos || domain.front() == '.' || domain.back() == '.' ||
      domain.find("..") != std::string::npos) {
    return false;
  }
  for (size_t i = 0; i < domain.size(); ++i) {
    char c = domain[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    if (c == '-' && (i == 0 || domain[i - 1] == '.' || i + 1 == domain.size() || domain[i + 1] == '.')) {
      return false;
    }
  }
  return true;
}

std::string MailGateway::MessageId(const std::string& subject, const std::string& message) {
  return common::MailMessageId(subject, message);
}

std::string MailGateway::BuildMessage(const std::string& to, const std::string& from,
                                      const std::string& subjectUtf8, const std::string& bodyUtf8,
                                      const std::string& messageId, const std::string& mailer) {
  // Static, so the counter is shared by all gateways and threads; being atomic, concurrent builds
  // still get distinct tokens.
  static std::atomic<unsigned> counter{0};
  std::string m;
  m += "Date: " + DateHeader() + "\r\n";
  m += "From: " + from + "\r\n";
  m += "To: " + to + "\r\n";
  m += HeaderField("Subject", subjectUtf8) + "\r\n";
  // The client's id is extended with a fresh token and the host, so sending the same text twice
  // gives two Message-IDs. The bare client id goes into X-Tenvora-Message below.
  m += "Message-ID: <" + messageId + "." + UniqueToken(counter++) + "@" + HostName() + ">\r\n";
  if (!mailer.empty()) m += "X-Mailer: " + mailer + "\r\n";
  m += "X-Tenvora-Message: " + messageId + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: quoted-printable\r\n";
  m += "\r\n";
  m += QuotedPrintable(bodyUtf8);
  return m;
}

bool MailGateway::DomainAllowed(const std::string& address) const {
  // With no allowlist, only maildir delivery (no relay) accepts any domain.
  if (config_.mailAllowedDomains.empty()) return config_.mailRelay.empty();
  // Assumes an '@', which Handle has checked through IsPlainAddress. Only the address side is
  // lowercased; entries are compared as configured.
  std::string domain = common::AsciiLower(address.substr(address.find('@') + 1));
  for (const std::string& allowed : config_.mailAllowedDomains) {
    if (domain == allowed) return true;
    // Subdomains match when a dot precedes the entry: "mail.example.org" passes for "example.org",
    // "badexample.org" does not.
    if (domain.size() > allowed.size() + 1 &&
        domain.compare(domain.size() - allowed.size(), allowed.size(), allowed) == 0 &&
        domain[domain.size() - allowed.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

MailGateway::Reply MailGateway::Handle(const FormFields& form) {
  // Every refusal text starts with "MSG " and carries an empty note.
  auto refuse = [](int status, const std::string& why) { return Reply{status, "MSG " + why, {}}; };
  static const char* const required[] = {"to", "from", "subject", "ver", "agent", "passwd", "msg", "msgid"};
  for (const char* key : required) {
    if (!form.count(key)) return refuse(400, std::string("The mail request lacks the field ") + key + ".");
  }
  const std::string& to = form.at("to");
  const std::string& from = form.at("from");
  if (!IsPlainAddress(to)) return refuse(400, "The recipient address " + Sanitise(to) + " is not valid.");
  if (!IsPlainAddress(from)) return refuse(400, "The sender address " + Sanitise(from) + " is not valid.");
  const std::string& passwd = form.at("passwd");
  // The password must be exactly six digits and msgid exactly 32 lowercase hex digits; both give
  // the same vague reply.
  if (passwd.size() != 6 || passwd.find_first_not_of("0123456789") != std::string::npos) {
    return refuse(400, "The mail request is malformed.");
  }
  const std::string& msgid = form.at("msgid");
  if (msgid.size() != 32 || msgid.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return refuse(400, "The mail request is malformed.");
  }
  const std::string& subject = form.at("subject");
  if (subject.find_first_of("\r\n") != std::string::npos) {
    return refuse(400, "The subject may not hold line breaks.");
  }
  if (HasControlCharacter(subject)) return refuse(400, "The subject may not hold control characters.");
  // Texts arrive as UTF-8. The id is taken over their 8-bit form where every character has one (as
  // older senders compute it), else over the UTF-8 bytes themselves: the sender's own rule.
  if (!common::IsUtf8(subject) || !common::IsUtf8(form.at("msg")) ||
      common::MailMessageIdOfText(subject, form.at("msg")) != msgid) {
    return refuse(400, "The message arrived damaged. Please send it again.");
  }
  if (!DomainAllowed(from) || !DomainAllowed(to)) {
    return refuse(403, "The mail gateway does not send mail for this address.");
  }
  std::string mailer = Sanitise(form.at("agent") + " " + form.at("ver"));
  std::string message = BuildMessage(to, from, subject, form.at("msg"), msgid, mailer);
  bool full = false;
  std::string error = config_.mailRelay.empty() ? DeliverToMaildir(message, full)
                                                : DeliverBySmtp(to, from, message);
  // full is only ever set by maildir delivery. The details go into the reply's note, while other
  // delivery errors go to stderr and the client gets only a generic 502.
  if (full) {
    Reply reply = refuse(507, "The mail gateway has no room for more messages. Try again later.");
    reply.note = "mail gateway: " + error;
    return reply;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "mail gateway: %s\n", error.c_str());
    return refuse(502, "The mail server did not accept the message. Try again later.");
  }
  return Reply{200, "OK", {}};
}

std::string MailGateway::DeliverToMaildir(const std::string& message, bool& full) {
  full = false;
  std::string root = config_.MailFolder();
  std::error_code ec;
  for (const char* sub : {"tmp", "new", "cur"}) {
    fs::create_directories(root + "/" + sub, ec);
    if (ec) return "cannot create " + root + "/" + sub + ": " + ec.message();
  }
  std::string unix;
  unix.reserve(message.size());
  // Maildir files use LF line ends, so each CRLF of the built message becomes LF.
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    unix += message[i];
  }
  // The space is set aside before anything is written, so parallel messages cannot pass the cap
  // together; a message that is not stored after all gives it back.
  uint64_t charge = StorageQuota::FileCharge(unix.size());
  uint64_t used = 0;
  if (!spoolQuota_.Reserve(charge, used)) {
    full = true;
    return "spool full, refused a message of " + std::to_string(unix.size()) + " bytes (" +
           std::to_string(used) + " of " + std::to_string(spoolQuota_.Limit()) + " bytes in use)";
  }
  std::string name;
  {
    // counter_ is a member shared by concurrent calls, so it is advanced under mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    name = UniqueToken(counter_++) + "." + HostName();
  }
  // The file is written under tmp and only renamed into new afterwards, so anything reading new
  // sees only complete messages.
  std::string error = WriteFileAtomically(root + "/tmp/" + name, unix);
  if (!error.empty()) {
    spoolQuota_.Release(charge);
    return error;
  }
  fs::rename(root + "/tmp/" + name, root + "/new/" + name, ec);
  if (ec) {
    // On failure the tmp file is removed and the reserved space returned, so a failed message
    // leaves nothing charged.
    fs::remove(root + "/tmp/" + name, ec);
    spoolQuota_.Release(charge);
    return "cannot move the message into " + root + "/new";
  }
  return {};
}

std::string MailGateway::DeliverBySmtp(const std::string& to, const std::string& from,
                                       const std::string& message) {
  CURL* curl = curl_easy_init();
  if (!curl) return "cannot start an SMTP session";
  // A configured envelope sender replaces the From address in the SMTP MAIL FROM only; the header
  // From is unchanged.
  std::string sender = "<" + (config_.mailEnvelopeSender.empty() ? from : config_.mailEnvelopeSender) + ">";
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
  Upload upload{&message};
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, config_.mailRelay.c_str());
  // Only smtp and smtps URLs are accepted. NOSIGNAL keeps libcurl's timeouts from using signals in
  // this threaded process; connecting may take 30 s and the whole send 120 s.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  // With mailStartTls set, TLS is required for the whole session and the send fails rather than
  // going on in plain text.
  if (config_.mailStartTls) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    // The detailed text from the error buffer is preferred; without it, libcurl's generic text for
    // the code is used.
    return std::string("SMTP relay refused or failed: ") + (errorText[0] ? errorText : curl_easy_strerror(code));
  }
  return {};
}

}  // namespace service
