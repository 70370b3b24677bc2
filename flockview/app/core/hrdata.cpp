#include "flockview/app/core/hrdata.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fileutils.h"
#include "common/textcodec.h"
#include "common/urlutil.h"
#include "flockview/app/core/accessrights.h"
#include "flockview/app/core/usertable.h"
#include "platform/progress.h"
#include "platform/safewrite.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview {

const char* const kHRNotIntegrationData = "File is not recognized as integration data";
const char* const kHRWrongFormat =
    "HR data file is either in wrong format or is inaccessible from the server";
const char* const kHROpenFailed = "!open";

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The first `count` characters of UTF-8 text.
std::string_view FirstCharacters(std::string_view text, size_t count) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count) return text.substr(0, i);
  }
  return text;
}

// Reads a file line by line ("\n" ends a line, a "\r" before it is dropped), keeping at most `keep`
// bytes of a line: the rest of a longer line is read past without being held.
class LineReader {
 public:
  LineReader(std::FILE* file, size_t keep) : file_(file), keep_(keep) {}
  bool Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == len_) {
        len_ = std::fread(buf_, 1, sizeof buf_, file_);
        pos_ = 0;
        if (len_ == 0) break;
      }
      any = true;
      const char* start = buf_ + pos_;
      const void* nl = std::memchr(start, '\n', len_ - pos_);
      const size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : len_ - pos_;
      // One byte more than kept: a "\r" at the end of a line as long as kept is dropped later.
      if (line.size() <= keep_) line.append(start, std::min(n, keep_ + 1 - line.size()));
      pos_ += n;
      if (nl) {
        ++pos_;
        break;
      }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
  }
  bool Failed() const { return std::ferror(file_) != 0; }

 private:
  std::FILE* file_;
  const size_t keep_;
  char buf_[1 << 16];
  size_t pos_ = 0, len_ = 0;
};

}  // namespace

std::vector<std::string> CHRData::SplitLine(std::string_view line) {
  std::vector<std::string> fields = SplitQuoted(line, kMaxFields);
  for (std::string& f : fields) f = std::string(Trim(f));
  return fields;
}

