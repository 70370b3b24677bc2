#include "common/userdatafile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/fileutils.h"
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
constexpr uint32_t kFirstAcceptedYear = 1999;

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

// Skips n bytes of the stream (seeking when it can, else reading them).
void Skip(FILE* f, uint64_t n) {
  if (n <= static_cast<uint64_t>(INT64_MAX) && fseeko(f, static_cast<off_t>(n), SEEK_CUR) == 0) return;
  uint8_t buf[4096];
  while (n > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, sizeof buf));
    const size_t got = std::fread(buf, 1, want, f);
    n -= got;
    if (got < want) return;
  }
}

// Bytes left in a regular file from the current position; 0 when unknown.
uint64_t RemainingBytes(FILE* f) {
  const int fd = fileno(f);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t pos = ftello(f);
  if (pos < 0 || st.st_size <= pos) return 0;
  return static_cast<uint64_t>(st.st_size - pos);
}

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
      repaired_(other.repaired_) {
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
      repaired_(other.repaired_) {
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

std::string UserDataFile::LoadDay(const std::string& path, uint32_t day, bool repair) {
  return LoadWithMode(path, repair, day, day, true);
}

std::string UserDataFile::LoadWithMode(const std::string& path, bool repair,
                                       std::optional<uint32_t> from, std::optional<uint32_t> to,
                                       bool singleDay) {
  FILE* f = LoggedOpen(path, "rb");
  if (!f) {
    ResetForLoad(singleDay);
    return FileExists(path) ? kErrOpenFailed : kErrNoFile;
  }
  std::string error = LoadImpl(f, from, to, singleDay);
  LoggedClose(f);
  if (!error.empty() || !corrupt_) return error;

  if (!repair) return count_ == 0 ? kErrCorrupt : "";
  if (from || to) return kErrCorrupt;
  // Nothing readable is left: keep the damaged file as it is rather than replace it by an empty one.
  if (count_ == 0) return kErrCorrupt;
  const std::string repairedPath = path + ".rec";
  if (!Save(repairedPath).empty()) {
    DeleteFile(repairedPath, true);
    return kErrRepairFailed;
  }
  // The repaired copy is complete; it now replaces the damaged file in one rename.
  if (MoveFile(repairedPath, path)) {
    DeleteFile(repairedPath, true);
    return kErrRepairFailed;
  }
  repaired_ = true;
  return "";
}

std::string UserDataFile::LoadFromStream(FILE* stream, std::optional<uint32_t> from,
                                         std::optional<uint32_t> to, bool singleDay) {
  std::string error = LoadImpl(stream, from, to, singleDay);
  if (error.empty() && corrupt_ && count_ == 0) error = kErrCorrupt;
  return error;
}

void UserDataFile::ResetForLoad(bool singleDay) {
  count_ = 0;
  portable_ = false;
  corrupt_ = false;
  repaired_ = false;
  header_ = UserDataHeader{};
  if (singleDay) {
    previousDay_.Reset();
    hasPreviousDay_ = false;
  }
}

std::string UserDataFile::LoadImpl(FILE* f, std::optional<uint32_t> from, std::optional<uint32_t> to,
                                   bool singleDay) {
  ResetForLoad(singleDay);
  LocalDays::Refresh();

  uint8_t lead[8];
  if (std::fread(lead, 1, 4, f) != 4) return kErrBadHeader;
  const uint32_t magic = Load32(lead);
  if (magic == kOldestFileMagic) return kErrOldestFormat;
  const bool current = magic == kFileMagic;
  if (!current && magic != kPreviousFileMagic) return kErrBadHeader;
  if (std::fread(lead + 4, 1, 4, f) != 4) return kErrBadHeader;
  const uint32_t storedLength = Load32(lead + 4);
  const uint32_t expectedLength = current ? kHeaderLength : kPreviousHeaderLength;
  if (storedLength != expectedLength) {
    // A header of another length: its fields stay at their defaults; records follow it.
    Skip(f, storedLength);
  } else if (current) {
    if (std::fread(&header_, 1, kHeaderLength, f) != kHeaderLength) {
      header_ = UserDataHeader{};
      return kErrBadHeader;
    }
  } else {
    uint8_t old[kPreviousHeaderLength];
    if (std::fread(old, 1, sizeof old, f) != sizeof old) return kErrBadHeader;
    MapPreviousHeader(old, header_);
  }

  const size_t itemSize = current ? kRecordSize : kCoreSize;
  const uint64_t estimate = RemainingBytes(f) / itemSize;
  std::vector<uint8_t> cores;  // previous format only
  size_t stored = 0;
  for (;;) {
    // One slot more than the file seems to hold, so that a single read normally meets the end.
    const size_t want =
        static_cast<size_t>(std::clamp<uint64_t>(estimate + 1, 16, kMaxChunk));
    Reserve(stored + want);
    DailyRecord* slots = records_ + stored;
    size_t got;
    if (current) {
      got = std::fread(slots, kRecordSize, want, f);
    } else {
      cores.resize(want * kCoreSize);
      got = std::fread(cores.data(), kCoreSize, want, f);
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
      int year = 0;
      const int64_t midnight = LocalDays::MidnightInBatch(r.Date, &year);
      if (year < static_cast<int>(kFirstAcceptedYear)) continue;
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
      while (w > 0 && records_[w - 1].Date >= r.Date) --w;
      if (w == kMaxRecords) {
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
  std::string temp;
  FILE* f = OpenReplacement(path, &temp);
  if (!f) return kErrCannotOpenForSave + path;
  const uint32_t lead[2] = {kFileMagic, kHeaderLength};
  if (std::fwrite(lead, sizeof lead, 1, f) != 1 || std::fwrite(&header_, sizeof header_, 1, f) != 1) {
    AbandonReplacement(f, temp);
    return kErrWritingHeader;
  }
  if (count_ > 0 && std::fwrite(records_, kRecordSize, count_, f) != count_) {
    AbandonReplacement(f, temp);
    return kErrWritingRecord;
  }
  // Flushing (and so writing the records) or replacing the file failed: the old file stays.
  if (CommitReplacement(f, temp, path) != 0) return kErrWritingRecord;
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
