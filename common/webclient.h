#pragma once
// One HTTP(S) request routine (GET or POST) over libcurl that delivers the response body into a file
// or a string and reports every failure as a short error text (empty = success).
//
// Error texts:
//   "InternetNotConnected"           the machine has no network (loopback addresses are always tried)
//   "ParseURLFailed"                 the address is not an http or https address
//   "FailedGettingServer"            no connection object could be made
//   "TooManyRedirects"               more than kMaxRedirects redirects in a row
//   "InsecureRedirect"               a redirect from an https address to a plain http one
//   "ProxyErr:407"                   the proxy asks for a password (none is asked from the operator)
//   "ReplyTooLarge"                  the body passed the connection's size cap (nothing is delivered)
//   "FailedWritingBinaryResponse[path]" / "FailedWritingTextResponse[path]"
//                                    the output file could not be opened or written
//   NAME "(C=" checkpoint ",R=" status ")"
//                                    a network failure; NAME is one of "InternetTimeout",
//                                    "InternetNameNotResolved", "InternetCannotConnect",
//                                    "InternetConnectionAborted", "InternetSecCertDateInvalid",
//                                    "InternetSecCertCNInvalid", "InternetClientAuthCertificateNeeded",
//                                    "InvalidCA(MissingRootCert)", "InternetSecurityCertRevocationFailed",
//                                    "HttpInvalidServerResponse", "InternetSecurityChannelError" or
//                                    "Err" + libcurl's error number; the status is 1 when none arrived.
// HTTP error statuses are not failures: the body is delivered and the result is empty; callers read
// LastHttpStatus() when they care.
#include <memory>
#include <string>

namespace common {

/// Checkpoints of a request, reported in network error texts.
enum WebCheckpoint : int {
  kCpHeaders = 100,
  kCpParseUrl = 101,
  kCpServer = 102,
  kCpOpenRequest = 103,
  kCpAddHeaders = 104,
  kCpSend = 105,
  kCpTextFile = 107,
  kCpTextRead = 109,
  kCpTextWrite = 110,
  kCpClosed = 111,
  kCpSession = 113,
  kCpBinaryFile = 114,
  kCpStatus = 151,
  kCpProxy = 154,
};

/// Redirects (301, 302, 303) followed in a row before a request gives up.
constexpr int kMaxRedirects = 10;

/// A reusable connection: keeps the server connection open between requests and carries the options
/// of the requests made through it. Not thread-safe; one per thread.
class WebConnection {
 public:
  WebConnection();
  ~WebConnection();
  WebConnection(const WebConnection&) = delete;
  WebConnection& operator=(const WebConnection&) = delete;

  /// Seconds to wait for a connection, and for the next byte of a reply before "InternetTimeout".
  long timeoutSeconds = 60;
  /// Seconds a whole request may take, redirects each counted anew; past them "InternetTimeout".
  /// 0: no overall deadline (a server sending a byte now and then is then waited for).
  long deadlineSeconds = 0;
  /// Largest body a reply may have, in bytes; a longer one gives "ReplyTooLarge" and delivers
  /// nothing (a replaced file stays as it was). 0: no cap.
  unsigned long long maxBodyBytes = 0;
  /// A file of trusted certificate authorities (PEM) used in place of the system's; empty: the system's,
  /// or the file named by the environment variable TENVORA_CA_FILE when that is set.
  std::string caFile;

  /// The libcurl handle (CURL*), created on first use. Owned.
  void* Handle();

 private:
  void* handle_ = nullptr;
};

/// The HTTP status of the last request: 0 at its start, the status code once one is known.
unsigned LastHttpStatus();

/// True when the machine has a network interface other than loopback that is up, or when that cannot
/// be told.
bool IsConnected();

/// GET: delivers the body of the reply to *output when output is given (cleared first unless append
/// is set; a failed request adds nothing to it), else to the file outputPath (Windows paths are made native). binary = false reads and
/// writes the reply as text lines (the bytes are kept as they are). append adds to the file instead
/// of replacing it; a replaced file is written to a temporary file first and renamed, so a failed
/// transfer leaves the old file untouched. agent is the User-Agent text.
std::string WebGet(const std::string& address, const std::string& outputPath, std::string* output,
                   bool binary, bool append, const std::string& agent,
                   WebConnection* connection = nullptr);

/// POST of a form body ("application/x-www-form-urlencoded"); otherwise as WebGet. Build the body
/// with BuildFormBody (urlutil.h) so every value is percent-encoded.
std::string WebPost(const std::string& address, const std::string& outputPath, std::string* output,
                    bool binary, bool append, const std::string& form, const std::string& agent,
                    WebConnection* connection = nullptr);

}  // namespace common
