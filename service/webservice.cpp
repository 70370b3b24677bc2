/*
 * Answers the organisation web service's HTTP requests: GET and HEAD serve files from the pages
 * folder, and each POST goes to the first route whose pattern matches the whole path, with the
 * regex captures copied into the request for the handler. Start creates the folders, recovers
 * interrupted report downloads, opens the log and builds the route table, and only then starts the
 * GuardedServer. The server's threads call Handle, Log and Note concurrently, so log output is
 * serialised by logMutex_. The download and submit handlers share CheckOrganisation, which asks
 * the password throttle for a turn before verifying a secret and reports every outcome back to it.
 * Report claims are confirmed or released from the response's done callback, and crash uploads
 * reserve quota before anything is written.
 */
#include "service/webservice.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "common/asciistring.h"
#include "common/makerservice.h"
#include "service/formparser.h"
#include "service/guardedserver.h"
#include "service/passwordhash.h"
#include "service/safefile.h"

namespace fs = std::filesystem;

namespace service {

namespace {

// Both reply types declare ISO-8859-1, so error pages and plain replies are read as single-byte
// text.
const char kHtml[] = "text/html; charset=iso-8859-1";
const char kText[] = "text/plain; charset=iso-8859-1";

// Builds a minimal HTML page that uses the title both as the window title and as the heading.
std::string ErrorPage(const std::string& title, const std::string& text) {
  return "<html><head><title>" + title + "</title></head>\n<body><h1>" + title + "</h1>\n<p>" + text +
         "</p></body></html>\n";
}

// Matches by prefix and ignores case, so a type that carries parameters, such as a charset after a
// semicolon, still counts as a form.
bool IsFormRequest(const HttpRequest& req) {
  return common::StartsWithNoCase(req.Header("Content-Type"), "application/x-www-form-urlencoded");
}

// Gives the current UTC time in ISO 8601 form with a trailing Z. The 20-character result fits the
// 32-byte buffer, and gmtime_r keeps it usable from several server threads at once.
std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// A request's path as the log shows it: the server has decoded its escapes, so blanks, "%", control
// bytes and bytes of 128 and more are escaped again; a path can neither break a log line nor fake one.
std::string LoggedPath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    // The byte 0x7F is escaped as well. For example, a newline byte 0x0A gives hex[0] and hex[10],
    // so "%0A". A literal "%" becomes "%25", so the log never shows a raw percent that could be
    // read as an escape.
    if (c <= 0x20 || c == '%' || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Lowers the file's extension and maps it to a MIME type: "/help/INDEX.HTM" gives ".htm" and so
// "text/html". A file whose extension is not listed, or that has none, is sent as
// application/octet-stream.
std::string ContentType(const std::string& path) {
  std::string extension = common::AsciiLower(fs::path(path).extension().string());
  // ".php" only picks the text/html type here; the file is sent as it stands, since ServePage just
  // names it in the response.
  static const std::pair<const char*, const char*> types[] = {
      {".htm", "text/html"},       {".html", "text/html"},       {".php", "text/html"},
      {".css", "text/css"},        {".js", "text/javascript"},   {".txt", "text/plain"},
      {".png", "image/png"},       {".gif", "image/gif"},        {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".svg", "image/svg+xml"},    {".ico", "image/x-icon"},
      {".pdf", "application/pdf"}, {".xml", "application/xml"},  {".json", "application/json"},
  };
  for (const auto& [ext, type] : types) {
    if (extension == ext) return type;
  }
  return "application/octet-stream";
}

// Turns a fixed path into a regex by putting a backslash before each dot, so "x.cgi" becomes
// "x\.cgi" and the dot no longer matches any character. No other character is escaped.
std::string Escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '.') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// dummyHash_ is computed once here, so each later check of an unknown organisation costs one
// verification. The members built from config_ are declared after it, so config_ has already been
// moved in when they are built.
WebService::WebService(ServiceConfig config)
    : config_(std::move(config)),
      reports_(config_.ReportFolder()),
      mail_(config_),
      uploadQuota_(config_.UploadFolder(), config_.maxUploadsBytes),
      dummyHash_(HashPassword("unknown organisation")) {}

// Stops the server first, then closes the log file if one was opened; log_ stays null when the log
// path is "-".
WebService::~WebService() {
  Stop();
  if (log_) std::fclose(log_);
}

WebService::Check WebService::CheckOrganisation(HttpRequest& req, HttpResponse& res, const std::string& org,
                                                const std::string& secret, bool submitKey,
                                                int64_t& waitSeconds) {
  // Cleared first, so callers read 0 for every outcome except kRefused.
  waitSeconds = 0;
  // Every unknown organisation shares one turn, so made-up names neither pass the limit nor fill memory.
  bool known = IsValidOrganisationId(org) && config_.organisations.count(org) > 0;
  // The throttle key keeps passwords apart from submit keys, and each known organisation apart
  // from the others. Every unknown name falls onto the same bare "password " or "key " key.
  std::string key = std::string(submitKey ? "key " : "password ") + (known ? org : std::string());
  auto now = PasswordThrottle::Clock::now();
  PasswordThrottle::Turn turn = throttle_.Ask(key, req.remoteAddr, req.ticket, now);
  // On kWait, runAgainAt holds the time at which the request runs again, and Handle then adds no
  // error page.
  if (turn.kind == PasswordThrottle::Turn::kWait) {
    res.runAgainAt = turn.askAgainAt;
    return Check::kWait;
  }
  if (turn.kind == PasswordThrottle::Turn::kRefused) {
    waitSeconds = turn.retryAfter;
    return Check::kRefused;
  }
  bool right = false;
  try {
    right = CheckSecret(org, secret, submitKey);
  } catch (...) {
    throttle_.Failure(key, req.remoteAddr, PasswordThrottle::Clock::now());
    throw;
  }
  // Read again because verifying a hash takes time, so the throttle records when the attempt
  // ended.
  now = PasswordThrottle::Clock::now();
  if (right) {
    throttle_.Success(key, req.remoteAddr, now);
    return Check::kRight;
  }
  // A positive lockout is written to the log. The organisation name comes from the request, so it
  // is escaped with LoggedPath first.
  int64_t lockout = throttle_.Failure(key, req.remoteAddr, now);
  if (lockout > 0) {
    Note(req.remoteAddr, "password lockout: organisation " + LoggedPath(org) + " for " + std::to_string(lockout) +
                             " s after repeated wrong " + (submitKey ? "submit keys" : "passwords"));
  }
  return Check::kWrong;
}

// Each path runs exactly one password verification. It checks against the dummy hash when the
// organisation is unknown or has no hash for this kind of secret, so refusals take about as long
// as real checks, and an empty hash never accepts any secret.
bool WebService::CheckSecret(const std::string& org, const std::string& secret, bool submitKey) const {
  auto it = IsValidOrganisationId(org) ? config_.organisations.find(org) : config_.organisations.end();
  if (it == config_.organisations.end()) {
    VerifyPassword(secret, dummyHash_);
    return false;
  }
  const std::string& hash = submitKey ? it->second.submitKeyHash : it->second.passwordHash;
  if (hash.empty()) {
    VerifyPassword(secret, dummyHash_);
    return false;
  }
  return VerifyPassword(secret, hash);
}

std::string WebService::Start() {
  // Without a data folder nothing can be stored, so Start fails before touching the file system.
  if (config_.dataFolder.empty()) return "no data folder configured";
  std::error_code ec;
  // create_directories also succeeds when a folder already exists, so a restart does not fail
  // here.
  for (const std::string& folder : {config_.dataFolder, config_.ReportFolder(), config_.UploadFolder(),
                                    config_.PagesFolder()}) {
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
  }
  // Recover runs before the server accepts requests, so recovered batches are already waiting for
  // the first download. Their count is logged only once the server is up.
  int recovered = reports_.Recover();
  // A log path of "-" opens no log file, and lines then go to standard error only.
  if (config_.LogPath() != "-") {
    log_ = std::fopen(config_.LogPath().c_str(), "a");
    if (!log_) return "cannot open the log " + config_.LogPath();
  }
  ServerSettings settings;
  settings.listen = config_.listen;
  settings.port = config_.port;
  settings.certificate = config_.certificate;
  settings.privateKey = config_.privateKey;
  settings.limits = config_.limits;
  settings.maxBody = config_.maxBody;
  // The routes are built before the server starts, because from then on its threads read routes_
  // without a lock.
  Routes();
  server_ = std::make_unique<GuardedServer>(
      settings, [this](HttpRequest& req, HttpResponse& res) { Handle(req, res); },
      [this](const HttpRequest& req, int status, uint64_t bytes) { Log(req, status, bytes); },
      [this](const std::string& address, const std::string& text) { Note(address, text); });
  std::string error = server_->Start();
  // On failure the server is dropped, so Run returns false and Stop does nothing.
  if (!error.empty()) {
    server_.reset();
    return error;
  }
  port_ = server_->Port();
  // HTTPS is reported whenever a certificate is configured, because the server has already started
  // with it.
  secure_ = !config_.certificate.empty();
  if (recovered > 0) {
    std::lock_guard<std::mutex> lock(logMutex_);
    std::string line = Timestamp() + " recovered " + std::to_string(recovered) +
                       " report batch(es) of an interrupted download\n";
    std::fputs(line.c_str(), stderr);
    if (log_) {
      std::fputs(line.c_str(), log_);
      std::fflush(log_);
    }
  }
  return {};
}

// Blocks in the server's Wait until Stop is called.
bool WebService::Run() {
  if (!server_) return false;
  server_->Wait();
  return true;
}

void WebService::Stop() {
  if (server_) server_->Stop();
}

// Writes one line per answered request: time, client address, escaped method, escaped path, status
// and byte count.
void WebService::Log(const HttpRequest& req, int status, uint64_t bytes) {
  // The path only: queries and bodies may carry identifiers and passwords.
  std::string line = Timestamp() + " " + req.remoteAddr + " " + LoggedPath(req.method) + " " + LoggedPath(req.path) +
                     " " + std::to_string(status) + " " + std::to_string(bytes) + "\n";
  // The line is formatted outside the lock. The lock only keeps lines from concurrent requests
  // whole and in the same order in both outputs, and each line is flushed at once.
  std::lock_guard<std::mutex> lock(logMutex_);
  std::fputs(line.c_str(), stderr);
  if (log_) {
    std::fputs(line.c_str(), log_);
    std::fflush(log_);
  }
}

// The text is written unescaped, so callers escape any part that comes from a request, as
// CheckOrganisation does with the organisation name.
void WebService::Note(const std::string& address, const std::string& text) {
  std::string line = Timestamp() + " " + address + " " + text + "\n";
  std::lock_guard<std::mutex> lock(logMutex_);
  std::fputs(line.c_str(), stderr);
  if (log_) {
    std::fputs(line.c_str(), log_);
    std::fflush(log_);
  }
}

void WebService::Routes() {
  routes_.clear();
  // An organisation id in a path has 1 to 64 characters: first a letter, digit or underscore, then
  // dots and hyphens are allowed too. The capture becomes q.matches[1]. Because regex_match needs
  // the whole path, "/org/a/hsr-pull.cgi/x" matches no route.
  const std::string orgPath = R"(/org/([A-Za-z0-9_][A-Za-z0-9._-]{0,63}))";
  // This download route takes its organisation from the form only, with an empty pathOrg and pull
  // set to false.
  routes_.emplace_back(std::regex(Escaped(common::kReportDownloadPath)), [this](HttpRequest& q, HttpResponse& r) {
    HandleDownload(q, r, {}, false);
  });
  routes_.emplace_back(std::regex(orgPath + R"(/hsr-pull\.cgi)"), [this](HttpRequest& q, HttpResponse& r) {
    HandleDownload(q, r, q.matches.at(1), true);
  });
  // The cgi-bin pull and write routes carry no organisation in the path, so their handlers look in
  // the form and then in the query.
  routes_.emplace_back(std::regex(R"(/cgi-bin/hsr-pull\.cgi)"), [this](HttpRequest& q, HttpResponse& r) {
    HandleDownload(q, r, {}, true);
  });
  routes_.emplace_back(std::regex(orgPath + R"(/hsr-write\.cgi)"), [this](HttpRequest& q, HttpResponse& r) {
    HandleSubmit(q, r, q.matches.at(1));
  });
  routes_.emplace_back(std::regex(R"(/cgi-bin/hsr-write\.cgi)"), [this](HttpRequest& q, HttpResponse& r) {
    HandleSubmit(q, r, {});
  });
  routes_.emplace_back(std::regex(Escaped(common::kMailGatewayPath)), [this](HttpRequest& q, HttpResponse& r) {
    HandleMail(q, r);
  });
  routes_.emplace_back(std::regex(Escaped(common::kCrashUploadPath)), [this](HttpRequest& q, HttpResponse& r) {
    HandleUpload(q, r);
  });
}

void WebService::Handle(HttpRequest& req, HttpResponse& res) {
  try {
    // HEAD is served like GET, and only POST requests reach the route table.
    if (req.method == "GET" || req.method == "HEAD") {
      ServePage(req, res);
    } else if (req.method == "POST") {
      // 404 stays when no route matches. A match sets 200 before the handler runs, and the handler
      // may change it.
      res.status = 404;
      for (const auto& [pattern, handler] : routes_) {
        std::smatch match;
        if (std::regex_match(req.path, match, pattern)) {
          // The captures are copied into the request because the smatch refers to req.path and
          // ends with this loop.
          req.matches.assign(match.begin(), match.end());
          res.status = 200;
          handler(req, res);
          break;
        }
      }
    } else {
      // The 405 answer carries an Allow header listing the three methods this service answers.
      res.status = 405;
      res.headers.emplace_back("Allow", "GET, HEAD, POST");
    }
  } catch (const std::exception&) {
    // The response is reset, so nothing a handler had half set up is sent with the 500 page.
    res = HttpResponse{};
    res.status = 500;
    res.SetContent(ErrorPage("Server Error", "The request could not be handled."), kHtml);
  }
  // Gives every error that has no body of its own a small HTML page, and leaves a response that is
  // waiting for its rerun alone. For example, 413 with an empty body gets "Request Too Large" and
  // "Status 413.", while 405 or 415 gets "Request Refused".
  if (!res.runAgainAt && res.status >= 400 && res.body.empty() && res.file.empty()) {
    std::string title = res.status == 404   ? "Not Found"
                        : res.status == 413 ? "Request Too Large"
                                            : "Request Refused";
    res.SetContent(ErrorPage(title, "Status " + std::to_string(res.status) + "."), kHtml);
  }
}

void WebService::ServePage(const HttpRequest& req, HttpResponse& res) const {
  // Only files under the pages folder: no ".." segment, no hidden name, no NUL or backslash.
  res.status = 404;
  const std::string& path = req.path;
  // A path that does not start with "/", or that holds a NUL or a backslash, is refused with 400
  // before the file system is touched.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos ||
      path.find('\\') != std::string::npos) {
    res.status = 400;
    return;
  }
  // Walks each segment between slashes. "/a/../b" yields "a", "..", "b" and is refused at "..";
  // "/" yields one empty segment and passes, and so does the empty segment in "//".
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string_view segment = std::string_view(path).substr(pos, end - pos);
    if (segment == ".." || segment == ".") {
      res.status = 400;
      return;
    }
    pos = end + 1;
  }
  // The request path is appended to the pages folder as it stands, so "/" names the folder itself.
  std::string file = config_.PagesFolder() + path;
  struct stat st {};
  // A directory is served through its index.html, with a slash added when the path lacks one:
  // "/help" becomes the pages folder plus "/help/index.html".
  if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (file.back() != '/') file += '/';
    file += "index.html";
  }
  // Only a regular file is served. A missing index.html, a device or any stat failure leaves the
  // 404.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  res.status = 200;
  // The response names the file rather than holding its content.
  res.file = file;
  res.contentType = ContentType(file);
}

