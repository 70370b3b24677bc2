/*
 * Reads and writes the text form of registry files: it splits REGEDIT4 and version 5 texts into
 * entries and formats values back into that text. LineReader yields decoded lines, either from a
 * string or from a TextSource read in 64 KiB pieces. ForEachLineEntry sorts each non-blank line
 * into header, comment, section, value or raw line, joining continued hex lines, and
 * ParseValueLine turns a value line into a typed RegValue. Eight-bit text that is not valid UTF-8
 * is read as Windows-1252. Each entry keeps its line's original text, and an unusable line carries
 * its reason in why; Quote, HexLine and FormatValue write lines that the parser reads back.
 */
#include "platform/regtext.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform::regtext {

namespace {

// Windows-1252 characters 0x80..0x9F; the five holes keep their C1 code points.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, U+00E9 becomes C3 A9. Callers pass
// code points up to U+10FFFF, which is the most the four-byte branch holds.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Accepts only shortest-form UTF-8 with no surrogates and nothing above U+10FFFF. C0, C1 and
// F5..FF lead bytes fail at once, and overlong three- and four-byte forms fail after their value
// is rebuilt.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
    else return false;
    // The continuation bytes must lie inside the string; a sequence cut off at the end makes the
    // whole text invalid.
    if (i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// UTF-16LE code units (n bytes from p) as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const char* p, size_t n) {
  std::string out;
  out.reserve(n / 2);
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(p[i]) | (static_cast<unsigned char>(p[i + 1]) << 8));
  };
  // Pairs bytes little-endian; an odd last byte is ignored. A high surrogate followed by a low one
  // forms a single code point, so D83D DE00 becomes U+1F600 and the loop skips the second unit.
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    AppendUtf8(out, u);
  }
  return out;
}

bool IsUtf16Start(std::string_view input) {
  return input.size() >= 2 && static_cast<unsigned char>(input[0]) == 0xFF &&
         static_cast<unsigned char>(input[1]) == 0xFE;
}

