#pragma once
// The HTTP(S) server with its connections guarded: before the library parses a request, the guard
// takes a place for the client (ConnectionGate), finishes the TLS handshake and reads the whole
// request head within its deadline, and refuses an ambiguous or oversized head (CheckRequestHead)
// with an answer of its own. Each connection serves one request; reads of the head and the body
// have overall deadlines, so a client that trickles bytes cannot hold a worker for long.
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include "service/connectionguard.h"

namespace service {

using GuardNote = std::function<void(const std::string& address, const std::string& text)>;

/// What the guard needs of the server it protects; the server classes below implement it.
class ConnectionGuard {
 public:
  ConnectionGuard(ConnectionLimits limits, uint64_t maxBody, GuardNote note)
      : limits_(limits), maxBody_(maxBody), note_(std::move(note)), gate_(limits) {}
  const ConnectionGate& Gate() const { return gate_; }

 protected:
  /// Serves one connection and closes it. ssl: the server's TLS context, null for plain HTTP.
  /// serve hands the stream to the library (with the TLS session for the request, if any).
  bool Guard(socket_t sock, SSL_CTX* ssl,
             const std::function<bool(httplib::Stream&, const SSL*)>& serve);
  size_t Workers() const { return static_cast<size_t>(std::max(2, limits_.maxConnections + 1)); }

 private:
  ConnectionLimits limits_;
  uint64_t maxBody_;
  GuardNote note_;
  ConnectionGate gate_;
};

/// Plain HTTP.
class GuardedServer : public httplib::Server, public ConnectionGuard {
 public:
  GuardedServer(ConnectionLimits limits, uint64_t maxBody, GuardNote note);

 private:
  bool process_and_close_socket(socket_t sock) override;
};

/// HTTPS with a certificate and its key (PEM files).
class GuardedSslServer : public httplib::SSLServer, public ConnectionGuard {
 public:
  GuardedSslServer(const std::string& certificate, const std::string& privateKey,
                   ConnectionLimits limits, uint64_t maxBody, GuardNote note);

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace service
