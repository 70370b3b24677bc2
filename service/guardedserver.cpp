#include "service/guardedserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace service {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for events or the deadline passes; true when ready.
bool WaitFor(int sock, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up: a deadline less than a millisecond away is not yet passed.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{sock, events, 0};
    int r = ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

std::string AddressText(const sockaddr_storage& addr, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  port = 0;
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  return text;
}

std::string PeerAddress(int sock, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  return AddressText(addr, port);
}

// One connection's bytes, plain or through TLS, on a non-blocking socket: every read bounded by
// the deadline it is given, every write by the write time-out.
class Transport {
 public:
  Transport(int sock, SSL* ssl) : sock_(sock), ssl_(ssl) {}
  ~Transport() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  int Socket() const { return sock_; }
  const SSL* Ssl() const { return ssl_; }

  /// Finishes the TLS handshake by the deadline (nothing to do for plain HTTP).
  bool Handshake(Clock::time_point deadline) {
    if (!ssl_) return true;
    for (;;) {
      int r = SSL_accept(ssl_);
      if (r == 1) return true;
      if (!Wait(SSL_get_error(ssl_, r), deadline)) return false;
    }
  }

  /// Reads what is there by the deadline: bytes read, 0 at the end, -1 on failure or time-out.
  ssize_t Read(char* ptr, size_t size, Clock::time_point deadline) {
    for (;;) {
      if (ssl_) {
        int r = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (r > 0) return r;
        int error = SSL_get_error(ssl_, r);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (!Wait(error, deadline)) return -1;
      } else {
        ssize_t n = ::recv(sock_, ptr, size, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!WaitFor(sock_, POLLIN, deadline)) return -1;
      }
    }
  }

  /// Writes all of it by the deadline; false when it could not.
  bool WriteAll(const char* ptr, size_t size, Clock::time_point deadline) {
    while (size > 0) {
      if (ssl_) {
        int r = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (r > 0) {
          ptr += r;
          size -= static_cast<size_t>(r);
          continue;
        }
        if (!Wait(SSL_get_error(ssl_, r), deadline)) return false;
      } else {
        ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        if (n > 0) {
          ptr += n;
          size -= static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitFor(sock_, POLLOUT, deadline)) return false;
      }
    }
    return true;
  }

  bool Readable(Clock::time_point deadline) const {
    return (ssl_ && SSL_pending(ssl_) > 0) || WaitFor(sock_, POLLIN, deadline);
  }

 private:
  bool Wait(int sslError, Clock::time_point deadline) {
    if (sslError == SSL_ERROR_WANT_READ) return WaitFor(sock_, POLLIN, deadline);
    if (sslError == SSL_ERROR_WANT_WRITE) return WaitFor(sock_, POLLOUT, deadline);
    return false;
  }

  int sock_;
  SSL* ssl_;
};

// The connection as the HTTP library reads it: first the bytes the guard has already read (the
// request head and perhaps the start of the body), then the connection, every read bounded by one
// overall deadline and every write by the write time-out.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(Transport& transport, std::string prefix, Clock::time_point readDeadline,
                std::chrono::seconds writeTimeout)
      : transport_(transport), prefix_(std::move(prefix)), readDeadline_(readDeadline),
        writeTimeout_(writeTimeout) {}

  bool is_readable() const override {
    return offset_ < prefix_.size() || transport_.Readable(readDeadline_);
  }
  bool is_writable() const override {
    return WaitFor(transport_.Socket(), POLLOUT, Clock::now() + writeTimeout_);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (offset_ < prefix_.size()) {
      size_t n = std::min(size, prefix_.size() - offset_);
      std::memcpy(ptr, prefix_.data() + offset_, n);
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    return transport_.Read(ptr, size, readDeadline_);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!transport_.WriteAll(ptr, size, Clock::now() + writeTimeout_)) return -1;
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = PeerAddress(transport_.Socket(), port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(transport_.Socket(), reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      ip = AddressText(addr, port);
    }
  }
  socket_t socket() const override { return transport_.Socket(); }

 private:
  Transport& transport_;
  std::string prefix_;
  size_t offset_ = 0;
  Clock::time_point readDeadline_;
  std::chrono::seconds writeTimeout_;
};

const char* StatusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Service Unavailable";
  }
}

