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
      file_ = OpenReplacement(path, &tempPath_, &error, "wt");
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
  ahead_ = kNoChar;
  return true;
}

int TextFile::Get() {
  if (ahead_ != kNoChar) {
    int c = ahead_;
    ahead_ = kNoChar;
    return c;
  }
  return std::fgetc(file_);
}

std::string TextFile::ReadLine() {
  if (!file_ || mode_ != kRead) {
    status_ = kEndReached;
    return {};
  }
  std::string line;
  int c = EOF;
  bool any = false;
  bool ended = false;  // the line end was read
  while (line.size() < kMaxLineLength && (c = Get()) != EOF) {
    any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    line += static_cast<char>(c);
  }
  if (!any) {
    status_ = kEndReached;
    return {};
  }
  bool atEnd = !ended && c == EOF;
  if (!ended && !atEnd) {
    // The piece is full. A line that just fills it keeps its line end ("\n", or "\r\n" whether or
    // not the piece took the "\r"), rather than leaving it for an empty line after it.
    c = Get();
    if (c == '\n') {
      ended = true;
    } else if (c == '\r' && line.back() != '\r') {
      int next = Get();
      if (next == '\n') {
        ended = true;
      } else {
        if (next != EOF) std::ungetc(next, file_);
        ahead_ = '\r';
      }
    } else if (c == EOF) {
      atEnd = true;
    } else {
      ahead_ = c;
    }
  }
  // A "\r" before the line end (or the end of the file) is part of the line end.
  if ((ended || atEnd) && !line.empty() && line.back() == '\r') line.pop_back();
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
  ahead_ = kNoChar;
  return result;
}

}  // namespace common
