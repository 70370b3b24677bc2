#include "service/guardedserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace service {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for events or the deadline passes; true when ready.
bool WaitFor(int sock, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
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

// The connection as the HTTP library reads it: first the bytes the guard has already read (the
// request head and perhaps the start of the body), then the socket, every read bounded by one
// overall deadline and every write by the write time-out.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(int sock, std::string prefix, Clock::time_point readDeadline,
                std::chrono::seconds writeTimeout)
      : sock_(sock), prefix_(std::move(prefix)), readDeadline_(readDeadline), writeTimeout_(writeTimeout) {}

  bool is_readable() const override {
    return offset_ < prefix_.size() || WaitFor(sock_, POLLIN, readDeadline_);
  }
  bool is_writable() const override { return WaitFor(sock_, POLLOUT, Clock::now() + writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (offset_ < prefix_.size()) {
      size_t n = std::min(size, prefix_.size() - offset_);
      std::memcpy(ptr, prefix_.data() + offset_, n);
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!WaitFor(sock_, POLLIN, readDeadline_)) return -1;
    for (;;) {
      ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    for (;;) {
      ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = PeerAddress(sock_, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      ip = AddressText(addr, port);
    }
  }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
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

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits, uint64_t maxBody,
                             std::function<void(const std::string&, const std::string&)> note)
    : limits_(limits), maxBody_(maxBody), note_(std::move(note)), gate_(limits) {
  // One worker more than connections are admitted, so a new client always finds one to refuse or
  // serve it.
  size_t workers = static_cast<size_t>(std::max(2, limits_.maxConnections + 1));
  new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

void GuardedServer::Answer(socket_t sock, int status, const std::string& reason) {
  std::string body = "<html><head><title>" + std::string(StatusText(status)) + "</title></head>\n<body><h1>" +
                     StatusText(status) + "</h1>\n<p>The request was refused: " + reason + ".</p></body></html>\n";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                       "\r\nContent-Type: text/html; charset=iso-8859-1\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  size_t sent = 0;
  auto until = Clock::now() + std::chrono::seconds(5);
  while (sent < answer.size() && WaitFor(sock, POLLOUT, until)) {
    ssize_t n = ::send(sock, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    sent += static_cast<size_t>(n);
  }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  int port = 0;
  std::string address = PeerAddress(sock, port);
  if (!gate_.Enter(address)) {
    note_(address, "connection refused: too many connections at once");
    Answer(sock, 503, "too many connections at once; please try again shortly");
    CloseGently(sock);
    return false;
  }
  struct Leave {
    ConnectionGate& gate;
    const std::string& address;
    ~Leave() { gate.Leave(address); }
  } leave{gate_, address};

  // The whole head within its deadline, however slowly its bytes come.
  auto start = Clock::now();
  auto headDeadline = start + std::chrono::seconds(limits_.headSeconds);
  std::string head;
  size_t headEnd = std::string::npos;
  char buffer[4096];
  while (headEnd == std::string::npos) {
    if (head.size() >= limits_.headMaxBytes) {
      note_(address, "request refused: the request head is too long");
      Answer(sock, 431, "the request head is too long");
      CloseGently(sock);
      return false;
    }
    if (!WaitFor(sock, POLLIN, headDeadline)) {
      if (!head.empty()) {
        note_(address, "request refused: the request head did not arrive in time");
        Answer(sock, 408, "the request head did not arrive in time");
      }
      CloseGently(sock);
      return false;
    }
    ssize_t n = ::recv(sock, buffer, std::min(sizeof buffer, limits_.headMaxBytes - head.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(sock);
      return false;
    }
    head.append(buffer, static_cast<size_t>(n));
    headEnd = FindHeadEnd(head);
  }
  HeadVerdict verdict = CheckRequestHead(std::string_view(head).substr(0, headEnd), maxBody_);
  if (verdict.status != 0) {
    note_(address, "request refused (" + std::to_string(verdict.status) + "): " + verdict.reason);
    Answer(sock, verdict.status, verdict.reason);
    CloseGently(sock);
    return false;
  }

  GuardedStream stream(sock, std::move(head), headDeadline + std::chrono::seconds(limits_.bodySeconds),
                       std::chrono::seconds(std::max<time_t>(1, write_timeout_sec_)));
  bool closed = false;
  bool ok = process_request(stream, true, closed, nullptr);
  CloseGently(sock);
  return ok;
}

}  // namespace service