bool CHRData::IsHeaderLine(std::string_view line) {
  if (line.size() < 5) return false;
  static const char kPrefix[] = "pkey=";
  for (size_t i = 0; i < 5; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

std::vector<std::string> CHRData::HeaderCells(std::string_view line) {
  std::string compact;
  for (char c : line)
    if (c != ' ') compact += c;
  return SplitQuoted(compact, kMaxFields);
}

// Turns the lines of an HR text into the header and the rows of the table.
class CHRData::RowBuilder {
 public:
  RowBuilder(CUserTable& table, const UserTableConfig& config, const std::function<void()>& beforeFirstRow,
             platform::Progress& progress)
      : table_(table), config_(config), beforeFirstRow_(beforeFirstRow), progress_(progress),
        range_(std::max(1, config.progressRange)) {
    table.SetHeader(CUserTable::BuiltInHeader());
    progress.Stage("Loading User Database", range_);
  }

  // One line (no line end, in UTF-8).
  void Line(std::string_view line) {
    // A line holds at most 999 characters; the rest of a longer line is dropped, so it cannot
    // turn into a user of its own.
    line = FirstCharacters(line, kMaxLine);
    if (line.size() < 2) return;
    if (first_) {
      first_ = false;
      if (IsHeaderLine(line)) {
        table_.SetHeader(HeaderCells(line));
        return;
      }
    }
    std::vector<std::string> fields = SplitLine(line);
    if (fields.empty() || fields[0].empty()) return;  // no login, no user
    if (!rowsStarted_) {
      rowsStarted_ = true;
      if (beforeFirstRow_) beforeFirstRow_();
    }
    table_.AddRow(fields, config_.blankValue, config_.dataFolder);
    const int pos = std::min(++rowsAdded_, range_);
    progress_.Set(pos);
  }

 private:
  CUserTable& table_;
  const UserTableConfig& config_;
  const std::function<void()>& beforeFirstRow_;
  platform::Progress& progress_;
  const int range_;
  bool first_ = true;
  bool rowsStarted_ = false;
  int rowsAdded_ = 0;
};

void CHRData::ReadText(std::string_view bytes, CUserTable& table, const UserTableConfig& config,
                       const std::function<void()>& beforeFirstRow, platform::Progress& progress) {
  RowBuilder rows(table, config, beforeFirstRow, progress);
  if (bytes.substr(0, common::kUtf8Bom.size()) == common::kUtf8Bom) bytes.remove_prefix(common::kUtf8Bom.size());
  const bool utf8 = common::IsUtf8(bytes);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (utf8) {
      rows.Line(line);
    } else {
      rows.Line(common::Cp1252ToUtf8(line.substr(0, kMaxLine)));
    }
  }
}

std::string CHRData::Read(const UserTableConfig& config, CUserTable& table,
                          const std::function<void()>& beforeFirstRow,
                          platform::UserInteraction& ui, platform::Progress& progress) {
  std::string path;
  bool downloaded = false;
  if (common::IsWebAddress(config.hrLocation)) {
    path = config.downloadFolder + "/HRDataLocal." + (config.hrEncoded ? "dat" : "txt");
    std::string error = config.download ? config.download(config.hrLocation, path, config.hrEncoded)
                                        : std::string("no downloader");
    if (!error.empty()) {
      common::DeleteFile(path);
      ui.Message("Error accessing HR data file online [" + error + "].", "Error",
                 platform::Buttons::Ok, platform::Icon::Error);
      return error;
    }
    downloaded = true;
  } else {
    path = platform::ToNativePath(config.hrLocation);
  }

  // The file is read in pieces, never held whole: memory follows the rows kept, not the file.
  std::FILE* f = common::LoggedOpen(path, config.hrEncoded ? "rb" : "rt");
  if (!f) return kHROpenFailed;

  if (config.hrEncoded) {
    // The scrambled variant is the product family's own; this build reads plain files only.
    common::LoggedClose(f);
    if (downloaded) common::DeleteFile(path);
    ui.Message(kHRNotIntegrationData, "Error", platform::Buttons::Ok, platform::Icon::Error);
    return kHRNotIntegrationData;
  }
  if (downloaded) {
    char head[255];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::rewind(f);
    if (n == 0 || std::string_view(head, n).find(',') == std::string_view::npos) {
      common::LoggedClose(f);
      ui.Message(kHRWrongFormat, "Error", platform::Buttons::Ok, platform::Icon::Error);
      return kHRWrongFormat;
    }
  }
  // UTF-8 (with or without its mark) or, when the file is not UTF-8, Windows-1252.
  const bool utf8 = common::FileIsUtf8(f);
  RowBuilder rows(table, config, beforeFirstRow, progress);
  LineReader reader(f, 4 * kMaxLine + common::kUtf8Bom.size());  // 999 characters of UTF-8
  std::string line;
  bool firstLine = true;
  while (reader.Next(line)) {
    std::string_view text = line;
    if (firstLine && text.substr(0, common::kUtf8Bom.size()) == common::kUtf8Bom)
      text.remove_prefix(common::kUtf8Bom.size());
    firstLine = false;
    if (utf8)
      rows.Line(text);
    else
      rows.Line(common::Cp1252ToUtf8(text.substr(0, kMaxLine)));
  }
  const bool failed = reader.Failed();
  const int error = errno;
  common::LoggedClose(f);
  if (failed) {
    const std::string why = "HR data file " + path + " could not be read: " + platform::ErrnoWords(error);
    ui.Message(why, "Error", platform::Buttons::Ok, platform::Icon::Error);
    return why;
  }
  return {};
}

}  // namespace flockview
