#pragma once
// What the service checks of a connection before the HTTP library reads it, and how it slows down
// password guessing. Plain logic without sockets, so every rule is testable and fuzzable on its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace service {

/// Limits of one connection.
struct ConnectionLimits {
  int maxPerAddress = 4;                ///< connections one client address may hold at once
  int maxConnections = 15;              ///< connections served at once (one worker stays free)
  int headSeconds = 10;                 ///< the whole request head must arrive within this
  int bodySeconds = 120;                ///< the whole body must arrive within this
  size_t headMaxBytes = 16 * 1024;      ///< longest request head
};

/// The verdict on a request head: status 0 when it may be served, else the status to answer
/// (400 malformed or ambiguous, 413 body too large) and the reason for the log.
struct HeadVerdict {
  int status = 0;
  std::string reason;
};

/// Where the request head ends (just past the empty line), or npos while it is incomplete.
size_t FindHeadEnd(std::string_view data);

/// Checks a complete request head (request line and header lines, up to the empty line): no NUL
/// byte, also none decoded from the path; one Content-Length at most, digits only and not above
/// maxBody; no Content-Length beside Transfer-Encoding; no folded header lines.
HeadVerdict CheckRequestHead(std::string_view head, uint64_t maxBody);

/// Counts the connections served at once, in all and per client address.
class ConnectionGate {
 public:
  explicit ConnectionGate(const ConnectionLimits& limits) : limits_(limits) {}
  /// Takes a place for a connection from address; false (and nothing taken) when the address or
  /// the server is at its limit.
  bool Enter(const std::string& address);
  void Leave(const std::string& address);
  int Active() const;

 private:
  ConnectionLimits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, int> perAddress_;
  int active_ = 0;
};

/// Slows down repeated wrong passwords, per organisation and per client address: after
/// freeAttempts failures in a row, each further attempt must wait a delay that doubles with every
/// failure (from firstDelay up to maxDelay). A right password clears the counts of both.
class PasswordThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  struct Settings {
    int freeAttempts = 5;
    std::chrono::seconds firstDelay{2};
    std::chrono::seconds maxDelay{15 * 60};        ///< longest lockout of a client address
    std::chrono::seconds organisationMaxDelay{60};  ///< longest lockout of an organisation, so that
                                                    ///< nobody can keep its real users out for long
    std::chrono::seconds forgetAfter{60 * 60};  ///< a quiet key starts afresh
  };
  PasswordThrottle() = default;
  explicit PasswordThrottle(Settings settings) : settings_(settings) {}

  /// Seconds the caller must still wait before the password may be checked (0: check it now).
  int64_t WaitSeconds(const std::string& organisation, const std::string& address,
                      Clock::time_point now) const;
  /// Records a wrong password; returns the new lockout in seconds when one starts (else 0).
  int64_t Failure(const std::string& organisation, const std::string& address, Clock::time_point now);
  void Success(const std::string& organisation, const std::string& address);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point until{};
    Clock::time_point last{};
  };
  int64_t Failure(Entry& entry, Clock::time_point now, std::chrono::seconds maxDelay);
  int64_t Wait(const std::map<std::string, Entry>& map, const std::string& key,
               Clock::time_point now) const;
  void Forget(Clock::time_point now);

  Settings settings_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> byOrganisation_;
  std::map<std::string, Entry> byAddress_;
};

}  // namespace service
