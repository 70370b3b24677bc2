/*
 * Tests UserDataFile, a file of one header followed by fixed-size daily records. Load identifies
 * the header by magic and length (current, previous and oldest formats), then reads records. It
 * moves each date to local midnight, applies ordering and replacement rules, keeps at most the
 * newest records, can filter by a date window, and can repair damage by rewriting the file. Save
 * writes through a temporary file that replaces the target. The fixture fixes the time zone so
 * that midnight and daylight-saving cases give the same stamps on any machine, and the udftest
 * helpers assemble file bytes.
 */
#include "common/userdatafile.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/tests/udftestutil.h"
#include "testsupport/testenv.h"

using common::DailyRecord;
using common::UserDataFile;
using common::UserDataHeader;
using namespace udftest;

namespace {

// Each test gets a fresh temporary folder and the fixed zone for its whole run.
class UserDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTempDir("udf"); }
  // Writes bytes under the test folder and returns the path. A failed write is reported as a test
  // failure, but the path is still returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    return path;
  }
  testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
  std::string dir_;
};

// Record dates in stored order, for comparing two loads.
std::vector<uint32_t> Dates(const UserDataFile& f) {
  std::vector<uint32_t> dates;
  for (const auto& r : f.Records()) dates.push_back(r.Date);
  return dates;
}

// A record with every byte chosen (so a round trip that drops or moves any byte shows), dated at a
// local midnight so that loading keeps it unchanged.
DailyRecord PatternedRecord(uint32_t midnight, uint8_t seed) {
  // Byte i is (seed + 7·i) mod 256; seed 1 gives 1, 8, 15…. RecMagic and Date are then overwritten
  // so that Load accepts the record and leaves it unchanged.
  DailyRecord r;
  auto* bytes = reinterpret_cast<uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  r.RecMagic = DailyRecord::kRecordMagic;
  r.Date = midnight;
  return r;
}

UserDataHeader PatternedHeader() {
  // Byte i of the header is (13·i + 1) mod 256.
  UserDataHeader h;
  auto* bytes = reinterpret_cast<uint8_t*>(&h);
  for (size_t i = 0; i < sizeof h; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
  return h;
}

}  // namespace

TEST_F(UserDataFileTest, RoundTripKeepsEveryByteOfHeaderAndRecords) {
  const std::vector<DailyRecord> records = {PatternedRecord(LocalTime(2021, 3, 1), 1),
                                            PatternedRecord(LocalTime(2021, 3, 2), 50),
                                            PatternedRecord(LocalTime(2021, 7, 9), 99)};
  const std::string original = FileBytes(PatternedHeader(), records);
  const std::string path = Write("round.tid", original);

  UserDataFile file;
  // An empty text means success.
  ASSERT_EQ(file.Load(path), "");
  ASSERT_EQ(file.Count(), 3u);
  const std::string copy = dir_ + "/copy.tid";
  ASSERT_EQ(file.Save(copy), "");
  // The saved copy must be byte for byte the original.
  EXPECT_EQ(testsupport::ReadFile(copy), original);

  UserDataFile again;
  ASSERT_EQ(again.Load(copy), "");
  // Saving over an existing file of the same name.
  ASSERT_EQ(again.Save(copy), "");
  EXPECT_EQ(testsupport::ReadFile(copy), original);
  // No temporary file is left beside the saved one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(UserDataFileTest, HeaderTextsAndPortableFlag) {
  struct Case {
    uint8_t chassis;
    bool portable;
  };
  // Chassis types 8, 10 and 14 count as portable; 7 and 15 do not.
  for (const Case c : {Case{7, false}, Case{8, true}, Case{10, true}, Case{14, true}, Case{15, false}}) {
    UserDataFile made;
    made.SetProfileName("Ann Smith");
    made.SetEmployeeId("E-17");
    made.SetDepartment("Finance");
    made.SetWindowsUserName("asmith");
    made.SetLocation("Leeds");
    made.SetOrganization("Demo Inc.");
    made.SetVersionText("v5.0.17");
    // MutableHeader gives direct write access to the raw header fields.
    made.MutableHeader().ChassisType = c.chassis;
    const std::string path = dir_ + "/h.tid";
    ASSERT_EQ(made.Save(path), "");

    UserDataFile file;
    ASSERT_EQ(file.Load(path), "");
    EXPECT_EQ(file.ProfileName(), "Ann Smith");
    EXPECT_EQ(file.EmployeeId(), "E-17");
    EXPECT_EQ(file.Department(), "Finance");
    EXPECT_EQ(file.WindowsUserName(), "asmith");
    EXPECT_EQ(file.Location(), "Leeds");
    EXPECT_EQ(file.Organization(), "Demo Inc.");
    EXPECT_EQ(file.VersionText(), "v5.0.17");
    EXPECT_EQ(file.IsPortable(), c.portable) << int(c.chassis);
  }
  // A text longer than its field is cut to leave the terminating zero; a full field without one reads
  // to its end.
  UserDataFile f;
  f.SetEmployeeId(std::string(40, 'x'));
  // The employee-id field is 32 bytes, so 40 characters are cut to 31 plus the zero.
  EXPECT_EQ(f.EmployeeId(), std::string(31, 'x'));
  std::memset(f.MutableHeader().EmployeeId, 'y', 32);
  EXPECT_EQ(f.EmployeeId(), std::string(32, 'y'));
}

