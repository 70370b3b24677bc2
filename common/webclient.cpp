/*
 * Performs HTTP GET and POST requests through libcurl loaded at run time, writes the reply body
 * into a string or a file, and turns failures into short error names. WebGet and WebPost go
 * through Run, which skips the connectivity check for loopback hosts and then calls Request.
 * Request configures the WebConnection's reusable handle and runs the transfer, with OnHeader and
 * OnBody filling a Transfer. It follows 301, 302 and 303 redirects itself by calling Request
 * again, up to kMaxRedirects times. A file output is written to a temporary that replaces the
 * target only after the whole body has arrived, and the status of the latest response is kept in a
 * process-wide atomic.
 */
#include "common/webclient.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "platform/winpath.h"

namespace common {

namespace {

// Set to 0 at the start of each Run and before each redirect is followed, and set from the header
// callback and after the transfer. It holds the value of whichever request stored it last,
// whatever the thread.
std::atomic<unsigned> g_lastStatus{0};

// libcurl, loaded when the first address is read or the first request made: most runs of the
// programs make none, and loading it (with the dozens of libraries it needs) is a good part of a
// short run's start. Loaded once; every pointer is set when loaded is true.
struct CurlLibrary {
  // True only when the library opened and every one of the symbols below was found, so callers can
  // test this flag alone before calling any pointer.
  bool loaded = false;
  std::string error;  // why it could not be loaded
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

CurlLibrary LoadCurl() {
  CurlLibrary lib;
  // RTLD_NOW resolves every dependency at once, so a library that cannot be used fails here rather
  // than in the middle of a request. RTLD_LOCAL keeps its symbols out of the global namespace.
  void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    lib.error = why ? why : "libcurl.so.4 cannot be loaded";
    return lib;
  }
  bool all = true;
  // The dlsym result is cast to the exact pointer type of the member it fills. The search
  // continues after a missing symbol, so error names the last one that was missing.
  auto find = [&](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(::dlsym(handle, name));
    if (!pointer) {
      all = false;
      lib.error = std::string("libcurl.so.4 has no ") + name;
    }
  };
  find(lib.global_init, "curl_global_init");
  find(lib.url, "curl_url");
  find(lib.url_set, "curl_url_set");
  find(lib.url_get, "curl_url_get");
  find(lib.url_cleanup, "curl_url_cleanup");
  find(lib.free, "curl_free");
  find(lib.easy_init, "curl_easy_init");
  find(lib.easy_cleanup, "curl_easy_cleanup");
  find(lib.easy_reset, "curl_easy_reset");
  find(lib.easy_setopt, "curl_easy_setopt");
  find(lib.easy_getinfo, "curl_easy_getinfo");
  find(lib.easy_perform, "curl_easy_perform");
  find(lib.easy_strerror, "curl_easy_strerror");
  find(lib.slist_append, "curl_slist_append");
  find(lib.slist_free_all, "curl_slist_free_all");
  lib.loaded = all;
  // The library stays loaded for the rest of the run.
  return lib;
}

// The function-local static makes the load happen once and thread-safely on first use. A failure
// is cached too, so the library is never tried again in the same run.
const CurlLibrary& Lib() {
  static const CurlLibrary lib = LoadCurl();
  return lib;
}


// Used both for a body stopped by OnBody and for libcurl's own size refusal, so callers see the
// same name whichever limit triggered.
const char* const kTooLarge = "ReplyTooLarge";

// libcurl's global initialisation must precede any handle. The call is guarded by call_once and
// skipped when the library is missing; WebConnection::Handle also calls it before creating a
// handle.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (Lib().loaded) Lib().global_init(CURL_GLOBAL_DEFAULT);
  });
}

// The scheme and host of an address, lower-cased; false when it is no http or https address.
bool SplitAddress(const std::string& address, std::string& scheme, std::string& host) {
  if (!Lib().loaded) return false;
  CURLU* url = Lib().url();
  if (!url) return false;
  bool ok = Lib().url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK;
  char* part = nullptr;
  if (ok && Lib().url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = part;
    Lib().free(part);
  } else {
    ok = false;
  }
  if (ok && Lib().url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    Lib().free(part);
  } else {
    ok = false;
  }
  Lib().url_cleanup(url);
  scheme = AsciiLower(scheme);
  host = AsciiLower(host);
  return ok && (scheme == "http" || scheme == "https") && !host.empty();
}

