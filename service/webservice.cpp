#include "service/webservice.h"

#include <httplib.h>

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

const char kHtml[] = "text/html; charset=iso-8859-1";
const char kText[] = "text/plain; charset=iso-8859-1";

std::string ErrorPage(const std::string& title, const std::string& text) {
  return "<html><head><title>" + title + "</title></head>\n<body><h1>" + title + "</h1>\n<p>" + text +
         "</p></body></html>\n";
}

bool IsFormRequest(const httplib::Request& req) {
  return common::StartsWithNoCase(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Reads the request body, at most limit bytes. False when it was longer or broke off.
bool ReadBody(const httplib::ContentReader& reader, size_t limit, std::string& body, bool& tooLarge) {
  tooLarge = false;
  return reader([&](const char* data, size_t size) {
    if (body.size() + size > limit) {
      tooLarge = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
}

// A request's path as the log shows it: the server has decoded its escapes, so blanks, "%", control
// bytes and bytes of 128 and more are escaped again; a path can neither break a log line nor fake one.
std::string LoggedPath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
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

}  // namespace

WebService::WebService(ServiceConfig config)
    : config_(std::move(config)),
      reports_(config_.ReportFolder()),
      mail_(config_),
      uploadQuota_(config_.UploadFolder(), config_.maxUploadsBytes),
      dummyHash_(HashPassword("unknown organisation")) {}

WebService::~WebService() {
  Stop();
  if (log_) std::fclose(log_);
}

bool WebService::CheckOrganisation(const std::string& org, const std::string& secret, bool submitKey,
                                   const std::string& address, int64_t& waitSeconds) {
  auto now = PasswordThrottle::Clock::now();
  waitSeconds = throttle_.WaitSeconds(org, address, now);
  if (waitSeconds > 0) return false;
  if (CheckSecret(org, secret, submitKey)) {
    throttle_.Success(org, address);
    return true;
  }
  int64_t lockout = throttle_.Failure(org, address, now);
  if (lockout > 0) {
    Note(address, "password lockout: organisation " + LoggedPath(org) + " for " + std::to_string(lockout) +
                      " s after repeated wrong " + (submitKey ? "submit keys" : "passwords"));
  }
  return false;
}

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
  if (config_.dataFolder.empty()) return "no data folder configured";
  std::error_code ec;
  for (const std::string& folder : {config_.dataFolder, config_.ReportFolder(), config_.UploadFolder(),
                                    config_.PagesFolder()}) {
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
  }
  int recovered = reports_.Recover();
  if (config_.LogPath() != "-") {
    log_ = std::fopen(config_.LogPath().c_str(), "a");
    if (!log_) return "cannot open the log " + config_.LogPath();
  }
  if (!config_.certificate.empty()) {
    auto ssl = std::make_unique<GuardedSslServer>(
        config_.certificate, config_.privateKey, config_.limits, config_.maxBody,
        [this](const std::string& address, const std::string& text) { Note(address, text); });
    if (!ssl->is_valid()) return "cannot load the certificate " + config_.certificate + " and its key";
    server_ = std::move(ssl);
    secure_ = true;
  } else {
    server_ = std::make_unique<GuardedServer>(
        config_.limits, config_.maxBody,
        [this](const std::string& address, const std::string& text) { Note(address, text); });
  }
  Routes();
  if (config_.port == 0) {
    port_ = server_->bind_to_any_port(config_.listen);
    if (port_ <= 0) return "cannot listen on " + config_.listen;
  } else {
    if (!server_->bind_to_port(config_.listen, config_.port)) {
      return "cannot listen on " + config_.listen + ":" + std::to_string(config_.port);
    }
    port_ = config_.port;
  }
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

bool WebService::Run() { return server_ && server_->listen_after_bind(); }

void WebService::Stop() {
  if (server_) server_->stop();
}

void WebService::Log(const httplib::Request& req, const httplib::Response& res) {
  // The path only: queries and bodies may carry identifiers and passwords.
  size_t length = res.body.empty() ? res.content_length_ : res.body.size();
  std::string line = Timestamp() + " " + req.remote_addr + " " + req.method + " " + LoggedPath(req.path) + " " +
                     std::to_string(res.status) + " " + std::to_string(length) + "\n";
  std::lock_guard<std::mutex> lock(logMutex_);
  std::fputs(line.c_str(), stderr);
  if (log_) {
    std::fputs(line.c_str(), log_);
    std::fflush(log_);
  }
}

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
  httplib::Server& s = *server_;
  s.set_payload_max_length(config_.maxBody);
  s.set_read_timeout(30);
  s.set_write_timeout(30);
  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) { Log(req, res); });
  s.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string title = res.status == 404 ? "Not Found"
                        : res.status == 413 ? "Request Too Large"
                                            : "Request Refused";
    res.set_content(ErrorPage(title, "Status " + std::to_string(res.status) + "."), kHtml);
    return httplib::Server::HandlerResponse::Handled;
  }));
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(ErrorPage("Server Error", "The request could not be handled."), kHtml);
  });
  s.set_file_extension_and_mimetype_mapping("php", "text/html");
  s.set_file_extension_and_mimetype_mapping("htm", "text/html");
  s.set_mount_point("/", config_.PagesFolder());

  // Every POST reads its own body (with the size limit), so no form is parsed behind our back.
  auto post = [this, &s](const std::string& pattern, auto handler) {
    s.Post(pattern, [this, handler](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
      std::string body;
      bool tooLarge = false;
      if (!ReadBody(reader, config_.maxBody, body, tooLarge)) {
        tooLarge = tooLarge || res.status == 413;  // the server's own limit may have struck first
        res.status = tooLarge ? 413 : 400;
        res.set_content(ErrorPage(tooLarge ? "Request Too Large" : "Request Refused",
                                  "The request body could not be read."),
                        kHtml);
        return;
      }
      handler(req, res, body);
    });
  };
  const std::string download = common::kReportDownloadPath;
  std::string escaped;
  for (char c : download) {
    if (c == '.') escaped += '\\';
    escaped += c;
  }
  post(escaped, [this](const httplib::Request& q, httplib::Response& r, const std::string& b) {
    HandleDownload(q, r, b, {}, false);
  });
  post(R"(/org/([A-Za-z0-9_][A-Za-z0-9._-]{0,63})/hsr-pull\.cgi)",
       [this](const httplib::Request& q, httplib::Response& r, const std::string& b) {
         HandleDownload(q, r, b, q.matches[1], true);
       });
  post(R"(/cgi-bin/hsr-pull\.cgi)",
       [this](const httplib::Request& q, httplib::Response& r, const std::string& b) {
         HandleDownload(q, r, b, {}, true);
       });
  post(R"(/org/([A-Za-z0-9_][A-Za-z0-9._-]{0,63})/hsr-write\.cgi)",
       [this](const httplib::Request& q, httplib::Response& r, const std::string& b) {
         HandleSubmit(q, r, b, q.matches[1]);
       });
  post(R"(/cgi-bin/hsr-write\.cgi)",
       [this](const httplib::Request& q, httplib::Response& r, const std::string& b) {
         HandleSubmit(q, r, b, {});
       });
  std::string mail, upload;
  for (char c : std::string(common::kMailGatewayPath)) {
    if (c == '.') mail += '\\';
    mail += c;
  }
  for (char c : std::string(common::kCrashUploadPath)) {
    if (c == '.') upload += '\\';
    upload += c;
  }
  post(mail, [this](const httplib::Request& q, httplib::Response& r, const std::string& b) {
    HandleMail(q, r, b);
  });
  post(upload, [this](const httplib::Request& q, httplib::Response& r, const std::string& b) {
    HandleUpload(q, r, b);
  });
}

