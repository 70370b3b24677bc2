#include "flockview/reports/core/hsrdatabase.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/fileutils.h"
#include "common/settingsstore.h"
#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/recordwriter.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview {

const char* const kMasterDatabaseName = "Master Database.hsr";
const char* const kSubmittedReportsName = "SubmittedHSRs.hsr";
const char* const kHsrExtension = "hsr";

namespace {

const char* const kReadingTitle = "Reading User Data";
const char* const kOpenFailedText = "Unable to open HSR database";
const char* const kOpenFailedCaption = "File error";
const char* const kNoPathText = "Invalid database filename. Try 'Save As' with a valid filename.";
const char* const kNoPathCaption = "File Error";
const char* const kAskSaveText =
    "The currently open database has been modified. Would you like to save it?";
const char* const kAskSaveCaption = "Save open database?";
const char* const kNoNewReportsText =
    "No new Health Status Reports were found during synchronization with filing location.";
const char* const kMasterFailedText =
    "Critical error. Unable to open master database file. Some downloaded reports may not have been "
    "added to database. They are temporarily stored in file: %s";
const char* const kCaption = "Flockview";
const char* const kProgramKey = "Software\\Tenvora\\Flockview\\Flockview";

// Longest line the reader holds: far more than the records of any real report line. A longer line
// (a file that cannot be a report database) is skipped to its end without being kept.
constexpr size_t kMaxLineBytes = 16u << 20;

// Reads a file line by line; the line end ("\n", also "\r\n") is not part of the line, hadEnd tells
// whether there was one, tooLong that the line passed kMaxLineBytes (it then comes back empty).
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file), buf_(1 << 16) {}
  bool Next(std::string& line, bool& hadEnd, bool& tooLong) {
    line.clear();
    hadEnd = false;
    tooLong = false;
    for (;;) {
      if (pos_ == len_) {
        len_ = std::fread(buf_.data(), 1, buf_.size(), file_);
        pos_ = 0;
        consumed_ += len_;
        if (len_ == 0) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return !line.empty() || tooLong;
        }
      }
      const char* start = buf_.data() + pos_;
      const void* nl = std::memchr(start, '\n', len_ - pos_);
      const size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : len_ - pos_;
      if (!tooLong && line.size() + n > kMaxLineBytes) {
        tooLong = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!tooLong) line.append(start, n);
      if (nl) {
        pos_ += n + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        hadEnd = true;
        return true;
      }
      pos_ = len_;
    }
  }
  uint64_t Consumed() const { return consumed_; }

 private:
  std::FILE* file_;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  uint64_t consumed_ = 0;
};

// Splits lines into record texts and hands each record to the loader.
class RecordSplitter {
 public:
  RecordSplitter(HsrRecordList& records, const HsrLoadOptions& options, HsrLoadResult& result)
      : records_(records), options_(options), result_(result) {}

  void Line(std::string_view line, bool hadEnd) {
    // A line of two characters or fewer (its line end counted) holds no record.
    if (line.size() + (hadEnd ? 1 : 0) <= 2) return;
    // Several records on one line each begin with the same field code as the first one; the
    // separator is the end of a field followed by that code.
    const char a = line[0], b = line[1];
    size_t start = 0;
    const size_t n = line.size();
    for (size_t p = 0; p + 2 < n; ++p) {
      if (line[p] == kFieldEnd && line[p + 1] == a && line[p + 2] == b) {
        Handle(line.substr(start, p + 1 - start));
        start = p + 1;
      }
    }
    Handle(line.substr(start));
  }

 private:
  void Handle(std::string_view text) {
    auto record = std::make_unique<CHSRRecord>(text);
    // A text that sets no field is no report: it is not kept (memory follows the useful content).
    if (record->SameFields(Empty())) {
      ++result_.skipped;
      return;
    }
    bool inRange = true;
    if (options_.from || options_.to) {
      std::optional<int32_t> midnight = CHSRDatabase::LocalMidnight(record->endOfPeriod);
      // A date that cannot be placed on the calendar lies outside every range.
      inRange = midnight && (!options_.from || *options_.from <= *midnight) &&
                (!options_.to || *midnight <= *options_.to);
    }
    if ((options_.skipIncluded && record->surveyIncluded != 0) || !inRange) {
      ++result_.dropped;
      return;
    }
    if (options_.users) record->userRow = options_.users->FindOrCreateRow(record->networkLogin);
    records_.push_back(std::move(record));
    ++result_.added;
  }

  static const CHSRRecord& Empty() {
    static const CHSRRecord empty{std::string_view()};
    return empty;
  }

  HsrRecordList& records_;
  const HsrLoadOptions& options_;
  HsrLoadResult& result_;
};

std::string ErrnoText(int error) { return error ? std::strerror(error) : "unknown error"; }

// Last byte of a file, or -1 when it is empty or cannot be read.
int LastByte(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  int c = -1;
  if (std::fseek(f, -1, SEEK_END) == 0) c = std::fgetc(f);
  std::fclose(f);
  return c == EOF ? -1 : c;
}

}  // namespace

