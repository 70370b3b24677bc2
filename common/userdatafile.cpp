#include "common/userdatafile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/fileutils.h"
#include "common/openedfile.h"
#include "platform/safewrite.h"
#include "common/localdays.h"

namespace common {

#define TENVORA_AT(field, offset) static_assert(offsetof(UserDataHeader, field) == (offset), #field)
TENVORA_AT(EmployeeId, 64);
TENVORA_AT(Department, 96);
TENVORA_AT(WindowsUserName, 160);
TENVORA_AT(Location, 224);
TENVORA_AT(Organization, 288);
TENVORA_AT(VersionText, 352);
TENVORA_AT(Carried120, 368);
TENVORA_AT(Carried159, 369);
TENVORA_AT(Carried160, 370);
TENVORA_AT(Carried162, 372);
TENVORA_AT(Carried163, 373);
TENVORA_AT(Carried164, 376);
TENVORA_AT(ChassisType, 509);
#undef TENVORA_AT

namespace {

constexpr size_t kRecordSize = sizeof(DailyRecord);
constexpr size_t kCoreSize = DailyRecord::kCoreLength;
// Largest number of records read in one go (bounds memory for oversized files).
constexpr size_t kMaxChunk = UserDataFile::kMaxRecords + 1;
// Records of days before 1999 (local time) are ignored.
constexpr int64_t kFirstAcceptedDay = LocalDays::DayNumber(1999, 1, 1);
static_assert(kFirstAcceptedDay == 10592);
constexpr int64_t kSecondsPerDay = 86400;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <size_t N>
void SetFieldText(char (&field)[N], const std::string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), n);
}

// Copies zero-terminated text of a previous-format header field (srcLen bytes at most) into a field.
template <size_t N>
void CopyOldText(char (&field)[N], const uint8_t* header, size_t offset, size_t srcLen) {
  const char* src = reinterpret_cast<const char*>(header + offset);
  const size_t n = std::min(strnlen(src, srcLen), N - 1);
  std::memset(field, 0, N);
  std::memcpy(field, src, n);
}

void MapPreviousHeader(const uint8_t* old, UserDataHeader& h) {
  CopyOldText(h.ProfileName, old, 0, 32);
  CopyOldText(h.EmployeeId, old, 32, 32);
  CopyOldText(h.Department, old, 64, 56);
  h.Carried120 = old[120];
  h.Carried159 = old[159];
  std::memcpy(&h.Carried160, old + 160, 2);
  h.Carried162 = old[162];
  h.Carried163 = old[163];
  std::memcpy(&h.Carried164, old + 164, 4);
  CopyOldText(h.WindowsUserName, old, 176, 16);
  CopyOldText(h.Location, old, 192, 16);
  CopyOldText(h.Organization, old, 208, 16);
  SetFieldText(h.VersionText, UserDataFile::FormatVersion(Load32(old + 224)));
}

// The bytes of a user data file, read front to back. A file the loader opened itself is read
// straight from its descriptor: the first 2048 bytes (a current header) in one call, the records in
// one more, each landing where it is used. A caller's stream is read with fread.
class ByteSource {
 public:
  ByteSource(FILE* f, bool direct) : f_(f), fd_(direct ? fileno(f) : -1) {
    const int fd = fileno(f);
    struct stat st {};
    // A file the loader opened was looked at by the open; no second look.
    const bool known = direct && OpenedFileStat(f, &st);
    if (fd >= 0 && (known || fstat(fd, &st) == 0) && S_ISREG(st.st_mode)) regular_ = true;
    if (regular_ && st.st_size > 0) {
      size_ = static_cast<uint64_t>(st.st_size);
      if (!direct) {
        const off_t pos = ftello(f);
        start_ = pos > 0 ? static_cast<uint64_t>(pos) : 0;
      }
    }
    if (fd_ >= 0) headLen_ = ReadDirect(head_, sizeof head_);
  }

