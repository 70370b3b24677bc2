#pragma once
// Salted password hashes for the service's configuration: organisation passwords are never stored
// in the clear. Form: "pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>".
#include <string>

namespace service {

/// Iterations used for new hashes.
constexpr int kDefaultHashIterations = 100000;

/// A new hash of the password (fresh random salt). Empty when the system's random source fails.
std::string HashPassword(const std::string& password, int iterations = kDefaultHashIterations);

/// True when the text has the form of a stored hash.
bool IsPasswordHash(const std::string& stored);

/// True when the password matches the stored hash (compared in constant time); false for a text that
/// is not a hash.
bool VerifyPassword(const std::string& password, const std::string& stored);

}  // namespace service
