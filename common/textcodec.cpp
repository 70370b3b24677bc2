/*
 * Reads text into UTF-8. Utf8Check validates bit by bit: the number of continuation bytes still
 * owed and the allowed range of the next one survive between Feed calls, so a character can span
 * pieces. IsUtf8 and FileIsUtf8 run one check over a string or a stream. PersonText strips a
 * byte-order mark, keeps valid UTF-8 as it is and converts anything else as Windows-1252.
 */
#include "common/textcodec.h"

#include <cstdint>

namespace common {

namespace {

// The code points of 0x80..0x9F in Windows-1252 (undefined bytes keep their own value).
constexpr uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, which is enough for the callers here because their values stay below
// 0x10000: 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
void AppendCodePoint(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void Utf8Check::Feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size() && valid_; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (need_ > 0) {
      if (b < lo_ || b > hi_) {
        valid_ = false;
        break;
      }
      // A narrowed range applies only to the first continuation byte; later ones take the full
      // 0x80..0xBF, so E0 80 is rejected but E0 A0 80 passes.
      lo_ = 0x80;
      hi_ = 0xBF;
      --need_;
      continue;
    }
    if (b < 0x80) continue;
    if (b >= 0xC2 && b <= 0xDF) {
      need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need_ = 2;
      if (b == 0xE0) lo_ = 0xA0;  // no overlong forms
      if (b == 0xED) hi_ = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need_ = 3;
      if (b == 0xF0) lo_ = 0x90;
      if (b == 0xF4) hi_ = 0x8F;  // nothing past U+10FFFF
    } else {
      // Stray continuation bytes, the overlong leads 0xC0 and 0xC1, and 0xF5 to 0xFF start no
      // character.
      valid_ = false;
    }
  }
}

bool IsUtf8(std::string_view bytes) {
  Utf8Check check;
  check.Feed(bytes);
  return check.Valid();
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else if (b < 0xA0)
      AppendCodePoint(out, kHigh[b - 0x80]);
    else
      AppendCodePoint(out, b);
  }
  return out;
}

std::string PersonText(std::string_view bytes) {
  // The mark is removed before the test, so both branches return text without it.
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  if (IsUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

bool FileIsUtf8(std::FILE* file) {
  Utf8Check check;
  char buf[1 << 16];
  size_t n;
  while (!check.Broken() && (n = std::fread(buf, 1, sizeof buf, file)) > 0) check.Feed(std::string_view(buf, n));
  // The read error is taken before the flags are cleared below; a loop that stops early once the
  // check is broken still reports not UTF-8.
  const bool ok = !std::ferror(file);
  // A character cut off by the end of the file is no UTF-8 either.
  const bool valid = check.Valid();
  std::clearerr(file);
  std::rewind(file);
  return ok && valid;
}

std::string_view Utf8Prefix(std::string_view text, size_t size) {
  if (text.size() <= size) return text;
  // If the byte at size starts a character, the cut is already clean; for "a" C3 A9 and size 2 the
  // walk steps back to 1 and gives "a".
  size_t end = size;
  // Step back over continuation bytes to the start of the character that was cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    // Bytes of 0x80 and more pass untouched, so UTF-8 characters survive; 0x1B becomes "\x1b".
    if (b >= 0x20 && b != 0x7F) {
      out += ch;
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace common
