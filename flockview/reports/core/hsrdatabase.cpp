#include "flockview/reports/core/hsrdatabase.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "common/fileutils.h"
#include "common/openfailure.h"
#include "common/settingsstore.h"
#include "flockview/reports/core/userrow.h"
#include "flockview/reports/core/recordwriter.h"
#include "platform/progress.h"
#include "platform/safewrite.h"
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

// Local midnight of a time, remembering the days asked for: the records of one file end on a few
// hundred days at most, and the calendar conversion is the dearest step of a ranged load.
class MidnightCache {
 public:
  std::optional<int32_t> Of(int32_t time) {
    if (last_ < days_.size() && days_[last_].lo <= time && time < days_[last_].hi)
      return static_cast<int32_t>(days_[last_].lo);
    auto it = std::upper_bound(days_.begin(), days_.end(), static_cast<int64_t>(time),
                               [](int64_t t, const Day& d) { return t < d.lo; });
    if (it != days_.begin() && time < std::prev(it)->hi) {
      last_ = static_cast<size_t>(std::prev(it) - days_.begin());
      return static_cast<int32_t>(days_[last_].lo);
    }
    std::optional<int32_t> midnight = CHSRDatabase::LocalMidnight(time);
    if (midnight) Remember(*midnight, time);
    return midnight;
  }

 private:
  struct Day {
    int64_t lo, hi;  // [midnight, next midnight)
  };
  static bool IsMidnight(int64_t t, int* yday) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return false;
    *yday = tm.tm_yday;
    return tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0;
  }
  // Keeps [midnight, next midnight) when both are true midnights of consecutive days and time lies
  // between them; days whose midnight the clock skips are not kept. Kept days never overlap.
  void Remember(int32_t midnight, int32_t time) {
    std::optional<int32_t> next = CHSRDatabase::LocalMidnight(static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, static_cast<int64_t>(midnight) + 36 * 3600)));
    int day = 0, nextDay = 0;
    if (!next || *next <= midnight || time < midnight || time >= *next) return;
    if (!IsMidnight(midnight, &day) || !IsMidnight(*next, &nextDay) || day == nextDay) return;
    if (days_.size() >= kMostDays) days_.clear();
    auto it = std::upper_bound(days_.begin(), days_.end(), static_cast<int64_t>(midnight),
                               [](int64_t t, const Day& d) { return t < d.lo; });
    // A day that overlaps one kept already (which cannot happen for true days) is not kept.
    if (it != days_.begin() && std::prev(it)->hi > midnight) return;
    if (it != days_.end() && it->lo < *next) return;
    last_ = static_cast<size_t>(days_.insert(it, Day{midnight, *next}) - days_.begin());
  }

  static constexpr size_t kMostDays = 4096;
  std::vector<Day> days_;  // by start
  size_t last_ = 0;
};

// Splits lines into record texts and hands each record to the loader. User rows are not linked
// here (see LinkUsers), so that splitters may run on several threads.
class RecordSplitter {
 public:
  RecordSplitter(HsrRecordList& records, const HsrLoadOptions& options, HsrLoadResult& result)
      : records_(records),
        options_(options),
        result_(result),
        maxLine_(options.maxLineBytes > 0 ? options.maxLineBytes : kMaxLineBytes) {}

  // Every line of bytes ("\n" or "\r\n" ends a line; the last may have no end).
  void Lines(std::string_view bytes) {
    size_t start = 0;
    while (start < bytes.size()) {
      const void* hit = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
      bool hadEnd = hit != nullptr;
      size_t end = hadEnd ? static_cast<const char*>(hit) - bytes.data() : bytes.size();
      std::string_view line = bytes.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A line longer than any report database holds is no report data.
      if (line.size() > maxLine_) {
        ++result_.skipped;
        ++result_.foreignLines;
      }
      else
        Line(line, hadEnd);
      start = end + 1;
    }
  }

  void Line(std::string_view line, bool hadEnd) {
    // A line of two characters or fewer (its line end counted) holds no record.
    if (line.size() + (hadEnd ? 1 : 0) <= 2) return;
    // Text or binary data in a report file is no report: its bytes are not read as fields.
    if (ReportRecordsInLine(line, false) == 0) {
      ++result_.foreignLines;
      return;
    }
    // Several records on one line each begin with the same field code as the first one; the
    // separator is the end of a field followed by that code. Each record is read where it stands
    // and its end found in the same pass.
    for (size_t start = 0; start < line.size();) {
      auto record = std::make_unique<CHSRRecord>();
      start += record->DecodeLeading(line.substr(start));
      Keep(std::move(record));
    }
  }