bool IsLoopbackHost(const std::string& host) {
  // The host comes lower-cased from SplitAddress. The "127." prefix covers the whole 127 range.
  // The parser returns IPv6 hosts in brackets, hence "[::1]". The size test makes "a.localhost"
  // match but not ".localhost" on its own.
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]" || host == "::1" ||
         (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0);
}

// The address a redirect leads to: absolute locations as they are, relative ones resolved against
// the old address. Empty when it cannot be made.
std::string ResolveLocation(const std::string& oldAddress, const std::string& location) {
  if (!Lib().loaded) return {};
  CURLU* url = Lib().url();
  if (!url) return {};
  std::string result;
  if (Lib().url_set(url, CURLUPART_URL, oldAddress.c_str(), 0) == CURLUE_OK &&
      Lib().url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (Lib().url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
      result = text;
      Lib().free(text);
    }
  }
  Lib().url_cleanup(url);
  return result;
}

// Maps an OpenSSL verification result to an error name. Any code not listed, including 0, is
// reported as a missing root certificate.
const char* CertificateErrorName(long verifyResult) {
  switch (verifyResult) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "InternetSecCertCNInvalid";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return "InternetSecCertDateInvalid";
    case X509_V_ERR_CERT_REVOKED:
    case X509_V_ERR_UNABLE_TO_GET_CRL:
      return "InternetSecurityCertRevocationFailed";
    default:
      return "InvalidCA(MissingRootCert)";
  }
}

// detail is the libcurl error buffer, zero-filled before the transfer, so the text searches below
// work even when libcurl wrote nothing.
std::string ErrorName(CURLcode code, CURL* curl, const char* detail) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "InternetTimeout";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "InternetNameNotResolved";
    case CURLE_COULDNT_CONNECT:
      return "InternetCannotConnect";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "InternetConnectionAborted";
    case CURLE_PEER_FAILED_VERIFICATION: {
      // libcurl checks the host name itself and says so in its error text.
      if (std::strstr(detail, "does not match") || std::strstr(detail, "name matches")) {
        return "InternetSecCertCNInvalid";
      }
      long verify = 0;
      Lib().easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
      return CertificateErrorName(verify);
    }
    case CURLE_SSL_CACERT_BADFILE:
      return "InvalidCA(MissingRootCert)";
    case CURLE_SSL_CERTPROBLEM:
      return "InternetClientAuthCertificateNeeded";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
      return "InternetSecurityChannelError";
    case CURLE_FILESIZE_EXCEEDED:  // the announced length is past the cap
      return kTooLarge;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // e.g. a reply that is no HTTP at all
      return "HttpInvalidServerResponse";
    default:
      // Unlisted codes become "Err" followed by the decimal libcurl code.
      return "Err" + std::to_string(static_cast<int>(code));
  }
}

// One transfer: where the body goes and what the headers said.
struct Transfer {
  bool binary = false;
  bool append = false;
  std::string* output = nullptr;
  std::string path;  // native output path
  CURL* curl = nullptr;

  // A progress marker that Request reports as "C=" in its error text, showing how far the request
  // had got when it failed.
  int checkpoint = kCpHeaders;
  long status = 0;
  std::string location;
  // True once a final (non-1xx) header block has ended. Each new status line clears it again, so
  // an interim reply never counts as the final one.
  bool headersDone = false;
  // Set for a redirect that carries a location and for a 407 reply, whose bodies are counted but
  // not delivered.
  bool discardBody = false;

  unsigned long long maxBytes = 0;  // 0: no cap
  // Counts every body byte, discarded ones included, so the cap applies across the whole transfer.
  unsigned long long delivered = 0;

  FILE* file = nullptr;
  std::string tempPath;
  // Makes the preparation run only once; later calls just report, through writeError, whether it
  // succeeded.
  bool outputReady = false;
  std::string writeError;

  std::string FileError() const {
    return std::string(binary ? "FailedWritingBinaryResponse[" : "FailedWritingTextResponse[") + path +
           "]";
  }

