#pragma once
// Reading and writing the text of registry files (REGEDIT4 and "Windows Registry Editor Version
// 5.00"): used by the hive files, by import/export and by the tenvora-reg tool.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace platform::regtext {

/// ASCII lower case (registry names compare case-insensitively).
std::string Lower(std::string s);
bool IEquals(const std::string& a, const std::string& b);

/// Splits "Software\\Tenvora\\Settings\\" into its segments (empty segments dropped).
/// False when a segment holds a control character or the path is deeper or longer than a registry
/// holds (kMaxKeyDepth, kMaxKeyNameLength, kMaxKeyPathLength; *tooLong is then set when given).
bool SplitKeyPath(const std::string& path, std::vector<std::string>& segments, bool* tooLong = nullptr);
/// False when the value name cannot be stored (line breaks or zero bytes).
bool ValidValueName(const std::string& name);

/// "HKEY_CURRENT_USER"/"HKCU" and "HKEY_LOCAL_MACHINE"/"HKLM", any case; nullopt for other roots.
std::optional<Hive> HiveFromRootName(const std::string& name);

/// One logical line of a registry file.
struct Entry {
  enum Kind {
    Header,            ///< "REGEDIT4" or "Windows Registry Editor Version 5.00" (first line only)
    Section,           ///< [ROOT\\key]; hive is nullopt for a root we do not keep
    DeleteSection,     ///< [-ROOT\\key]
    SetValue,          ///< "name"="text", "name"=dword:..., hex values of the types kept, @=...
    DeleteValueEntry,  ///< "name"=-
    OtherValue,        ///< a value of a type we do not keep (hex(0), hex(5), hex(8)...); why says which
    Comment,           ///< ; comment
    Raw,               ///< anything that could not be parsed; why says what is wrong
    KeyTooLong,        ///< [ROOT\\key] or [-ROOT\\key] naming a key deeper or longer than allowed
  };
  Kind kind = Raw;
  std::string text;  ///< the line(s) exactly as read (continuation lines joined with '\n')
  std::optional<Hive> hive;
  std::vector<std::string> segments;
  std::string name;  ///< value name ("" for @)
  RegValue value;
  size_t line = 0;   ///< the 1-based line number where the entry starts
  std::string why;   ///< for Raw and OtherValue: why the line is not a value we keep
};

/// True when the text's first non-blank line (after a byte-order mark) is a registry file header.
/// Looks at the start of the text only.
bool StartsWithHeader(const std::string& bytes);

/// Registry text read a piece at a time, from its start as often as a reader needs it, so that a
/// large file is never held whole.
class TextSource {
 public:
  virtual ~TextSource() = default;
  /// Back to the start of the text; false when it cannot be read again.
  virtual bool Rewind() = 0;
  /// Up to n bytes into buffer: how many (0 at the end of the text), -1 when reading failed.
  virtual long Read(char* buffer, size_t n) = 0;
};

/// The same test on the start of a source (read from its start; the source is left part-read).
/// *readFailed (when given) tells a start that could not be read from one that is no header.
bool StartsWithHeader(TextSource& source, bool* readFailed = nullptr);

/// Parses registry file text. Text is UTF-8 inside: a UTF-16LE file (byte-order mark FF FE, as the
/// Windows registry editor writes) is decoded; in other files every name and string that is not
/// valid UTF-8 is read as Windows-1252 (the 8-bit files of the Windows editor), so that a hive
/// holds one encoding. String data of hex(1), hex(2) and hex(7) values is UTF-16LE in files with
/// the version 5 header, else 8-bit text read the same way.
/// Blank lines are dropped. The first entry is a Header only when the text begins with one.
std::vector<Entry> Parse(const std::string& bytes);
/// The same, one entry at a time (only the entry in hand is held); stops when fn returns false.
void ForEachEntry(const std::string& bytes, const std::function<bool(Entry&)>& fn);
/// The same over a source read from its start in pieces: only the line in hand and one piece are
/// held. False when the source could not be rewound or read (the entries so far were handed on).
bool ForEachEntry(TextSource& source, const std::function<bool(Entry&)>& fn);

/// The text as UTF-8: itself when it is valid UTF-8, else read as Windows-1252.
std::string Utf8Text(const std::string& text);

/// "name"="text" with \\ and \" escaped, @= for the default value, dword:0000001e for numbers,
/// hex(2): (expandable string), hex: (binary), hex(7): (multi-string) and hex(b): (QWORD) bytes for
/// the other types, strings as UTF-8 with their terminating zero; strings holding line breaks or
/// zero bytes are written as hex(1): bytes so the file stays intact.
std::string FormatValue(const std::string& name, const RegValue& value);

/// The text between double quotes, with backslash and double quote escaped.
std::string Quote(const std::string& text);

}  // namespace platform::regtext
