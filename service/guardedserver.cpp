/*
 * Wraps libmicrohttpd with guards. A watchdog thread enforces deadlines for the head and the body,
 * CheckRequestHead checks each head, and a size limit plus a budget shared by all connections
 * bounds request bodies. Handlers for other methods run on a TaskPool. OnRequest is called
 * repeatedly for each request, and the Exchange stored as the request context moves through kHead,
 * kBody, kWorking (connection suspended), kReady (resumed) and kAnswered; GET and HEAD are
 * answered straight from kHead. OnCompleted logs the request, reports done and frees it, and
 * OnConnection keeps `watched` in step with open sockets. Stop ends the watchdog, drains the pool
 * so every suspended connection resumes, and only then stops the daemon.
 */
#include "service/guardedserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace service {

namespace {

using Clock = std::chrono::steady_clock;

// Both sides are folded to lower case, ASCII letters only.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes (and "+" as a blank when plus is set); false for a broken escape.
bool Decode(std::string_view text, bool plus, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return false;
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (plus && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return true;
}

// Empty for a null address or one that is neither IPv4 nor IPv6.
std::string AddressText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = "";
  if (!addr) return {};
  if (addr->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  } else if (addr->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  }
  return text;
}

// Any status not listed, such as 503, is titled "Service Unavailable".
const char* StatusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Service Unavailable";
  }
}

std::string RefusalPage(int status, const std::string& reason) {
  return "<html><head><title>" + std::string(StatusText(status)) + "</title></head>\n<body><h1>" +
         StatusText(status) + "</h1>\n<p>The request was refused: " + reason + ".</p></body></html>\n";
}

// An empty file is not refused here; Start checks the text for emptiness itself.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return static_cast<bool>(in) || in.eof();
}

// Tasks run by a few threads, each at its time; Drain runs what is left at once and ends them.
class TaskPool {
 public:
  // At least one thread runs even when asked for zero or fewer.
  explicit TaskPool(int threads) {
    alive_ = std::max(1, threads);
    for (int i = 0; i < alive_; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~TaskPool() { Drain(); }

  // Once every thread has ended, a task runs at once on the caller's thread.
  void Schedule(Clock::time_point at, std::function<void()> task) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // After Drain, a task runs at once on the caller's thread.
      if (alive_ == 0) {
        lock.unlock();
        task();
        return;
      }
      tasks_.emplace(at, std::move(task));
    }
    wake_.notify_one();
  }

  // With draining_ set, the loops run every task left, due or not, including tasks that running
  // tasks schedule; each thread exits only when the queue is empty. A second call finds no threads
  // and returns.
  void Drain() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      draining_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.clear();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (tasks_.empty()) {
        if (draining_) {
          --alive_;
          return;
        }
        wake_.wait(lock);
        continue;
      }
      auto first = tasks_.begin();
      // The loop waits for the earliest due time; an earlier task, or Drain, wakes it through
      // notify, and the loop checks again.
      if (!draining_ && first->first > Clock::now()) {
        const Clock::time_point due = first->first;  // the task may be gone when the wait ends
        wake_.wait_until(lock, due);
        continue;
      }
      std::function<void()> task = std::move(first->second);
      tasks_.erase(first);
      // The task runs unlocked so that it can call Schedule itself.
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  bool draining_ = false;
  int alive_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace

// Returns the first match in any case; an absent header and an empty value both give "".
std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualNoCase(key, name)) return value;
  }
  return {};
}

// A pair without "=" counts by its name alone. A pair whose name has a broken escape matches no
// key.
bool HttpRequest::HasParam(const std::string& key) const {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string_view pair = std::string_view(query).substr(pos, end - pos);
    std::string name;
    if (Decode(pair.substr(0, pair.find('=')), true, name) && name == key) return true;
    pos = end + 1;
  }
  return false;
}

// The first pair with that name wins: "x=1&x=2" gives "1", and "q=a+b%21" gives "a b!". A pair
// without "=", or a value with a broken escape, gives "".
std::string HttpRequest::Param(const std::string& key) const {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string_view pair = std::string_view(query).substr(pos, end - pos);
    size_t eq = pair.find('=');
    std::string name, value;
    if (Decode(pair.substr(0, eq), true, name) && name == key) {
      if (eq == std::string_view::npos) return {};
      if (Decode(pair.substr(eq + 1), true, value)) return value;
      return {};
    }
    pos = end + 1;
  }
  return {};
}