  // Opens the output file (a temporary beside it unless appending) at the first byte of the body.
  bool PrepareOutput() {
    if (outputReady) return writeError.empty();
    outputReady = true;
    checkpoint = binary ? kCpBinaryFile : kCpTextFile;
    // String output never opens a file, even when a path is also given.
    if (output) {
      if (!binary) checkpoint = kCpTextRead;  // text lines are read whether they go to a string or a file
      return true;
    }
    if (path.empty()) {
      writeError = FileError();
      return false;
    }
    if (append) {
      // Appending writes straight into the existing file, so bytes written before a failure stay
      // in it; otherwise a temporary beside the file receives the body.
      file = LoggedOpen(path, binary ? "ab" : "at");
    } else {
      file = OpenReplacement(path, &tempPath);
    }
    if (!file) {
      writeError = FileError();
      tempPath.clear();
      return false;
    }
    if (!binary) checkpoint = kCpTextRead;
    return true;
  }

  bool Deliver(const char* data, size_t size) {
    if (!PrepareOutput()) return false;
    if (output) {
      output->append(data, size);
      return true;
    }
    // The marker is switched around the write so that a failure reports whether it happened while
    // writing or while reading.
    if (!binary) checkpoint = kCpTextWrite;
    if (std::fwrite(data, 1, size, file) != size) {
      writeError = FileError();
      return false;
    }
    if (!binary) checkpoint = kCpTextRead;
    return true;
  }

  // Closes the file; a replaced file takes the temporary's place only now.
  bool Finish() {
    // Calling PrepareOutput here means a reply with an empty body, for which OnBody never runs,
    // still creates or replaces the output file.
    if (!PrepareOutput()) return false;
    if (!file) return true;
    bool ok;
    if (tempPath.empty()) {
      ok = std::fflush(file) == 0;
      LoggedClose(file);
    } else {
      ok = CommitReplacement(file, tempPath, path) == 0;
    }
    file = nullptr;
    tempPath.clear();
    if (!ok) writeError = FileError();
    checkpoint = kCpClosed;
    return ok;
  }

  // Drops what was written: a replaced file stays as it was.
  void Abandon() {
    if (file && !tempPath.empty()) {
      AbandonReplacement(file, tempPath);
    } else if (file) {
      LoggedClose(file);
    }
    file = nullptr;
    tempPath.clear();
  }

  // Runs on every early return from Request, so a temporary left open by a failed or redirected
  // transfer is dropped.
  ~Transfer() { Abandon(); }
};

// Called by libcurl once per header line, including the lines of interim and proxy replies;
// returning anything other than n would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Every status line begins a new header block, so a Location from an earlier block cannot carry
  // over.
  if (line.rfind("HTTP/", 0) == 0) {
    t->location.clear();
    t->headersDone = false;
  } else if (StartsWithNoCase(line, "location:")) {
    // Skips the 9 characters of "location:" and then any spaces or tabs; the value is kept exactly
    // as sent.
    std::string value = line.substr(9);
    size_t first = value.find_first_not_of(" \t");
    t->location = first == std::string::npos ? std::string() : value.substr(first);
  } else if (line.empty()) {
    long status = 0;
    Lib().easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // A 1xx block such as 100 Continue is skipped because the real reply follows it. Status 0 is
    // accepted so that a reply without a status still finishes its headers.
    if (status >= 200 || status == 0) {
      t->status = status;
      g_lastStatus = static_cast<unsigned>(status);
      t->headersDone = true;
      t->checkpoint = kCpStatus;
      bool redirect = (status == 301 || status == 302 || status == 303) && !t->location.empty();
      t->discardBody = redirect || status == 407;
    }
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // A body past the cap is refused whether it is kept or not (a redirect's body counts too).
  if (t->maxBytes && n > t->maxBytes - t->delivered) {
    t->writeError = kTooLarge;
    return 0;
  }
  t->delivered += n;
  if (t->discardBody) return n;
  return t->Deliver(data, n) ? n : 0;
}

