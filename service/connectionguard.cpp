/*
 * Checks HTTP request heads and keeps two thread-safe books: one for connections and one for
 * password attempts. CheckRequestHead parses the request line and the header lines once and
 * returns the first refusal. ConnectionGate counts connections in total and per address under one
 * mutex. PasswordThrottle keeps per-key turn state and per-address failure state under another
 * mutex, and callers pass the time in, so it can be driven by tests. A request asks with Ask until
 * it gets kCheck or kRefused, and a kCheck turn must end with Success or Failure, or the key stays
 * in checking.
 */
#include "service/connectionguard.h"

#include <algorithm>

namespace service {

namespace {

// prefix must already be lower-case; only text is folded, and only ASCII letters. Callers first
// compare sizes, which makes this an exact case-insensitive name match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

// Drops blanks and tabs at both ends and a CR at the end only.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when the request target, once its escapes are decoded, holds a NUL byte.
bool DecodesToNul(std::string_view target) {
  // Only "%00" decodes to NUL, and the target is decoded once: "/a%00b" is refused, while "%2500"
  // is not, because "%25" decodes to "%".
  for (size_t i = 0; i + 2 < target.size(); ++i) {
    if (target[i] == '%' && HexValue(target[i + 1]) == 0 && HexValue(target[i + 2]) == 0) return true;
  }
  return false;
}

HeadVerdict Refuse(int status, std::string reason) { return HeadVerdict{status, std::move(reason)}; }

}  // namespace

size_t FindHeadEnd(std::string_view data) {
  // Takes the earlier of the two endings. "GET / HTTP/1.1\n\n" has lf at 14, so the result is 16.
  // A mixed "\r\n\n" is also found, by the "\n\n" search.
  size_t crlf = data.find("\r\n\r\n");
  size_t lf = data.find("\n\n");
  size_t end = std::string_view::npos;
  if (crlf != std::string_view::npos) end = crlf + 4;
  if (lf != std::string_view::npos && (end == std::string_view::npos || lf + 2 < end)) end = lf + 2;
  return end;
}

HeadVerdict CheckRequestHead(std::string_view head, uint64_t maxBody) {
  if (head.find('\0') != std::string_view::npos) return Refuse(400, "a NUL byte in the request head");
  size_t lineEnd = head.find('\n');
  std::string_view requestLine = Trim(head.substr(0, lineEnd));
  // A request line needs at least two blanks; everything between the first and the last is the
  // target, so "GET /a b HTTP/1.1" yields "/a b" and "GET /" is refused.
  size_t firstBlank = requestLine.find(' ');
  size_t lastBlank = requestLine.rfind(' ');
  if (firstBlank == std::string_view::npos || lastBlank == firstBlank) {
    return Refuse(400, "a malformed request line");
  }
  std::string_view target = requestLine.substr(firstBlank + 1, lastBlank - firstBlank - 1);
  if (DecodesToNul(target)) return Refuse(400, "a NUL byte in the request path");

  int lengths = 0;
  bool chunked = false;
  bool otherCoding = false;
  std::string_view lengthValue;
  // Header lines start after the request line, and the loop stops at the first empty line, so
  // bytes after the head are never read.
  size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 1;
  while (pos < head.size()) {
    size_t end = head.find('\n', pos);
    std::string_view line = head.substr(pos, end == std::string_view::npos ? head.size() - pos : end - pos);
    pos = end == std::string_view::npos ? head.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') return Refuse(400, "a folded header line");
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Refuse(400, "a header line without a name");
    std::string_view name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) return Refuse(400, "a blank in a header name");
    // Checking the size first turns the prefix test into a case-insensitive equality, so a name
    // such as "Content-Lengthx" is ignored.
    if (name.size() == 14 && StartsWithNoCase(name, "content-length")) {
      ++lengths;
      lengthValue = Trim(line.substr(colon + 1));
    } else if (name.size() == 17 && StartsWithNoCase(name, "transfer-encoding")) {
      chunked = true;
      std::string_view coding = Trim(line.substr(colon + 1));
      // Any Transfer-Encoding header sets chunked; a value that is not exactly "chunked", such as
      // "gzip, chunked", also sets otherCoding.
      if (coding.size() != 7 || !StartsWithNoCase(coding, "chunked")) otherCoding = true;
    }
  }
  // Order of the checks: a duplicate length (400) comes before an unknown coding (501), which
  // comes before a length beside chunked (400).
  if (lengths > 1) return Refuse(400, "more than one Content-Length");
  if (otherCoding) return Refuse(501, "a transfer coding other than chunked");
  if (lengths == 1) {
    if (chunked) return Refuse(400, "Content-Length beside Transfer-Encoding");
    if (lengthValue.empty() ||
        !std::all_of(lengthValue.begin(), lengthValue.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return Refuse(400, "a Content-Length that is not a number");
    }
    std::string_view digits = lengthValue;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 19) return Refuse(413, "a body larger than allowed");
    uint64_t length = 0;
    for (char c : digits) length = length * 10 + static_cast<uint64_t>(c - '0');
    if (length > maxBody) return Refuse(413, "a body larger than allowed");
  }
  // Status 0 means that the head may be served.
  return {};
}