// Raises the soft limit to the hard one and returns the limit in effect: 0 when it cannot be read,
// and UINT64_MAX when unlimited.
uint64_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(limit.rlim_cur);
}

struct GuardedServer::Impl {
  // One request: made when its target arrives, freed when the connection is done with it.
  struct Exchange {
    enum class State { kHead, kBody, kWorking, kReady, kAnswered };
    // Body turns on tooLarge or overBudget, after which it drops the rest of the body.
    State state = State::kHead;  // the connection thread's; kReady is set by a worker (mutex)
    MHD_Connection* connection = nullptr;
    HttpRequest request;
    HttpResponse response;
    bool tooLarge = false;
    bool overBudget = false;
    // OnCompleted gives these bytes back to bodyBytes.
    uint64_t reserved = 0;       // bytes of the body budget this request holds
    bool queued = false;         // an answer went to the connection
    int status = 0;
    uint64_t bytes = 0;
    std::mutex mutex;
  };
  // A connection whose head or body is still due.
  struct Watch {
    // The deadline starts at start plus headSeconds, and Head moves it once a body is due.
    int fd = -1;
    Clock::time_point start;
    Clock::time_point deadline;
    bool head = true;
    std::string address;
  };

  ServerSettings settings;
  RequestHandler handler;
  RequestLogger log;
  GuardNote note;
  std::string certificate, key;  // PEM text, alive as long as the daemon
  MHD_Daemon* daemon = nullptr;
  int port = 0;
  std::unique_ptr<TaskPool> pool;
  // Once set, Work no longer reschedules handlers and the watchdog loop ends.
  std::atomic<bool> stopping{false};
  std::atomic<uint64_t> bodyBytes{0};
  uint64_t bodyBudget = 0;

  std::mutex watchMutex;
  std::unordered_map<MHD_Connection*, Watch> watched;
  std::thread watchdog;

  std::mutex stopCall;  // one Stop at a time
  std::mutex stopMutex;
  std::condition_variable stopped;
  bool stopDone = false;

  // ---- callbacks of the library ----

  static void* OnTarget(void* cls, const char* uri, MHD_Connection* connection) {
    auto* ex = new Exchange;
    ex->connection = connection;
    ex->request.target = uri ? uri : "";
    (void)cls;
    return ex;
  }