  // Reads up to n bytes; fewer only at the end of the file or after a read error.
  size_t Read(void* dst, size_t n) {
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = std::min(n, headLen_ - headPos_);
    std::memcpy(out, head_ + headPos_, done);
    headPos_ += done;
    if (done < n) done += fd_ >= 0 ? ReadDirect(out + done, n - done) : std::fread(out + done, 1, n - done, f_);
    consumed_ += done;
    return done;
  }

  void Skip(uint64_t n) {
    const size_t fromHead = static_cast<size_t>(std::min<uint64_t>(n, headLen_ - headPos_));
    headPos_ += fromHead;
    consumed_ += fromHead;
    n -= fromHead;
    if (n == 0) return;
    if (n <= static_cast<uint64_t>(INT64_MAX)) {
      const bool sought = fd_ >= 0 ? lseek(fd_, static_cast<off_t>(n), SEEK_CUR) >= 0
                                   : fseeko(f_, static_cast<off_t>(n), SEEK_CUR) == 0;
      if (sought) {
        consumed_ += n;
        return;
      }
    }
    uint8_t buf[4096];
    while (n > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n, sizeof buf));
      const size_t got = Read(buf, want);
      n -= got;
      if (got < want) return;
    }
  }

  // Bytes left in a regular file; 0 when unknown.
  uint64_t Remaining() const {
    const uint64_t at = start_ + consumed_;
    return size_ > at ? size_ - at : 0;
  }

 private:
  size_t ReadDirect(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      const size_t asked = n - done;
      const ssize_t got = ::read(fd_, out + done, asked);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
      // A regular file gives fewer bytes than asked only at its end: no read to meet the end again.
      if (regular_ && static_cast<size_t>(got) < asked) break;
    }
    return done;
  }

  FILE* f_;
  int fd_;
  bool regular_ = false;
  uint64_t size_ = 0;
  uint64_t start_ = 0;
  uint64_t consumed_ = 0;
  uint8_t head_[8 + UserDataFile::kHeaderLength];
  size_t headLen_ = 0;
  size_t headPos_ = 0;
};

}  // namespace

// ---- Lifetime ----

UserDataFile::UserDataFile() { previousDay_.Reset(); }

UserDataFile::~UserDataFile() { std::free(records_); }

UserDataFile::UserDataFile(const UserDataFile& other)
    : header_(other.header_),
      previousDay_(other.previousDay_),
      hasPreviousDay_(other.hasPreviousDay_),
      portable_(other.portable_),
      corrupt_(other.corrupt_),
      repaired_(other.repaired_),
      replaced_(other.replaced_) {
  Reserve(other.count_);
  if (other.count_) std::memcpy(records_, other.records_, other.count_ * kRecordSize);
  count_ = other.count_;
}

UserDataFile& UserDataFile::operator=(const UserDataFile& other) {
  if (this != &other) {
    UserDataFile copy(other);
    *this = std::move(copy);
  }
  return *this;
}

UserDataFile::UserDataFile(UserDataFile&& other) noexcept
    : header_(other.header_),
      records_(other.records_),
      count_(other.count_),
      capacity_(other.capacity_),
      previousDay_(other.previousDay_),
      hasPreviousDay_(other.hasPreviousDay_),
      portable_(other.portable_),
      corrupt_(other.corrupt_),
      repaired_(other.repaired_),
      replaced_(other.replaced_) {
  other.records_ = nullptr;
  other.count_ = other.capacity_ = 0;
}

UserDataFile& UserDataFile::operator=(UserDataFile&& other) noexcept {
  if (this != &other) {
    std::free(records_);
    header_ = other.header_;
    records_ = other.records_;
    count_ = other.count_;
    capacity_ = other.capacity_;
    previousDay_ = other.previousDay_;
    hasPreviousDay_ = other.hasPreviousDay_;
    portable_ = other.portable_;
    corrupt_ = other.corrupt_;
    repaired_ = other.repaired_;
    replaced_ = other.replaced_;
    other.records_ = nullptr;
    other.count_ = other.capacity_ = 0;
  }
  return *this;
}