bool ConnectionGate::Enter(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The total limit is checked first. Indexing perAddress_ creates a zero entry, and the entry is
  // erased again when the refusal comes before anything was counted, so refused addresses leave no
  // entry.
  if (active_ >= limits_.maxConnections) return false;
  int& mine = perAddress_[address];
  if (mine >= limits_.maxPerAddress) {
    if (mine == 0) perAddress_.erase(address);
    return false;
  }
  ++mine;
  ++active_;
  return true;
}

void ConnectionGate::Leave(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = perAddress_.find(address);
  // A Leave for an unknown address changes nothing, so each Leave must pair with an Enter that
  // returned true.
  if (it == perAddress_.end()) return;
  if (--it->second <= 0) perAddress_.erase(it);
  --active_;
}

int ConnectionGate::Active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

// mutex_ must be held. The remaining time is rounded up to whole seconds: 1001 ms left gives 2.
int64_t PasswordThrottle::AddressWaitLocked(const std::string& address, Clock::time_point now) const {
  auto it = byAddress_.find(address);
  if (it == byAddress_.end() || it->second.until <= now) return 0;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.until - now).count();
  return (left + 999) / 1000;
}

int64_t PasswordThrottle::AddressWait(const std::string& address, Clock::time_point now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return AddressWaitLocked(address, now);
}

PasswordThrottle::Turn PasswordThrottle::Ask(const std::string& key, const std::string& address,
                                             uint64_t& ticket, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Pruning runs only once the two maps hold more than 4096 entries together.
  if (keys_.size() + byAddress_.size() > 4096) Forget(now);
  KeyState& state = keys_[key];
  state.last = now;
  // Requests whose clients stopped asking are forgotten after the longest wait.
  for (auto it = state.waiting.begin(); it != state.waiting.end();) {
    // A polling caller is refused at longestWait, so a waiter older than that plus a second
    // belongs to a client that stopped asking.
    if (now - it->second.since > settings_.longestWait + std::chrono::seconds(1)) {
      it = state.waiting.erase(it);
    } else {
      ++it;
    }
  }
  // Refusal drops the caller's waiting entry and zeroes the ticket, so a later attempt starts
  // afresh; retryAfter is at least 1.
  auto refuse = [&](int64_t seconds) {
    if (ticket != 0) state.waiting.erase(ticket);
    ticket = 0;
    Turn turn;
    turn.kind = Turn::kRefused;
    turn.retryAfter = std::max<int64_t>(1, seconds);
    return turn;
  };
  // A locked-out address is refused before it takes a waiting place.
  if (int64_t wait = AddressWaitLocked(address, now); wait > 0) return refuse(wait);
  auto known = ticket != 0 ? state.waiting.find(ticket) : state.waiting.end();
  if (known == state.waiting.end()) {
    // A nonzero ticket that is not found was pruned or already used for a turn.
    if (ticket != 0) return refuse(1);  // waited too long already
    auto trust = state.trusted.find(address);
    bool trusted = trust != state.trusted.end() && now - trust->second < settings_.trustFor;
    size_t untrusted = static_cast<size_t>(std::count_if(state.waiting.begin(), state.waiting.end(),
                                                         [](const auto& w) { return !w.second.trusted; }));
    // Only untrusted waiters count against maxWaiting, so trusted ones can always join. With the
    // default longestWait of 4000 ms, the refusal says retry after 5 s.
    if (!trusted && untrusted >= settings_.maxWaiting) return refuse(settings_.longestWait.count() / 1000 + 1);
    // Tickets start at 1, so 0 keeps its meaning of "no ticket yet".
    ticket = ++nextTicket_;
    known = state.waiting.emplace(ticket, Waiter{address, trusted, now}).first;
  }
  const Waiter& me = known->second;
  bool trustedWaiting = std::any_of(state.waiting.begin(), state.waiting.end(),
                                    [](const auto& w) { return w.second.trusted; });
  // Among several untrusted waiters, whichever asks first after the interval gets the turn;
  // waiting order is not kept.
  if (!state.checking && now >= state.nextTurn && (me.trusted || !trustedWaiting)) {
    state.checking = true;
    state.waiting.erase(known);
    ticket = 0;
    Turn turn;
    turn.kind = Turn::kCheck;
    return turn;
  }
  // A waiter past longestWait is refused with the seconds left until nextTurn, rounded up, and at
  // least 1.
  if (now - me.since >= settings_.longestWait) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(state.nextTurn - now).count();
    return refuse((std::max<int64_t>(left, 0) + 999) / 1000);
  }
  Turn turn;
  turn.kind = Turn::kWait;
  // A check under way takes a moment; else the next turn is due when the interval has passed.
  turn.askAgainAt = state.checking ? now + std::chrono::milliseconds(50) : std::max(state.nextTurn, now + std::chrono::milliseconds(5));
  // With since=0, longestWait=4000 ms, now=3990 ms and nextTurn=5000 ms, the final cap gives 4000
  // ms, so the caller returns in time to be refused rather than waiting past longestWait.
  if (!me.trusted && trustedWaiting) turn.askAgainAt = std::max(turn.askAgainAt, now + std::chrono::milliseconds(100));
  turn.askAgainAt = std::min(turn.askAgainAt, me.since + settings_.longestWait);
  return turn;
}

