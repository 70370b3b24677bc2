/*
 * Parses urlencoded form bodies strictly. ParseForm walks the "&" pieces, checks each name and
 * decodes each value with Decode. The first error returns false and leaves in fields the pieces
 * read before it.
 */
#include "service/formparser.h"

#include <cctype>

namespace service {

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" gives "A" and "+" gives a blank. An escape needs two hex digits after it, so "a%2" and
// "%G1" fail.
bool Decode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return false;
      int high = Hex(text[i + 1]), low = Hex(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

}  // namespace

bool ParseForm(const std::string& body, FormFields& fields, std::string& error) {
  fields.clear();
  size_t pos = 0;
  // The "<=" handles the piece after the last "&". A trailing "&" or an empty body yields an empty
  // piece, which is skipped, so an empty body succeeds with no fields.
  while (pos <= body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    std::string piece = body.substr(pos, end - pos);
    pos = end + 1;
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    if (eq == std::string::npos) {
      error = "a field without a value";
      return false;
    }
    std::string name = piece.substr(0, eq);
    if (name.empty()) {
      error = "a field without a name";
      return false;
    }
    // Names are not decoded, so a name holding "%" or "+" is refused as malformed.
    for (char c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
        error = "a malformed field name";
        return false;
      }
    }
    std::string value;
    if (!Decode(piece.substr(eq + 1), value)) {
      error = "a broken escape in field " + name;
      return false;
    }
    // emplace keeps the first value, and the second occurrence of a name fails the whole body.
    if (!fields.emplace(name, value).second) {
      error = "field " + name + " given twice";
      return false;
    }
  }
  return true;
}

}  // namespace service
