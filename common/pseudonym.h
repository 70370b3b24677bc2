#pragma once
// Keyed pseudonyms for data handed to outside parties: the same value under the same key always
// gives the same pseudonym, and without the key the pseudonym tells nothing about the value.
#include <string>
#include <string_view>

namespace common {

/// A new random key (32 bytes from the system's random source) as 64 hexadecimal digits; "" when the
/// random source failed.
std::string NewPseudonymKey();
/// True when key is 64 hexadecimal digits (a key NewPseudonymKey made).
bool IsPseudonymKey(std::string_view key);
/// The pseudonym of value as kind ("login", "name", ...): HMAC-SHA-256 under the key of kind, a zero
/// byte and the value; its first 16 bytes as 32 lower-case hexadecimal digits. An empty value stays
/// empty. The key must pass IsPseudonymKey ("" otherwise).
std::string Pseudonym(std::string_view key, std::string_view kind, std::string_view value);

}  // namespace common
