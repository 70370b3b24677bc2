/*
 * Tests how CHSRDatabase and AppendBatchToMaster load, number, save, back up and close HSR record
 * files. Each test gets its own temporary folder and a scripted user interaction that records
 * messages and gives canned answers. The test writes encoded record bytes there and runs the code
 * with the time zone set to UTC. A program-wide replacement of operator new records the largest
 * single allocation, so one test can check that reading over-long lines keeps memory bounded.
 * Several checks compare loading a file with LoadBytes on the same bytes, or a multi-threaded load
 * with a single pass.
 */
#include "flockview/reports/core/hsrdatabase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>

#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/recordwriter.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"
#include "testsupport/tzscope.h"

using namespace flockview;
using platform::Answer;
using platform::ScriptedUserInteraction;

namespace {
// The largest single allocation made while trackAllocations is set.
std::atomic<bool> trackAllocations{false};
// Only grows, and is reset to 0 by the test before each measured load; both atomics are read and
// written with relaxed order because only the final maximum matters.
std::atomic<size_t> largestAllocation{0};
}  // namespace

// Replaces the global allocator for the whole test binary, so every allocation in every test
// passes through here. A size of 0 is sent to malloc as 1 so a distinct non-null pointer is
// returned, and a failed malloc throws bad_alloc as operator new must.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (trackAllocations.load(std::memory_order_relaxed)) {
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen with the current maximum, so the loop ends
    // once this size is stored or a larger one is already there; the weak form may fail
    // spuriously, hence the loop.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both the unsized and the sized delete are replaced so that every pointer from the malloc-based
// new above is released with free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A single 0xFF byte ends each stored field.
const std::string kEnd(1, '\xFF');
// F("RU", "ann") gives the two code letters, the value and the end byte: six bytes in all.
std::string F(const char* code, const std::string& value) { return code + value + kEnd; }

// One encoded record line.
std::string Line(int number, const std::string& login, int32_t end = 1710460800, int mx = 0) {
  // Builds the line with CHSRRecord::Encode, so the test bytes use the record's own field order
  // and forms. The default end of period is the value the record tests call 2024-03-15 00:00 UTC,
  // and mx fills surveyIncluded, which the skipIncluded option filters on.
  CHSRRecord r;
  r.recordNumber = number;
  r.SetNetworkLogin(login);
  r.endOfPeriod = end;
  r.surveyIncluded = mx;
  r.SetManagerComments("note " + login);
  return r.Encode() + "\n";
}

// timegm reads the fields as UTC whatever the process time zone is, so the result does not depend
// on the fixture's zone; the seconds are narrowed to int32 like endOfPeriod.
int32_t Utc(int y, int mo, int d, int h = 0, int mi = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return static_cast<int32_t>(timegm(&tm));
}

// Assertions compare these vectors, so they check both which records were kept and their order.
std::vector<std::string> Logins(const HsrRecordList& records) {
  std::vector<std::string> out;
  for (auto& r : records) out.push_back(std::string(r->NetworkLogin()));
  return out;
}

// Used to show that a save leaves only the data file and its backup in the folder, with no
// temporary file.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

// ui collects the text, caption and buttons of each message and replays the answers queued in
// ui.answers. zone_ keeps the zone at UTC for the whole test, so Utc values and the loader's local
// midnights agree.
class HsrDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTempDir("hsr");
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    return path;
  }
  // Records are still returned when an error is reported, so a failing load shows up as an EXPECT
  // failure rather than an abort.
  HsrRecordList LoadFile(const std::string& path, HsrLoadOptions options = {}) {
    HsrRecordList records;
    HsrLoadResult result = CHSRDatabase::Load(path, records, options, ui);
    EXPECT_EQ(result.error, "");
    return records;
  }
  std::string dir;
  ScriptedUserInteraction ui;
  testsupport::ScopedTimeZone zone_{"UTC"};
};

}  // namespace

