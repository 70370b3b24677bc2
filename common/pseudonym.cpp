/*
 * Makes and checks hexadecimal keys, and derives keyed pseudonyms with OpenSSL's HMAC-SHA-256.
 * Pseudonym decodes the key text into 32 raw bytes, hashes kind and value joined by a zero byte,
 * and returns the first 16 bytes of the result as hex.
 */
#include "common/pseudonym.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

namespace common {

namespace {

constexpr size_t kKeyBytes = 32, kPseudonymBytes = 16;
const char kHex[] = "0123456789abcdef";

// Accepts either case, so IsPseudonymKey takes upper-case keys although NewPseudonymKey writes
// lower case; -1 marks a non-hex character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(const unsigned char* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string NewPseudonymKey() {
  std::array<unsigned char, kKeyBytes> key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return {};
  return Hex(key.data(), key.size());
}

bool IsPseudonymKey(std::string_view key) {
  if (key.size() != 2 * kKeyBytes) return false;
  for (char c : key)
    if (HexValue(c) < 0) return false;
  return true;
}

std::string Pseudonym(std::string_view key, std::string_view kind, std::string_view value) {
  if (value.empty() || !IsPseudonymKey(key)) return {};
  std::array<unsigned char, kKeyBytes> raw{};
  for (size_t i = 0; i < kKeyBytes; ++i)
    raw[i] = static_cast<unsigned char>(HexValue(key[2 * i]) * 16 + HexValue(key[2 * i + 1]));
  std::string message(kind);
  // The zero byte keeps kind and value apart, so kind ab with value c hashes differently from kind
  // a with value bc.
  message += '\0';
  message += value;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  if (!HMAC(EVP_sha256(), raw.data(), static_cast<int>(raw.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &macLength) ||
      macLength < kPseudonymBytes)
    return {};
  return Hex(mac, kPseudonymBytes);
}

}  // namespace common