TEST_F(UserDataFileTest, BadFilesGiveTheirErrorTexts) {
  std::string current;
  Put32(current, UserDataFile::kFileMagic);
  Put32(current, UserDataFile::kHeaderLength);
  std::string previous;
  Put32(previous, UserDataFile::kPreviousFileMagic);
  Put32(previous, UserDataFile::kPreviousHeaderLength);
  std::string oldest;
  Put32(oldest, UserDataFile::kOldestFileMagic);
  oldest += std::string(3000, '\0');
  std::string unknown;
  Put32(unknown, 0x12345678);
  unknown += std::string(3000, '\0');

  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // "short header" is 8 bytes of magic and length plus 2039, which is 2047 bytes, one short of the
  // 2048-byte header-only file. Any input too short for its format's header gives "Bad header
  // block".
  const Case cases[] = {
      {"empty", "", "Bad header block"},
      {"three bytes", std::string("\xEE\x2D\x53", 3), "Bad header block"},
      {"magic only", current.substr(0, 4), "Bad header block"},
      {"short header", current + std::string(2039, 'a'), "Bad header block"},
      {"short previous header", previous + std::string(100, 'a'), "Bad header block"},
      {"oldest format", oldest, "V1 data no longer supported"},
      {"unknown magic", unknown, "Bad header block"},
  };
  for (const Case& c : cases) {
    const std::string path = Write("bad.tid", c.bytes);
    UserDataFile file;
    // A record is added first so that the checks below show a failed Load clears earlier content.
    file.AppendRecord(MakeRecord(LocalTime(2020, 1, 1)));
    EXPECT_EQ(file.Load(path), c.error) << c.name;
    EXPECT_EQ(file.Count(), 0u) << c.name;
    EXPECT_EQ(file.ProfileName(), "") << c.name;
  }

  UserDataFile file;
  EXPECT_EQ(file.Load(dir_ + "/missing.tid"), "No file found");
  // Root can open a file with no permissions, so this case runs only for other users.
  if (geteuid() != 0) {
    const std::string locked = Write("locked.tid", FileBytes({}));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    EXPECT_EQ(file.Load(locked), "Failed to open file");
  }
}

