#pragma once
// The user data file (.tid): a fixed header naming the user, then one 512-byte daily record per day.
//
// UserDataFile loads such a file (current format, or the previous one with its 232-byte header and
// 192-byte records), applying the ordering, replacement and bounding rules, optionally repairs it,
// and saves it in the current format. Operations return an error text; empty means success.
//
// Layout of the current format: magic 0x01532DEE, header length 2040, the 2040 header bytes, then
// records to the end of the file (no count). All numbers little-endian.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "common/dailyrecord.h"

struct stat;  // <sys/stat.h>

namespace common {

/// The 2040-byte header of the current format, laid out as in the file. Text fields are zero-terminated
/// 8-bit text padded with zeros (a field filled to its end has no terminator).
struct UserDataHeader {
  char ProfileName[64] = {};      ///< Tenvora profile name
  char EmployeeId[32] = {};
  char Department[64] = {};
  char WindowsUserName[64] = {};
  char Location[64] = {};
  char Organization[64] = {};
  char VersionText[16] = {};      ///< Tenvora version as text ("v5.0.17")
  uint8_t Carried120 = 0;         ///< values carried over from the previous format's header
  uint8_t Carried159 = 0;
  uint16_t Carried160 = 0;
  uint8_t Carried162 = 0;
  uint8_t Carried163 = 0;
  uint8_t Reserved374[2] = {};
  uint32_t Carried164 = 0;
  uint8_t Reserved380[129] = {};
  uint8_t ChassisType = 0;        ///< 8..14 mark a portable computer
  uint8_t Reserved510[1530] = {};
};
static_assert(sizeof(UserDataHeader) == 2040);

class UserDataFile {
 public:
  static constexpr uint32_t kFileMagic = 0x01532DEE;
  static constexpr uint32_t kHeaderLength = 2040;
  static constexpr uint32_t kPreviousFileMagic = 0x02439DEE;  ///< read only
  static constexpr uint32_t kPreviousHeaderLength = 232;
  static constexpr uint32_t kOldestFileMagic = 0x0BAD4DE1;    ///< no longer supported
  /// At most this many records are held; one more discards the 512 oldest.
  static constexpr size_t kMaxRecords = 1105;
  static constexpr size_t kRecordsDroppedWhenFull = 512;

  // Error texts of Load and Save.
  static constexpr const char* kErrNoFile = "No file found";
  static constexpr const char* kErrOpenFailed = "Failed to open file";
  static constexpr const char* kErrBadHeader = "Bad header block";
  static constexpr const char* kErrOldestFormat = "V1 data no longer supported";
  static constexpr const char* kErrCorrupt = "Corrupt data";
  static constexpr const char* kErrRepairFailed = "Corrupt data file. Unsuccessful attempt to fix.";
  static constexpr const char* kErrCannotOpenForSave = "Couldn't open file ";  ///< + path
  static constexpr const char* kErrWritingHeader = "Error writing header";
  static constexpr const char* kErrWritingRecord = "Error writing record";

  UserDataFile();
  ~UserDataFile();
  UserDataFile(const UserDataFile& other);
  UserDataFile& operator=(const UserDataFile& other);
  UserDataFile(UserDataFile&& other) noexcept;
  UserDataFile& operator=(UserDataFile&& other) noexcept;

  /// Loads a file. Records are kept when from <= Date <= to (Date being the record's local
  /// midnight; pass midnights). repair: a file with damaged records is rewritten without them
  /// (only without dates). Returns "" on success or one of the error texts above; after a failure the
  /// object holds the records stored before it (none after a bad header).
  std::string Load(const std::string& path, bool repair = false,
                   std::optional<uint32_t> from = std::nullopt,
                   std::optional<uint32_t> to = std::nullopt);
  /// Load of a file that the caller looked at a moment ago (looked: its stat): the file is opened
  /// and read without a second look.
  std::string LoadLooked(const std::string& path, const struct stat& looked, std::optional<uint32_t> from,
                         std::optional<uint32_t> to);
  /// Single-day loading: keeps only the records of that day (day = a local midnight) and fills the
  /// previous-day record with the last record before it.
  std::string LoadDay(const std::string& path, uint32_t day, bool repair = false);
  /// Loads from an open stream positioned at the file start, without repair ("Corrupt data" when
  /// damaged records left nothing). The caller keeps the stream.
  std::string LoadFromStream(FILE* stream, std::optional<uint32_t> from = std::nullopt,
                             std::optional<uint32_t> to = std::nullopt, bool singleDay = false);