// Empty lines, "\r\n" line ends, a line "x" that sets no field, and a last line with no line end
// must give exactly the three encoded records.
TEST_F(HsrDatabaseTest, LoadsLinesBlankLinesAndLineEnds) {
  // The second record has its "\n" removed and "\r\n" added, so it ends in a CR LF pair.
  std::string bytes = Line(1, "ann") + "\n" + "\r\n" + "x\n" +
                      Line(2, "bob").substr(0, Line(2, "bob").size() - 1) + "\r\n" + Line(3, "cid");
  // Removes the "\n" that Line put after the third record.
  bytes.pop_back();  // the last line without a line end
  HsrRecordList records = LoadFile(Write("a.hsr", bytes));
  EXPECT_EQ(Logins(records), (std::vector<std::string>{"ann", "bob", "cid"}));
  EXPECT_EQ(records[1]->ManagerComments(), "note bob");
}

// Covers a record longer than any read block, two records sharing a line, and a line whose length
// lands exactly on a round size.
TEST_F(HsrDatabaseTest, LongLinesAndSeveralRecordsPerLine) {
  const std::string longValue(6000, 'v');
  // One record of 6000+ characters; two records on one line that both begin with MC; a line of
  // exactly 2998 characters and its line end, followed by an ordinary record.
  std::string first = F("MC", longValue) + F("RU", "long");
  // Each record starts with "MC", the line's first two bytes, and a field end followed by those
  // bytes starts a new record, so this line yields "one" and "two".
  std::string twoOnOne = F("MC", "a") + F("RU", "one") + F("MC", "b") + F("RU", "two");
  // The 8 counts the bytes of the two fields other than the filler: "MC" and its end byte (3) plus
  // "RU", "ex" and an end byte (5); 3 + 2990 + 5 = 2998, as the assertion checks.
  std::string exact = F("MC", std::string(2998 - 8, 'e')) + F("RU", "ex");
  ASSERT_EQ(exact.size(), 2998u);
  std::string bytes = first + "\n" + twoOnOne + "\n" + exact + "\n" + Line(0, "after");
  HsrRecordList records = LoadFile(Write("b.hsr", bytes));
  EXPECT_EQ(Logins(records), (std::vector<std::string>{"long", "one", "two", "ex", "after"}));
  EXPECT_EQ(records[0]->ManagerComments(), longValue);
  EXPECT_EQ(records[2]->ManagerComments(), "b");

  // The same from bytes in memory.
  HsrRecordList fromBytes;
  // LoadBytes parses the same bytes from memory and must give the same records in the same order.
  CHSRDatabase::LoadBytes(bytes, fromBytes, {});
  EXPECT_EQ(Logins(fromBytes), Logins(records));
}

// from and to are local midnights, and a record is kept when the day of its end of period falls
// between them, both days included. So 23:59 on the last day is kept, while the first minute after
// the range, the last minute before it and the negative timestamp are dropped: 3 added, 3 dropped.
TEST_F(HsrDatabaseTest, DateRangeAndSkipIncluded) {
  std::string bytes = Line(1, "in-last-minute", Utc(2024, 3, 31, 23, 59)) +
                      Line(2, "in-first", Utc(2024, 3, 1, 0, 0)) +
                      Line(3, "after", Utc(2024, 4, 1, 0, 0)) +
                      Line(4, "before", Utc(2024, 2, 29, 23, 59)) +
                      Line(5, "included", Utc(2024, 3, 10), 1) + Line(6, "negative", -86400 * 3);
  std::string path = Write("c.hsr", bytes);
  HsrLoadOptions range;
  range.from = Utc(2024, 3, 1);
  range.to = Utc(2024, 3, 31);
  HsrRecordList records;
  HsrLoadResult result = CHSRDatabase::Load(path, records, range, ui);
  EXPECT_EQ(Logins(records), (std::vector<std::string>{"in-last-minute", "in-first", "included"}));
  EXPECT_EQ(result.added, 3);
  EXPECT_EQ(result.dropped, 3);

  // skipIncluded also drops the record built with surveyIncluded set to 1, leaving two.
  range.skipIncluded = true;
  EXPECT_EQ(Logins(LoadFile(path, range)), (std::vector<std::string>{"in-last-minute", "in-first"}));
  // No range: everything, the record before 1970 included.
  EXPECT_EQ(LoadFile(path).size(), 6u);
}