std::optional<int32_t> CHSRDatabase::LocalMidnight(int32_t time) {
  std::time_t t = time;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::nullopt;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  std::time_t m = std::mktime(&tm);
  if (m == static_cast<std::time_t>(-1) && time >= 0) return std::nullopt;
  if (m < INT32_MIN || m > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(m);
}

HsrLoadResult CHSRDatabase::LoadBytes(std::string_view bytes, HsrRecordList& records,
                                      const HsrLoadOptions& options) {
  HsrLoadResult result;
  RecordSplitter splitter(records, options, result);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    bool hadEnd = nl != std::string_view::npos;
    size_t end = hadEnd ? nl : bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes)
      ++result.skipped;
    else
      splitter.Line(line, hadEnd);
    start = end + 1;
  }
  return result;
}

HsrLoadResult CHSRDatabase::Load(const std::string& path, HsrRecordList& records,
                                 const HsrLoadOptions& options, platform::UserInteraction& ui) {
  HsrLoadResult result;
  std::FILE* file = common::LoggedOpen(path, "rt");
  if (!file) {
    result.error = std::string(kOpenFailedText) + ": " + common::LastOpenText();
    ui.Message(kOpenFailedText, kOpenFailedCaption, platform::Buttons::Ok, platform::Icon::Error);
    return result;
  }
  int64_t size = common::FileSize(path);
  const int64_t kScale = 1 << 20;  // progress in MiB, so the range fits an int
  if (options.showProgress) {
    ui.ProgressOpen(kReadingTitle);
    ui.ProgressText(kReadingTitle);
    ui.ProgressRange(0, static_cast<int>(size / kScale) + 1);
  }
  RecordSplitter splitter(records, options, result);
  LineReader reader(file);
  std::string line;
  bool hadEnd = false, tooLong = false;
  uint64_t shown = 0;
  while (reader.Next(line, hadEnd, tooLong)) {
    if (tooLong)
      ++result.skipped;
    else
      splitter.Line(line, hadEnd);
    if (options.showProgress && reader.Consumed() / kScale != shown) {
      shown = reader.Consumed() / kScale;
      ui.ProgressPos(static_cast<int>(shown));
    }
  }
  if (std::ferror(file)) result.error = "Read error in " + path + ": " + ErrnoText(errno);
  common::LoggedClose(file);
  if (options.showProgress) ui.ProgressClose();
  return result;
}

std::string CHSRDatabase::WriteFile(const std::string& path, const HsrRecordList& records,
                                    const CFoundSet* onlyVisible, const VisibilityRules& rules) {
  std::string tempPath;
  int error = 0;
  std::FILE* file = common::OpenReplacement(path, &tempPath, &error);
  if (!file) return "Unable to create a temporary file beside " + path + ": " + ErrnoText(error);
  CRecordWriter writer;
  writer.AttachFile(file);
  for (size_t i = 0; i < records.size(); ++i) {
    const CHSRRecord& record = *records[i];
    if (onlyVisible && !IsVisible(record, onlyVisible->Contains(i), rules)) continue;
    record.Write(writer);
    if (writer.Failed()) break;
  }
  writer.Detach();
  if (writer.Failed() || std::fflush(file) != 0 || std::ferror(file)) {
    int e = errno;
    common::AbandonReplacement(file, tempPath);
    return "Unable to write " + path + ": " + ErrnoText(e);
  }
  // The previous version becomes the backup while the database itself stays in place, so at every
  // moment the path holds either the old or the new database.
  if (common::FileExists(path)) {
    const std::string backup = path + ".bak";
    std::remove(backup.c_str());
    if (::link(path.c_str(), backup.c_str()) != 0) {
      int e = common::CopyFile(path, backup, true);
      if (e != 0) {
        common::AbandonReplacement(file, tempPath);
        return "Unable to keep the backup " + backup + ": " + ErrnoText(e);
      }
    }
  }
  int e = common::CommitReplacement(file, tempPath, path);
  if (e != 0) return "Unable to replace " + path + ": " + ErrnoText(e);
  return {};
}

CHSRDatabase::CHSRDatabase(platform::UserInteraction& ui) : ui_(ui) {}

bool CHSRDatabase::Save(bool foundSetOnly, bool hideResolved) {
  if (path_.empty()) {
    lastError_ = kNoPathText;
    ui_.Message(kNoPathText, kNoPathCaption, platform::Buttons::Ok, platform::Icon::Error);
    return true;
  }
  VisibilityRules rules;
  rules.hideResolved = hideResolved;
  lastError_ = WriteFile(path_, records_, foundSetOnly ? &found_ : nullptr, rules);
  if (!lastError_.empty()) return true;
  modified_ = false;
  return false;
}

CHSRDatabase::SaveAsDialogText CHSRDatabase::SaveAsDialog(bool foundSetOnly) {
  SaveAsDialogText d;
  d.title = foundSetOnly ? "Save Found Set to File..." : "Save Database to File...";
  char filter[128];
  std::snprintf(filter, sizeof filter, "Health Status Reports (*.%s)|*.%s||", kHsrExtension,
                kHsrExtension);
  d.filter = filter;
  d.defaultExtension = kHsrExtension;
  d.initialFolder = platform::ToNativePath(common::SettingsStore::Instance().ReadString(
      platform::Hive::CurrentUser, kProgramKey, "DataDirectory", ""));
  return d;
}