std::string Request(bool post, const std::string& address, const std::string& outputPath,
                    std::string* output, bool binary, bool append, const std::string& form,
                    const std::string& agent, WebConnection& connection, int hop) {
  if (!Lib().loaded) return "the HTTP library could not be loaded (" + Lib().error + ")";
  std::string scheme, host;
  if (!SplitAddress(address, scheme, host)) return "ParseURLFailed";

  // The same handle serves every request of a WebConnection; resetting it keeps open connections
  // for reuse but drops the previous request's options.
  auto* curl = static_cast<CURL*>(connection.Handle());
  if (!curl) return "FailedGettingServer";
  Lib().easy_reset(curl);  // keeps the open connections, drops the last request's options

  Transfer t;
  t.binary = binary;
  t.append = append;
  t.output = output;
  t.path = outputPath.empty() ? std::string() : platform::ToNativePath(outputPath);
  t.curl = curl;
  t.checkpoint = kCpOpenRequest;

  Lib().easy_setopt(curl, CURLOPT_URL, address.c_str());
  Lib().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed by this code rather than by libcurl, so that each hop is counted and an
  // https-to-http step can be refused.
  Lib().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Stops libcurl from using signals for timeouts, which would disturb a multi-threaded program.
  Lib().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  Lib().easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  Lib().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connection.timeoutSeconds);
  Lib().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // A transfer slower than 1 byte per second for timeoutSeconds is aborted; an overall deadline is
  // added only when deadlineSeconds is positive.
  Lib().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, connection.timeoutSeconds);
  if (connection.deadlineSeconds > 0) Lib().easy_setopt(curl, CURLOPT_TIMEOUT, connection.deadlineSeconds);
  if (connection.maxBodyBytes > 0) {
    t.maxBytes = connection.maxBodyBytes;
    // libcurl refuses a reply whose announced length exceeds the cap; OnBody enforces the same cap
    // on bodies sent without a length.
    Lib().easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(connection.maxBodyBytes));
  }
  char detail[CURL_ERROR_SIZE] = {0};
  // The buffer lives on this stack frame, so it is detached from the handle right after the
  // transfer, because the handle outlives the call.
  Lib().easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  Lib().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  Lib().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The CA file comes from the connection first, then from the TENVORA_CA_FILE environment
  // variable, and otherwise libcurl's default applies.
  std::string caFile = connection.caFile;
  if (caFile.empty()) {
    const char* env = std::getenv("TENVORA_CA_FILE");
    if (env && *env) caFile = env;
  }
  if (!caFile.empty()) Lib().easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());

  t.checkpoint = kCpAddHeaders;
  curl_slist* headers = nullptr;
  headers = Lib().slist_append(headers, "Accept: text/*");
  headers = Lib().slist_append(headers, ("User-Agent: " + agent).c_str());
  // An empty Expect header stops libcurl from waiting for a 100 Continue before it sends a POST
  // body.
  headers = Lib().slist_append(headers, "Expect:");
  if (post) headers = Lib().slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  Lib().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (post) {
    Lib().easy_setopt(curl, CURLOPT_POST, 1L);
    // The size is passed explicitly, so form is sent as exactly form.size() bytes without relying
    // on a terminator. form must stay alive until the transfer ends, which it does because it is a
    // parameter of this call.
    Lib().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    Lib().easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  } else {
    Lib().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  Lib().easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  Lib().easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  Lib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  Lib().easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  t.checkpoint = kCpSend;
  CURLcode code = Lib().easy_perform(curl);
  // The header list is detached before it is freed, so the reused handle never keeps a pointer to
  // freed memory.
  Lib().easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  Lib().easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  Lib().slist_free_all(headers);

  if (code != CURLE_OK) {
    t.Abandon();
    // A write error, such as a file failure or the size cap, explains libcurl's failure better
    // than its own code, so it is returned first.
    if (!t.writeError.empty()) return t.writeError;
    if (code == CURLE_FILESIZE_EXCEEDED) return kTooLarge;
    long connectCode = 0;
    // A 407 from a proxy during the tunnel setup shows up only as the connect code, not as the
    // response status.
    Lib().easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 407) {
      g_lastStatus = 407;
      return "ProxyErr:407";
    }
    long status = t.headersDone ? t.status : 0;
    // An example result is "InternetTimeout(C=<checkpoint>,R=1)"; R is 1 when no final status was
    // seen.
    return ErrorName(code, curl, detail) + "(C=" + std::to_string(t.checkpoint) +
           ",R=" + std::to_string(status > 0 ? status : 1) + ")";
  }

  long status = 0;
  Lib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  t.status = status;
  g_lastStatus = static_cast<unsigned>(status);
  if (status == 407) {
    t.Abandon();
    return "ProxyErr:407";
  }
  // Only a redirect that carries a Location is followed; without one, the reply and its body are
  // kept as a normal result.
  if ((status == 301 || status == 302 || status == 303) && !t.location.empty()) {
    t.Abandon();
    if (hop >= kMaxRedirects) return "TooManyRedirects";
    std::string next = ResolveLocation(address, t.location);
    std::string nextScheme, nextHost;
    bool nextParsed = !next.empty() && SplitAddress(next, nextScheme, nextHost);
    // A redirect from https to any other scheme is refused before it is followed.
    if (nextParsed && scheme == "https" && nextScheme != "https") return "InsecureRedirect";
    g_lastStatus = 0;  // following the redirect is a new request: no status until it has its own
    if (!nextParsed) return "ParseURLFailed";
    // The next hop repeats the same method, form, output and connection, with the hop count raised
    // by one.
    return Request(post, next, outputPath, output, binary, append, form, agent, connection, hop + 1);
  }
  // The output is committed only here, after a successful, non-redirect reply.
  if (!t.Finish()) return t.writeError;
  return {};
}