// With options.users set, the load links each record to a row: "JDOE" finds the existing "jdoe"
// row, so logins match without regard to case. "newbie" has no row, so one is added to the table
// with an empty column 2, and the record points at it.
TEST_F(HsrDatabaseTest, LoadLinksRecordsToUserRows) {
  CUserTable users;
  auto jdoe = users.AddRow({"jdoe", "Jane"}, "---", "");
  HsrLoadOptions options;
  options.users = &users;
  HsrRecordList records = LoadFile(Write("d.hsr", Line(1, "JDOE") + Line(2, "newbie")), options);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->userRow, jdoe);
  ASSERT_TRUE(records[1]->userRow);
  EXPECT_EQ(records[1]->userRow->Login(), "newbie");
  EXPECT_EQ(users.FindRow("newbie"), records[1]->userRow);
  EXPECT_EQ(records[1]->userRow->Column(2), "");
}

// The mkfifo result is asserted, so the FIFO case never silently turns into the missing-file case.
TEST_F(HsrDatabaseTest, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  // The fixed text, then the file and the system's reason: a missing file, a folder and a FIFO read
  // differently.
  std::filesystem::create_directories(dir + "/folder.hsr");
  ASSERT_EQ(::mkfifo((dir + "/fifo.hsr").c_str(), 0600), 0);
  const struct {
    std::string path, why;
  } cases[] = {{dir + "/none.hsr", "no such file or folder"},
               {dir + "/folder.hsr", "is a folder"},
               {dir + "/fifo.hsr", "is a FIFO"}};
  for (const auto& c : cases) {
    HsrRecordList records;
    // Cleared for each case, so every case must show exactly one message.
    ui.messages.clear();
    HsrLoadResult result = CHSRDatabase::Load(c.path, records, {}, ui);
    // result.error holds the fixed text and the reason only, while the message shown to the user
    // also names the file in quotes.
    EXPECT_EQ(result.error, "Unable to open HSR database: " + c.why);
    EXPECT_TRUE(records.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to open HSR database '" + c.path + "': " + c.why);
    EXPECT_EQ(ui.messages[0].caption, "File error");
  }
}

// Duplicate numbers and zeros are renumbered on open: 7, 7, 0 becomes 7, 8, 9, with two changes
// recorded in Renumbered. Every loaded record starts in the found set.
TEST_F(HsrDatabaseTest, OpenNumbersAndSaveKeepsOneBackup) {
  const std::string v1 = Line(7, "ann") + Line(7, "bob") + Line(0, "cid");
  std::string path = Write("e.hsr", v1);
  CHSRDatabase db(ui);
  ASSERT_TRUE(db.Open(path, true));
  EXPECT_TRUE(db.Loaded());
  EXPECT_TRUE(db.Modified());  // a record numbered 0 was numbered
  ASSERT_EQ(db.Records().size(), 3u);
  EXPECT_EQ(db.Records()[0]->recordNumber, 7);
  EXPECT_EQ(db.Records()[1]->recordNumber, 8);
  EXPECT_EQ(db.Records()[2]->recordNumber, 9);
  EXPECT_EQ(db.Renumbered().size(), 2u);
  EXPECT_TRUE(db.FoundSet().Contains(2));
  EXPECT_EQ(db.FoundSet().Count(), 3u);

  // Save returns false when it succeeds and true when it fails. The first save copies the file as
  // it was on disk, v1, to ".bak" before writing.
  ASSERT_FALSE(db.Save(false));
  EXPECT_FALSE(db.Modified());
  EXPECT_EQ(testsupport::ReadFile(path + ".bak"), v1);
  // v2 is the file as the first save wrote it, with the new numbers; the next save must back up v2
  // and replace v1.
  const std::string v2 = testsupport::ReadFile(path);
  db.Records()[0]->SetManagerComments("changed");
  ASSERT_FALSE(db.Save(false));
  EXPECT_EQ(testsupport::ReadFile(path + ".bak"), v2);  // only the latest previous version
  // Only "e.hsr" and "e.hsr.bak" remain.
  EXPECT_EQ(FilesIn(dir), 2u);                           // no temporary file left behind

  // Read, saved, read again: every field the same.
  CHSRDatabase again(ui);
  ASSERT_TRUE(again.Open(path, false));
  ASSERT_EQ(again.Records().size(), 3u);
  // SameFields compares every stored field of a record read back from disk with the record that
  // was saved.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(again.Records()[i]->SameFields(*db.Records()[i])) << i;
  // The saved numbers are already unique, so reopening renumbers nothing and the database stays
  // unmodified.
  EXPECT_FALSE(again.Modified());
}

TEST_F(HsrDatabaseTest, SaveFoundSetOnlyAndWithoutPath) {
  std::string path = Write("f.hsr", Line(1, "ann") + Line(2, "bob") + Line(3, "cid"));
  CHSRDatabase db(ui);
  ASSERT_TRUE(db.Open(path, false));
  // Record 1 leaves the found set and record 2 is marked resolved; the save below writes only
  // found records, hides resolved ones, and so writes only "ann".
  db.FoundSet().Set(1, false);
  db.Records()[2]->reportStatus = kResolved;
  ASSERT_FALSE(db.Save(true, /*hideResolved=*/true));
  EXPECT_EQ(Logins(LoadFile(path)), (std::vector<std::string>{"ann"}));
  EXPECT_EQ(db.Records().size(), 3u);  // still in memory

  // A database that was never opened has no path, so Save fails (returns true) and shows exactly
  // one message.
  CHSRDatabase none(ui);
  ui.messages.clear();
  EXPECT_TRUE(none.Save(false));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Invalid database filename. Try 'Save As' with a valid filename.");
  EXPECT_EQ(ui.messages[0].caption, "File Error");
}

// A failed save must leave the file on disk, the modified flag and the records as they were.
TEST_F(HsrDatabaseTest, FailedSaveLeavesTheDatabase) {
  std::string path = Write("g.hsr", Line(1, "ann"));
  CHSRDatabase db(ui);
  ASSERT_TRUE(db.Open(path, false));
  db.Records()[0]->SetManagerComments("edited");
  db.SetModified(true);
  // The backup cannot be made (a folder with something in it stands in its place).
  testsupport::WriteFile(path + ".bak/inside", "x");
  EXPECT_TRUE(db.Save(false));
  EXPECT_NE(db.LastError(), "");
  EXPECT_TRUE(db.Modified());
  EXPECT_EQ(testsupport::ReadFile(path), Line(1, "ann"));
  // The data file and the ".bak" folder; nothing else.
  EXPECT_EQ(FilesIn(dir), 2u);  // no temporary file left behind
  // Nor can a file be written into a folder that is missing.
  db.SetPath(dir + "/no/such/folder/x.hsr");
  EXPECT_TRUE(db.Save(false));
}

// Close on a modified database asks whether to save. Cancel keeps it loaded; Yes saves and then
// unloads it, and the setTitle hook is given an empty title. In data files mode no question is
// asked.
TEST_F(HsrDatabaseTest, CloseAsksWhenModified) {
  std::string path = Write("h.hsr", Line(1, "ann"));
  int refreshed = 0;
  std::vector<std::string> titles;
  CHSRDatabase db(ui);
  // Hooks are set before Open so the refreshes and titles of the first open are counted too.
  db.GetHooks().refreshList = [&] { ++refreshed; };
  db.GetHooks().setTitle = [&](const std::string& t) { titles.push_back(t); };
  ASSERT_TRUE(db.Open(path, true));
  EXPECT_EQ(titles.back(), path);
  db.Records()[0]->SetManagerComments("edited");
  db.SetModified(true);

  // Each question takes the next queued answer.
  ui.answers = {Answer::Cancel};
  EXPECT_FALSE(db.Close());
  EXPECT_TRUE(db.Loaded());
  EXPECT_EQ(ui.messages.back().caption, "Save open database?");
  EXPECT_EQ(ui.messages.back().buttons, platform::Buttons::YesNoCancel);

  ui.answers = {Answer::Yes};
  EXPECT_TRUE(db.Close());
  EXPECT_FALSE(db.Loaded());
  EXPECT_TRUE(db.Records().empty());
  EXPECT_EQ(titles.back(), "");
  // The Yes answer must have saved the edit before the close.
  EXPECT_EQ(LoadFile(path)[0]->ManagerComments(), "edited");

  // Not asked in data files mode; not asked when unmodified.
  ASSERT_TRUE(db.Open(path, false));
  db.SetModified(true);
  size_t shown = ui.messages.size();
  EXPECT_TRUE(db.Close(/*dataFilesMode=*/true));
  EXPECT_EQ(ui.messages.size(), shown);
  // The two opens and closes must have called refreshList at least three times in all.
  EXPECT_GE(refreshed, 3);
}

// A failed open leaves no path, so a later Save has nothing to write to and reports failure; an
// empty path also fails to open.
TEST_F(HsrDatabaseTest, OpenOfAnUnreadableFileLoadsNothing) {
  CHSRDatabase db(ui);
  EXPECT_FALSE(db.Open(dir + "/missing.hsr", false));
  EXPECT_FALSE(db.Loaded());
  EXPECT_EQ(db.Path(), "");
  EXPECT_TRUE(db.Save(false));  // nothing to overwrite the file with
  EXPECT_FALSE(db.Open("", false));
}

// The records after the line "x", the first one that is not an encoded record, are expected not to
// reach the master. The batch file is deleted once it has been appended.
TEST_F(HsrDatabaseTest, AppendBatchToMaster) {
  // The master's last line has no line end, so the appended records must still start on lines of
  // their own for "old" and "new" to load as two records.
  std::string master = Write("Master Database.hsr", Line(1, "old").substr(0, Line(1, "old").size() - 1));
  // 3999 characters and a line end: read in 2000-byte pieces, its last piece would look like a
  // short line.
  const std::string longLine = F("MC", std::string(3989, 'x')) + F("RU", "long");
  // 3989 filler bytes, 3 for "MC" and its end byte, and 7 for the "RU" field make 3999.
  ASSERT_EQ(longLine.size(), 3999u);
  std::string batch = Write("batch.hsr", Line(2, "new") + longLine + "\n" + Line(3, "later") + "x\n" +
                                             Line(4, "never"));
  // false means the append succeeded.
  EXPECT_FALSE(AppendBatchToMaster(batch, master, true, ui));
  EXPECT_FALSE(std::filesystem::exists(batch));
  EXPECT_EQ(Logins(LoadFile(master)), (std::vector<std::string>{"old", "new", "long", "later"}));

  // An error page appends nothing but is still deleted.
  batch = Write("batch.hsr", "<html>error</html>\n" + Line(5, "hidden"));
  EXPECT_FALSE(AppendBatchToMaster(batch, master, true, ui));
  EXPECT_FALSE(std::filesystem::exists(batch));
  EXPECT_EQ(LoadFile(master).size(), 4u);

  // No batch: told only when asked.
  ui.messages.clear();
  EXPECT_TRUE(AppendBatchToMaster(dir + "/none.hsr", master, false, ui));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(AppendBatchToMaster(dir + "/none.hsr", master, true, ui));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "No new Health Status Reports were found during synchronization with filing location.");

  // A master that cannot be opened keeps the batch and says where it is.
  batch = Write("batch.hsr", Line(6, "kept"));
  std::string folderAsMaster = dir + "/folder";
  std::filesystem::create_directories(folderAsMaster);
  EXPECT_TRUE(AppendBatchToMaster(batch, folderAsMaster, false, ui));
  EXPECT_TRUE(std::filesystem::exists(batch));
  EXPECT_NE(ui.messages.back().text.find("Critical error. Unable to open master database file."),
            std::string::npos);
  EXPECT_NE(ui.messages.back().text.find(batch), std::string::npos);
}

