/*
 * Holds a key|value text file in memory. The constructor loads it, preferring the alternative path
 * when that file exists. Lookups search the lines by prefix and edits set the dirty flag. Save
 * writes every line back through a replace-by-rename, and the allowed flag blocks all changes and
 * saves.
 */
#include "common/linefile.h"

#include <cstdio>
#include <cstdlib>

#include "common/fileutils.h"

namespace common {

namespace {
const char* const kUndefined = "-----UNDEF-----";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

LineFile::LineFile(std::string path) : path_(std::move(path)) { Load(); }

std::string LineFile::AltPath() const {
  // For example "List.txt" becomes "ListAlt.txt"; a path shorter than four characters gets "Alt"
  // in front.
  size_t cut = path_.size() >= 4 ? path_.size() - 4 : 0;
  return path_.substr(0, cut) + "Alt" + path_.substr(cut);
}

void LineFile::Load() {
  lines_.clear();
  loaded_ = false;
  std::string used = AltPath();
  // The existence check keeps a missing alternative file out of LoggedOpen, which would otherwise
  // set the last open text and error.
  FILE* file = FileExists(used) ? LoggedOpen(used, "rt") : nullptr;
  if (!file) {
    used = path_;
    file = LoggedOpen(used, "rt");
  }
  if (!file) {
    loadStatus_ = "NotExistYet:" + path_;
    return;
  }
  loadStatus_ = used;
  loaded_ = true;
  std::string line;
  bool pending = false;
  int c;
  auto finish = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A trailing carriage return from CRLF line ends is stripped before the line is cut to 511
    // bytes.
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
    lines_.push_back(line);
    line.clear();
    pending = false;
  };
  while (static_cast<int>(lines_.size()) < kMaxLines && (c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      finish();
    } else {
      pending = true;
      if (line.size() <= kMaxLineLength) line += static_cast<char>(c);
    }
  }
  // A last line without a newline still counts, but only if the 128-line limit leaves room for it.
  if (pending && static_cast<int>(lines_.size()) < kMaxLines) finish();
  LoggedClose(file);
  dirty_ = false;
}

bool LineFile::AddLine(const std::string& text) {
  if (!allowed_ || Count() >= kMaxAddedLines) return true;
  lines_.push_back(text);
  dirty_ = true;
  return false;
}

void LineFile::RemoveLine(int index) {
  if (index < 0 || index >= Count()) return;
  lines_[index] = lines_.back();
  lines_.pop_back();
  dirty_ = true;
}

void LineFile::ReplaceLine(int index, const std::string& text) {
  if (index < 0 || index >= Count() || lines_[index] == text) return;
  lines_[index] = text;
  dirty_ = true;
}

int LineFile::FindKey(const std::string& key) const {
  for (int i = 0; i < Count(); ++i)
    if (StartsWith(lines_[i], key)) return i;
  return -1;
}

std::string LineFile::Value(const std::string& key, const std::string& def) const {
  const std::string prefix = key + "|";
  for (const std::string& line : lines_)
    if (StartsWith(line, prefix)) return line.substr(prefix.size());
  return def;
}

int LineFile::Number(const std::string& key, int def) const {
  // The sentinel tells a missing key, which gives def, from a present key whose value has no
  // digits, which gives 0.
  std::string text = Value(key, kUndefined);
  if (text == kUndefined) return def;
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

bool LineFile::SetValue(const std::string& key, const std::string& value) {
  if (!allowed_) return true;
  const std::string prefix = key + "|";
  for (int i = 0; i < Count(); ++i) {
    if (StartsWith(lines_[i], prefix)) {
      // When the value is unchanged, ReplaceLine does nothing and the file stays clean, yet
      // success is still returned.
      ReplaceLine(i, prefix + value);
      return false;
    }
  }
  return AddLine(prefix + value);
}

bool LineFile::Save() {
  if (!allowed_) return true;
  if (!dirty_) return false;
  std::string folder = FolderOfPath(path_);
  if (!folder.empty()) CreateFolder(folder);
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  const std::string alt = AltPath();
  bool written = false;
  // The main path is written only while no alternative file exists, and a failure falls back to
  // the alternative. A file loaded from the alternative is therefore saved back to it.
  if (!FileExists(alt)) written = WriteFileReplacing(path_, text) == 0;
  if (!written) written = WriteFileReplacing(alt, text) == 0;
  if (!written) return true;
  dirty_ = false;
  return false;
}

}  // namespace common
