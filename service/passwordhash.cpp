/*
 * Produces and checks salted PBKDF2-HMAC-SHA256 password hashes kept as text. HashPassword draws a
 * 16-byte random salt, derives a 32-byte key and joins prefix, iteration count, hex salt and hex
 * key with "$". VerifyPassword takes that text apart with Parse and FromHex, derives again with
 * the stored salt and count, and compares the two keys. IsPasswordHash runs only the parsing step.
 * Derived keys on the stack are wiped once used.
 */
#include "service/passwordhash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace service {

namespace {

const char kPrefix[] = "pbkdf2-sha256$";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// Each byte becomes two lower-case digits, high half first: 0x3f gives "3f".
std::string ToHex(const unsigned char* data, size_t size) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += hex[data[i] >> 4];
    out += hex[data[i] & 15];
  }
  return out;
}

// Upper and lower case digits are both accepted. out is cleared only after the length check, so a
// bad digit later on leaves the bytes decoded so far in it.
bool FromHex(const std::string& text, std::vector<unsigned char>& out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (size_t k = i; k < i + 2; ++k) {
      char c = text[k];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      value = value * 16 + digit;
    }
    out.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

struct Parsed {
  int iterations = 0;
  std::vector<unsigned char> salt, hash;
};

bool Parse(const std::string& stored, Parsed& parsed) {
  if (stored.rfind(kPrefix, 0) != 0) return false;
  // sizeof counts the terminating NUL of kPrefix, hence the minus one.
  std::string rest = stored.substr(sizeof kPrefix - 1);
  size_t a = rest.find('$');
  if (a == std::string::npos) return false;
  size_t b = rest.find('$', a + 1);
  if (b == std::string::npos) return false;
  std::string count = rest.substr(0, a);
  // At most nine digits keeps the count below 1,000,000,000, inside int, so atoi cannot overflow.
  if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  parsed.iterations = std::atoi(count.c_str());
  // Only the key length is fixed; the salt may be any non-empty even number of hex digits, so
  // "pbkdf2-sha256$100000$ab$" plus 64 hex digits parses with a one-byte salt.
  return parsed.iterations > 0 && FromHex(rest.substr(a + 1, b - a - 1), parsed.salt) &&
         FromHex(rest.substr(b + 1), parsed.hash) && parsed.hash.size() == kHashBytes;
}

bool Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                           out) == 1;
}

}  // namespace

std::string HashPassword(const std::string& password, int iterations) {
  // Zero or negative counts fall back to the default.
  if (iterations <= 0) iterations = kDefaultHashIterations;
  std::vector<unsigned char> salt(kSaltBytes);
  // An empty result tells the caller that no hash was made.
  if (RAND_bytes(salt.data(), kSaltBytes) != 1) return {};
  unsigned char hash[kHashBytes];
  if (!Derive(password, salt, iterations, hash)) return {};
  std::string result = kPrefix + std::to_string(iterations) + "$" + ToHex(salt.data(), salt.size()) +
                       "$" + ToHex(hash, kHashBytes);
  OPENSSL_cleanse(hash, sizeof hash);
  return result;
}

bool IsPasswordHash(const std::string& stored) {
  Parsed parsed;
  return Parse(stored, parsed);
}

bool VerifyPassword(const std::string& password, const std::string& stored) {
  Parsed parsed;
  if (!Parse(stored, parsed)) return false;
  unsigned char hash[kHashBytes];
  if (!Derive(password, parsed.salt, parsed.iterations, hash)) return false;
  bool same = CRYPTO_memcmp(hash, parsed.hash.data(), kHashBytes) == 0;
  OPENSSL_cleanse(hash, sizeof hash);
  return same;
}

}  // namespace service