// Records that set no field are counted as skipped, not kept, whether the bytes come from a file
// or from memory.
TEST_F(HsrDatabaseTest, TextsWithoutReportDataAreNotKept) {
  // Thousands of texts that set no field, an endless line and one real record.
  std::string junk;
  // One line of 20000 texts: each field end is followed by "QQ", the line's first two bytes, so
  // every text is a record of its own, and "QQ" is an unknown code.
  for (int i = 0; i < 20000; ++i) junk += "QQx\xFF";
  // The 16 MiB line of 'z' sets no field and adds one more skip: 20000 + 1 = 20001.
  const std::string bytes = junk + "\n" + std::string((16u << 20) + 10, 'z') + "\n" + Line(7, "real") + "\n";
  for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
    HsrRecordList records;
    HsrLoadResult result = fromMemory ? CHSRDatabase::LoadBytes(bytes, records, {})
                                      : CHSRDatabase::Load(Write("junk.hsr", bytes), records, {}, ui);
    EXPECT_EQ(Logins(records), (std::vector<std::string>{"real"}));
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.skipped, 20001);
  }
}

// A line longer than any kept is read past without being held: memory stays bounded on a file
// without line breaks, and the file gives what the same bytes in memory give.
TEST_F(HsrDatabaseTest, ALineTooLongToKeepIsNotHeld) {
  // With a 64 KiB line limit and 4 KiB blocks the largest allowed allocation is 2 * (65536 + 4096)
  // = 139264 bytes.
  constexpr size_t kLimit = 64 << 10;
  HsrLoadOptions options;
  options.maxLineBytes = kLimit;
  options.blockBytes = 4096;
  // A line of `size` bytes that sets a field, then the line end.
  auto lineOf = [](size_t size, const char* end) {
    std::string line = F("RU", "edge") + "MC";
    line += std::string(size - line.size(), 'x');
    return line + end;
  };
  struct Case {
    std::string bytes;
    std::vector<std::string> logins;
    int64_t skipped;
  };
  // Cases: a 3 MiB line between two records and a 200000-byte last line without an end (2
  // skipped); 1 MiB of field ends with no line break (1 skipped); lines of exactly the limit
  // before "\n", "\r\n" and the end of the file, all kept; the same lines one byte longer, all
  // skipped, with a normal record between them kept.
  const std::vector<Case> cases = {
      {Line(1, "before") + std::string(3u << 20, 'z') + "\r\n" + Line(2, "after") +
           std::string(200000, 'y'),
       {"before", "after"}, 2},
      {std::string(1u << 20, '\xFF'), {}, 1},
      {lineOf(kLimit, "\n") + lineOf(kLimit, "\r\n") + lineOf(kLimit, ""), {"edge", "edge", "edge"}, 0},
      {lineOf(kLimit + 1, "\n") + lineOf(kLimit + 1, "\r\n") + Line(3, "next") + lineOf(kLimit + 1, ""),
       {"next"}, 3},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string path = Write("long.hsr", cases[i].bytes);
    HsrRecordList records;
    // Allocations are measured only around Load, so the test's own strings do not count.
    largestAllocation = 0;
    trackAllocations = true;
    HsrLoadResult result = CHSRDatabase::Load(path, records, options, ui);
    trackAllocations = false;
    EXPECT_EQ(result.error, "");
    EXPECT_LE(largestAllocation.load(), 2 * (kLimit + options.blockBytes));
    EXPECT_EQ(Logins(records), cases[i].logins);
    EXPECT_EQ(result.skipped, cases[i].skipped);
    HsrRecordList inMemory;
    // The in-memory load under the same options must keep and skip the same records.
    HsrLoadResult fromBytes = CHSRDatabase::LoadBytes(cases[i].bytes, inMemory, options);
    EXPECT_EQ(Logins(inMemory), cases[i].logins);
    EXPECT_EQ(fromBytes.skipped, cases[i].skipped);
  }
}