void UserDataFile::Reserve(size_t records) {
  if (records <= capacity_) return;
  // Records are plain bytes (trivially copyable, implicit-lifetime): raw storage is filled straight
  // from the file without first initialising it.
  void* grown = std::realloc(records_, records * kRecordSize);
  if (!grown) throw std::bad_alloc();
  records_ = static_cast<DailyRecord*>(grown);
  capacity_ = records;
}

void UserDataFile::AppendRecord(const DailyRecord& record) {
  if (count_ == capacity_) Reserve(std::max<size_t>(16, capacity_ * 2));
  records_[count_++] = record;
}

// ---- Loading ----

std::string UserDataFile::Load(const std::string& path, bool repair, std::optional<uint32_t> from,
                               std::optional<uint32_t> to) {
  return LoadWithMode(path, repair, from, to, false);
}

std::string UserDataFile::LoadLooked(const std::string& path, const struct stat& looked,
                                     std::optional<uint32_t> from, std::optional<uint32_t> to) {
  looked_ = &looked;
  std::string error = LoadWithMode(path, false, from, to, false);
  looked_ = nullptr;
  return error;
}

std::string UserDataFile::LoadDay(const std::string& path, uint32_t day, bool repair) {
  return LoadWithMode(path, repair, day, day, true);
}

std::string UserDataFile::LoadWithMode(const std::string& path, bool repair,
                                       std::optional<uint32_t> from, std::optional<uint32_t> to,
                                       bool singleDay) {
  FILE* f = looked_ ? LoggedOpenLooked(path, *looked_) : LoggedOpen(path, "rb");
  if (!f) {
    ResetForLoad(singleDay);
    if (!FileExists(path)) return kErrNoFile;
    // Why it failed, in words ("is a folder", "not a regular file", "permission denied").
    return std::string(kErrOpenFailed) + " (" + platform::ErrnoWords(LastOpenError()) + ")";
  }
  std::string error = LoadImpl(f, true, from, to, singleDay);
  LoggedClose(f);
  if (!error.empty() || !corrupt_) return error;

  if (!repair) return count_ == 0 ? kErrCorrupt : "";
  if (from || to) return kErrCorrupt;
  // Nothing readable is left: keep the damaged file as it is rather than replace it by an empty one.
  if (count_ == 0) return kErrCorrupt;
  // The repaired records replace the damaged file in one rename (the replacing writer); a write
  // killed half-way leaves the damaged file as it was and a temporary the next write removes.
  if (const std::string saveError = Save(path); !saveError.empty())
    return std::string(kErrRepairFailed) + " " + saveError;
  repaired_ = true;
  return "";
}

std::string UserDataFile::LoadFromStream(FILE* stream, std::optional<uint32_t> from,
                                         std::optional<uint32_t> to, bool singleDay) {
  std::string error = LoadImpl(stream, false, from, to, singleDay);
  if (error.empty() && corrupt_ && count_ == 0) error = kErrCorrupt;
  return error;
}

void UserDataFile::ResetForLoad(bool singleDay) {
  count_ = 0;
  portable_ = false;
  corrupt_ = false;
  repaired_ = false;
  replaced_ = false;
  header_ = UserDataHeader{};
  if (singleDay) {
    previousDay_.Reset();
    hasPreviousDay_ = false;
  }
}