// The lines of a registry file one at a time, decoded to UTF-8 for a UTF-16LE file (a UTF-8
// byte-order mark is dropped); line ends (LF, CR LF) removed. Reads a text in memory, or a source
// a piece at a time, holding only the line in hand and the piece after it.
class LineReader {
 public:
  // A text in memory counts as already read to its end, so More is never called and Next finds the
  // last line through eof_.
  explicit LineReader(std::string_view input) : data_(input), eof_(true) { Start(); }
  // Reads until at least 3 bytes are in hand, or the source ends, so that Start can see a UTF-16
  // or UTF-8 byte-order mark.
  explicit LineReader(TextSource& source) : source_(&source) {
    while (!eof_ && data_.size() < 3) More();
    Start();
  }
  bool Utf16() const { return utf16_; }
  size_t Number() const { return number_; }
  bool Failed() const { return failed_; }
  // Returns false once the input is used up. Input "a\n" gives one line and "a" gives one line,
  // while "" gives a single empty line because trailing_ starts true.
  bool Next(std::string& line) {
    if (done_) return false;
    while (pos_ == data_.size() && !eof_) More();
    if (pos_ == data_.size() && !trailing_) return false;  // the text ended with a line end
    ++number_;
    trailing_ = false;
    size_t scan = pos_;  // where the search for the line end goes on
    for (;;) {
      size_t end = std::string_view::npos;
      if (utf16_) {
        size_t i = scan;
        // In UTF-16 a line end is the unit 0A 00 at an even offset from pos_. pos_ stays even,
        // since it starts at 2 and moves in two-byte steps, so a byte 0A inside another character
        // is never mistaken for one.
        for (; i + 1 < data_.size(); i += 2)
          if (data_[i] == '\n' && data_[i + 1] == '\0') {
            end = i;
            break;
          }
        scan = i;
      } else if (scan < data_.size()) {
        const void* nl = std::memchr(data_.data() + scan, '\n', data_.size() - scan);
        if (nl) end = static_cast<size_t>(static_cast<const char*>(nl) - data_.data());
        scan = data_.size();
      }
      // When no line end is found and the source has ended, the rest of the data is the last line.
      if (end != std::string_view::npos || eof_) {
        const size_t stop = end == std::string_view::npos ? data_.size() : end;
        if (utf16_)
          line = Utf16LeToUtf8(data_.data() + pos_, stop - pos_);
        else
          line.assign(data_.data() + pos_, stop - pos_);
        if (end == std::string_view::npos) {
          done_ = true;  // the last line had no line end
          pos_ = data_.size();
        } else {
          pos_ = end + (utf16_ ? 2 : 1);
        }
        break;
      }
      // The source has more to read: fetch a piece and search on from scan, so bytes already
      // searched are not scanned again.
      const size_t kept = pos_;
      More();
      scan -= kept - pos_;  // More moved the line in hand to the front of the buffer
    }
    // Removes the CR of a CR LF ending; a CR anywhere else in the line stays.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

 private:
  // UTF-16LE input is known only by its FF FE mark; without the mark the bytes are read as 8-bit
  // text.
  void Start() {
    if (IsUtf16Start(data_)) {
      utf16_ = true;
      pos_ = 2;
    } else if (data_.substr(0, 3) == "\xEF\xBB\xBF") {
      pos_ = 3;
    }
  }
  // Drops what was read before pos_ and appends the next piece of the source.
  void More() {
    // Erasing the consumed bytes first keeps the buffer to the line in hand plus one new piece.
    if (eof_) return;
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    constexpr size_t kPiece = 64 * 1024;
    const size_t had = buffer_.size();
    buffer_.resize(had + kPiece);
    long n;
    do {
      n = source_->Read(buffer_.data() + had, kPiece);
    } while (n < 0 && errno == EINTR);
    // Zero means the source ended and a negative result means the read failed; both stop reading,
    // and only the second is reported through Failed.
    if (n <= 0) {
      eof_ = true;
      failed_ = n < 0;
      n = 0;
    }
    buffer_.resize(had + static_cast<size_t>(n));
    // Rebinds the view, because resize may have moved the buffer's storage.
    data_ = buffer_;
  }

  TextSource* source_ = nullptr;
  std::string buffer_;     // the source's bytes from the line in hand on
  std::string_view data_;  // the bytes being read: the text in memory, or buffer_
  bool eof_ = false;
  bool failed_ = false;
  bool utf16_ = false;
  bool done_ = false;
  size_t pos_ = 0;
  size_t number_ = 0;
  bool trailing_ = true;  // an empty input still has one (empty) line
};

// Strips only spaces and tabs; other whitespace stays.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Only s is folded to lower case, so prefix must be written in lower case ASCII.
bool StartsWithI(const std::string& s, size_t pos, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (pos + i >= s.size()) return false;
    char a = s[pos + i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a quoted string starting at s[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[++i];
    } else if (c == '"') {
      pos = i + 1;
      return true;
    } else {
      out += c;
    }
  }
  return false;
}

// Parses "hex:..." or "hex(N):..." data (continuations already joined, backslashes removed).
bool ParseHexData(const std::string& data, int& type, std::string& bytes) {
  // The caller has already matched "hex" case-insensitively, so the type or the colon follows at
  // offset 3.
  size_t pos = 3;  // after "hex"
  type = 3;        // REG_BINARY
  if (pos < data.size() && data[pos] == '(') {
    size_t close = data.find(')', pos);
    if (close == std::string::npos) return false;
    std::string t = data.substr(pos + 1, close - pos - 1);
    if (t.empty() || t.size() > 8) return false;
    // The type in parentheses is hexadecimal, so hex(b) gives 11 and hex(7) gives 7.
    type = 0;
    for (char c : t) {
      int d = HexDigit(c);
      if (d < 0) return false;
      type = type * 16 + d;
    }
    pos = close + 1;
  }
  if (pos >= data.size() || data[pos] != ':') return false;
  ++pos;
  bytes.clear();
  std::string digits;
  // The end of the data acts as one more comma so the last byte is stored. A trailing comma or
  // empty data is accepted, but two commas with nothing between them are refused. Whitespace is
  // skipped even inside a byte. For example, "hex:de,ad" gives the bytes DE AD with type 3.
  for (; pos <= data.size(); ++pos) {
    char c = pos < data.size() ? data[pos] : ',';
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ',') {
      if (digits.empty()) {
        if (pos == data.size()) break;
        return false;
      }
      if (digits.size() > 2) return false;
      int v = 0;
      for (char d : digits) v = v * 16 + HexDigit(d);
      bytes += static_cast<char>(v);
      digits.clear();
    } else if (HexDigit(c) >= 0) {
      digits += c;
    } else {
      return false;
    }
  }
  return true;
}