TEST_F(UserDataFileTest, HeaderAloneAndCutRecord) {
  UserDataFile file;
  const std::string headerOnly = Write("empty.tid", FileBytes({}));
  // A file holding only the header is 2048 bytes and loads with no records.
  EXPECT_EQ(testsupport::ReadFile(headerOnly).size(), 2048u);
  EXPECT_EQ(file.Load(headerOnly), "");
  EXPECT_EQ(file.Count(), 0u);

  std::string bytes = FileBytes({MakeRecord(LocalTime(2021, 5, 3)), MakeRecord(LocalTime(2021, 5, 4))});
  // The first 300 bytes of another 512-byte record are appended. A trailing partial record is
  // dropped quietly: it is not corruption, and it causes no rewrite even with repair on.
  bytes += FileBytes({MakeRecord(LocalTime(2021, 5, 5))}).substr(2048, 300);  // cut short
  const std::string cut = Write("cut.tid", bytes);
  EXPECT_EQ(file.Load(cut, true), "");
  EXPECT_EQ(file.Count(), 2u);
  EXPECT_FALSE(file.FoundCorruption());
  EXPECT_FALSE(file.Repaired());
  EXPECT_EQ(testsupport::ReadFile(cut), bytes);  // not rewritten
}

TEST_F(UserDataFileTest, OrderingAndReplacementRules) {
  struct Case {
    const char* name;
    // Each pair is a record date and its work seconds.
    std::vector<std::pair<uint32_t, int32_t>> inFile;  // date, work seconds
    std::vector<std::pair<uint32_t, int32_t>> kept;
  };
  const uint32_t may3 = LocalTime(2021, 5, 3), may4 = LocalTime(2021, 5, 4), may5 = LocalTime(2021, 5, 5);
  // Same day twice keeps the later record at midnight. A date earlier than the last one kept drops
  // every newer record. Stamps in 1998 are ignored, while the first second of 1999 is kept at
  // midnight.
  const Case cases[] = {
      {"same day twice keeps the later", {{may3 + 3600, 1}, {may3 + 7200, 2}}, {{may3, 2}}},
      {"going back removes newer days",
       {{may3, 1}, {may5, 2}, {may4, 3}},
       {{may3, 1}, {may4, 3}}},
      {"going back to an earlier day removes all newer",
       {{may4, 1}, {may5, 2}, {may3, 3}},
       {{may3, 3}}},
      {"a 1998 record is ignored", {{LocalTime(1998, 12, 31, 12), 1}, {may3, 2}}, {{may3, 2}}},
      {"the first of 1999 is kept", {{LocalTime(1999, 1, 1, 0, 0, 1), 5}}, {{LocalTime(1999, 1, 1), 5}}},
  };
  for (const Case& c : cases) {
    std::vector<DailyRecord> records;
    for (auto [date, work] : c.inFile) records.push_back(MakeRecord(date, work));
    const std::string path = Write("order.tid", FileBytes(records));
    UserDataFile file;
    ASSERT_EQ(file.Load(path), "") << c.name;
    // None of these rules counts as corruption.
    EXPECT_FALSE(file.FoundCorruption()) << c.name;
    ASSERT_EQ(file.Count(), c.kept.size()) << c.name;
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(file.Record(i).Date, c.kept[i].first) << c.name;
      EXPECT_EQ(file.Record(i).WorkSecs, c.kept[i].second) << c.name;
    }
  }
}

TEST_F(UserDataFileTest, DatesBecomeLocalMidnightAcrossDaylightSaving) {
  // 2021-03-28 is the spring change in this zone; 2021-10-31 the autumn one.
  struct Case {
    uint32_t stamp;
    uint32_t midnight;
  };
  // Includes stamps inside the hours shifted by the spring and autumn changes; each must map to
  // its own day's midnight.
  const Case cases[] = {
      {LocalTime(2021, 3, 27, 23, 59, 59), LocalTime(2021, 3, 27)},
      {LocalTime(2021, 3, 28, 1, 30), LocalTime(2021, 3, 28)},
      {LocalTime(2021, 3, 28, 15, 0), LocalTime(2021, 3, 28)},
      {LocalTime(2021, 10, 31, 2, 30), LocalTime(2021, 10, 31)},
      {LocalTime(2021, 10, 31, 23, 0), LocalTime(2021, 10, 31)},
      {LocalTime(2021, 11, 1, 0, 0), LocalTime(2021, 11, 1)},
  };
  for (const Case& c : cases) {
    UserDataFile file;
    ASSERT_EQ(file.Load(Write("dst.tid", FileBytes({MakeRecord(c.stamp)}))), "");
    ASSERT_EQ(file.Count(), 1u);
    EXPECT_EQ(file.Record(0).Date, c.midnight) << c.stamp;
    // Start and end of the day are left as they were.
    EXPECT_EQ(file.Record(0).StartOfDay, c.stamp + 8 * 3600);
  }
}