bool CHSRDatabase::SaveAs(const std::string& path, bool foundSetOnly, bool hideResolved) {
  if (!path.empty()) {
    const std::string folder = common::FolderOfPath(path);
    if (!folder.empty())
      common::SettingsStore::Instance().WriteString(platform::Hive::CurrentUser, kProgramKey,
                                                    "DataDirectory", folder);
    path_ = path;
  }
  return Save(foundSetOnly, hideResolved);
}

bool CHSRDatabase::Close(bool dataFilesMode) {
  if (loaded_ && modified_ && !dataFilesMode) {
    platform::Answer a = ui_.Message(kAskSaveText, kAskSaveCaption, platform::Buttons::YesNoCancel,
                                     platform::Icon::Question);
    if (a == platform::Answer::Cancel) return false;
    if (a == platform::Answer::Yes) {
      bool failed = hooks_.saveCommand ? !hooks_.saveCommand() : Save(false);
      // A save that failed keeps the database open, so the edits are not thrown away.
      if (failed) return false;
    }
  }
  bool wasLoaded = loaded_;
  if (hooks_.setTitle) hooks_.setTitle("");
  records_.clear();
  found_.Reset(0, false);
  loaded_ = false;
  modified_ = false;
  if (wasLoaded && hooks_.refreshList) hooks_.refreshList();
  return true;
}

bool CHSRDatabase::Open(const std::string& path, bool refreshList, CUserTable* users) {
  if (path.empty()) return false;
  if (!Close()) return false;
  renumbered_.clear();
  if (hooks_.setTitle) hooks_.setTitle(path);
  if (hooks_.statusText) hooks_.statusText(kReadingTitle);
  HsrLoadOptions options;
  options.users = users;
  HsrLoadResult result = Load(path, records_, options, ui_);
  lastError_ = result.error;
  if (!result.error.empty()) {
    // A database that could not be read is not taken as open: saving must never replace it with
    // an empty list.
    records_.clear();
    if (hooks_.setTitle) hooks_.setTitle("");
    if (refreshList && hooks_.refreshList) hooks_.refreshList();
    return false;
  }
  Adopt(path, std::move(records_), refreshList);
  return true;
}

void CHSRDatabase::Adopt(const std::string& path, HsrRecordList records, bool refreshList) {
  records_ = std::move(records);
  renumbered_.clear();
  lastError_.clear();
  path_ = path;
  loaded_ = true;
  modified_ = NumberRecords(records_, &renumbered_);
  found_.Reset(records_.size(), true);
  if (hooks_.setTitle) hooks_.setTitle(path);
  if (refreshList && hooks_.refreshList) hooks_.refreshList();
}

bool AppendBatchToMaster(const std::string& batchPath, const std::string& masterPath, bool tellUser,
                         platform::UserInteraction& ui) {
  std::FILE* batch = common::LoggedOpen(batchPath, "rt");
  const int masterEnd = LastByte(masterPath);
  std::FILE* master = common::LoggedOpen(masterPath, "a");
  if (!batch) {
    common::LoggedClose(master);
    if (tellUser)
      ui.Message(kNoNewReportsText, kCaption, platform::Buttons::Ok, platform::Icon::Information);
    return true;
  }
  auto masterFailed = [&]() {
    char text[2048];
    std::snprintf(text, sizeof text, kMasterFailedText, batchPath.c_str());
    ui.Message(text, kCaption, platform::Buttons::Ok, platform::Icon::Error);
    return true;
  };
  if (!master) {
    common::LoggedClose(batch);
    return masterFailed();
  }
  // Whole lines are judged, whatever their length; a master whose last line has no line end gets
  // one first, so the first appended record does not join it.
  bool ok = true;
  bool needEnd = masterEnd != -1 && masterEnd != '\n';
  LineReader reader(batch);
  std::string line;
  bool hadEnd = false, tooLong = false;
  while (reader.Next(line, hadEnd, tooLong)) {
    if (tooLong) continue;  // no report line is that long
    if (line.size() + (hadEnd ? 1 : 0) < 3 || line[0] == '<') break;
    if (needEnd) {
      ok = ok && std::fputc('\n', master) != EOF;
      needEnd = false;
    }
    line += '\n';
    ok = ok && std::fwrite(line.data(), 1, line.size(), master) == line.size();
  }
  ok = ok && !std::ferror(batch);
  common::LoggedClose(batch);
  ok = ok && std::fflush(master) == 0 && ::fsync(fileno(master)) == 0;
  ok = ok && !std::ferror(master);
  common::LoggedClose(master);
  // The batch is deleted only once every line of it is safely in the master.
  if (!ok) return masterFailed();
  common::DeleteFile(batchPath);
  return false;
}

}  // namespace flockview