// String data of a hex(1), hex(2) or hex(7) value as UTF-8: UTF-16LE in a version 5 file, else
// 8-bit text.
std::string DataText(const std::string& bytes, bool unicodeData) {
  // An odd last byte of UTF-16 data is dropped before decoding.
  return unicodeData ? Utf16LeToUtf8(bytes.data(), bytes.size() & ~size_t{1}) : Utf8Text(bytes);
}

// The strings of string data up to its first zero (one string) or its first empty string (a
// multi-string's end).
std::vector<std::string> SplitAtZeros(const std::string& bytes, bool unicodeData, bool many) {
  // Zeros are searched one unit at a time, two bytes in UTF-16 data. For 8-bit "a\0b\0\0" with
  // many set, the result is {"a","b"}. A single string with no zero is the whole data, and empty
  // data gives one empty string.
  std::vector<std::string> out;
  const size_t unit = unicodeData ? 2 : 1;
  size_t start = 0;
  for (size_t i = 0; i + unit <= bytes.size(); i += unit) {
    const bool zero = bytes[i] == '\0' && (unit == 1 || bytes[i + 1] == '\0');
    if (!zero) continue;
    if (i == start && many) return out;  // the empty string ends the list
    out.push_back(DataText(bytes.substr(start, i - start), unicodeData));
    if (!many) return out;
    start = i + unit;
  }
  // Text after the last zero, with no terminator, still counts as a string.
  if (start < bytes.size()) out.push_back(DataText(bytes.substr(start), unicodeData));
  if (out.empty() && !many) out.emplace_back();
  return out;
}

std::string HexTypeName(int type) {
  char buf[24];
  // Type 3 is written as plain "hex:", the form ParseHexData reads as binary; other types give
  // forms such as "hex(b)".
  std::snprintf(buf, sizeof buf, type == 3 ? "hex" : "hex(%x)", type);
  return buf;
}