std::string UserDataFile::LoadImpl(FILE* f, bool direct, std::optional<uint32_t> from,
                                   std::optional<uint32_t> to, bool singleDay) {
  ResetForLoad(singleDay);
  LocalDays::Refresh();
  ByteSource in(f, direct);

  uint8_t lead[8];
  if (in.Read(lead, 4) != 4) return kErrBadHeader;
  const uint32_t magic = Load32(lead);
  if (magic == kOldestFileMagic) return kErrOldestFormat;
  const bool current = magic == kFileMagic;
  if (!current && magic != kPreviousFileMagic) return kErrBadHeader;
  if (in.Read(lead + 4, 4) != 4) return kErrBadHeader;
  const uint32_t storedLength = Load32(lead + 4);
  const uint32_t expectedLength = current ? kHeaderLength : kPreviousHeaderLength;
  if (storedLength != expectedLength) {
    // A header of another length: its fields stay at their defaults; records follow it.
    in.Skip(storedLength);
  } else if (current) {
    if (in.Read(&header_, kHeaderLength) != kHeaderLength) {
      header_ = UserDataHeader{};
      return kErrBadHeader;
    }
  } else {
    uint8_t old[kPreviousHeaderLength];
    if (in.Read(old, sizeof old) != sizeof old) return kErrBadHeader;
    MapPreviousHeader(old, header_);
  }

  const size_t itemSize = current ? kRecordSize : kCoreSize;
  const uint64_t estimate = in.Remaining() / itemSize;
  std::vector<uint8_t> cores;  // previous format only
  LocalDays::Span span;
  size_t stored = 0;
  for (;;) {
    // One slot more than the file seems to hold, so that a single read normally meets the end.
    const size_t want =
        static_cast<size_t>(std::clamp<uint64_t>(estimate + 1, 16, kMaxChunk));
    Reserve(stored + want);
    DailyRecord* slots = records_ + stored;
    size_t got;
    if (current) {
      got = in.Read(slots, want * kRecordSize) / kRecordSize;
    } else {
      cores.resize(want * kCoreSize);
      got = in.Read(cores.data(), want * kCoreSize) / kCoreSize;
      for (size_t i = 0; i < got; ++i) {
        DailyRecord& r = slots[i];
        r = DailyRecord{};
        r.RecMagic = DailyRecord::kRecordMagic;
        r.RecLength = DailyRecord::kRecordLength;
        std::memcpy(reinterpret_cast<uint8_t*>(&r) + DailyRecord::kCoreOffset,
                    cores.data() + i * kCoreSize, kCoreSize);
      }
    }

    // Records [p, end) are new; the stored list ends at w (w <= p, so moves go downwards).
    size_t end = stored + got;
    size_t w = stored;
    for (size_t p = stored; p < end; ++p) {
      DailyRecord& r = records_[p];
      if ((current ? r.RecMagic : r.CoreMagic) != (current ? DailyRecord::kRecordMagic
                                                          : DailyRecord::kCoreMagic)) {
        corrupt_ = true;
        continue;
      }
      // The record's local day and its midnight, from the stretch of constant offset at hand.
      const int64_t t = r.Date;
      if (!span.Holds(t)) span = LocalDays::SpanInBatch(t);
      int64_t day = LocalDays::FloorDiv(t + span.off, kSecondsPerDay);
      int64_t midnight = day * kSecondsPerDay - span.off;
      if (midnight <= span.lo) midnight = LocalDays::MidnightInBatch(t, &day);
      if (day < kFirstAcceptedDay) continue;
      r.Date = static_cast<uint32_t>(midnight);
      if (from && r.Date < *from) {
        if (singleDay) {
          previousDay_ = r;
          hasPreviousDay_ = true;
        }
        continue;
      }
      if (to && r.Date > *to) continue;
      // A later record of the same day replaces the earlier one; one that goes back in time
      // removes the newer ones.
      if (w > 0 && records_[w - 1].Date >= r.Date) {
        replaced_ = true;
        do --w; while (w > 0 && records_[w - 1].Date >= r.Date);
      }
      if (w == kMaxRecords) {
        replaced_ = true;
        // Full: the oldest records go (the unread rest of the chunk moves down with the list).
        std::memmove(records_, records_ + kRecordsDroppedWhenFull,
                     (end - kRecordsDroppedWhenFull) * kRecordSize);
        w -= kRecordsDroppedWhenFull;
        p -= kRecordsDroppedWhenFull;
        end -= kRecordsDroppedWhenFull;
      }
      if (p != w) std::memcpy(&records_[w], &records_[p], kRecordSize);
      ++w;
    }
    stored = w;
    count_ = stored;
    if (got < want) break;
  }

  portable_ = header_.ChassisType >= 8 && header_.ChassisType <= 14;
  return "";
}

// ---- Saving ----