void WebService::HandleDownload(HttpRequest& req, HttpResponse& res, const std::string& pathOrg, bool pull) {
  auto refuse = [&res](int status, const std::string& title, const std::string& text) {
    res.status = status;
    res.SetContent(ErrorPage(title, text), kHtml);
  };
  // The content type is checked before the body is parsed, and anything other than an urlencoded
  // form gets 415.
  if (!IsFormRequest(req)) return refuse(415, "Request Refused", "A form was expected.");
  FormFields form;
  std::string error;
  if (!ParseForm(req.body, form, error)) return refuse(400, "Request Refused", "The form holds " + error + ".");
  // The organisation is taken from the path first, then from the orgid form field, and for the
  // pull routes last from the query string.
  std::string org = pathOrg;
  if (org.empty() && form.count(common::kFormOrgId)) org = form[common::kFormOrgId];
  if (org.empty() && pull && req.HasParam("orgid")) org = req.Param("orgid");
  if (org.empty() || !form.count(common::kFormPassword)) {
    return refuse(400, "Request Refused", "The organisation and its password are required.");
  }
  // For the download route, the req field may hold only digits and hyphens: "42" and "-1" pass, "4
  // 2" or "x" gets 400. An empty value passes too.
  if (!pull && form.count(common::kFormRequest) &&
      form[common::kFormRequest].find_first_not_of("-0123456789") != std::string::npos) {
    return refuse(400, "Request Refused", "The request counter is not a number.");
  }
  int64_t wait = 0;
  // Downloads are guarded by the password, not by the submit key, so submitKey is false.
  switch (CheckOrganisation(req, res, org, form[common::kFormPassword], false, wait)) {
    case Check::kWait:
      // The throttle has set runAgainAt, so the response is left as it is and the request runs
      // again later.
      return;
    case Check::kRefused:
      res.headers.emplace_back("Retry-After", std::to_string(wait));
      return refuse(429, "Too Many Attempts",
                    "Too many wrong passwords. Please try again in " + std::to_string(wait) + " seconds.");
    case Check::kWrong:
      return refuse(403, "Access Denied", "The organisation identifier or the password is not correct.");
    case Check::kRight:
      break;
  }
  ReportStore::Claim claim = reports_.ClaimWaiting(org, error);
  // A store failure goes to standard error, and the client only gets a general 500 page.
  if (!error.empty()) {
    std::fprintf(stderr, "report download: %s\n", error.c_str());
    return refuse(500, "Server Error", "The reports could not be read. Please try again later.");
  }
  res.status = 200;
  // When no reports are waiting, the answer is 200 with an empty plain-text body.
  if (claim.id.empty()) {
    res.SetContent(std::string(), kText);
    return;
  }
  // The claim moves into a shared_ptr so that the done callback, which runs after this method has
  // returned, still holds it.
  auto shared = std::make_shared<ReportStore::Claim>(std::move(claim));
  res.SetContent(shared->body, kText);
  res.done = [this, shared](bool whole) {
    // Delivered only when the whole reply went out; otherwise the reports wait for the next try.
    if (whole) {
      reports_.Confirm(*shared);
    } else {
      reports_.Release(*shared);
    }
  };
}

