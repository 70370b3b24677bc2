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
  int maxPerAddress = 32;               ///< connections one client address may hold at once
  int maxConnections = 2048;            ///< connections held at once (slow ones cost no thread)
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
/// maxBody; no Content-Length beside Transfer-Encoding; no folded header lines. A transfer coding
/// other than chunked gets 501 (it cannot be read).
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

/// Limits password guessing. Per organisation (and kind of secret) at most one wrong password is
/// checked per checkInterval, however many addresses the guesses come from: a check may start only
/// when the previous one is over and the interval after the last wrong one has passed. A right
/// password gives its turn back at once and makes its address trusted for the organisation; a
/// waiting request from a trusted address goes before the others, so a guessing attack cannot keep
/// the organisation's own users out. A request waits at most longestWait for its turn. Per client
/// address, after freeAttempts wrong ones in a row each further attempt must wait a delay that
/// doubles with every failure (firstDelay up to maxDelay); meanwhile that address gets no turn.
class PasswordThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  struct Settings {
    int freeAttempts = 5;
    std::chrono::seconds firstDelay{2};
    std::chrono::seconds maxDelay{15 * 60};        ///< longest lockout of a client address
    std::chrono::seconds forgetAfter{60 * 60};     ///< a quiet address starts afresh
    std::chrono::milliseconds checkInterval{1000};  ///< one wrong password per organisation per this
    std::chrono::milliseconds longestWait{4000};    ///< longest wait for a turn
    std::chrono::hours trustFor{24 * 30};           ///< an address stays trusted this long
    size_t maxWaiting = 64;  ///< untrusted requests waiting per organisation; more are refused
  };
  /// The answer to Ask.
  struct Turn {
    enum Kind { kCheck, kWait, kRefused } kind = kRefused;
    Clock::time_point askAgainAt{};  ///< kWait: when to ask again
    int64_t retryAfter = 0;          ///< kRefused: seconds after which a new attempt may succeed
  };

  PasswordThrottle() = default;
  explicit PasswordThrottle(Settings settings) : settings_(settings) {}

  /// Asks for a turn to check a secret of key (the organisation and the kind of secret) from
  /// address. ticket is 0 on the first ask of a request; the throttle sets it, and the caller passes
  /// it back when it asks again. After kCheck the caller checks and reports Success or Failure.
  Turn Ask(const std::string& key, const std::string& address, uint64_t& ticket, Clock::time_point now);
  /// The check of a turn found a wrong secret; returns the address's new lockout in seconds when one
  /// starts (else 0).
  int64_t Failure(const std::string& key, const std::string& address, Clock::time_point now);
  /// The check of a turn found the right secret.
  void Success(const std::string& key, const std::string& address, Clock::time_point now);
  /// Seconds the address must still wait before it gets a turn (0: none).
  int64_t AddressWait(const std::string& address, Clock::time_point now) const;

 private:
  struct AddressEntry {
    int failures = 0;
    Clock::time_point until{};
    Clock::time_point last{};
  };
  struct Waiter {
    std::string address;
    bool trusted = false;
    Clock::time_point since{};
  };
  struct KeyState {
    bool checking = false;           ///< a turn is out
    Clock::time_point nextTurn{};    ///< no turn before this (checkInterval after a wrong secret)
    std::map<uint64_t, Waiter> waiting;
    std::map<std::string, Clock::time_point> trusted;  ///< address -> last right secret
    Clock::time_point last{};
  };
  int64_t AddressWaitLocked(const std::string& address, Clock::time_point now) const;
  void Forget(Clock::time_point now);

  Settings settings_;
  mutable std::mutex mutex_;
  std::map<std::string, KeyState> keys_;
  std::map<std::string, AddressEntry> byAddress_;
  uint64_t nextTicket_ = 0;
};

}  // namespace service
