// The service under a crowd of slow clients: 1 000 connections from 50 loopback addresses
// (127.0.0.10 to 127.0.0.59, 20 each) send a request head a line a second and never finish it,
// while a normal client asks for a page (answered on the connection thread) and posts a crash
// upload (answered by a worker). Each benchmark reports the share of requests answered within
// 200 ms, the 50th and 99th percentile of the time per request, and how many slow connections the
// service still held open at the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/webservice.h"
#include "testsupport/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port, const std::string& source) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One whole request; returns the status code (0 when the connection failed or closed early).
int Exchange(int port, const std::string& request) {
  int fd = Connect(port, "127.0.0.1");
  if (fd < 0) return 0;
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 1000) <= 0) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::atoi(reply.c_str() + 9);
}

// The service and its crowd, shared by the benchmarks.
class Crowd {
 public:
  Crowd() {
    service::ServiceConfig config;
    config.port = 0;
    config.dataFolder = testsupport::MakeTempDir("benchservice");
    config.limits.headSeconds = 600;  // the crowd stays for the whole run
    web_ = std::make_unique<service::WebService>(config);
    error_ = web_->Start();
    if (!error_.empty()) return;
    serving_ = std::thread([this] { web_->Run(); });
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);  // the service raised it for this process
    for (int a = 0; a < 50; ++a) {
      std::string source = "127.0.0." + std::to_string(10 + a);
      for (int i = 0; i < 20; ++i) {
        int fd = Connect(web_->Port(), source);
        if (fd < 0) {
          error_ = "could not open slow connection " + std::to_string(slow_.size() + 1) + " (open files " +
                   std::to_string(limit.rlim_cur) + ")";
          return;
        }
        std::string line = "POST /cgi-bin/errtrack.php HTTP/1.1\r\n";
        (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        slow_.push_back(fd);
      }
    }
    trickle_ = std::thread([this] {
      while (!stop_) {
        for (int fd : slow_) (void)::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
        for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~Crowd() {
    stop_ = true;
    if (trickle_.joinable()) trickle_.join();
    for (int fd : slow_) ::close(fd);
    if (web_) web_->Stop();
    if (serving_.joinable()) serving_.join();
  }
  const std::string& Error() const { return error_; }
  int Port() const { return web_->Port(); }
  int HeldOpen() const {
    int held = 0;
    for (int fd : slow_) {
      pollfd pfd{fd, POLLIN, 0};
      held += ::poll(&pfd, 1, 0) == 0;
    }
    return held;
  }

 private:
  std::unique_ptr<service::WebService> web_;
  std::thread serving_, trickle_;
  std::vector<int> slow_;
  std::atomic<bool> stop_{false};
  std::string error_;
};

Crowd& TheCrowd() {
  static Crowd crowd;
  return crowd;
}

void Measure(benchmark::State& state, const std::string& request, int expected) {
  Crowd& crowd = TheCrowd();
  if (!crowd.Error().empty()) {
    state.SkipWithError(crowd.Error().c_str());
    return;
  }
  std::vector<double> times;
  int wrong = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    int status = Exchange(crowd.Port(), request);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    times.push_back(seconds);
    wrong += status != expected;
  }
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))]; };
  double within = static_cast<double>(std::count_if(times.begin(), times.end(), [](double t) { return t < 0.2; }));
  state.counters["within_200ms_pct"] = 100.0 * within / static_cast<double>(times.size());
  state.counters["p50_ms"] = 1000 * at(0.5);
  state.counters["p99_ms"] = 1000 * at(0.99);
  state.counters["wrong_answers"] = wrong;
  state.counters["slow_held_open"] = crowd.HeldOpen();
}

void BM_PageAmidSlowClients(benchmark::State& state) {
  Measure(state, "GET /missing.html HTTP/1.1\r\nHost: x\r\n\r\n", 404);
}
BENCHMARK(BM_PageAmidSlowClients)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PostAmidSlowClients(benchmark::State& state) {
  const std::string body = "crash report";
  Measure(state,
          "POST /cgi-bin/errtrack.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
          200);
}
BENCHMARK(BM_PostAmidSlowClients)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