// Every byte value, a long run of field ends, a run of '%' and an unterminated MC field must set
// no field. The file must still open, save and reopen with the same number of records.
TEST_F(HsrDatabaseTest, HostileFileNeverCrashes) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += std::string(100000, '\xFF') + "\n" + std::string(50000, '%') + "\n" + "MC" +
           std::string(70000, 'y') + "\n\xFF\xFF\n";
  HsrRecordList records = LoadFile(Write("bad.hsr", bytes));
  EXPECT_TRUE(records.empty());  // none of it sets a field
  CHSRDatabase db(ui);
  std::string path = Write("bad2.hsr", bytes);
  ASSERT_TRUE(db.Open(path, false));
  EXPECT_FALSE(db.Save(false));
  CHSRDatabase again(ui);
  ASSERT_TRUE(again.Open(path, false));
  EXPECT_EQ(again.Records().size(), db.Records().size());
}

// SaveAsDialog is static and gives the dialog texts for a found-set save or a full save. After
// SaveAs its initialFolder is the folder of the last file saved.
TEST_F(HsrDatabaseTest, SaveAsRemembersTheFolder) {
  std::string path = Write("i.hsr", Line(1, "ann"));
  CHSRDatabase db(ui);
  ASSERT_TRUE(db.Open(path, false));
  auto dialog = CHSRDatabase::SaveAsDialog(true);
  EXPECT_EQ(dialog.title, "Save Found Set to File...");
  EXPECT_EQ(dialog.filter, "Health Status Reports (*.hsr)|*.hsr||");
  EXPECT_EQ(dialog.defaultExtension, "hsr");
  EXPECT_EQ(CHSRDatabase::SaveAsDialog(false).title, "Save Database to File...");

  std::string copy = dir + "/copies/j.hsr";
  std::filesystem::create_directories(dir + "/copies");
  // SaveAs moves the database to the new path. The target did not exist before, so no backup is
  // made.
  ASSERT_FALSE(db.SaveAs(copy, false));
  EXPECT_EQ(db.Path(), copy);
  EXPECT_EQ(LoadFile(copy).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(copy + ".bak"));  // nothing to back up
  EXPECT_EQ(CHSRDatabase::SaveAsDialog(false).initialFolder, dir + "/copies");
}

