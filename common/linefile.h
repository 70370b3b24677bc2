#pragma once
// A small text file of "key|value" lines kept in memory. It is loaded when created: from the
// alternative file (the path with "Alt" before its extension, e.g. "ListAlt.txt" beside "List.txt")
// when that exists, else from the path itself. Saving writes back where it was found.
#include <string>
#include <vector>

namespace common {

class LineFile {
 public:
  static constexpr int kMaxLines = 128;        ///< lines read from a file
  static constexpr int kMaxAddedLines = 127;   ///< lines the program may hold after adding
  static constexpr size_t kMaxLineLength = 511;  ///< longer lines are cut when read

  /// Loads the file (see LoadStatus()).
  explicit LineFile(std::string path);

  const std::string& Path() const { return path_; }
  /// The path with "Alt" inserted before its last four characters.
  std::string AltPath() const;
  /// The path the lines came from, or "NotExistYet:" + path when no file could be read.
  const std::string& LoadStatus() const { return loadStatus_; }
  bool Loaded() const { return loaded_; }
  bool Dirty() const { return dirty_; }
  /// Changes and saves are refused while not allowed (allowed when created).
  bool Allowed() const { return allowed_; }
  void SetAllowed(bool allowed) { allowed_ = allowed; }

  const std::vector<std::string>& Lines() const { return lines_; }
  int Count() const { return static_cast<int>(lines_.size()); }

  /// Appends a line. True when REFUSED (not allowed, or 127 lines held already).
  bool AddLine(const std::string& text);
  /// Removes a line; the last line moves into its place (order is not kept). Bad indexes are ignored.
  void RemoveLine(int index);
  /// Replaces a line when the text differs.
  void ReplaceLine(int index, const std::string& text);

  /// Index of the first line that begins with key, or -1.
  int FindKey(const std::string& key) const;
  /// The text after key + "|" of the first line that begins with key + "|", or def.
  std::string Value(const std::string& key, const std::string& def) const;
  /// The leading decimal number of Value(key) (0 when it has none), or def when the key is missing.
  int Number(const std::string& key, int def) const;
  /// Replaces the first key + "|" line or adds one. True when REFUSED.
  bool SetValue(const std::string& key, const std::string& value);

  /// Writes the lines (each followed by "\n") when changed, creating the folder. The alternative file
  /// is written when it exists or when the path cannot be written. True on FAILURE or when not allowed.
  bool Save();

 private:
  void Load();

  std::string path_;
  std::vector<std::string> lines_;
  bool allowed_ = true;
  bool dirty_ = false;
  bool loaded_ = false;
  std::string loadStatus_ = "Err1";
};

}  // namespace common
