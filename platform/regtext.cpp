#include "platform/regtext.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace platform::regtext {

namespace {

// Windows-1252 characters 0x80..0x9F; 0 where the code page leaves a hole.
const uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char FromUnicode(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

std::string FromUtf16Le(const std::string& bytes, size_t start) {
  std::string out;
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    uint32_t u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      i += 2;  // a surrogate pair stands for one character outside the code page
      out += '?';
      continue;
    }
    out += FromUnicode(u);
  }
  return out;
}

std::string FromUtf8(const std::string& bytes, size_t start) {
  std::string out;
  for (size_t i = start; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= bytes.size())) {
      out += '?';
      ++i;
      continue;
    }
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += FromUnicode(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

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
  size_t pos = 3;  // after "hex"
  type = 3;        // REG_BINARY
  if (pos < data.size() && data[pos] == '(') {
    size_t close = data.find(')', pos);
    if (close == std::string::npos) return false;
    std::string t = data.substr(pos + 1, close - pos - 1);
    if (t.empty() || t.size() > 8) return false;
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

void ParseValueLine(const std::string& trimmed, Entry& e, bool unicodeFile) {
  size_t pos = 0;
  std::string name;
  if (trimmed[0] == '@') {
    pos = 1;
  } else if (!ParseQuoted(trimmed, pos, name)) {
    return;  // stays Raw
  }
  while (pos < trimmed.size() && (trimmed[pos] == ' ' || trimmed[pos] == '\t')) ++pos;
  if (pos >= trimmed.size() || trimmed[pos] != '=') return;
  std::string data = Trim(trimmed.substr(pos + 1));
  if (data.empty() || !ValidValueName(name)) return;
  e.name = name;
  if (data == "-") {
    e.kind = Entry::DeleteValueEntry;
    return;
  }
  if (data[0] == '"') {
    size_t p = 0;
    std::string text;
    if (!ParseQuoted(data, p, text) || !Trim(data.substr(p)).empty()) return;
    size_t zero = text.find('\0');  // a string ends at its first zero byte
    if (zero != std::string::npos) text.resize(zero);
    e.kind = Entry::SetValue;
    e.value.type = ValueType::String;
    e.value.text = text;
    return;
  }
  if (StartsWithI(data, 0, "dword:")) {
    std::string digits = data.substr(6);
    if (digits.empty() || digits.size() > 8) return;
    uint32_t v = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    e.kind = Entry::SetValue;
    e.value.type = ValueType::Number;
    e.value.number = v;
    return;
  }
  if (StartsWithI(data, 0, "hex")) {
    int type = 0;
    std::string bytes;
    if (!ParseHexData(data, type, bytes)) return;
    if (type == 4 && bytes.size() == 4) {
      e.kind = Entry::SetValue;
      e.value.type = ValueType::Number;
      e.value.number = static_cast<uint32_t>(static_cast<unsigned char>(bytes[0])) |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
      return;
    }
    if (type == 1) {
      std::string text = unicodeFile ? FromUtf16Le(bytes, 0) : bytes;
      size_t zero = text.find('\0');
      if (zero != std::string::npos) text.resize(zero);
      e.kind = Entry::SetValue;
      e.value.type = ValueType::String;
      e.value.text = text;
      return;
    }
    e.kind = Entry::OtherValue;
    return;
  }
  // any other data stays Raw
}

}  // namespace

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
        if (segments.size() == kMaxKeyDepth) return refuse();
        segments.push_back(std::move(cur));
      }
      cur.clear();
    } else {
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
  return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::optional<Hive> HiveFromRootName(const std::string& name) {
  std::string n = Lower(name);
  if (n == "hkey_current_user" || n == "hkcu") return Hive::CurrentUser;
  if (n == "hkey_local_machine" || n == "hklm") return Hive::LocalMachine;
  return std::nullopt;
}

bool StartsWithHeader(const std::string& input) {
  // The first 4 KiB are decoded; a header line is far shorter.
  std::string start = input.substr(0, 4096);
  if (start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0xFF &&
      static_cast<unsigned char>(start[1]) == 0xFE) {
    if (start.size() % 2) start.pop_back();
    start = FromUtf16Le(start, 2);
  } else if (start.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    start = FromUtf8(start, 3);
  }
  size_t pos = 0;
  while (pos < start.size()) {
    size_t nl = start.find('\n', pos);
    std::string line = Trim(start.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (!line.empty() && line.back() == '\r') line = Trim(line.substr(0, line.size() - 1));
    if (!line.empty())
      return line == "REGEDIT4" || line.rfind("Windows Registry Editor Version 5.", 0) == 0;
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return false;
}

std::vector<Entry> Parse(const std::string& input) {
  // Text with a byte-order mark is decoded into a copy; other text is read where it is.
  std::string decoded;
  bool unicodeFile = false, bom = true;
  if (input.size() >= 2 && static_cast<unsigned char>(input[0]) == 0xFF &&
      static_cast<unsigned char>(input[1]) == 0xFE) {
    decoded = FromUtf16Le(input, 2);
  } else if (input.size() >= 3 && input.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    decoded = FromUtf8(input, 3);
  } else {
    bom = false;
  }
  const std::string& text = bom ? decoded : input;

  // The lines as views into the text (no copies).
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }

  std::vector<Entry> out;
  bool first = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view view = lines[i];
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t')) view.remove_suffix(1);
    if (view.empty()) continue;
    Entry e;
    e.text = std::string(lines[i]);
    if (!first && view[0] != ';' && view[0] != '[' && view[0] != '"' && view[0] != '@') {
      out.push_back(std::move(e));  // kept as it stands (Raw), without a second copy
      continue;
    }
    std::string trimmed(view);
    if (first) {
      first = false;
      if (trimmed == "REGEDIT4") {
        e.kind = Entry::Header;
        out.push_back(std::move(e));
        continue;
      }
      if (trimmed.rfind("Windows Registry Editor Version 5.", 0) == 0) {
        e.kind = Entry::Header;
        unicodeFile = true;
        out.push_back(std::move(e));
        continue;
      }
    }
    if (trimmed[0] == ';') {
      e.kind = Entry::Comment;
    } else if (trimmed[0] == '[') {
      size_t close = trimmed.rfind(']');
      if (close != std::string::npos && close > 1 && Trim(trimmed.substr(close + 1)).empty()) {
        std::string inner = trimmed.substr(1, close - 1);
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
        }
      }
    } else if (trimmed[0] == '"' || trimmed[0] == '@') {
      // Hex data may continue over following lines, each ending with a backslash.
      std::string logical = trimmed;
      size_t nameEnd = 0;
      std::string ignored;
      if (trimmed[0] == '@')
        nameEnd = 1;
      else if (!ParseQuoted(trimmed, nameEnd, ignored))
        nameEnd = trimmed.size();
      size_t eq = logical.find('=', nameEnd);
      std::string afterEq = eq == std::string::npos ? std::string() : Trim(logical.substr(eq + 1));
      if (StartsWithI(afterEq, 0, "hex")) {
        while (!logical.empty() && logical.back() == '\\' && i + 1 < lines.size()) {
          logical.pop_back();
          ++i;
          e.text += "\n";
          e.text += lines[i];
          logical += Trim(std::string(lines[i]));
        }
      }
      ParseValueLine(logical, e, unicodeFile);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string FormatValue(const std::string& name, const RegValue& value) {
  std::string out = name.empty() ? "@" : Quote(name);
  out += '=';
  if (value.type == ValueType::Number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", value.number);
    out += buf;
    return out;
  }
  if (value.text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) {
    out += Quote(value.text);
    return out;
  }
  out += "hex(1):";
  std::string bytes = value.text;
  bytes += '\0';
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

}  // namespace platform::regtext
