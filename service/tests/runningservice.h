#pragma once
// The web service on a free port of this machine (give the config port 0), answering on a thread of
// its own while a test runs; stopped and joined when it goes out of scope.
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "service/webservice.h"

namespace servicetest {

class RunningService {
 public:
  explicit RunningService(service::ServiceConfig config) : web_(std::move(config)) {
    error_ = web_.Start();
    if (error_.empty()) thread_ = std::thread([this] { web_.Run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~RunningService() {
    web_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  /// Why the service did not start; empty when it runs.
  const std::string& Error() const { return error_; }
  int Port() const { return web_.Port(); }
  /// "http://127.0.0.1:PORT" (https when the service speaks TLS).
  std::string Base() const {
    return std::string(web_.Secure() ? "https" : "http") + "://127.0.0.1:" + std::to_string(web_.Port());
  }
  std::string Url(const std::string& path) const { return Base() + path; }
  const std::string& DataFolder() const { return web_.Config().dataFolder; }
  service::WebService& Web() { return web_; }

 private:
  service::WebService web_;
  std::thread thread_;
  std::string error_;
};

}  // namespace servicetest