 private:
  void Keep(std::unique_ptr<CHSRRecord> record) {
    // A text that sets no field is no report: it is not kept (memory follows the useful content).
    if (record->SameFields(Empty())) {
      ++result_.skipped;
      return;
    }
    bool inRange = true;
    if (options_.from || options_.to) {
      std::optional<int32_t> midnight = midnights_.Of(record->endOfPeriod);
      // A date that cannot be placed on the calendar lies outside every range.
      inRange = midnight && (!options_.from || *options_.from <= *midnight) &&
                (!options_.to || *midnight <= *options_.to);
    }
    if ((options_.skipIncluded && record->surveyIncluded != 0) || !inRange) {
      ++result_.dropped;
      return;
    }
    // Rows the table knows already are found here, on the parsing threads (reading the table
    // only); LinkUsers creates the rows of the other logins afterwards, in list order.
    if (options_.users) record->userRow = options_.users->FindRow(record->NetworkLogin());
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
  const size_t maxLine_;
  MidnightCache midnights_;
};

// Links the records from index `from` on that have no user row yet to their rows, in list order
// (rows are created in the order their logins first appear).
void LinkUsers(HsrRecordList& records, size_t from, const HsrLoadOptions& options) {
  if (!options.users) return;
  for (size_t i = from; i < records.size(); ++i) {
    CHSRRecord& record = *records[i];
    if (record.userRow) continue;
    // Records of one login often follow each other.
    if (i > from && records[i - 1]->NetworkLogin() == record.NetworkLogin())
      record.userRow = records[i - 1]->userRow;
    else
      record.userRow = options.users->FindOrCreateRow(record.NetworkLogin());
  }
}

// Parses whole lines on `threads` threads: the block is cut at line ends into one piece per thread,
// each piece parsed into its own list, and the lists appended in order.
void ParseBlock(std::string_view block, int threads, HsrRecordList& records,
                const HsrLoadOptions& options, HsrLoadResult& result) {
  constexpr size_t kLeastPiece = 256 * 1024;  // smaller pieces are not worth a thread
  std::vector<std::string_view> pieces;
  size_t start = 0;
  const size_t want = std::max(kLeastPiece, block.size() / static_cast<size_t>(std::max(1, threads)) + 1);
  while (start < block.size()) {
    size_t end = start + want;
    if (end >= block.size() || static_cast<int>(pieces.size()) + 1 >= threads) {
      end = block.size();
    } else {
      const void* nl = std::memchr(block.data() + end, '\n', block.size() - end);
      end = nl ? static_cast<const char*>(nl) - block.data() + 1 : block.size();
    }
    pieces.push_back(block.substr(start, end - start));
    start = end;
  }
  if (pieces.size() <= 1) {
    RecordSplitter(records, options, result).Lines(block);
    return;
  }
  std::vector<HsrRecordList> lists(pieces.size());
  std::vector<HsrLoadResult> counts(pieces.size());
  // Each piece is parsed into a list and counts of the thread's own (neighbouring slots of the
  // shared vectors would share cache lines) and handed over at the end.
  auto parse = [&](size_t i) {
    HsrRecordList list;
    HsrLoadResult count;
    RecordSplitter(list, options, count).Lines(pieces[i]);
    lists[i] = std::move(list);
    counts[i] = std::move(count);
  };
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < pieces.size(); ++i) helpers.emplace_back(parse, i);
  parse(0);
  for (std::thread& t : helpers) t.join();
  size_t total = records.size();
  for (const HsrRecordList& l : lists) total += l.size();
  records.reserve(total);
  for (size_t i = 0; i < pieces.size(); ++i) {
    for (auto& r : lists[i]) records.push_back(std::move(r));
    result.added += counts[i].added;
    result.dropped += counts[i].dropped;
    result.skipped += counts[i].skipped;
    result.foreignLines += counts[i].foreignLines;
  }
}

