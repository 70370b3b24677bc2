#pragma once
// The HTTP(S) server of the service, on libmicrohttpd in its epoll mode: one thread watches every
// connection, so clients that trickle their bytes cost a little memory each and no thread. The
// library keeps the limits of places per client address and in all, each connection's memory and
// its idle time; on top of that every request head and body has an overall deadline, and a head is
// checked (CheckRequestHead) before anything of the body is read. POST requests are answered on a
// small pool of worker threads, so password checks and mail delivery never stop the connection
// thread; a handler may ask to run again later (runAgainAt), holding its connection meanwhile.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/connectionguard.h"

namespace service {

using GuardNote = std::function<void(const std::string& address, const std::string& text)>;

/// One request as the handlers see it.
struct HttpRequest {
  std::string method;
  std::string target;  ///< as the client sent it
  std::string path;    ///< the target's path with its escapes decoded
  std::string query;   ///< the target after "?", as sent
  std::string remoteAddr;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<std::string> matches;  ///< the route's captures
  uint64_t ticket = 0;               ///< kept between runs of a handler that asked to run again

  /// The first header of that name (any case), or empty.
  std::string Header(std::string_view name) const;
  bool HasParam(const std::string& key) const;
  /// The first query parameter of that name, decoded.
  std::string Param(const std::string& key) const;
};

/// The answer a handler gives.
struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string file;  ///< when set, the reply is this file's content instead of body
  std::vector<std::pair<std::string, std::string>> headers;
  /// Called once the connection is done with the reply: true when all of it went out.
  std::function<void(bool whole)> done;
  /// When set, nothing is answered yet: the handler runs again at that time with the same request.
  std::optional<std::chrono::steady_clock::time_point> runAgainAt;

  void SetContent(std::string text, std::string type) {
    body = std::move(text);
    contentType = std::move(type);
  }
};

using RequestHandler = std::function<void(HttpRequest&, HttpResponse&)>;
using RequestLogger = std::function<void(const HttpRequest&, int status, uint64_t bytes)>;

struct ServerSettings {
  std::string listen = "127.0.0.1";
  int port = 0;                 ///< 0: a free port
  std::string certificate;      ///< PEM files; with both set the server speaks HTTPS
  std::string privateKey;
  ConnectionLimits limits;
  uint64_t maxBody = 8 * 1024 * 1024;
  int workers = 4;
};

/// Raises the soft limit of open files as far as the hard limit allows; returns the new limit.
uint64_t RaiseOpenFileLimit();

class GuardedServer {
 public:
  /// handler answers every request that passed the guard: GET and HEAD on the connection thread
  /// (they must be quick: pages), everything else on a worker. log is called once per answered
  /// request, note for every refusal the guard makes itself.
  GuardedServer(ServerSettings settings, RequestHandler handler, RequestLogger log, GuardNote note);
  ~GuardedServer();
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;

  /// Binds and starts serving; empty text on success, else why not.
  std::string Start();
  int Port() const;
  /// Blocks until Stop().
  void Wait();
  /// Answers what is in progress, then stops (any thread, more than once).
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace service