// The loader parses blocks of lines on several threads; whatever the threads and the block size, the
// records, their order, the counts and the user rows are those of one pass over the bytes.
TEST_F(HsrDatabaseTest, ParallelLoadGivesTheRecordsOfOnePass) {
  // The loader's day boundaries follow the local zone, so this test runs in a zone that switches
  // to summer time inside the data's span.
  testsupport::ScopedTimeZone zone("America/New_York");
  std::string bytes;
  // 05:00 UTC is local midnight while New York is five hours behind UTC.
  const int32_t march = Utc(2024, 3, 1, 5);
  for (int i = 0; i < 3000; ++i) {
    // Ends spread over days around the change to summer time, some at the edges of a day.
    const int32_t end = march + (i % 40) * 86400 + (i % 3 == 0 ? 0 : (i % 3 == 1 ? -1 : 43210));
    // Logins repeat every 700 records, so many records share one user row.
    std::string line = Line(i, "user" + std::to_string(i % 700), end, i % 11 == 0);
    // Dropping the line end and appending a record that also begins with "MC" puts two records on
    // one line.
    if (i % 97 == 0) {  // a second record on the same line
      line.pop_back();
      line += Line(i + 100000, "twin" + std::to_string(i));
    }
    // Puts a CR before the final LF, making a CR LF line end.
    if (i % 50 == 0) line.insert(line.size() - 1, "\r");
    if (i % 333 == 0) bytes += "\n\nab\n";
    bytes += line;
  }
  // The big record carries characters that must be escaped and is far larger than any block tried
  // below, so it spans many blocks.
  CHSRRecord big;
  big.recordNumber = 5;
  big.SetNetworkLogin("long%line");
  big.SetManagerComments(std::string(300000, 'x') + "%\xFF|");
  bytes += big.Encode() + "\n";
  bytes += Line(7, "last").substr(0, Line(7, "last").size() - 1);  // no line end
  const std::string path = Write("many.hsr", bytes);

  auto encoded = [](const HsrRecordList& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r->Encode());
    return out;
  };
  auto rowLogins = [](const CUserRows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows.Rows()) out.push_back(r->Login());
    return out;
  };
  for (bool ranged : {false, true}) {
    HsrLoadOptions base;
    if (ranged) {
      // from is 05:00 UTC and to is 04:00 UTC because the offset changes between them; both are
      // local midnights.
      base.from = Utc(2024, 3, 9, 5);
      base.to = Utc(2024, 3, 20, 4);
    }
    CUserRows onePassRows;
    HsrLoadOptions onePassOptions = base;
    onePassOptions.users = &onePassRows;
    HsrRecordList onePass;
    // The single in-memory pass is the reference that each threaded file load is compared with.
    HsrLoadResult want = CHSRDatabase::LoadBytes(bytes, onePass, onePassOptions);
    ASSERT_GT(want.added, 500);
    if (ranged) {
      // The range keeps exactly the records whose day lies in it.
      int64_t inRange = 0;
      for (const auto& r : onePass) {
        auto midnight = CHSRDatabase::LocalMidnight(r->endOfPeriod);
        ASSERT_TRUE(midnight);
        EXPECT_TRUE(*midnight >= *base.from && *midnight <= *base.to) << r->endOfPeriod;
        ++inRange;
      }
      EXPECT_GT(want.dropped, 500);
      EXPECT_EQ(inRange, want.added);
    }
    // The block sizes include 7 bytes, smaller than any record, and 70000, smaller than the big
    // record, so block edges fall inside lines.
    for (auto [threads, block] : {std::pair{1, size_t{0}}, {2, size_t{4096}}, {4, size_t{70000}}, {3, size_t{7}}}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << " block " << block << " ranged " << ranged);
      CUserRows rows;
      HsrLoadOptions options = base;
      options.threads = threads;
      options.blockBytes = block;
      options.users = &rows;
      HsrRecordList records;
      HsrLoadResult got = CHSRDatabase::Load(path, records, options, ui);
      EXPECT_EQ(got.error, "");
      EXPECT_EQ(got.added, want.added);
      EXPECT_EQ(got.dropped, want.dropped);
      EXPECT_EQ(encoded(records), encoded(onePass));
      EXPECT_EQ(rowLogins(rows), rowLogins(onePassRows));
      // Each record must point at the row for its login in the table filled by this load.
      for (const auto& r : records) ASSERT_EQ(r->userRow, rows.FindRow(r->NetworkLogin()));
    }
  }
}

// Load reports progress through options.progress with the title "Reading User Data", ending with
// done and total both equal to the file's size. Once the Progress has been cancelled, a load
// returns cancelled with no records.
TEST_F(HsrDatabaseTest, LoadReportsToTheCallersProgressAndStopsOnCancel) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += Line(i, "u" + std::to_string(i));
  const std::string path = Write("p.hsr", bytes);
  platform::RecordingProgressSink sink;
  {
    platform::Progress progress(&sink, {}, platform::Progress::Options{std::chrono::milliseconds(0)});
    HsrLoadOptions options;
    options.progress = &progress;
    options.blockBytes = 4096;
    HsrRecordList records;
    HsrLoadResult result = CHSRDatabase::Load(path, records, options, ui);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(records.size(), 200u);
    std::vector<platform::ProgressReport> reports = sink.Reports();
    ASSERT_GT(reports.size(), 3u);
    EXPECT_EQ(reports.front().title, "Reading User Data");
    EXPECT_EQ(reports.back().done, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(reports.back().total, static_cast<int64_t>(bytes.size()));

    progress.Cancel();
    HsrRecordList none;
    result = CHSRDatabase::Load(path, none, options, ui);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(none.empty());
  }
}