std::string ErrnoText(int error) { return error ? platform::ErrnoWords(error) : "unknown error"; }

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

size_t ReportRecordsInLine(std::string_view line, bool written) {
  if (line.size() < 3) return 0;
  if (written && (line.back() != kFieldEnd || !FindHsrField(FieldCode(line.substr(0, 2))))) return 0;
  if (line.find(kFieldEnd) == std::string_view::npos) return 0;
  const char a = line[0], b = line[1];
  size_t records = 1;
  for (size_t start = 0; start < line.size();) {
    size_t end = line.find(kFieldEnd, start);
    if (end == std::string_view::npos) end = line.size();  // a last field without its end
    if (end - start < 2 || FieldCode(line.substr(start, 2)) < 0) return 0;
    start = end + 1;
    if (start + 1 < line.size() && line[start] == a && line[start + 1] == b) ++records;
  }
  return records;
}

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
  const size_t first = records.size();
  RecordSplitter(records, options, result).Lines(bytes);
  LinkUsers(records, first, options);
  return result;
}

HsrLoadResult CHSRDatabase::Load(const std::string& path, HsrRecordList& records,
                                 const HsrLoadOptions& options, platform::UserInteraction& ui) {
  HsrLoadResult result;
  std::FILE* file = common::LoggedOpen(path, "rt");
  if (!file) {
    // The fixed text, then the file and the system's reason.
    const std::string why = common::LastOpenWords();
    result.error = std::string(kOpenFailedText) + ": " + why;
    ui.Message(std::string(kOpenFailedText) + " '" + path + "': " + why, kOpenFailedCaption,
               platform::Buttons::Ok, platform::Icon::Error);
    return result;
  }
  const int64_t size = common::FileSize(path);
  platform::Progress* progress = options.progress;
  if (progress) progress->Stage(kReadingTitle, size);
  int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, 16);
  const size_t blockBytes = options.blockBytes > 0 ? options.blockBytes : size_t{8} << 20;

  const size_t maxLine = options.maxLineBytes > 0 ? options.maxLineBytes : kMaxLineBytes;

  // Blocks end at a line end; the part of a line beyond it (`kept` bytes) starts the next block. A
  // line longer than a block makes the block grow until the line is whole, but no further than the
  // longest line kept: the rest of a longer line is read past without being kept (memory stays
  // bounded on a file without line breaks). The buffer is not cleared before reading.
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  size_t kept = 0;
  bool skipping = false;  // inside a line too long to keep
  uint64_t consumed = 0;
  bool end = false;
  while (!end) {
    if (progress && progress->Cancelled()) {
      result.cancelled = true;
      break;
    }
    if (capacity < kept + blockBytes) {
      const size_t bound = maxLine + 1 + blockBytes;
      const size_t grown = std::max(kept + blockBytes, std::min(capacity * 2, bound));
      std::unique_ptr<char[]> larger(new char[grown]);
      if (kept) std::memcpy(larger.get(), buffer.get(), kept);
      buffer = std::move(larger);
      capacity = grown;
    }
    char* const data = buffer.get();
    const size_t n = std::fread(data + kept, 1, blockBytes, file);
    consumed += n;
    end = n < blockBytes;
    const size_t size = kept + n;
    size_t begin = 0;
    if (skipping) {
      const void* nl = std::memchr(data, '\n', size);
      if (!nl) {
        if (end) {  // the long line ends with the file
          ++result.skipped;
          ++result.foreignLines;
        }
        if (progress) progress->Set(static_cast<int64_t>(consumed));
        continue;
      }
      begin = static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
      skipping = false;
      ++result.skipped;
      ++result.foreignLines;
    }
    size_t cut = size;
    if (!end) {
      // Only the bytes just read can hold a line end: the kept part has none.
      const size_t from = std::max(kept, begin);
      const size_t nl = std::string_view(data + from, size - from).rfind('\n');
      if (nl == std::string_view::npos) {
        kept = size - begin;
        if (begin) std::memmove(data, data + begin, kept);
        // A kept part longer than a line may be (a "\r" before its end allowed for) is no report.
        if (kept > maxLine + 1) {
          skipping = true;
          kept = 0;
        }
        if (progress) progress->Set(static_cast<int64_t>(consumed));
        continue;
      }
      cut = from + nl + 1;
    }
    const size_t first = records.size();
    ParseBlock(std::string_view(data + begin, cut - begin), threads, records, options, result);
    LinkUsers(records, first, options);
    kept = size - cut;
    if (kept) std::memmove(data, data + cut, kept);
    if (kept > maxLine + 1) {
      skipping = true;
      kept = 0;
    }
    if (progress) progress->Set(static_cast<int64_t>(consumed));
  }
  if (std::ferror(file)) result.error = "Read error in " + path + ": " + platform::ErrnoWords(errno);
  common::LoggedClose(file);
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

