#pragma once
// A text file opened through the logged open, read line by line or written. A file opened for writing
// replaces the old one only when closed: the text goes to a temporary file in the same folder, which
// is flushed and renamed over the path by Close (or by the destructor).
#include <cstdio>
#include <string>

namespace common {

class TextFile {
 public:
  enum Mode { kRead = 1, kWrite = 2, kAppend = 3 };
  enum Status { kNothingRead = 0, kLineRead = 1, kEndReached = 2 };
  /// Longest line ReadLine returns; a longer line comes back in pieces of this size.
  static constexpr size_t kMaxLineLength = 4095;

  TextFile() = default;
  ~TextFile();  ///< closes the file (a written file is put in place)
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  /// Opens path for reading ("rt"), writing ("wt", through a temporary file) or appending ("at").
  /// False when a file is already open, the mode is unknown or the open fails (see LastOpenText()).
  bool Open(const std::string& path, int mode);
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }
  int GetMode() const { return mode_; }

  /// The next line without its line end ("\n" or "\r\n"), status kLineRead; an empty text and status
  /// kEndReached at the end (or when the file is not open for reading). A line of exactly
  /// kMaxLineLength characters comes back whole with its line end taken.
  std::string ReadLine();
  int GetStatus() const { return status_; }

  /// Writes text as it is / followed by "\n". False when not open for writing or the write fails.
  bool Write(const std::string& text);
  bool WriteLine(const std::string& text) { return Write(text + "\n"); }

  /// Closes the file. A file opened for writing is flushed and renamed over the path; returns 0 or
  /// errno (a failed write keeps the old file and reports the error). 0 when nothing is open.
  int Close();

  /// The open stream (not owned), null when closed.
  FILE* Handle() const { return file_; }

 private:
  FILE* file_ = nullptr;
  std::string path_;
  std::string tempPath_;
  int mode_ = 0;
  int status_ = kNothingRead;
  int writeError_ = 0;
  static constexpr int kNoChar = -2;
  int ahead_ = kNoChar;  ///< a character read ahead at a full piece, returned before the file's next

  int Get();
};

}  // namespace common