void WebService::HandleSubmit(HttpRequest& req, HttpResponse& res, const std::string& pathOrg) {
  auto refuse = [&res](int status, const std::string& text) {
    res.status = status;
    res.SetContent("MSG " + text + "\n", kText);
  };
  // Submit refusals are plain-text lines that start with "MSG ", not HTML pages.
  if (!IsFormRequest(req)) return refuse(415, "A form was expected.");
  FormFields form;
  std::string error;
  if (!ParseForm(req.body, form, error)) return refuse(400, "The form holds " + error + ".");
  std::string org = pathOrg;
  if (org.empty() && form.count(common::kFormOrgId)) org = form[common::kFormOrgId];
  // Unlike downloads, submit routes accept the query orgid on every route.
  if (org.empty() && req.HasParam("orgid")) org = req.Param("orgid");
  // key and report only have to be present. Empty values go on to the key check and to
  // CheckReportLines.
  if (org.empty() || !form.count("key") || !form.count("report")) {
    return refuse(400, "The organisation, its key and the report are required.");
  }
  int64_t wait = 0;
  // Submissions are checked against the submit key hash, and they are throttled under a key
  // separate from the password's.
  switch (CheckOrganisation(req, res, org, form["key"], true, wait)) {
    case Check::kWait:
      return;
    case Check::kRefused:
      res.headers.emplace_back("Retry-After", std::to_string(wait));
      return refuse(429, "Too many wrong keys. Please try again in " + std::to_string(wait) + " seconds.");
    case Check::kWrong:
      return refuse(403, "The organisation identifier or the key is not correct.");
    case Check::kRight:
      break;
  }
  std::string lines;
  // CheckReportLines writes the text to store into lines, and only that text, not the raw field,
  // reaches Submit.
  if (!ReportStore::CheckReportLines(form["report"], &lines, error)) return refuse(400, error + ".");
  error = reports_.Submit(org, lines);
  if (!error.empty()) {
    std::fprintf(stderr, "report submission: %s\n", error.c_str());
    return refuse(500, "The report could not be stored. Please try again later.");
  }
  res.status = 200;
  res.SetContent("OK\n", kText);
}

