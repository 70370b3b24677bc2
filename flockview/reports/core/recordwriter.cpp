#include "flockview/reports/core/recordwriter.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "flockview/reports/core/hsrrecord.h"

namespace flockview {

void CRecordWriter::AttachFile(std::FILE* file) {
  file_ = file;
  text_ = nullptr;
  line_.clear();
  failed_ = false;
}

void CRecordWriter::AttachText(std::string* text) {
  file_ = nullptr;
  text_ = text;
  line_.clear();
  if (text_) text_->clear();
}

void CRecordWriter::Detach() {
  file_ = nullptr;
  text_ = nullptr;
  line_.clear();
}

std::string* CRecordWriter::Target() {
  if (file_) return &line_;
  return text_;
}

namespace {
// The bytes a value keeps as they are (looked up, not compared one by one: every field of every
// record written passes here).
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x21; c < 0x80; ++c) plain[c] = true;
    for (unsigned char c : {'#', '%', '+', '[', ']', '"', '&', ';', '<', '>'}) plain[c] = false;
  }
};
constexpr PlainBytes kPlain;
}  // namespace

void CRecordWriter::AppendEscaped(std::string& out, std::string_view value) {
  static const char kHex[] = "0123456789abcdef";
  // Most values (numbers, logins) need no escape: runs of plain characters go in whole.
  size_t i = 0;
  while (i < value.size()) {
    size_t run = i;
    while (run < value.size() && kPlain.plain[static_cast<unsigned char>(value[run])]) ++run;
    out.append(value.data() + i, run - i);
    if (run == value.size()) break;
    i = run + 1;
    const unsigned char c = static_cast<unsigned char>(value[run]);
    switch (c) {
      case 0xFF: out += ' '; break;
      case ' ': case '#': case '%': case '+': case '[': case ']':
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
        break;
      case '"': out += '\''; break;
      case '&': out += "and"; break;
      case ';': out += ','; break;
      case '<': out += '{'; break;
      case '>': out += '}'; break;
      default:
        out += '_';  // a control character or one above 0x7F
    }
  }
}

std::string CRecordWriter::Escape(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  AppendEscaped(out, value);
  return out;
}

void CRecordWriter::WriteField(int code, std::string_view value) {
  std::string* out = Target();
  if (!out) return;
  const bool known = code >= 0 && code < 676;
  const char letters[2] = {known ? static_cast<char>('A' + code / 26) : '?', known ? static_cast<char>('A' + code % 26) : '?'};
  out->append(letters, 2);
  AppendEscaped(*out, value);
  out->push_back(kFieldEnd);
}

void CRecordWriter::WriteText(int code, std::string_view text) {
  if (!text.empty()) WriteField(code, text);
}

void CRecordWriter::WriteInt(int code, int64_t value) {
  if (value == 0) return;
  std::string* out = Target();
  if (!out) return;
  // Digits and a minus sign need no escape: code letters, number and field end go in at once.
  char buf[2 + 24 + 1];
  const bool known = code >= 0 && code < 676;
  buf[0] = known ? static_cast<char>('A' + code / 26) : '?';
  buf[1] = known ? static_cast<char>('A' + code % 26) : '?';
  char* end = std::to_chars(buf + 2, buf + sizeof buf - 1, value).ptr;
  *end++ = kFieldEnd;
  out->append(buf, static_cast<size_t>(end - buf));
}

void CRecordWriter::WriteFlag(int code, bool value) {
  if (value) WriteField(code, "1");
}

void CRecordWriter::WriteReal(int code, float value) {
  std::string text = FormatReal(value);
  if (!text.empty()) WriteField(code, text);
}

std::string CRecordWriter::FormatReal(float value) {
  if (value == 0 || !std::isfinite(value)) return {};
  // The usual forms are two decimals, or four below 0.01; a value those cannot hold (a value read
  // from another writer with more digits) gets as many decimals as it needs to read back unchanged.
  // The comparison is made in double precision, as the file's other writers make it: the float
  // nearest to 0.01 lies just below 0.01 and takes four decimals.
  int decimals = static_cast<double>(value) < 0.01 ? 4 : 2;
  char buf[128];
  for (; decimals <= 60; ++decimals) {
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
    if (n <= 0 || n >= static_cast<int>(sizeof buf)) break;
    if (ReadReal(std::string_view(buf, n)) == value) return std::string(buf, n);
  }
  int n = std::snprintf(buf, sizeof buf, "%.9e", static_cast<double>(value));
  return std::string(buf, n > 0 ? n : 0);
}

namespace {
// Index of the first character after leading blanks and an optional sign; negative tells the sign.
size_t SkipBlanksAndSign(std::string_view text, bool* negative) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  return i;
}
}  // namespace

double CRecordWriter::ReadDouble(std::string_view text) {
  bool negative = false;
  size_t i = SkipBlanksAndSign(text, &negative);
  // Only decimal forms: digits, a point, digits, an optional exponent.
  if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
    return 0;
  // Short plain decimals (no exponent, at most 15 digits) are the quotient of two exact doubles,
  // which division rounds exactly as the general reading below would.
  {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const size_t n = text.size();
    size_t j = i;
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    for (; j < n && text[j] >= '0' && text[j] <= '9'; ++j, ++digits)
      mantissa = mantissa * 10 + static_cast<uint64_t>(text[j] - '0');
    if (j < n && text[j] == '.') {
      for (++j; j < n && text[j] >= '0' && text[j] <= '9'; ++j, ++digits, ++decimals)
        mantissa = mantissa * 10 + static_cast<uint64_t>(text[j] - '0');
    }
    if (digits > 0 && digits <= 15 && !(j < n && (text[j] == 'e' || text[j] == 'E'))) {
      const double value = static_cast<double>(mantissa) / kPow10[decimals];
      return negative ? -value : value;
    }
  }
  double value = 0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), value,
                           std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: decide by the exponent's sign.
    std::string_view rest(text.data() + i, text.size() - i);
    size_t e = rest.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-';
    value = tiny ? 0 : std::numeric_limits<double>::max();
  } else if (r.ec != std::errc()) {
    value = 0;
  }
  if (!std::isfinite(value)) value = 0;
  return negative ? -value : value;
}

float CRecordWriter::ReadReal(std::string_view text) {
  double v = ReadDouble(text);
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

int64_t CRecordWriter::ReadInteger(std::string_view text) {
  bool negative = false;
  size_t i = 0;
  // Most values begin with a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') i = SkipBlanksAndSign(text, &negative);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int d = text[i] - '0';
    if (value > (kMax - d) / 10) {
      value = kMax;
      break;
    }
    value = value * 10 + d;
  }
  return negative ? -value : value;
}

void CRecordWriter::EndRecord() {
  if (!file_) return;
  line_ += '\n';
  if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size()) failed_ = true;
  line_.clear();
}

}  // namespace flockview
