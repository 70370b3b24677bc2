#pragma once
// The HTTP server with its connections guarded: before the library parses a request, the guard
// takes a place for the client (ConnectionGate), waits for the whole request head within its
// deadline, and refuses an ambiguous or oversized head (CheckRequestHead) with an answer of its own.
// Each connection serves one request; reads of the head and the body have overall deadlines, so a
// client that trickles bytes cannot hold a worker for long.
#include <httplib.h>

#include <functional>
#include <string>

#include "service/connectionguard.h"

namespace service {

class GuardedServer : public httplib::Server {
 public:
  /// note receives (client address, text) for every connection the guard refuses.
  GuardedServer(ConnectionLimits limits, uint64_t maxBody,
                std::function<void(const std::string&, const std::string&)> note);

  const ConnectionGate& Gate() const { return gate_; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  void Answer(socket_t sock, int status, const std::string& reason);

  ConnectionLimits limits_;
  uint64_t maxBody_;
  std::function<void(const std::string&, const std::string&)> note_;
  ConnectionGate gate_;
};

}  // namespace service