std::string Run(bool post, const std::string& address, const std::string& outputPath,
                std::string* output, bool binary, bool append, const std::string& form,
                const std::string& agent, WebConnection* connection) {
  GlobalInit();
  g_lastStatus = 0;
  std::string scheme, host;
  bool parsed = SplitAddress(address, scheme, host);
  // Loopback addresses are requested even when no outside interface is up.
  if (!(parsed && IsLoopbackHost(host)) && !IsConnected()) return "InternetNotConnected";
  if (output && !append) output->clear();
  // Length of the string before the request; with append, text from earlier calls stays and only
  // this call's part is cut off on failure.
  size_t kept = output ? output->size() : 0;
  // Without a caller's connection, a handle is created and cleaned up within this single call.
  WebConnection local;
  WebConnection& use = connection ? *connection : local;
  std::string result = Request(post, address, outputPath, output, binary, append, form, agent, use, 0);
  if (!result.empty() && output) output->resize(kept);  // a failed request delivers nothing
  return result;
}

}  // namespace

WebConnection::WebConnection() = default;

WebConnection::~WebConnection() {
  // A handle exists only if the library loaded, so Lib() is already loaded at this point.
  if (handle_) Lib().easy_cleanup(static_cast<CURL*>(handle_));  // only made once it was loaded
}

// The handle is created on first use. It stays null when the library is missing or creation fails,
// and Request then returns "FailedGettingServer".
void* WebConnection::Handle() {
  if (!handle_ && Lib().loaded) {
    GlobalInit();
    handle_ = Lib().easy_init();
  }
  return handle_;
}

unsigned LastHttpStatus() { return g_lastStatus.load(); }

// Reports whether any IPv4 or IPv6 interface is up and not a loopback interface, which does not
// prove that a server can be reached. When the interface list cannot be read, the result is true,
// so the request is still attempted.
bool IsConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return true;  // cannot be told
  bool connected = false;
  for (ifaddrs* it = list; it && !connected; it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    int family = it->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    if ((it->ifa_flags & IFF_UP) && !(it->ifa_flags & IFF_LOOPBACK)) connected = true;
  }
  freeifaddrs(list);
  return connected;
}

std::string WebGet(const std::string& address, const std::string& outputPath, std::string* output,
                   bool binary, bool append, const std::string& agent, WebConnection* connection) {
  return Run(false, address, outputPath, output, binary, append, {}, agent, connection);
}

std::string WebPost(const std::string& address, const std::string& outputPath, std::string* output,
                    bool binary, bool append, const std::string& form, const std::string& agent,
                    WebConnection* connection) {
  return Run(true, address, outputPath, output, binary, append, form, agent, connection);
}

}  // namespace common