  static void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    (void)socketContext;
    std::lock_guard<std::mutex> lock(self->watchMutex);
    // A started connection gets its file descriptor, its client address and a head deadline; any
    // other notification removes the entry.
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      const MHD_ConnectionInfo* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      Watch watch;
      watch.fd = info ? info->connect_fd : -1;
      watch.start = Clock::now();
      watch.deadline = watch.start + std::chrono::seconds(self->settings.limits.headSeconds);
      watch.address = AddressText(peer ? peer->client_addr : nullptr);
      self->watched[connection] = std::move(watch);
    } else {
      // Called before the library closes the socket, so the watchdog never touches a reused one.
      self->watched.erase(connection);
    }
  }

  static void OnCompleted(void* cls, MHD_Connection* connection, void** reqCls,
                          MHD_RequestTerminationCode code) {
    auto* self = static_cast<Impl*>(cls);
    // The context is cleared before the Exchange is freed, so no later callback sees it.
    auto* ex = static_cast<Exchange*>(*reqCls);
    if (!ex) return;
    *reqCls = nullptr;
    // Only a request that never got past kHead, had no answer queued here and ended with an error
    // is reported as refused by the library.
    if (!ex->queued && ex->state == Exchange::State::kHead && code == MHD_REQUEST_TERMINATED_WITH_ERROR &&
        self->note) {
      // The library refused the head itself (a length that is not a number, a head too long).
      const MHD_ConnectionInfo* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      self->note(AddressText(peer ? peer->client_addr : nullptr),
                 "request refused: the server library could not read the request head");
    }
    // Refusals have status 0 here, so only handled requests reach the log.
    if (ex->queued && ex->status != 0 && self->log) self->log(ex->request, ex->status, ex->bytes);
    // done learns true only when the answer was queued and the library finished sending it.
    if (ex->response.done) ex->response.done(ex->queued && code == MHD_REQUEST_TERMINATED_COMPLETED_OK);
    self->bodyBytes -= ex->reserved;
    delete ex;
  }

  static ssize_t ReadBodyBuffer(void* cls, uint64_t pos, char* buf, size_t max) {
    auto* ex = static_cast<Exchange*>(cls);
    const std::string& body = ex->response.body;
    // The library reads the body in blocks from pos, and the stream ends once pos reaches the
    // size.
    if (pos >= body.size()) return MHD_CONTENT_READER_END_OF_STREAM;
    size_t n = std::min<uint64_t>(max, body.size() - pos);
    std::memcpy(buf, body.data() + pos, n);
    return static_cast<ssize_t>(n);
  }

  MHD_Result Queue(Exchange& ex, MHD_Response* response, int status, uint64_t bytes,
                   const std::vector<std::pair<std::string, std::string>>& headers, const std::string& type) {
    if (!response) return MHD_NO;
    if (!type.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
    for (const auto& [name, value] : headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    // One request per connection, as before: nothing of a next request is read behind a refusal.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    // Destroying the handle right after queueing is the library's usual pattern, since the queued
    // response keeps its own reference. A null response returns MHD_NO, and the state becomes
    // kAnswered either way.
    MHD_Result result = MHD_queue_response(ex.connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    ex.queued = result == MHD_YES;
    ex.status = status;
    ex.bytes = bytes;
    ex.state = Exchange::State::kAnswered;
    return result;
  }

  MHD_Result Refuse(Exchange& ex, int status, const std::string& reason) {
    // Unwatching first keeps the watchdog from also ending this connection.
    Unwatch(ex.connection);
    if (note) note(ex.request.remoteAddr, "request refused (" + std::to_string(status) + "): " + reason);
    ex.response.body = RefusalPage(status, reason);
    // A persistent buffer is safe here because the body lives in the Exchange until OnCompleted.
    MHD_Response* response = MHD_create_response_from_buffer(ex.response.body.size(), ex.response.body.data(),
                                                             MHD_RESPMEM_PERSISTENT);
    MHD_Result result = Queue(ex, response, status, ex.response.body.size(), {}, "text/html; charset=iso-8859-1");
    ex.status = 0;  // the note is its log line
    return result;
  }

  MHD_Result Answer(Exchange& ex) {
    HttpResponse& res = ex.response;
    if (!res.file.empty()) {
      // A regular file is sent from its descriptor, which the response then owns. Anything else,
      // or an open that fails, turns into a 404 page.
      int fd = ::open(res.file.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        MHD_Response* response = MHD_create_response_from_fd64(static_cast<uint64_t>(st.st_size), fd);
        // If the response cannot be made, the descriptor is closed and Queue returns MHD_NO.
        if (!response) ::close(fd);
        return Queue(ex, response, res.status, static_cast<uint64_t>(st.st_size), res.headers, res.contentType);
      }
      if (fd >= 0) ::close(fd);
      res.file.clear();
      res.status = 404;
      res.SetContent("<html><head><title>Not Found</title></head>\n<body><h1>Not Found</h1>\n"
                     "<p>Status 404.</p></body></html>\n",
                     "text/html; charset=iso-8859-1");
    }
    // Read from the request's own copy while it goes out; the copy lives until the connection is done.
    MHD_Response* response = MHD_create_response_from_callback(res.body.size(), 64 * 1024, ReadBodyBuffer, &ex,
                                                               nullptr);
    return Queue(ex, response, res.status, res.body.size(), res.headers, res.contentType);
  }

  void Unwatch(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(watchMutex);
    watched.erase(connection);
  }

  // Runs the handler on a worker; the connection waits, suspended, until the answer is ready.
  void Work(Exchange* ex) {
    // A throwing handler gives 500 with an empty body. With runAgainAt set, the same Exchange is
    // run again at that time, unless the server is stopping, in which case it gets 503.
    ex->response = HttpResponse{};
    try {
      handler(ex->request, ex->response);
    } catch (...) {
      ex->response = HttpResponse{};
      ex->response.status = 500;
    }
    if (ex->response.runAgainAt) {
      if (!stopping) {
        Clock::time_point at = *ex->response.runAgainAt;
        pool->Schedule(at, [this, ex] { Work(ex); });
        return;
      }
      ex->response = HttpResponse{};
      ex->response.status = 503;
      ex->response.SetContent(RefusalPage(503, "the service is stopping"), "text/html; charset=iso-8859-1");
    }
    {
      // The state is set under the Exchange mutex because OnRequest reads it on the library's
      // thread; setting it before the resume makes the resumed call see kReady.
      std::lock_guard<std::mutex> lock(ex->mutex);
      ex->state = Exchange::State::kReady;
    }
    MHD_resume_connection(ex->connection);
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char* version, const char* data, size_t* size, void** reqCls) {
    auto* self = static_cast<Impl*>(cls);
    auto* ex = static_cast<Exchange*>(*reqCls);
    // Normally the context already came from OnTarget; this covers a call where it did not.
    if (!ex) {
      ex = static_cast<Exchange*>(OnTarget(cls, url, connection));
      *reqCls = ex;
    }
    Exchange::State state;
    {
      std::lock_guard<std::mutex> lock(ex->mutex);
      state = ex->state;
    }
    switch (state) {
      case Exchange::State::kHead:
        return self->Head(*ex, method, version);
      case Exchange::State::kBody:
        return self->Body(*ex, data, size);
      case Exchange::State::kWorking:
        *size = 0;
        return MHD_YES;
      case Exchange::State::kReady:
        return self->Answer(*ex);
      case Exchange::State::kAnswered:
        *size = 0;
        return MHD_YES;
    }
    return MHD_NO;
  }

  MHD_Result Head(Exchange& ex, const char* method, const char* version) {
    HttpRequest& req = ex.request;
    req.method = method ? method : "";
    const MHD_ConnectionInfo* peer = MHD_get_connection_info(ex.connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    req.remoteAddr = AddressText(peer ? peer->client_addr : nullptr);
    MHD_get_connection_values_n(
        ex.connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize) {
          static_cast<HttpRequest*>(cls)->headers.emplace_back(std::string(key, keySize),
                                                               value ? std::string(value, valueSize) : std::string());
          return MHD_YES;
        },
        &req);
    // The head as the library read it, checked by the same rules as ever.
    std::string head = req.method + " " + req.target + " " + (version ? version : "HTTP/1.1") + "\r\n";
    for (const auto& [name, value] : req.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    HeadVerdict verdict = CheckRequestHead(head, settings.maxBody);
    if (verdict.status != 0) return Refuse(ex, verdict.status, verdict.reason);
    size_t question = req.target.find('?');
    // "/a%20b?x=1" gives the path "/a b" and the query "x=1". A target such as "*", which does not
    // start with "/", is refused.
    if (!Decode(std::string_view(req.target).substr(0, question), false, req.path) || req.path.empty() ||
        req.path.front() != '/') {
      return Refuse(ex, 400, "a malformed request path");
    }
    if (question != std::string::npos) req.query = req.target.substr(question + 1);

    // GET and HEAD are answered right away on the library's thread, and no body is read for them.
    if (req.method == "GET" || req.method == "HEAD") {
      Unwatch(ex.connection);
      try {
        handler(req, ex.response);
      } catch (...) {
        ex.response = HttpResponse{};
        ex.response.status = 500;
      }
      return Answer(ex);
    }
    // The body is due by the head's deadline plus the body time.
    {
      std::lock_guard<std::mutex> lock(watchMutex);
      auto it = watched.find(ex.connection);
      if (it != watched.end()) {
        it->second.head = false;
        // The body deadline counts from the start of the connection: with defaults, 10 + 120 = 130
        // s after it opened.
        it->second.deadline = it->second.start + std::chrono::seconds(settings.limits.headSeconds) +
                              std::chrono::seconds(settings.limits.bodySeconds);
      }
    }
    ex.state = Exchange::State::kBody;
    return MHD_YES;
  }

  // The library calls this with each chunk of the body and finally with *size == 0 once the body
  // is complete.
  MHD_Result Body(Exchange& ex, const char* data, size_t* size) {
    if (*size > 0) {
      size_t n = *size;
      *size = 0;
      if (ex.tooLarge || ex.overBudget) return MHD_YES;  // read and dropped until the end
      // A body over maxBody is freed, and the rest is read and dropped, so the 413 goes out only
      // after the whole body has arrived.
      if (ex.request.body.size() + n > settings.maxBody) {
        ex.tooLarge = true;
        ex.request.body.clear();
        ex.request.body.shrink_to_fit();
        return MHD_YES;
      }
      // All bodies held at once stay within a budget, however many connections send them.
      if (bodyBytes.fetch_add(n) + n > bodyBudget) {
        bodyBytes -= n;
        ex.overBudget = true;
        ex.request.body.clear();
        ex.request.body.shrink_to_fit();
        return MHD_YES;
      }
      ex.reserved += n;
      ex.request.body.append(data, n);
      return MHD_YES;
    }
    Unwatch(ex.connection);
    if (ex.tooLarge) return Refuse(ex, 413, "a body larger than allowed");
    if (ex.overBudget) return Refuse(ex, 503, "too many requests at once; please try again shortly");
    {
      std::lock_guard<std::mutex> lock(ex.mutex);
      ex.state = Exchange::State::kWorking;
    }
    // The connection is suspended before the task is scheduled, so the worker's resume cannot come
    // before the suspend.
    MHD_suspend_connection(ex.connection);
    Exchange* pointer = &ex;
    pool->Schedule(Clock::now(), [this, pointer] { Work(pointer); });
    return MHD_YES;
  }

  // Ends connections whose head or body is overdue, however steadily their bytes trickle in.
  void WatchDeadlines() {
    // The loop wakes every 100 ms or on Stop. stopMutex is released while notes run, so Stop and
    // Wait are not held up by the note callback.
    std::unique_lock<std::mutex> lock(stopMutex);
    while (!stopDone && !stopping) {
      stopped.wait_for(lock, std::chrono::milliseconds(100));
      std::vector<std::pair<std::string, bool>> ended;
      {
        std::lock_guard<std::mutex> watchLock(watchMutex);
        auto now = Clock::now();
        for (auto it = watched.begin(); it != watched.end();) {
          // Connections whose descriptor is unknown are never ended here.
          if (it->second.deadline > now || it->second.fd < 0) {
            ++it;
            continue;
          }
          // Only plain HTTP gets a 408 written straight to the socket, since raw bytes would not
          // be valid on a TLS connection. MSG_DONTWAIT keeps the watchdog from blocking, and
          // MSG_NOSIGNAL avoids SIGPIPE.
          if (certificate.empty()) {
            // Nothing of an answer has gone out yet, so a short one of our own can.
            std::string page = RefusalPage(408, it->second.head ? "the request head did not arrive in time"
                                                                : "the request body did not arrive in time");
            std::string answer = "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/html; charset=iso-8859-1"
                                 "\r\nContent-Length: " + std::to_string(page.size()) +
                                 "\r\nConnection: close\r\n\r\n" + page;
            (void)::send(it->second.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          }
          ::shutdown(it->second.fd, SHUT_RDWR);
          ended.emplace_back(it->second.address, it->second.head);
          // Shutdown makes the library see the connection end; erasing the entry ensures that each
          // connection is ended and noted once.
          it = watched.erase(it);
        }
      }
      if (note && !ended.empty()) {
        lock.unlock();
        for (const auto& [address, head] : ended) {
          note(address, head ? "request refused: the request head did not arrive in time"
                             : "request refused: the request body did not arrive in time");
        }
        lock.lock();
      }
    }
  }
};

GuardedServer::GuardedServer(ServerSettings settings, RequestHandler handler, RequestLogger log,
                             GuardNote note)
    : impl_(std::make_unique<Impl>()) {
  // The constructor only stores; Start does the work, and the destructor runs Stop.
  impl_->settings = std::move(settings);
  impl_->handler = std::move(handler);
  impl_->log = std::move(log);
  impl_->note = std::move(note);
}

GuardedServer::~GuardedServer() { Stop(); }

// Returns an error text, or an empty string once the server is listening. HTTPS is used when
// either the certificate or the key path is set.
std::string GuardedServer::Start() {
  Impl& s = *impl_;
  const ServerSettings& set = s.settings;
  bool secure = !set.certificate.empty() || !set.privateKey.empty();
  if (secure) {
    if (!MHD_is_feature_supported(MHD_FEATURE_TLS)) return "this build of libmicrohttpd cannot serve HTTPS";
    if (!ReadWholeFile(set.certificate, s.certificate) || !ReadWholeFile(set.privateKey, s.key) ||
        s.certificate.empty() || s.key.empty()) {
      return "cannot load the certificate " + set.certificate + " and its key";
    }
  }
  uint64_t files = RaiseOpenFileLimit();
  // Every connection takes a file; a few more are kept for the log, pages and the data folder.
  uint64_t room = files > 64 ? files - 64 : 1;
  unsigned connections = static_cast<unsigned>(std::min<uint64_t>(room, static_cast<uint64_t>(set.limits.maxConnections)));

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string portText = std::to_string(set.port);
  // An empty listen address with AI_PASSIVE gives the wildcard address; only the first result is
  // used.
  if (::getaddrinfo(set.listen.empty() ? nullptr : set.listen.c_str(), portText.c_str(), &hints, &found) != 0 ||
      !found) {
    return "cannot listen on " + set.listen + ": not an address of this machine";
  }
  sockaddr_storage address{};
  std::memcpy(&address, found->ai_addr, std::min<size_t>(found->ai_addrlen, sizeof address));
  bool ipv6 = found->ai_family == AF_INET6;
  ::freeaddrinfo(found);

  // The budget is at least 64 MiB or four largest bodies, whichever is more: a maxBody of 32 MiB
  // gives 128 MiB.
  s.bodyBudget = std::max<uint64_t>(64ull << 20, 4 * set.maxBody);
  s.pool = std::make_unique<TaskPool>(set.workers);
  // MHD_ALLOW_SUSPEND_RESUME is required for the suspend in Body.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
  if (ipv6) flags |= MHD_USE_IPv6;
  if (secure) flags |= MHD_USE_TLS;
  // Room for the head and the library's buffers; a longer head is refused by the library (431).
  size_t memory = std::max<size_t>(32 * 1024, set.limits.headMaxBytes + 16 * 1024);
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_SOCK_ADDR, 0, &address},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(connections), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(std::max(1, set.limits.maxPerAddress)), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, 30, nullptr},  // no byte either way for this long: closed
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(memory), nullptr},
      {MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024, nullptr},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Impl::OnTarget), &s},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::OnConnection), &s},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::OnCompleted), &s},
  };
  if (secure) {
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, s.certificate.data()});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, s.key.data()});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  s.daemon = MHD_start_daemon(flags, static_cast<uint16_t>(set.port), nullptr, nullptr, &Impl::OnRequest, &s,
                              MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  if (!s.daemon) {
    // On failure the pool is drained so that its threads end.
    s.pool->Drain();
    if (secure) return "cannot load the certificate " + set.certificate + " and its key, or listen on " + set.listen;
    return "cannot listen on " + set.listen + ":" + portText;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(s.daemon, MHD_DAEMON_INFO_BIND_PORT);
  // When port 0 was asked for, this reads the port actually bound.
  s.port = info ? info->port : set.port;
  // The watchdog starts only once the daemon exists, and Stop joins it.
  s.watchdog = std::thread([&s] { s.WatchDeadlines(); });
  return {};
}

int GuardedServer::Port() const { return impl_->port; }

void GuardedServer::Wait() {
  std::unique_lock<std::mutex> lock(impl_->stopMutex);
  // Returns at once if Stop has already finished.
  impl_->stopped.wait(lock, [this] { return impl_->stopDone; });
}

void GuardedServer::Stop() {
  Impl& s = *impl_;
  // stopCall runs one Stop at a time, and later calls return once stopDone is set. The order
  // matters: the watchdog is joined first, then the pool drains so no connection is still
  // suspended, and only then does the daemon stop.
  std::lock_guard<std::mutex> call(s.stopCall);
  {
    std::lock_guard<std::mutex> lock(s.stopMutex);
    if (s.stopDone) return;
    s.stopping = true;
  }
  s.stopped.notify_all();
  if (s.watchdog.joinable()) s.watchdog.join();
  // Every request waiting for a worker is answered (and its connection resumed) before the library
  // stops: it must not find a connection still suspended.
  if (s.pool) s.pool->Drain();
  if (s.daemon) {
    MHD_stop_daemon(s.daemon);
    s.daemon = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(s.stopMutex);
    s.stopDone = true;
  }
  s.stopped.notify_all();
}

}  // namespace service
