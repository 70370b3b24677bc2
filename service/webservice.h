#pragma once
// The web service an organisation can run for the reporting programs: report download and pull,
// report submission, the mail gateway, crash-report uploads and static pages.
//
//   POST /cgi-bin/hsr902.cgi          form orgid, password, req: the organisation's waiting reports
//   POST /org/<id>/hsr-pull.cgi       form password: the same for an organisation's own address
//   POST /cgi-bin/hsr-pull.cgi        form orgid (or query orgid), password: the same
//   POST /org/<id>/hsr-write.cgi      form key, report: stores report lines for the organisation
//   POST /cgi-bin/hsr-write.cgi       form orgid (or query orgid), key, report: the same
//   POST /cgi-bin/mailgatex2.php      the mail gateway (see MailGateway)
//   POST /cgi-bin/errtrack.php        stores the upload under <data>/uploads (507 when the folder
//                                     would pass max_uploads_bytes)
//   GET  anything else                a file of the pages folder (help pages, home page)
//
// A refused download answers an HTML page (its first line begins with "<"), so the programs add
// nothing from it. Bodies over the configured limit get 413, malformed forms 400.
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "service/connectionguard.h"
#include "service/guardedserver.h"
#include "service/mailgateway.h"
#include "service/reportstore.h"
#include "service/serviceconfig.h"
#include "service/storagequota.h"

namespace service {

class WebService {
 public:
  explicit WebService(ServiceConfig config);
  ~WebService();
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  /// Makes the data folders, puts interrupted downloads back, loads the certificate and binds the
  /// listening socket. Empty text on success, else why not.
  std::string Start();
  /// The port listened on (after Start).
  int Port() const { return port_; }
  /// True when serving HTTPS.
  bool Secure() const { return secure_; }
  /// Serves requests until Stop(); false when the service was not started.
  bool Run();
  /// Stops Run() (any thread; also from a signal-watching thread).
  void Stop();

  const ServiceConfig& Config() const { return config_; }
  ReportStore& Reports() { return reports_; }

 private:
  using Handler = std::function<void(HttpRequest&, HttpResponse&)>;
  void Routes();
  /// Answers one request (on the server's threads).
  void Handle(HttpRequest& req, HttpResponse& res);
  void ServePage(const HttpRequest& req, HttpResponse& res) const;
  void Log(const HttpRequest& req, int status, uint64_t bytes);
  /// Writes one line (time, client address, text) to the log and standard error.
  void Note(const std::string& address, const std::string& text);
  void HandleDownload(HttpRequest& req, HttpResponse& res, const std::string& pathOrg, bool pull);
  void HandleSubmit(HttpRequest& req, HttpResponse& res, const std::string& pathOrg);
  void HandleMail(const HttpRequest& req, HttpResponse& res);
  void HandleUpload(const HttpRequest& req, HttpResponse& res);
  /// The outcome of CheckOrganisation.
  enum class Check { kRight, kWrong, kWait, kRefused };
  /// Checks an organisation's password or submit key when the throttle gives the request its turn:
  /// kWait sets res.runAgainAt (the request runs again then), kRefused sets waitSeconds.
  Check CheckOrganisation(HttpRequest& req, HttpResponse& res, const std::string& org,
                          const std::string& secret, bool submitKey, int64_t& waitSeconds);
  bool CheckSecret(const std::string& org, const std::string& secret, bool submitKey) const;

  ServiceConfig config_;
  ReportStore reports_;
  MailGateway mail_;
  std::unique_ptr<GuardedServer> server_;
  std::vector<std::pair<std::regex, Handler>> routes_;  ///< POST paths
  int port_ = 0;
  bool secure_ = false;
  std::mutex logMutex_;
  FILE* log_ = nullptr;
  std::atomic<unsigned> uploadCounter_{0};
  StorageQuota uploadQuota_;  ///< space <data>/uploads may take
  PasswordThrottle throttle_;
  std::string dummyHash_;  // checked for unknown organisations, so they take as long as known ones
};

}  // namespace service