TEST_F(UserDataFileTest, BoundKeepsTheNewestRecords) {
  std::vector<DailyRecord> records;
  // 1106 consecutive days from 2015-01-01, with work seconds equal to the index.
  for (int i = 0; i < 1106; ++i) records.push_back(MakeRecord(LocalTime(2015, 1, 1 + i), i));
  const std::string bytes = FileBytes(records);

  UserDataFile file;
  ASSERT_EQ(file.Load(Write("long.tid", bytes)), "");
  // Above the bound, only the newest 594 records are kept: 1106 − 594 = 512, so the first one kept
  // has work seconds 512.
  ASSERT_EQ(file.Count(), 594u);
  EXPECT_EQ(file.Record(0).WorkSecs, 512);
  EXPECT_EQ(file.Record(593).WorkSecs, 1105);
  EXPECT_EQ(file.Record(593).Date, LocalTime(2015, 1, 1 + 1105));

  // A stream of unknown size is read in small pieces: same result.
  FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  ASSERT_NE(stream, nullptr);
  UserDataFile streamed;
  // A stream has no known size, so it is read in small pieces and must give the same dates and
  // bytes.
  EXPECT_EQ(streamed.LoadFromStream(stream), "");
  std::fclose(stream);
  EXPECT_EQ(Dates(streamed), Dates(file));
  ASSERT_EQ(streamed.Count(), 594u);
  EXPECT_EQ(0, std::memcmp(&streamed.Record(100), &file.Record(100), sizeof(DailyRecord)));

  // 1105 records are all kept.
  records.pop_back();
  // 1105 records are within the bound, so none is dropped.
  ASSERT_EQ(file.Load(Write("long.tid", FileBytes(records))), "");
  EXPECT_EQ(file.Count(), 1105u);
}

TEST_F(UserDataFileTest, DateWindowAndSingleDay) {
  std::vector<DailyRecord> records;
  // Records at 10:00 on June 1–10, with work seconds equal to the day number.
  for (int d = 1; d <= 10; ++d) records.push_back(MakeRecord(LocalTime(2022, 6, d, 10), d));
  const std::string path = Write("window.tid", FileBytes(records));

  UserDataFile file;
  // The window includes both ends: June 3 to 5 gives three records, each dated at midnight.
  ASSERT_EQ(file.Load(path, false, LocalTime(2022, 6, 3), LocalTime(2022, 6, 5)), "");
  EXPECT_EQ(Dates(file), (std::vector<uint32_t>{LocalTime(2022, 6, 3), LocalTime(2022, 6, 4),
                                                LocalTime(2022, 6, 5)}));
  // With no start, everything up to June 2 is kept, which is two records.
  ASSERT_EQ(file.Load(path, false, std::nullopt, LocalTime(2022, 6, 2)), "");
  EXPECT_EQ(file.Count(), 2u);
  ASSERT_EQ(file.Load(path, false, LocalTime(2022, 6, 9)), "");
  EXPECT_EQ(file.Count(), 2u);
  // A window load sets no previous-day record.
  EXPECT_FALSE(file.HasPreviousDayRecord());

  // LoadDay keeps only that day and holds the day before apart.
  ASSERT_EQ(file.LoadDay(path, LocalTime(2022, 6, 7)), "");
  ASSERT_EQ(file.Count(), 1u);
  EXPECT_EQ(file.Record(0).WorkSecs, 7);
  ASSERT_TRUE(file.HasPreviousDayRecord());
  EXPECT_EQ(file.PreviousDayRecord().WorkSecs, 6);
  EXPECT_EQ(file.PreviousDayRecord().Date, LocalTime(2022, 6, 6));

  // A day before every record: nothing stored, no previous day (a fresh record stands in).
  ASSERT_EQ(file.LoadDay(path, LocalTime(2022, 5, 1)), "");
  EXPECT_EQ(file.Count(), 0u);
  EXPECT_FALSE(file.HasPreviousDayRecord());
  // The previous day is then a fresh record: valid magic, zero work.
  EXPECT_EQ(file.PreviousDayRecord().RecMagic, DailyRecord::kRecordMagic);
  EXPECT_EQ(file.PreviousDayRecord().WorkSecs, 0);
}

