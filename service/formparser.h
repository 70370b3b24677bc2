#pragma once
// Strict reading of "application/x-www-form-urlencoded" bodies.
#include <map>
#include <string>

namespace service {

using FormFields = std::map<std::string, std::string>;

/// Splits a form body into fields: "&" separates, "=" divides name and value, "+" is a space and
/// "%" with two hexadecimal digits a byte. Empty pieces are skipped. False with a reason when a piece
/// has no "=", a name is empty or not made of letters, digits and "_", an escape is broken, or a
/// name comes twice (so no value can smuggle in or override a field).
bool ParseForm(const std::string& body, FormFields& fields, std::string& error);

}  // namespace service