// Only the form check happens here. MailGateway decides the status and the text, and its note, if
// there is one, is logged with the client address.
void WebService::HandleMail(const HttpRequest& req, HttpResponse& res) {
  FormFields form;
  std::string error;
  if (!IsFormRequest(req)) {
    res.status = 415;
    res.SetContent("MSG The mail request is not a form.", kText);
    return;
  }
  if (!ParseForm(req.body, form, error)) {
    res.status = 400;
    res.SetContent("MSG The mail request holds " + error + ".", kText);
    return;
  }
  MailGateway::Reply reply = mail_.Handle(form);
  if (!reply.note.empty()) Note(req.remoteAddr, reply.note);
  res.status = reply.status;
  res.SetContent(reply.text, kText);
}

void WebService::HandleUpload(const HttpRequest& req, HttpResponse& res) {
  const std::string& body = req.body;
  std::string meta = "Content-Type: " + req.Header("Content-Type") + "\n" +
                     "User-Agent: " + req.Header("User-Agent") + "\n" +
                     "Remote-Address: " + req.remoteAddr + "\n";
  // The space is set aside before anything is written, so parallel uploads cannot pass the cap
  // together, and a refused upload leaves nothing behind.
  uint64_t charge = StorageQuota::FolderCharge() + StorageQuota::FileCharge(body.size()) +
                    StorageQuota::FileCharge(meta.size());
  uint64_t used = 0;
  // When Reserve refuses, it reports the bytes already in use, and these go into the log line next
  // to the limit and the size sent.
  if (!uploadQuota_.Reserve(charge, used)) {
    Note(req.remoteAddr, "crash upload refused: the uploads folder is full (" + std::to_string(used) +
                              " of " + std::to_string(uploadQuota_.Limit()) + " bytes in use, " +
                              std::to_string(body.size()) + " bytes sent)");
    res.status = 507;
    res.SetContent("ERROR The crash report store is full. Please try again later.\n", kText);
    return;
  }
  // Folder names join the microsecond clock and an atomic counter, such as "<micros>-7", so two
  // uploads in the same microsecond still get different folders.
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  std::string folder = config_.UploadFolder() + "/" + std::to_string(micros) + "-" +
                       std::to_string(uploadCounter_++);
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string error = ec ? "cannot create " + folder : std::string();
  // Each write runs only if every step before it succeeded, and the body is written before the
  // metadata file.
  if (error.empty()) error = WriteFileAtomically(folder + "/upload.bin", body);
  if (error.empty()) error = WriteFileAtomically(folder + "/upload.txt", meta);
  if (!error.empty()) {
    fs::remove_all(folder, ec);  // no half-stored upload
    // The reservation is returned only on failure, so a stored upload keeps its charge.
    uploadQuota_.Release(charge);
    std::fprintf(stderr, "crash upload: %s\n", error.c_str());
    res.status = 500;
    res.SetContent("ERROR\n", kText);
    return;
  }
  res.status = 200;
  res.SetContent("OK\n", kText);
}

}  // namespace service