void WebService::HandleDownload(const httplib::Request& req, httplib::Response& res,
                                const std::string& body, const std::string& pathOrg, bool pull) {
  auto refuse = [&res](int status, const std::string& title, const std::string& text) {
    res.status = status;
    res.set_content(ErrorPage(title, text), kHtml);
  };
  if (!IsFormRequest(req)) return refuse(415, "Request Refused", "A form was expected.");
  FormFields form;
  std::string error;
  if (!ParseForm(body, form, error)) return refuse(400, "Request Refused", "The form holds " + error + ".");
  std::string org = pathOrg;
  if (org.empty() && form.count(common::kFormOrgId)) org = form[common::kFormOrgId];
  if (org.empty() && pull && req.has_param("orgid")) org = req.get_param_value("orgid");
  if (org.empty() || !form.count(common::kFormPassword)) {
    return refuse(400, "Request Refused", "The organisation and its password are required.");
  }
  if (!pull && form.count(common::kFormRequest) &&
      form[common::kFormRequest].find_first_not_of("-0123456789") != std::string::npos) {
    return refuse(400, "Request Refused", "The request counter is not a number.");
  }
  int64_t wait = 0;
  if (!CheckOrganisation(org, form[common::kFormPassword], false, req.remote_addr, wait)) {
    if (wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      return refuse(429, "Too Many Attempts",
                    "Too many wrong passwords. Please try again in " + std::to_string(wait) + " seconds.");
    }
    return refuse(403, "Access Denied", "The organisation identifier or the password is not correct.");
  }
  ReportStore::Claim claim = reports_.ClaimWaiting(org, error);
  if (!error.empty()) {
    std::fprintf(stderr, "report download: %s\n", error.c_str());
    return refuse(500, "Server Error", "The reports could not be read. Please try again later.");
  }
  res.status = 200;
  if (claim.id.empty()) {
    res.set_content(std::string(), kText);
    return;
  }
  auto shared = std::make_shared<ReportStore::Claim>(std::move(claim));
  size_t length = shared->body.size();
  res.set_content_provider(
      length, kText,
      [shared](size_t offset, size_t size, httplib::DataSink& sink) {
        return sink.write(shared->body.data() + offset, size);
      },
      [this, shared](bool success) {
        // Delivered only when the whole reply went out; otherwise the reports wait for the next try.
        if (success) {
          reports_.Confirm(*shared);
        } else {
          reports_.Release(*shared);
        }
      });
}

