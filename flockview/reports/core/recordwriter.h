#pragma once
// The record writer: encodes report fields as two code letters, the escaped value and the byte 0xFF,
// into an attached file (one record per line) or into a text owned by the caller.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace flockview {

/// The byte that ends every field of an encoded record.
constexpr char kFieldEnd = '\xFF';

class CRecordWriter {
 public:
  CRecordWriter() = default;
  CRecordWriter(const CRecordWriter&) = delete;
  CRecordWriter& operator=(const CRecordWriter&) = delete;

  /// Attaches an open file (not owned; null detaches). Fields collect in a line buffer that
  /// EndRecord writes with "\n". Detaches any caller text.
  void AttachFile(std::FILE* file);
  /// Attaches a caller's text (not owned; null detaches), which is emptied; fields are appended to
  /// it. Detaches any file.
  void AttachText(std::string* text);
  /// Detaches file and text and drops the line buffer.
  void Detach();

  /// Appends code letters + escaped value + 0xFF (nowhere when nothing is attached).
  void WriteField(int code, std::string_view value);
  /// Text form: written only when not empty.
  void WriteText(int code, std::string_view text);
  /// Int and byte form: "%d", written only when not 0.
  void WriteInt(int code, int64_t value);
  /// Flag form: "1", written only when set.
  void WriteFlag(int code, bool value);
  /// Real form, written only when not 0 (and finite): "%0.4f" below 0.01 (negative values included),
  /// else "%0.2f"; when that text would not read back as the same float, more decimals are used so a
  /// saved value never changes.
  void WriteReal(int code, float value);

  /// Ends the record: with a file, writes the line buffer and "\n" and empties the buffer.
  void EndRecord();
  /// With a file: the fields of the record in hand, which EndRecord writes (empty otherwise).
  std::string_view PendingRecord() const { return file_ ? std::string_view(line_) : std::string_view(); }

  /// True once a write to the attached file failed (cleared by AttachFile).
  bool Failed() const { return failed_; }

  /// The escaped form of a value: 0xFF becomes a space; space # % + [ ] become "%" and two lower-case
  /// hexadecimal digits; '"' becomes an apostrophe; & becomes "and"; ; becomes ","; < becomes "{";
  /// > becomes "}"; other bytes below 0x20 and bytes 0x80..0xFE become "_".
  static std::string Escape(std::string_view value);
  static void AppendEscaped(std::string& out, std::string_view value);

  /// The real form described at WriteReal ("" for 0 or a value that is not finite).
  static std::string FormatReal(float value);
  /// Reads a real the way the record decoder does (decimal number; 0 when there is none; limited to
  /// the float range).
  static float ReadReal(std::string_view text);
  /// As ReadReal, in double precision and unlimited (but finite).
  static double ReadDouble(std::string_view text);
  /// Reads an integer the way the record decoder does: optional blanks and sign, then leading
  /// digits; no digits give 0; limited to the 64-bit range.
  static int64_t ReadInteger(std::string_view text);

 private:
  std::string* Target();

  std::FILE* file_ = nullptr;
  std::string* text_ = nullptr;
  std::string line_;
  bool failed_ = false;
};

}  // namespace flockview