TEST_F(UserDataFileTest, DamagedRecordsAndRepair) {
  std::vector<DailyRecord> records;
  for (int d = 1; d <= 4; ++d) records.push_back(MakeRecord(LocalTime(2022, 6, d), d));
  // The third record gets a bad magic.
  records[2].RecMagic = 0xDEADBEEF;
  const std::string damaged = FileBytes(records);

  // Without repair: what is readable is used, the file stays as it was.
  const std::string path = Write("damaged.tid", damaged);
  UserDataFile file;
  // Without repair, the load succeeds with the three readable records and raises FoundCorruption.
  ASSERT_EQ(file.Load(path), "");
  EXPECT_TRUE(file.FoundCorruption());
  EXPECT_EQ(file.Count(), 3u);
  EXPECT_EQ(testsupport::ReadFile(path), damaged);

  // With dates, repair is refused.
  EXPECT_EQ(file.Load(path, true, LocalTime(2022, 6, 1)), "Corrupt data");
  EXPECT_EQ(testsupport::ReadFile(path), damaged);

  // With repair: rewritten without the damaged record.
  ASSERT_EQ(file.Load(path, true), "");
  EXPECT_TRUE(file.Repaired());
  records.erase(records.begin() + 2);
  EXPECT_EQ(testsupport::ReadFile(path), FileBytes(records));
  EXPECT_FALSE(std::filesystem::exists(path + ".rec"));
  ASSERT_EQ(file.Load(path), "");
  EXPECT_FALSE(file.FoundCorruption());
  EXPECT_EQ(file.Count(), 3u);
}

TEST_F(UserDataFileTest, NothingReadableIsNeverReplacedByAnEmptyFile) {
  std::vector<DailyRecord> records = {MakeRecord(LocalTime(2022, 6, 1)), MakeRecord(LocalTime(2022, 6, 2))};
  // Every record gets a bad magic, so nothing is readable. The result is "Corrupt data" with or
  // without repair, and the file is kept.
  for (auto& r : records) r.RecMagic = 1;
  const std::string bytes = FileBytes(records);
  const std::string path = Write("allbad.tid", bytes);
  UserDataFile file;
  EXPECT_EQ(file.Load(path), "Corrupt data");
  EXPECT_EQ(file.Load(path, true), "Corrupt data");
  EXPECT_EQ(testsupport::ReadFile(path), bytes);
}

TEST_F(UserDataFileTest, FailedRepairLeavesTheDamagedFile) {
  std::vector<DailyRecord> records = {MakeRecord(LocalTime(2022, 6, 1)), MakeRecord(LocalTime(2022, 6, 2))};
  records[0].RecMagic = 7;
  const std::string bytes = FileBytes(records);
  const std::string path = Write("stuck.tid", bytes);
  // The repaired file cannot be written whole: a file-size limit stands in for a full disk.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that passing the limit fails the write with an error instead of ending
  // the process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 100;
  // Writes past 100 bytes now fail, so the repaired file cannot be completed.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  UserDataFile file;
  const std::string result = file.Load(path, true);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  // The reason is named: the file and the system's words for the failed write.
  EXPECT_EQ(result, "Corrupt data file. Unsuccessful attempt to fix. Error writing record '" + path +
                        "' (file too large)");
  EXPECT_EQ(testsupport::ReadFile(path), bytes);
  // Only the damaged file remains; the partial rewrite was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(UserDataFileTest, AnInputThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string fifo = dir_ + "/pipe.tid";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening it for reading would wait forever
  UserDataFile file;
  // Load checks the file type before opening, so a FIFO or folder is refused without blocking.
  EXPECT_EQ(file.Load(fifo), "Failed to open file (is a FIFO)");
  std::filesystem::create_directories(dir_ + "/folder.tid");
  EXPECT_EQ(file.Load(dir_ + "/folder.tid"), "Failed to open file (is a folder)");
}

