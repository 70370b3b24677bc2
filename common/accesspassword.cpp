/*
 * Checks and stores the access password kept in the settings store. Stored() gives the current
 * user's value or, when that is absent, the machine-level default; Matches compares an entry
 * against either form, a PBKDF2-HMAC-SHA256 hash string built by Hash or the older XOR-scrambled
 * text. Accept uses Matches and rewrites a user's own scrambled value as a hash, and Check prompts
 * through the user-interaction seam and remembers success in accepted_ for the object's lifetime.
 */
#include "common/accesspassword.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace common {

namespace {

// Two lowercase digits per byte, high nibble first: the byte 0x3C becomes "3c".
std::string ToHex(const unsigned char* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Odd lengths and any non-hex digit fail; both letter cases are read, and an empty string yields
// an empty vector and true.
bool FromHex(const std::string& hex, std::vector<unsigned char>& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

bool Derive(const std::string& plain, const std::vector<unsigned char>& salt, int iterations,
            unsigned char* out, size_t outLen) {
  return PKCS5_PBKDF2_HMAC(plain.data(), static_cast<int>(plain.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(),
                           static_cast<int>(outLen), out) == 1;
}

}  // namespace

AccessPassword::AccessPassword(SettingsStore& store, std::string keyPath)
    : store_(store), keyPath_(std::move(keyPath)) {}

std::string AccessPassword::Scramble(const std::string& plain) {
  std::string out = plain;
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ 0x4A);
  return out;
}

std::string AccessPassword::Hash(const std::string& plain, int iterations) {
  std::vector<unsigned char> salt(16);
  // A failed random draw or a failed derivation returns an empty string instead of a hash.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
  unsigned char key[32];
  if (!Derive(plain, salt, iterations, key, sizeof key)) return {};
  return std::string(kHashPrefix) + std::to_string(iterations) + "$" + ToHex(salt.data(), salt.size()) +
         "$" + ToHex(key, sizeof key);
}

bool AccessPassword::IsHashed(const std::string& stored) {
  return stored.rfind(kHashPrefix, 0) == 0;
}

bool AccessPassword::Matches(const std::string& entry, const std::string& stored) {
  // Without the hash prefix the value is taken as scrambled; an empty stored value matches nothing
  // here, because emptiness means no password and callers handle it before calling.
  if (!IsHashed(stored)) return !stored.empty() && Scramble(entry) == stored;
  std::string rest = stored.substr(std::string(kHashPrefix).size());
  size_t a = rest.find('$');
  if (a == std::string::npos) return false;
  size_t b = rest.find('$', a + 1);
  if (b == std::string::npos) return false;
  int iterations = std::atoi(rest.substr(0, a).c_str());
  std::vector<unsigned char> salt, want;
  // An iteration count outside 1..10000000, a malformed hex part or a digest longer than 64 bytes
  // makes the value unusable; the derived length follows the stored digest length.
  if (iterations < 1 || iterations > 10000000 || !FromHex(rest.substr(a + 1, b - a - 1), salt) ||
      !FromHex(rest.substr(b + 1), want) || want.empty() || want.size() > 64)
    return false;
  std::vector<unsigned char> got(want.size());
  if (!Derive(entry, salt, iterations, got.data(), got.size())) return false;
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return CRYPTO_memcmp(got.data(), want.data(), want.size()) == 0;
}

std::string AccessPassword::Stored() {
  const std::string def = store_.ReadString(platform::Hive::LocalMachine, keyPath_, kDefaultValueName, "");
  return store_.ReadString(platform::Hive::CurrentUser, keyPath_, kValueName, def);
}

bool AccessPassword::Accept(const std::string& entry) {
  const std::string stored = Stored();
  if (stored.empty()) return true;
  if (!Matches(entry, stored)) return false;
  // Replace an old scrambled "Access" value by the hash of the password just proven right.
  bool ownScrambled = !IsHashed(stored) &&
                      store_.ReadString(platform::Hive::CurrentUser, keyPath_, kValueName, "\x01") == stored;
  if (ownScrambled) {
    std::string hashed = Hash(entry);
    // The hash is written only when it fits the store's value size; otherwise the scrambled value
    // stays and still matches next time.
    if (!hashed.empty() && hashed.size() < store_.MaxValueSize())
      store_.WriteString(platform::Hive::CurrentUser, keyPath_, kValueName, hashed);
  }
  return true;
}

void AccessPassword::Set(const std::string& plain) {
  store_.WriteString(platform::Hive::CurrentUser, keyPath_, kValueName, plain.empty() ? "" : Hash(plain));
}

bool AccessPassword::Check(platform::UserInteraction& ui) {
  if (accepted_) return true;
  if (Stored().empty()) return true;
  std::optional<std::string> entry = ui.PromptPassword(kPromptCaption, "Password:");
  if (Accept(entry.value_or(""))) {
    accepted_ = true;
    return true;
  }
  ui.Message(kWrongText, kWrongCaption, platform::Buttons::Ok, platform::Icon::Warning);
  return false;
}

}  // namespace common