void WebService::HandleSubmit(const httplib::Request& req, httplib::Response& res,
                              const std::string& body, const std::string& pathOrg) {
  auto refuse = [&res](int status, const std::string& text) {
    res.status = status;
    res.set_content("MSG " + text + "\n", kText);
  };
  if (!IsFormRequest(req)) return refuse(415, "A form was expected.");
  FormFields form;
  std::string error;
  if (!ParseForm(body, form, error)) return refuse(400, "The form holds " + error + ".");
  std::string org = pathOrg;
  if (org.empty() && form.count(common::kFormOrgId)) org = form[common::kFormOrgId];
  if (org.empty() && req.has_param("orgid")) org = req.get_param_value("orgid");
  if (org.empty() || !form.count("key") || !form.count("report")) {
    return refuse(400, "The organisation, its key and the report are required.");
  }
  int64_t wait = 0;
  if (!CheckOrganisation(org, form["key"], true, req.remote_addr, wait)) {
    if (wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      return refuse(429, "Too many wrong keys. Please try again in " + std::to_string(wait) + " seconds.");
    }
    return refuse(403, "The organisation identifier or the key is not correct.");
  }
  std::string lines;
  if (!ReportStore::CheckReportLines(form["report"], &lines, error)) return refuse(400, error + ".");
  error = reports_.Submit(org, lines);
  if (!error.empty()) {
    std::fprintf(stderr, "report submission: %s\n", error.c_str());
    return refuse(500, "The report could not be stored. Please try again later.");
  }
  res.status = 200;
  res.set_content("OK\n", kText);
}

void WebService::HandleMail(const httplib::Request& req, httplib::Response& res,
                            const std::string& body) {
  FormFields form;
  std::string error;
  if (!IsFormRequest(req)) {
    res.status = 415;
    res.set_content("MSG The mail request is not a form.", kText);
    return;
  }
  if (!ParseForm(body, form, error)) {
    res.status = 400;
    res.set_content("MSG The mail request holds " + error + ".", kText);
    return;
  }
  MailGateway::Reply reply = mail_.Handle(form);
  if (!reply.note.empty()) Note(req.remote_addr, reply.note);
  res.status = reply.status;
  res.set_content(reply.text, kText);
}

void WebService::HandleUpload(const httplib::Request& req, httplib::Response& res,
                              const std::string& body) {
  std::string meta = "Content-Type: " + req.get_header_value("Content-Type") + "\n" +
                     "User-Agent: " + req.get_header_value("User-Agent") + "\n" +
                     "Remote-Address: " + req.remote_addr + "\n";
  // The space is set aside before anything is written, so parallel uploads cannot pass the cap
  // together, and a refused upload leaves nothing behind.
  uint64_t charge = StorageQuota::FolderCharge() + StorageQuota::FileCharge(body.size()) +
                    StorageQuota::FileCharge(meta.size());
  uint64_t used = 0;
  if (!uploadQuota_.Reserve(charge, used)) {
    Note(req.remote_addr, "crash upload refused: the uploads folder is full (" + std::to_string(used) +
                              " of " + std::to_string(uploadQuota_.Limit()) + " bytes in use, " +
                              std::to_string(body.size()) + " bytes sent)");
    res.status = 507;
    res.set_content("ERROR The crash report store is full. Please try again later.\n", kText);
    return;
  }
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  std::string folder = config_.UploadFolder() + "/" + std::to_string(micros) + "-" +
                       std::to_string(uploadCounter_++);
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string error = ec ? "cannot create " + folder : std::string();
  if (error.empty()) error = WriteFileAtomically(folder + "/upload.bin", body);
  if (error.empty()) error = WriteFileAtomically(folder + "/upload.txt", meta);
  if (!error.empty()) {
    fs::remove_all(folder, ec);  // no half-stored upload
    uploadQuota_.Release(charge);
    std::fprintf(stderr, "crash upload: %s\n", error.c_str());
    res.status = 500;
    res.set_content("ERROR\n", kText);
    return;
  }
  res.status = 200;
  res.set_content("OK\n", kText);
}

}  // namespace service