TEST_F(UserDataFileTest, SaveFailures) {
  UserDataFile file;
  file.AppendRecord(MakeRecord(LocalTime(2022, 1, 1)));
  const std::string nowhere = dir_ + "/no/such/folder/x.tid";
  // A missing folder is reported with the path and the system's reason.
  EXPECT_EQ(file.Save(nowhere), "Couldn't open file " + nowhere + " (no such file or folder)");
  // A full disk is named as such.
  EXPECT_EQ(file.Save("/dev/full"), "Error writing record '/dev/full' (no space left on device)");

  // The target cannot be replaced: the save fails and nothing is left behind.
  const std::string folder = dir_ + "/taken.tid";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // A folder cannot be replaced by the file, so Save fails, the folder stays and no temporary file
  // is left (one entry).
  EXPECT_NE(file.Save(folder), "");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(UserDataFileTest, OtherHeaderLengthIsSkipped) {
  std::string bytes;
  Put32(bytes, UserDataFile::kFileMagic);
  // A header length of 100 differs from kHeaderLength. Those 100 bytes are skipped, the header
  // stays blank, and records are read from after them.
  Put32(bytes, 100);
  bytes += std::string(100, 'Z');
  const DailyRecord r = MakeRecord(LocalTime(2020, 2, 2), 77);
  bytes += Bytes(&r, sizeof r);
  UserDataFile file;
  ASSERT_EQ(file.Load(Write("odd.tid", bytes)), "");
  EXPECT_EQ(file.ProfileName(), "");
  ASSERT_EQ(file.Count(), 1u);
  EXPECT_EQ(file.Record(0).WorkSecs, 77);

  // A length that runs past the end leaves no records but is no error.
  std::string huge;
  Put32(huge, UserDataFile::kFileMagic);
  // A length far past the end gives no records and no error.
  Put32(huge, 0xFFFFFFF0u);
  huge += Bytes(&r, sizeof r);
  ASSERT_EQ(file.Load(Write("huge.tid", huge)), "");
  EXPECT_EQ(file.Count(), 0u);
}

TEST_F(UserDataFileTest, PreviousFormatIsConverted) {
  // Previous-format header of 232 bytes. Texts sit at offsets 0, 32, 64, 176, 192 and 208, and the
  // packed version at 224. There are single bytes at 120, 159, 162, 163 and 164, and a 16-bit
  // little-endian value at 160, so 0x34, 0x12 reads as 0x1234.
  uint8_t header[232] = {};
  std::memcpy(header + 0, "Old Profile", 11);
  std::memcpy(header + 32, "ID-9", 4);
  std::memcpy(header + 64, "Dept", 4);
  header[120] = 1;
  header[159] = 2;
  header[160] = 0x34;
  header[161] = 0x12;
  header[162] = 3;
  header[163] = 4;
  header[164] = 5;
  std::memcpy(header + 176, "olduser", 7);
  std::memcpy(header + 192, "Site", 4);
  std::memcpy(header + 208, "Org", 3);
  const uint32_t version = UserDataFile::PackVersion(4, 2, 9, 'b');
  std::memcpy(header + 224, &version, 4);

  std::string bytes;
  Put32(bytes, UserDataFile::kPreviousFileMagic);
  Put32(bytes, 232);
  bytes += Bytes(header, sizeof header);
  const DailyRecord days[2] = {MakeRecord(LocalTime(2005, 4, 1, 9), 11), MakeRecord(LocalTime(2005, 4, 2), 22)};
  // A previous-format record is the 192 bytes starting 8 bytes into a current DailyRecord.
  for (const DailyRecord& d : days) bytes += Bytes(reinterpret_cast<const uint8_t*>(&d) + 8, 192);
  DailyRecord bad = days[1];
  // A zero CoreMagic marks the third record as damaged: it is skipped and counted as corruption.
  bad.CoreMagic = 0;
  bytes += Bytes(reinterpret_cast<const uint8_t*>(&bad) + 8, 192);

  UserDataFile file;
  ASSERT_EQ(file.Load(Write("old.tid", bytes)), "");
  EXPECT_TRUE(file.FoundCorruption());
  EXPECT_EQ(file.ProfileName(), "Old Profile");
  EXPECT_EQ(file.EmployeeId(), "ID-9");
  EXPECT_EQ(file.Department(), "Dept");
  EXPECT_EQ(file.WindowsUserName(), "olduser");
  EXPECT_EQ(file.Location(), "Site");
  EXPECT_EQ(file.Organization(), "Org");
  EXPECT_EQ(file.VersionText(), "v4.2.9b");
  const UserDataHeader& h = file.Header();
  EXPECT_EQ(h.Carried120, 1);
  EXPECT_EQ(h.Carried159, 2);
  EXPECT_EQ(h.Carried160, 0x1234);
  EXPECT_EQ(h.Carried162, 3);
  EXPECT_EQ(h.Carried163, 4);
  EXPECT_EQ(h.Carried164, 5u);

  ASSERT_EQ(file.Count(), 2u);
  const DailyRecord& r = file.Record(0);
  // A converted record gets the current magic, length 512, a midnight date and zero in fields the
  // old format lacks, while start and end of day carry over.
  EXPECT_EQ(r.RecMagic, DailyRecord::kRecordMagic);
  EXPECT_EQ(r.RecLength, 512u);
  EXPECT_EQ(r.Date, LocalTime(2005, 4, 1));
  EXPECT_EQ(r.WorkSecs, 11);
  EXPECT_EQ(r.StartOfDay, days[0].StartOfDay);
  EXPECT_EQ(r.EndOfDay, days[0].EndOfDay);
  EXPECT_EQ(r.VersEnc, 0u);
  EXPECT_EQ(r.MaxWork1, 0);

  // Saved in the current format.
  const std::string path = dir_ + "/converted.tid";
  ASSERT_EQ(file.Save(path), "");
  const std::string saved = testsupport::ReadFile(path);
  // 2048 header bytes plus 2 × 512 record bytes is 3072.
  ASSERT_EQ(saved.size(), 2048u + 2 * 512u);
  EXPECT_EQ(saved.substr(0, 4), std::string("\xEE\x2D\x53\x01", 4));
}

TEST(UserDataFileVersion, FormatAndParse) {
  struct Case {
    uint32_t major, minor, build;
    uint8_t letter;
    const char* text;
  };
  const Case cases[] = {
      {5, 0, 1, 0, "v5.0.1"},   {5, 0, 1, 'a', "v5.0.1a"}, {5, 0, 17, 0, "v5.0.17"},
      {0, 0, 0, 0, "v0.0.0"},   {12, 15, 63, 'Z', "v12.15.63Z"}, {16383, 3, 40, 0, "v16383.3.40"},
  };
  for (const Case& c : cases) {
    const uint32_t packed = UserDataFile::PackVersion(c.major, c.minor, c.build, c.letter);
    // The packing is major·2^18 + minor·2^14 + build·2^8 + letter, so minor fits 0–15, build 0–63
    // and major up to 16383. For 5.0.1 that is ((5·16 + 0)·64 + 1)·256 = 1310976.
    EXPECT_EQ(packed, (((c.major * 16 + c.minor) * 64 + c.build) * 256 + c.letter));
    EXPECT_EQ(UserDataFile::FormatVersion(packed), c.text);
    EXPECT_EQ(UserDataFile::ParseVersion(c.text), packed) << c.text;
  }
  EXPECT_EQ(UserDataFile::FormatVersion(((5u << 18) | (0u << 14) | (1u << 8))), "v5.0.1");
  // Parsing drops the first character, whatever it is; what follows the build adds its code.
  EXPECT_EQ(UserDataFile::ParseVersion("V5.0.1"), UserDataFile::PackVersion(5, 0, 1));
  // Parsing stops each number at a non-digit, so ".0" after 17 adds the code of '.' as the letter.
  EXPECT_EQ(UserDataFile::ParseVersion("v5.0.17.0"), UserDataFile::PackVersion(5, 0, 17, '.'));
  // An empty text gives 0, and "v5" gives 5.0.0.
  EXPECT_EQ(UserDataFile::ParseVersion(""), 0u);
  EXPECT_EQ(UserDataFile::ParseVersion("v5"), UserDataFile::PackVersion(5, 0, 0));
}

TEST(DailyRecordFresh, MagicsTimesAndKeptTotals) {
  // The stamps taken before and after bound the times Fresh writes.
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  DailyRecord r = DailyRecord::Fresh();
  const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_EQ(r.RecMagic, DailyRecord::kRecordMagic);
  EXPECT_EQ(r.RecLength, 512u);
  EXPECT_EQ(r.CoreMagic, DailyRecord::kCoreMagic);
  EXPECT_EQ(r.CoreLength, 192u);
  for (uint32_t t : {r.Date, r.StartOfDay, r.EndOfDay}) {
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
  }
  DailyRecord zero = r;
  zero.RecMagic = zero.RecLength = zero.CoreMagic = zero.CoreLength = 0;
  zero.Date = zero.StartOfDay = zero.EndOfDay = 0;
  const DailyRecord empty{};
  // With its magics, lengths and times cleared the record equals a zeroed one, so Fresh sets
  // nothing else.
  EXPECT_EQ(0, std::memcmp(&zero, &empty, sizeof zero));

  r.TotKbdSamples = 1;
  r.TotMseSamples = 2;
  r.TotKbdStrain = 3;
  r.TotMseStrain = 4;
  r.WorkSecs = 5;
  r.Reserved[0] = 9;
  // ResetKeepingTotals keeps the four totals and clears the rest, including work seconds and
  // reserved bytes; Reset clears the totals too.
  r.ResetKeepingTotals();
  EXPECT_EQ(r.TotKbdSamples, 1);
  EXPECT_EQ(r.TotMseSamples, 2);
  EXPECT_EQ(r.TotKbdStrain, 3);
  EXPECT_EQ(r.TotMseStrain, 4);
  EXPECT_EQ(r.WorkSecs, 0);
  EXPECT_EQ(r.Reserved[0], 0);
  r.Reset();
  EXPECT_EQ(r.TotKbdSamples, 0);
}

TEST_F(UserDataFileTest, CopiesAndMovesOwnTheirRecords) {
  UserDataFile a;
  a.SetProfileName("A");
  for (int d = 1; d <= 40; ++d) a.AppendRecord(MakeRecord(LocalTime(2022, 1, d), d));
  // The copy has its own records: a later change to a leaves b unchanged.
  UserDataFile b(a);
  a.MutableRecord(0).WorkSecs = 999;
  EXPECT_EQ(b.Count(), 40u);
  EXPECT_EQ(b.Record(0).WorkSecs, 1);
  EXPECT_EQ(b.ProfileName(), "A");

  UserDataFile c;
  c.AppendRecord(MakeRecord(LocalTime(2020, 1, 1)));
  // Assignment drops c's single record and takes all 40 of b's.
  c = b;
  EXPECT_EQ(c.Count(), 40u);
  EXPECT_EQ(c.Record(39).WorkSecs, 40);

  // Move construction and move assignment carry all 40 records across.
  UserDataFile d(std::move(c));
  EXPECT_EQ(d.Count(), 40u);
  UserDataFile e;
  e = std::move(d);
  EXPECT_EQ(e.Count(), 40u);
  EXPECT_EQ(e.Record(39).WorkSecs, 40);
  UserDataFile& same = e;
  e = same;  // self-assignment keeps everything
  EXPECT_EQ(e.Count(), 40u);
}
