#include "common/textfile.h"

#include <cerrno>

#include "common/fileutils.h"

namespace common {

TextFile::~TextFile() { Close(); }

bool TextFile::Open(const std::string& path, int mode) {
  if (file_ || path.empty()) return false;
  switch (mode) {
    case kRead:
      file_ = LoggedOpen(path, "rt");
      break;
    case kWrite: {
      int error = 0;
      file_ = OpenReplacement(path, &tempPath_, &error);
      break;
    }
    case kAppend:
      file_ = LoggedOpen(path, "at");
      break;
    default:
      return false;
  }
  if (!file_) return false;
  path_ = path;
  mode_ = mode;
  status_ = kNothingRead;
  writeError_ = 0;
  return true;
}

std::string TextFile::ReadLine() {
  if (!file_ || mode_ != kRead) {
    status_ = kEndReached;
    return {};
  }
  std::string line;
  int c;
  bool any = false;
  while (line.size() < kMaxLineLength && (c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!any) {
    status_ = kEndReached;
    return {};
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  status_ = kLineRead;
  return line;
}

bool TextFile::Write(const std::string& text) {
  if (!file_ || mode_ == kRead) return false;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    if (!writeError_) writeError_ = errno ? errno : EIO;
    return false;
  }
  return true;
}

int TextFile::Close() {
  if (!file_) return 0;
  int result = 0;
  if (mode_ == kWrite) {
    if (writeError_) {
      AbandonReplacement(file_, tempPath_);
      result = writeError_;
    } else {
      result = CommitReplacement(file_, tempPath_, path_);
    }
  } else {
    if (mode_ == kAppend && std::fflush(file_) != 0) result = errno ? errno : EIO;
    if (!result && writeError_) result = writeError_;
    LoggedClose(file_);
  }
  file_ = nullptr;
  tempPath_.clear();
  mode_ = 0;
  return result;
}

}  // namespace common