// Each failure sets why and returns with kind unchanged, so the caller keeps the line as it
// stands. The name is checked before the data: first the quote, then '=', then non-empty data, and
// only then line breaks or zero bytes in the name.
void ParseValueLine(const std::string& trimmed, Entry& e, bool unicodeFile, bool eightBit) {
  size_t pos = 0;
  std::string name;
  // '@' names the default value, whose name stays empty.
  if (trimmed[0] == '@') {
    pos = 1;
  } else if (!ParseQuoted(trimmed, pos, name)) {
    e.why = "the value name is not closed with a double quote";
    return;  // stays Raw
  }
  while (pos < trimmed.size() && (trimmed[pos] == ' ' || trimmed[pos] == '\t')) ++pos;
  if (pos >= trimmed.size() || trimmed[pos] != '=') {
    e.why = "no '=' after the value name";
    return;
  }
  std::string data = Trim(trimmed.substr(pos + 1));
  if (data.empty()) {
    e.why = "no data after '='";
    return;
  }
  if (!ValidValueName(name)) {
    e.why = "the value name holds a line break or a zero byte";
    return;
  }
  // In an 8-bit file the name and the text are converted to UTF-8 here, after parsing; UTF-16
  // files arrive as UTF-8 already.
  e.name = eightBit ? Utf8Text(name) : name;
  if (data == "-") {
    e.kind = Entry::DeleteValueEntry;
    return;
  }
  if (data[0] == '"') {
    size_t p = 0;
    std::string text;
    if (!ParseQuoted(data, p, text)) {
      e.why = "the string is not closed with a double quote";
      return;
    }
    if (!Trim(data.substr(p)).empty()) {
      e.why = "text after the closing double quote";
      return;
    }
    size_t zero = text.find('\0');  // a string ends at its first zero byte
    if (zero != std::string::npos) text.resize(zero);
    e.kind = Entry::SetValue;
    e.value.type = ValueType::String;
    e.value.text = eightBit ? Utf8Text(text) : text;
    return;
  }
  if (StartsWithI(data, 0, "dword:")) {
    std::string digits = data.substr(6);
    uint32_t v = 0;
    // Digits are read as hexadecimal, so "dword:ff" gives 255. More than 8 digits would overflow
    // 32 bits and is refused.
    bool ok = !digits.empty() && digits.size() <= 8;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) ok = false;
      v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    if (!ok) {
      e.why = "dword: needs 1 to 8 hexadecimal digits";
      return;
    }
    e.kind = Entry::SetValue;
    e.value.type = ValueType::Number;
    e.value.number = v;
    return;
  }
  if (StartsWithI(data, 0, "hex")) {
    int type = 0;
    std::string bytes;
    if (!ParseHexData(data, type, bytes)) {
      e.why = "the hex data are not two-digit hexadecimal bytes separated by commas";
      return;
    }
    // Reads n bytes little-endian, so 01,00,00,00 gives 1.
    auto little = [&](size_t n) {
      uint64_t v = 0;
      for (size_t k = n; k-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[k]);
      return v;
    };
    auto wrongSize = [&](const char* what, size_t want) {
      e.why = HexTypeName(type) + " (" + what + ") holds " + std::to_string(want) + " bytes, this one " +
              std::to_string(bytes.size());
    };
    switch (type) {
      case 4:
        if (bytes.size() != 4) return wrongSize("a DWORD", 4);
        e.value.type = ValueType::Number;
        e.value.number = static_cast<uint32_t>(little(4));
        break;
      case 11:
        if (bytes.size() != 8) return wrongSize("a QWORD", 8);
        e.value.type = ValueType::QWord;
        e.value.qword = little(8);
        break;
      case 1:
      case 2:
        e.value.type = type == 1 ? ValueType::String : ValueType::ExpandString;
        // unicodeFile follows the version 5 header, not the file's encoding, and decides whether
        // string data is UTF-16LE.
        e.value.text = SplitAtZeros(bytes, unicodeFile, false).front();
        break;
      case 7:
        e.value.type = ValueType::MultiString;
        e.value.strings = SplitAtZeros(bytes, unicodeFile, true);
        break;
      case 3:
        e.value.type = ValueType::Binary;
        e.value.bytes = std::move(bytes);
        break;
      default:
        // Types the registry does not keep are marked OtherValue with a reason instead of being
        // left as unknown lines.
        e.kind = Entry::OtherValue;
        e.why = HexTypeName(type) + ": values of type " + std::to_string(type) +
                " are not kept by this registry (it keeps strings, numbers, binary, multi-string "
                "and QWORD values)";
        return;
    }
    e.kind = Entry::SetValue;
    return;
  }
  e.why = "unknown data (expected \"text\", dword:, hex:, hex(N): or -)";
}

}  // namespace

// Folds ASCII letters only; bytes from 0x80 up, and so all non-ASCII UTF-8, are left as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Repeated, leading and trailing backslashes make no empty names, so "\\A\\\\B\\" gives {A, B}. An
// empty path gives no segments, meaning the hive root. A control character fails with tooLong
// false, while the length, depth and name limits fail with tooLong true, which lets the caller
// tell the two apart.
bool SplitKeyPath(const std::string& path, std::vector<std::string>& segments, bool* tooLong) {
  segments.clear();
  if (tooLong) *tooLong = false;
  auto refuse = [&] {
    segments.clear();
    if (tooLong) *tooLong = true;
    return false;
  };
  if (path.size() > kMaxKeyPathLength) return refuse();
  std::string cur;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      segments.clear();
      return false;
    }
    if (c == '\\') {
      if (!cur.empty()) {
        // Refused when a 513th level would be added.
        if (segments.size() == kMaxKeyDepth) return refuse();
        segments.push_back(std::move(cur));
      }
      cur.clear();
    } else {
      // Refused when a name would get its 256th character.
      if (cur.size() == kMaxKeyNameLength) return refuse();
      cur += c;
    }
  }
  if (!cur.empty()) {
    if (segments.size() == kMaxKeyDepth) return refuse();
    segments.push_back(std::move(cur));
  }
  return true;
}

bool ValidValueName(const std::string& name) {
  // The explicit length puts the zero byte into the set; a plain C string would end before it.
  return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::optional<Hive> HiveFromRootName(const std::string& name) {
  std::string n = Lower(name);
  // Accepts the long and short root names in any case. Other roots give nullopt, and the section
  // is still parsed with no hive.
  if (n == "hkey_current_user" || n == "hkcu") return Hive::CurrentUser;
  if (n == "hkey_local_machine" || n == "hklm") return Hive::LocalMachine;
  return std::nullopt;
}

// Valid UTF-8 is returned unchanged. Otherwise every byte is read as Windows-1252: bytes
// 0x80..0x9F go through the table, and the others keep their own code point, so a lone E9 becomes
// C3 A9.
std::string Utf8Text(const std::string& text) {
  if (ValidUtf8(text)) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
  }
  return out;
}