int64_t PasswordThrottle::Failure(const std::string& key, const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  KeyState& state = keys_[key];
  state.checking = false;
  state.nextTurn = now + settings_.checkInterval;
  state.last = now;
  AddressEntry& entry = byAddress_[address];
  // Failures older than forgetAfter start the count afresh.
  if (entry.failures > 0 && now - entry.last > settings_.forgetAfter) entry = AddressEntry{};
  entry.last = now;
  ++entry.failures;
  // With the defaults, failures 1 to 4 return 0. The 5th locks the address for 2 s, the 6th for 4
  // s and the 10th for 64 s, capped at 900 s; capping the doublings at 20 keeps the shift from
  // overflowing.
  if (entry.failures < settings_.freeAttempts) return 0;
  int doublings = std::min(entry.failures - settings_.freeAttempts, 20);
  auto delay = settings_.firstDelay * (int64_t{1} << doublings);
  if (delay > settings_.maxDelay) delay = settings_.maxDelay;
  entry.until = now + delay;
  return delay.count();
}

void PasswordThrottle::Success(const std::string& key, const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  KeyState& state = keys_[key];
  state.checking = false;  // the turn comes back; the interval after a wrong secret stays as it was
  state.last = now;
  // The trusted list is bounded at 1024 addresses; a new address evicts the one whose last right
  // secret is oldest.
  if (state.trusted.size() >= 1024 && !state.trusted.count(address)) {
    auto oldest = std::min_element(state.trusted.begin(), state.trusted.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    state.trusted.erase(oldest);
  }
  state.trusted[address] = now;
  // A right secret clears the address's failure count and any lockout.
  byAddress_.erase(address);
}

void PasswordThrottle::Forget(Clock::time_point now) {
  // Keeps the maps bounded: entries quiet for longer than forgetAfter and not locked go.
  for (auto it = byAddress_.begin(); it != byAddress_.end();) {
    // Address entries are kept while a lockout still runs. Keys are kept while they have a check
    // out, waiters or trusted addresses.
    if (now - it->second.last > settings_.forgetAfter && it->second.until <= now) {
      it = byAddress_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (now - it->second.last > settings_.forgetAfter && !it->second.checking && it->second.waiting.empty() &&
        it->second.trusted.empty()) {
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace service