bool CHSRDatabase::Open(const std::string& path, bool refreshList, CUserRows* users,
                        platform::Progress* progress) {
  if (path.empty()) return false;
  if (!Close()) return false;
  renumbered_.clear();
  if (hooks_.setTitle) hooks_.setTitle(path);
  if (hooks_.statusText) hooks_.statusText(kReadingTitle);
  HsrLoadOptions options;
  options.users = users;
  options.progress = progress;
  HsrLoadResult result = Load(path, records_, options, ui_);
  lastError_ = result.error;
  lastLoad_ = result;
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
                         platform::UserInteraction& ui, BatchAppendCounts* counts,
                         const std::string& source) {
  BatchAppendCounts own;
  BatchAppendCounts& c = counts ? *counts : own;
  c = BatchAppendCounts();
  const std::string named = source.empty() ? "'" + batchPath + "'" : source;
  std::FILE* batch = common::LoggedOpen(batchPath, "rt");
  const int masterEnd = LastByte(masterPath);
  const bool masterExisted = common::FileExists(masterPath);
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
  // Whole lines are judged, whatever their length; only report records are copied. A master whose
  // last line has no line end gets one before the first appended record, so that it does not join
  // it.
  bool ok = true;
  bool needEnd = masterEnd != -1 && masterEnd != '\n';
  LineReader reader(batch);
  std::string line;
  bool hadEnd = false, tooLong = false;
  while (reader.Next(line, hadEnd, tooLong)) {
    if (tooLong) {  // no report line is that long
      ++c.foreignLines;
      continue;
    }
    if (line.size() + (hadEnd ? 1 : 0) < 3 || line[0] == '<') break;
    const size_t records = ReportRecordsInLine(line, true);
    if (records == 0) {
      ++c.foreignLines;
      continue;
    }
    c.records += static_cast<int64_t>(records);
    if (needEnd) {
      ok = ok && std::fputc('\n', master) != EOF;
      needEnd = false;
    }
    line += '\n';
    ok = ok && std::fwrite(line.data(), 1, line.size(), master) == line.size();
  }
  const int readError = std::ferror(batch) ? errno : 0;
  common::LoggedClose(batch);
  ok = ok && std::fflush(master) == 0 && ::fsync(fileno(master)) == 0;
  ok = ok && !std::ferror(master);
  common::LoggedClose(master);
  if (readError) {
    ui.Message("Unable to read " + named + ": " + ErrnoText(readError) +
                   ". Some reports may not have been added to the master database.",
               kCaption, platform::Buttons::Ok, platform::Icon::Error);
    return true;
  }
  // The batch is deleted only once every line of it is safely in the master.
  if (!ok) return masterFailed();
  if (c.records == 0 && c.foreignLines > 0) {
    c.notReportFile = true;
    if (!masterExisted) std::remove(masterPath.c_str());
    std::string text = named + " is not a report file: none of its " + std::to_string(c.foreignLines) +
                       (c.foreignLines == 1 ? " line is" : " lines is") +
                       " a report record. The master database was left as it was.";
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    ui.Message(text, kCaption, platform::Buttons::Ok, platform::Icon::Error);
    return true;
  }
  if (c.foreignLines > 0) {
    ui.Message(std::to_string(c.foreignLines) + (c.foreignLines == 1 ? " line of " : " lines of ") +
                   named + (c.foreignLines == 1 ? " is not a report record" : " are not report records") +
                   " and " + (c.foreignLines == 1 ? "was" : "were") + " not added to the master database.",
               kCaption, platform::Buttons::Ok, platform::Icon::Warning);
  }
  common::DeleteFile(batchPath);
  return false;
}

}  // namespace flockview