std::string UserDataFile::Save(const std::string& path) const {
  // Every failure names the file and the system's reason ("no space left on device", ...).
  auto why = [&](const char* what, int error) {
    return std::string(what) + " '" + path + "' (" + platform::ErrnoWords(error ? error : EIO) + ")";
  };
  std::string temp;
  int openError = 0;
  FILE* f = OpenReplacement(path, &temp, &openError);
  if (!f) return kErrCannotOpenForSave + path + " (" + platform::ErrnoWords(openError) + ")";
  const uint32_t lead[2] = {kFileMagic, kHeaderLength};
  if (std::fwrite(lead, sizeof lead, 1, f) != 1 || std::fwrite(&header_, sizeof header_, 1, f) != 1) {
    const int e = errno;
    AbandonReplacement(f, temp);
    return why(kErrWritingHeader, e);
  }
  if (count_ > 0 && std::fwrite(records_, kRecordSize, count_, f) != count_) {
    const int e = errno;
    AbandonReplacement(f, temp);
    return why(kErrWritingRecord, e);
  }
  // Flushing (and so writing the records) or replacing the file failed: the old file stays.
  if (const int e = CommitReplacement(f, temp, path); e != 0) return why(kErrWritingRecord, e);
  return "";
}

// ---- Header ----

std::string UserDataFile::ProfileName() const { return FieldText(header_.ProfileName); }
std::string UserDataFile::EmployeeId() const { return FieldText(header_.EmployeeId); }
std::string UserDataFile::Department() const { return FieldText(header_.Department); }
std::string UserDataFile::WindowsUserName() const { return FieldText(header_.WindowsUserName); }
std::string UserDataFile::Location() const { return FieldText(header_.Location); }
std::string UserDataFile::Organization() const { return FieldText(header_.Organization); }
std::string UserDataFile::VersionText() const { return FieldText(header_.VersionText); }
void UserDataFile::SetProfileName(const std::string& t) { SetFieldText(header_.ProfileName, t); }
void UserDataFile::SetEmployeeId(const std::string& t) { SetFieldText(header_.EmployeeId, t); }
void UserDataFile::SetDepartment(const std::string& t) { SetFieldText(header_.Department, t); }
void UserDataFile::SetWindowsUserName(const std::string& t) { SetFieldText(header_.WindowsUserName, t); }
void UserDataFile::SetLocation(const std::string& t) { SetFieldText(header_.Location, t); }
void UserDataFile::SetOrganization(const std::string& t) { SetFieldText(header_.Organization, t); }
void UserDataFile::SetVersionText(const std::string& t) { SetFieldText(header_.VersionText, t); }

// ---- Version numbers ----

std::string UserDataFile::FormatVersion(uint32_t packed) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "v%d.%d.%d", static_cast<int>(packed >> 18),
                              static_cast<int>((packed >> 14) & 0xF),
                              static_cast<int>((packed >> 8) & 0x3F));
  std::string result(text, static_cast<size_t>(n));
  const char letter = static_cast<char>(packed & 0xFF);
  if (letter != 0) result += letter;
  return result;
}

uint32_t UserDataFile::PackVersion(uint32_t major, uint32_t minor, uint32_t build, uint8_t letter) {
  return ((major * 16u + minor) * 64u + build) * 256u + letter;
}

uint32_t UserDataFile::ParseVersion(const std::string& text) {
  if (text.empty()) return 0;
  size_t i = 1;
  auto number = [&](bool* any) {
    uint32_t v = 0;
    *any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10u + static_cast<uint32_t>(text[i] - '0');
      ++i;
      *any = true;
    }
    return v;
  };
  bool any = false;
  uint32_t major = number(&any), minor = 0, build = 0;
  uint8_t letter = 0;
  if (any && i < text.size() && text[i] == '.') {
    ++i;
    minor = number(&any);
    if (any && i < text.size() && text[i] == '.') {
      ++i;
      build = number(&any);
      if (any && i < text.size()) letter = static_cast<uint8_t>(text[i]);
    }
  }
  return PackVersion(major, minor, build, letter);
}

}  // namespace common
