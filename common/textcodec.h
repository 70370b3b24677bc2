#pragma once
// Text as people write it: files and command lines arrive as UTF-8 or as Windows-1252. They are
// read once, at the edge, into UTF-8, which is what the programs hold inside.
#include <cstdio>
#include <string>
#include <string_view>

namespace common {

/// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
/// U+10FFFF). Plain ASCII is UTF-8.
bool IsUtf8(std::string_view bytes);

/// Checks UTF-8 piece by piece, a character may cross from one piece into the next.
class Utf8Check {
 public:
  void Feed(std::string_view bytes);
  /// True when every piece fed so far forms UTF-8 and no character is left unfinished.
  bool Valid() const { return valid_ && need_ == 0; }
  /// True once a byte was seen that no UTF-8 text can hold there.
  bool Broken() const { return !valid_; }

 private:
  bool valid_ = true;
  int need_ = 0;             // continuation bytes still to come
  unsigned char lo_ = 0x80;  // the allowed range of the next continuation byte
  unsigned char hi_ = 0xBF;
};

/// Windows-1252 bytes as UTF-8 (the five bytes 1252 leaves undefined keep their own code points).
std::string Cp1252ToUtf8(std::string_view bytes);

/// The UTF-8 byte-order mark.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

/// Text a person wrote: without a leading byte-order mark; as it is when it is UTF-8, else read as
/// Windows-1252 and given as UTF-8.
std::string PersonText(std::string_view bytes);

/// Whether a whole file reads as UTF-8 (a leading byte-order mark allowed), checked in pieces: the
/// file is not held. Leaves the file at its start. False also when it cannot be read.
bool FileIsUtf8(std::FILE* file);

/// The longest start of UTF-8 text of at most `size` bytes that does not cut a character.
std::string_view Utf8Prefix(std::string_view text, size_t size);

/// A line for a log or a terminal: every control character (below 0x20, and 0x7F) is written as a
/// visible escape ("\r", "\n", "\t", else "\x" and two hex digits), so one line stays one line.
std::string EscapeControls(std::string_view text);

}  // namespace common