// Closes after the answer went out: stop sending, read what the client still sends for a moment
// (closing with unread input would reset the connection and could lose the answer), then close.
void CloseGently(int sock) {
  ::shutdown(sock, SHUT_WR);
  char buffer[4096];
  auto until = Clock::now() + std::chrono::milliseconds(200);
  size_t drained = 0;
  while (drained < 64 * 1024 && WaitFor(sock, POLLIN, until)) {
    ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
  ::close(sock);
}


// Answers a refused request with a short page and closes the connection.
void Refuse(Transport& transport, int status, const std::string& reason) {
  std::string body = "<html><head><title>" + std::string(StatusText(status)) + "</title></head>\n<body><h1>" +
                     StatusText(status) + "</h1>\n<p>The request was refused: " + reason + ".</p></body></html>\n";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                       "\r\nContent-Type: text/html; charset=iso-8859-1\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  transport.WriteAll(answer.data(), answer.size(), Clock::now() + std::chrono::seconds(5));
}

bool ServeConnection(Transport& transport, const std::string& address, ConnectionGate& gate_,
                     const ConnectionLimits& limits_, uint64_t maxBody_, const GuardNote& note_,
                     const std::function<bool(httplib::Stream&, const SSL*)>& serve) {
  if (!gate_.Enter(address)) {
    note_(address, "connection refused: too many connections at once");
    if (transport.Handshake(Clock::now() + std::chrono::seconds(2))) {
      Refuse(transport, 503, "too many connections at once; please try again shortly");
    }
    return false;
  }
  struct Leave {
    ConnectionGate& gate;
    const std::string& address;
    ~Leave() { gate.Leave(address); }
  } leave{gate_, address};

  // The handshake and the whole head within the deadline, however slowly the bytes come.
  auto headDeadline = Clock::now() + std::chrono::seconds(limits_.headSeconds);
  if (!transport.Handshake(headDeadline)) return false;
  std::string head;
  size_t headEnd = std::string::npos;
  char buffer[4096];
  while (headEnd == std::string::npos) {
    if (head.size() >= limits_.headMaxBytes) {
      note_(address, "request refused: the request head is too long");
      Refuse(transport, 431, "the request head is too long");
      return false;
    }
    ssize_t n = transport.Read(buffer, std::min(sizeof buffer, limits_.headMaxBytes - head.size()), headDeadline);
    if (n < 0 && Clock::now() >= headDeadline) {
      if (!head.empty()) {
        note_(address, "request refused: the request head did not arrive in time");
        Refuse(transport, 408, "the request head did not arrive in time");
      }
      return false;
    }
    if (n <= 0) return false;
    head.append(buffer, static_cast<size_t>(n));
    headEnd = FindHeadEnd(head);
  }
  HeadVerdict verdict = CheckRequestHead(std::string_view(head).substr(0, headEnd), maxBody_);
  if (verdict.status != 0) {
    note_(address, "request refused (" + std::to_string(verdict.status) + "): " + verdict.reason);
    Refuse(transport, verdict.status, verdict.reason);
    return false;
  }
  GuardedStream stream(transport, std::move(head), headDeadline + std::chrono::seconds(limits_.bodySeconds),
                       std::chrono::seconds(30));
  return serve(stream, transport.Ssl());
}

}  // namespace

bool ConnectionGuard::Guard(socket_t sock, SSL_CTX* sslContext,
                            const std::function<bool(httplib::Stream&, const SSL*)>& serve) {
  int port = 0;
  std::string address = PeerAddress(sock, port);
  int flags = ::fcntl(sock, F_GETFL, 0);
  ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
  SSL* ssl = nullptr;
  if (sslContext) {
    ssl = SSL_new(sslContext);
    if (!ssl) {
      ::close(sock);
      return false;
    }
    SSL_set_fd(ssl, sock);
  }
  bool ok = false;
  {
    Transport transport(sock, ssl);
    ok = ServeConnection(transport, address, gate_, limits_, maxBody_, note_, serve);
  }
  CloseGently(sock);
  return ok;
}

GuardedServer::GuardedServer(ConnectionLimits limits, uint64_t maxBody, GuardNote note)
    : ConnectionGuard(limits, maxBody, std::move(note)) {
  // One worker more than connections are admitted, so a new client always finds one to refuse or
  // serve it.
  size_t workers = Workers();
  new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  return Guard(sock, nullptr, [this](httplib::Stream& stream, const SSL*) {
    bool closed = false;
    return process_request(stream, true, closed, nullptr);
  });
}

GuardedSslServer::GuardedSslServer(const std::string& certificate, const std::string& privateKey,
                                   ConnectionLimits limits, uint64_t maxBody, GuardNote note)
    : httplib::SSLServer(certificate.c_str(), privateKey.c_str()),
      ConnectionGuard(limits, maxBody, std::move(note)) {
  size_t workers = Workers();
  new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

bool GuardedSslServer::process_and_close_socket(socket_t sock) {
  return Guard(sock, ssl_context(), [this](httplib::Stream& stream, const SSL* ssl) {
    bool closed = false;
    return process_request(stream, true, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
  });
}

}  // namespace service