bool StartsWithHeader(const std::string& input) {
  // The first lines of the first 4 KiB: a header line is far shorter.
  const std::string start = input.substr(0, 4096);
  // LineReader skips a byte-order mark and decodes UTF-16, so the header is found in any of the
  // three encodings.
  LineReader lines(start);
  for (std::string line; lines.Next(line);) {
    line = Trim(line);
    if (!line.empty())
      return line == "REGEDIT4" || line.rfind("Windows Registry Editor Version 5.", 0) == 0;
  }
  return false;
}

// Rewinds the source and reads at most 4096 bytes, retrying reads cut short by a signal.
// readFailed separates a failed read from a text that has no header.
bool StartsWithHeader(TextSource& source, bool* readFailed) {
  if (readFailed) *readFailed = false;
  auto failed = [&] {
    if (readFailed) *readFailed = true;
    return false;
  };
  if (!source.Rewind()) return failed();
  std::string start(4096, '\0');
  size_t have = 0;
  while (have < start.size()) {
    const long n = source.Read(start.data() + have, start.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed();
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  start.resize(have);
  return StartsWithHeader(start);
}

std::vector<Entry> Parse(const std::string& input) {
  std::vector<Entry> out;
  ForEachEntry(input, [&](Entry& e) {
    out.push_back(std::move(e));
    return true;
  });
  return out;
}

namespace {

void ForEachLineEntry(LineReader& lines, const std::function<bool(Entry&)>& fn) {
  // UTF-16 lines arrive already decoded, so only 8-bit files need the Windows-1252 fallback.
  const bool eightBit = !lines.Utf16();
  bool unicodeFile = false;
  bool first = true;
  std::string line;
  while (lines.Next(line)) {
    std::string_view view = line;
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t')) view.remove_suffix(1);
    if (view.empty()) continue;
    Entry e;
    e.line = lines.Number();
    // After the first non-blank line, a line starting with anything else becomes a raw entry right
    // away. The first line is let through so that it can be checked as the header.
    if (!first && view[0] != ';' && view[0] != '[' && view[0] != '"' && view[0] != '@') {
      e.why = "not a key, value or comment line";
      e.text = std::move(line);  // kept as it stands (Raw)
      if (!fn(e)) return;
      continue;
    }
    std::string trimmed(view);
    // The untrimmed line is kept so that a line written back comes out unchanged.
    e.text = line;
    if (first) {
      first = false;
      if (trimmed == "REGEDIT4" || trimmed.rfind("Windows Registry Editor Version 5.", 0) == 0) {
        e.kind = Entry::Header;
        // Only a version 5 header marks hex string data as UTF-16LE.
        unicodeFile = trimmed != "REGEDIT4";
        if (!fn(e)) return;
        continue;
      }
    }
    if (trimmed[0] == ';') {
      e.kind = Entry::Comment;
    } else if (trimmed[0] == '[') {
      // The last ']' closes the key, so a key name may hold ']'. Only blanks may follow it, and
      // close > 1 needs at least one character inside. "[-HKCU\\Software]" becomes a DeleteSection
      // for Software, and "[HKEY_CURRENT_USER]" names the root with no segments.
      size_t close = trimmed.rfind(']');
      if (close != std::string::npos && close > 1 && Trim(trimmed.substr(close + 1)).empty()) {
        std::string inner = trimmed.substr(1, close - 1);
        if (eightBit) inner = Utf8Text(inner);
        bool del = !inner.empty() && inner[0] == '-';
        if (del) inner.erase(0, 1);
        size_t slash = inner.find('\\');
        std::string root = inner.substr(0, slash);
        std::vector<std::string> seg;
        bool tooLong = false;
        if (!root.empty() &&
            SplitKeyPath(slash == std::string::npos ? std::string() : inner.substr(slash + 1), seg,
                         &tooLong)) {
          e.kind = del ? Entry::DeleteSection : Entry::Section;
          e.hive = HiveFromRootName(root);
          e.segments = std::move(seg);
        } else if (tooLong) {
          e.kind = Entry::KeyTooLong;
        } else {
          e.why = root.empty() ? "no root key (HKEY_...) in the key line" : "the key name holds a control character";
        }
      } else {
        e.why = "the key line is not closed with ']'";
      }
    } else if (trimmed[0] == '"' || trimmed[0] == '@') {
      // Hex data may continue over following lines, each ending with a backslash.
      std::string logical = trimmed;
      // Finds where the name ends so that an '=' inside a quoted name is not taken as the
      // separator.
      size_t nameEnd = 0;
      std::string ignored;
      if (trimmed[0] == '@')
        nameEnd = 1;
      else if (!ParseQuoted(trimmed, nameEnd, ignored))
        nameEnd = trimmed.size();
      size_t eq = logical.find('=', nameEnd);
      std::string afterEq = eq == std::string::npos ? std::string() : Trim(logical.substr(eq + 1));
      if (StartsWithI(afterEq, 0, "hex")) {
        std::string more;
        // Each line ending with a backslash takes the next line, trimmed. e.text keeps the
        // original lines with their breaks, and e.line stays the first line's number.
        while (!logical.empty() && logical.back() == '\\' && lines.Next(more)) {
          logical.pop_back();
          e.text += "\n";
          e.text += more;
          logical += Trim(more);
        }
      }
      ParseValueLine(logical, e, unicodeFile, eightBit);
    }
    if (!fn(e)) return;
  }
}

}  // namespace

void ForEachEntry(const std::string& input, const std::function<bool(Entry&)>& fn) {
  LineReader lines(input);
  ForEachLineEntry(lines, fn);
}

// Returns false when the source cannot be rewound or a read fails. Entries read before the failure
// have already reached fn, which can also stop the pass early by returning false.
bool ForEachEntry(TextSource& source, const std::function<bool(Entry&)>& fn) {
  if (!source.Rewind()) return false;
  LineReader lines(source);
  ForEachLineEntry(lines, fn);
  return !lines.Failed();
}

// Escapes exactly the two characters ParseQuoted unescapes, so C:\x is written "C:\\x" and reads
// back unchanged.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

// name=hex(N):bytes, wrapped as the registry editor wraps them.
std::string HexLine(std::string out, const char* form, const std::string& bytes) {
  out += form;
  // The column counts the whole line so far, name and form included. After a comma, once it passes
  // 76, the line continues after a backslash, a line break and two spaces, and counting restarts
  // at 2.
  size_t column = out.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    out += buf;
    column += 2;
    if (i + 1 < bytes.size()) {
      out += ',';
      ++column;
      if (column > 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

}  // namespace

std::string FormatValue(const std::string& name, const RegValue& value) {
  // An empty name is the default value, written as '@'.
  std::string out = name.empty() ? "@" : Quote(name);
  out += '=';
  switch (value.type) {
    case ValueType::Number: {
      char buf[16];
      // Always eight hex digits, so 255 is written dword:000000ff.
      std::snprintf(buf, sizeof buf, "dword:%08x", value.number);
      return out + buf;
    }
    case ValueType::QWord: {
      std::string bytes;
      // The QWORD is split into 8 bytes, lowest first, the order ParseValueLine's little reads
      // back.
      for (int k = 0; k < 8; ++k) bytes += static_cast<char>((value.qword >> (8 * k)) & 0xFF);
      return HexLine(out, "hex(b):", bytes);
    }
    case ValueType::Binary:
      return HexLine(out, "hex:", value.bytes);
    case ValueType::ExpandString:
      return HexLine(out, "hex(2):", value.text + '\0');
    case ValueType::MultiString: {
      std::string bytes;
      for (const std::string& s : value.strings) bytes += s + '\0';
      // Each string ends with a zero and one more zero ends the list. An empty string in the list
      // would end it early when the text is read back.
      return HexLine(out, "hex(7):", bytes + '\0');
    }
    default:
      break;
  }
  // Reached for String and any other type. Text that holds a CR, LF or zero cannot stand inside
  // quotes on one line, so it is written as hex(1) with a closing zero.
  if (value.text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) return out + Quote(value.text);
  return HexLine(out, "hex(1):", value.text + '\0');
}

}  // namespace platform::regtext