  /// Writes the file in the current format through a temporary file beside it, which replaces the
  /// file only when complete. "" on success, else "Couldn't open file <path>", "Error writing header"
  /// or "Error writing record".
  std::string Save(const std::string& path) const;

  // ---- Records (oldest first, strictly increasing Date) ----
  size_t Count() const { return count_; }
  const DailyRecord& Record(size_t index) const { return records_[index]; }
  DailyRecord& MutableRecord(size_t index) { return records_[index]; }
  std::span<const DailyRecord> Records() const { return {records_, count_}; }
  /// Appends a record as it is (no ordering rules); for files built by the program (demo data).
  void AppendRecord(const DailyRecord& record);
  /// Removes every record.
  void ClearRecords() { count_ = 0; }

  /// Single-day mode: the last record dated before the day (a fresh record when there was none).
  const DailyRecord& PreviousDayRecord() const { return previousDay_; }
  bool HasPreviousDayRecord() const { return hasPreviousDay_; }

  /// True when the last load met whole records of wrong magic; Repaired() when it rewrote the file.
  bool FoundCorruption() const { return corrupt_; }
  bool Repaired() const { return repaired_; }
  /// True when the last load let a record take the place of records it had kept (the same day
  /// written again, a clock set back) or dropped the oldest records when full: then the records kept
  /// for a range of days depend on the records met outside it.
  bool ReplacedRecords() const { return replaced_; }

  // ---- Header ----
  const UserDataHeader& Header() const { return header_; }
  UserDataHeader& MutableHeader() { return header_; }
  std::string ProfileName() const;
  std::string EmployeeId() const;
  std::string Department() const;
  std::string WindowsUserName() const;
  std::string Location() const;
  std::string Organization() const;
  std::string VersionText() const;
  void SetProfileName(const std::string& text);
  void SetEmployeeId(const std::string& text);
  void SetDepartment(const std::string& text);
  void SetWindowsUserName(const std::string& text);
  void SetLocation(const std::string& text);
  void SetOrganization(const std::string& text);
  void SetVersionText(const std::string& text);
  /// True when the header's chassis type is 8..14 (a portable computer); set by Load.
  bool IsPortable() const { return portable_; }

  // ---- Version numbers ----
  /// "v" major "." minor "." build, plus the suffix letter when not 0 ("v5.0.1", "v5.0.1a").
  static std::string FormatVersion(uint32_t packed);
  /// The inverse: drops the first character, reads major.minor.build and adds the code of the
  /// character after the build's digits, if any.
  static uint32_t ParseVersion(const std::string& text);
  /// ((major x 16 + minor) x 64 + build) x 256 + letter.
  static uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t build, uint8_t letter = 0);

 private:
  const struct stat* looked_ = nullptr;  // during LoadLooked
  void Reserve(size_t records);
  void ResetForLoad(bool singleDay);
  std::string LoadWithMode(const std::string& path, bool repair, std::optional<uint32_t> from,
                           std::optional<uint32_t> to, bool singleDay);
  std::string LoadImpl(FILE* stream, bool direct, std::optional<uint32_t> from,
                       std::optional<uint32_t> to, bool singleDay);

  UserDataHeader header_;
  DailyRecord* records_ = nullptr;  // malloc'd; records are read straight into it
  size_t count_ = 0;
  size_t capacity_ = 0;
  DailyRecord previousDay_;
  bool hasPreviousDay_ = false;
  bool portable_ = false;
  bool corrupt_ = false;
  bool repaired_ = false;
  bool replaced_ = false;
};

}  // namespace common
