/*
 * Tests CUserTable and CHRData. HR text, comma-separated with an optional header line, is split
 * into rows keyed by login. Access rights from a UMAccess.txt beside the HR file decide which rows
 * are visible. Data files named after logins with a '.tid' ending add a last-use date and size,
 * and rows for users who have no HR line. Load reads the HR file, either from disk or through
 * config.download, and reports failures in UserTableLoadResult and as messages. A replacement
 * global operator new records the largest allocation while trackAllocations is set, so one test
 * can check that a large file is read past rather than held.
 */
#include "flockview/app/core/usertable.h"

#include <gtest/gtest.h>
#include <ctime>
#include <chrono>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#include "common/settingsstore.h"
#include "flockview/app/core/accessrights.h"
#include "flockview/app/core/hrdata.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"
#include "platform/progress.h"

namespace {
// Work that reports its progress to nobody.
platform::Progress& NoProgress() {
  // One silent progress object, returned by reference on every call.
  static platform::Progress silent;
  return silent;
}
}  // namespace


namespace {
// The largest single allocation made while trackAllocations is set.
std::atomic<bool> trackAllocations{false};
// Raised only through compare-exchange, so allocations on several threads at once cannot lower the
// recorded maximum.
std::atomic<size_t> largestAllocation{0};
}  // namespace

// Every allocation in the test binary passes through here. When tracking is off, the only extra
// cost is one relaxed load.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (trackAllocations.load(std::memory_order_relaxed)) {
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen, so the loop ends once the stored maximum is
    // at least size.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  // A request for zero bytes asks malloc for one byte, so a successful new still returns a usable
  // pointer. Failure throws std::bad_alloc as operator new must.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both deletes use free because the new above allocates with malloc; the sized form ignores its
// size.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace flockview;
using platform::ScriptedUserInteraction;

namespace {

class UserTableTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary data and download folders, and operator 'boss', the name the
  // rights files below are written for.
  void SetUp() override {
    dir = testsupport::MakeTempDir("hr");
    config.dataFolder = dir + "/data";
    config.downloadFolder = dir + "/dl";
    std::filesystem::create_directories(config.dataFolder);
    std::filesystem::create_directories(config.downloadFolder);
    config.operatorName = "boss";
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    return path;
  }
  // Reads plain HR text into a table whose rights show everyone.
  void ReadText(CUserTable& table, const std::string& text) {
    // The rights depend on the table's header, so they are built in the callback, once the header
    // is known, rather than before reading.
    CHRData::ReadText(text, table, config,
                      [&] { table.SetRights(std::make_unique<CAccessRights>("+", table.Header())); },
                      NoProgress());
  }
  std::string dir;
  UserTableConfig config;
  ScriptedUserInteraction ui;
};

}  // namespace

// Fields are trimmed, quotes keep commas inside one field, and an unclosed quote runs to the end
// of the line. Empty fields are kept, including a trailing one.
TEST_F(UserTableTest, SplitsLines) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {"jdoe,Jane Doe", {"jdoe", "Jane Doe"}},
      {"  jdoe ,  Jane  , Boston ", {"jdoe", "Jane", "Boston"}},
      {"jdoe,\"Doe, Jane\",x", {"jdoe", "Doe, Jane", "x"}},
      {"jdoe,\"unclosed, quote", {"jdoe", "unclosed, quote"}},
      {"a,,c,", {"a", "", "c", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(CHRData::SplitLine(c.line), c.fields) << c.line;
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "f" + std::to_string(i) + ",";
  std::vector<std::string> kept = CHRData::SplitLine(twenty);
  // Twenty fields and a trailing empty one are cut to the first 16, so the last field kept is
  // 'f15'.
  ASSERT_EQ(kept.size(), 16u);
  EXPECT_EQ(kept[15], "f15");
}

// A first line with 'Key=' cells is taken as the header: its cells are trimmed and inner spaces
// removed, and ColumnIndex matches names without case and without the 'Key='/'PKey=' prefix.
// Column 0 is the login and column 1 holds the usage date, so later header cells shift up by one:
// 'Site' is header cell 2 but column 3. 'Full Name' is not found, because the stored cell is
// 'FullName'.
TEST_F(UserTableTest, HeaderLineOrBuiltInHeader) {
  CUserTable table;
  ReadText(table, "PKey=Login, Full Name ,Key=Site\njdoe,Jane,Boston\n");
  EXPECT_EQ(table.Header(), (std::vector<std::string>{"PKey=Login", "FullName", "Key=Site"}));
  EXPECT_EQ(table.ColumnIndex("site"), 3);
  EXPECT_EQ(table.ColumnIndex("LOGIN"), 0);
  EXPECT_EQ(table.ColumnIndex("Full Name"), -1);
  EXPECT_EQ(HeaderCellKind("key=Site"), HeaderKind::GroupingKey);
  EXPECT_EQ(HeaderCellKind("pkey=Login"), HeaderKind::PrimaryKey);
  EXPECT_EQ(HeaderCellName("Key=Site"), "Site");

  CUserTable plain;
  // A first line such as 'PKey Login,Name' is not taken as a header, so the built-in header is
  // used and that line is read as a user.
  ReadText(plain, "PKey Login,Name\njdoe,Jane Doe\n");
  EXPECT_EQ(plain.Header(), CUserTable::BuiltInHeader());
  EXPECT_EQ(plain.RowCount(), 2);  // "PKey Login" is a user
  EXPECT_EQ(plain.ColumnIndex("location"), 5);
  EXPECT_EQ(plain.ColumnIndex("Department"), 6);
}

TEST_F(UserTableTest, RowsColumnsAndLookup) {
  CUserTable table;
  // CRLF and LF both end lines, and the blank line is skipped. The line 'x' makes no row, so three
  // rows remain. Lookup ignores case, while column 0 keeps the login as written.
  ReadText(table, "jdoe,Jane Doe\r\njsmith,,Boston\n\nx\nJDOE2,\"Doe, J\"");
  EXPECT_EQ(table.RowCount(), 3);
  auto jsmith = table.FindRow("JSMITH");
  ASSERT_TRUE(jsmith);
  EXPECT_EQ(jsmith->Column(0), "jsmith");
  EXPECT_EQ(jsmith->Column(2), "---");  // blank value
  EXPECT_EQ(jsmith->Column(3), "Boston");
  EXPECT_EQ(jsmith->Column(1), "<Unknown>");  // visible, no data file
  EXPECT_EQ(jsmith->Column(17), "???");
  EXPECT_EQ(jsmith->Column(-1), "???");
  EXPECT_EQ(table.FindRow("jdoe2")->Column(2), "Doe, J");
  EXPECT_EQ(table.FindRow("nobody"), nullptr);
  EXPECT_EQ(table.ColumnCount(), 4);
  EXPECT_EQ(CUserTable::ColumnText(nullptr, 2), "");
  EXPECT_EQ(table.VisibleRowCount(), 3);
  EXPECT_EQ(table.Rows().front()->Login(), "jdoe");
  EXPECT_EQ(table.FindOrCreateRow("jdoe"), table.FindRow("jdoe"));
  // A row created only by login has no fields, so its column 2 is empty rather than '---'.
  // FindOrCreateRow returns the existing row when the login is already there.
  EXPECT_EQ(table.FindOrCreateRow("newbie")->Column(2), "");
  EXPECT_EQ(table.RowCount(), 4);

  // A line longer than 999 characters keeps its first 999; the rest is no user of its own.
  CUserTable longTable;
  ReadText(longTable, "ann," + std::string(1200, 'n') + ",tail\n");
  EXPECT_EQ(longTable.RowCount(), 1);
  // 'ann,' uses 4 of the 999 characters kept, which leaves 995 for the second field; ',tail' lies
  // beyond the limit and is lost.
  EXPECT_EQ(longTable.FindRow("ann")->Column(2).size(), 999u - 4);
}

// HR files come in UTF-8 (with or without its mark) or in Windows-1252; the table holds UTF-8.
TEST_F(UserTableTest, HRTextInUtf8OrWindows1252ReadsAsWritten) {
  const std::string dept = "D\xC3\xA9partement", city = "Z\xC3\xBCrich \xE2\x80\x93 5 \xE2\x82\xAC",
                    quoted = "\xE2\x80\x9CHR\xE2\x80\x9D", cjk = "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80";
  // This single-byte line has three fields, so only the first three expected values are checked
  // for it.
  const std::string ansi = "D\xE9partement,Z\xFCrich \x96 5 \x80,\x93HR\x94";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"utf8", "PKey=Login,Key=Department\nann," + dept + "," + city + "," + quoted + "," + cjk + "\n",
       {dept, city, quoted, cjk}},
      {"utf8-bom", "\xEF\xBB\xBFPKey=Login,Key=Department\r\nann," + dept + "," + city + "," + quoted + "," + cjk + "\r\n",
       {dept, city, quoted, cjk}},
      {"cp1252", "PKey=Login,Key=Department\nann," + ansi + "\n", {dept, city, quoted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is read twice, once as text and once through Load from a file with a rights file,
    // so both paths must convert the same way.
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
      CUserTable table;
      if (fromFile) {
        UserTableConfig cfg = config;
        cfg.hrLocation = Write(std::string(c.name) + ".csv", c.bytes);
        Write("UMAccess.txt", "boss,+\n");
        ASSERT_TRUE(table.Load(cfg, ui, NoProgress()).ok);
      } else {
        ReadText(table, c.bytes);
      }
      // Department is column 2: its header cell follows the login, and the usage column sits
      // between them.
      EXPECT_EQ(table.ColumnIndex("Department"), 2);
      const auto ann = table.FindRow("ann");
      ASSERT_TRUE(ann);
      // Fields past the header's length can still be read by column number.
      for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(ann->Column(static_cast<int>(i) + 2), c.want[i]);
    }
  }
}

// A file without a line break is read past, not held: memory follows the rows kept.
TEST_F(UserTableTest, AnHRFileWithoutLineBreaksIsNotHeld) {
  std::string bytes = "ann,";
  // 32 MiB after 'ann,' with no line break anywhere in the file.
  bytes += std::string(32u << 20, 'x');
  config.hrLocation = Write("flat.csv", bytes);
  Write("UMAccess.txt", "boss,+\n");
  CUserTable table;
  largestAllocation = 0;
  // Tracking covers only Load, so the 32 MiB test string and the setup do not count.
  trackAllocations = true;
  const bool ok = table.Load(config, ui, NoProgress()).ok;
  trackAllocations = false;
  ASSERT_TRUE(ok);
  // No single allocation may reach 1 MiB, yet the row still keeps its first 995 field characters.
  EXPECT_LT(largestAllocation.load(), size_t{1} << 20);
  ASSERT_TRUE(table.FindRow("ann"));
  EXPECT_EQ(table.FindRow("ann")->Column(2).size(), 999u - 4);
}

// A data file written now gives column 1 a ten-character date and a positive lastUsage. '../etc'
// has no data file and shows '<Unknown>' like any such login.
TEST_F(UserTableTest, LastUsageFromTheDataFile) {
  testsupport::WriteFile(config.dataFolder + "/jdoe.tid", "x");
  std::filesystem::last_write_time(config.dataFolder + "/jdoe.tid",
                                   std::filesystem::file_time_type::clock::now());
  CUserTable table;
  ReadText(table, "jdoe,Jane\n../etc,x\n");
  auto jdoe = table.FindRow("jdoe");
  EXPECT_EQ(jdoe->Column(1).size(), 10u);  // "%Y-%m-%d"
  EXPECT_EQ(jdoe->Column(1)[4], '-');
  EXPECT_GT(jdoe->lastUsage, 0);
  EXPECT_EQ(table.FindRow("../etc")->Column(1), "<Unknown>");
}

TEST_F(UserTableTest, LoadsHRRightsAndUnknownUsers) {
  config.hrLocation = Write("hr/hr.csv", "PKey=Login,Name,Key=Location\njdoe,Jane,Boston\nbsmith,Bob,Denver\n");
  // The rights line is matched to the operator 'boss' despite the quotes and the case. Its '-'
  // hides everyone by default, '+Location=boston' shows the Boston row, '+Unknown' shows users
  // known only from data files, and '+Settings' sets the settings right.
  Write("hr/UMAccess.txt", "other,+\n\"Boss\",-,+Location=boston,+Unknown,+Settings\n");
  for (const char* f : {"jdoe.tid", "loner.tid", "loner-2023.tid", "x.tid.merged.tid", "notes.txt"})
    testsupport::WriteFile(config.dataFolder + "/" + f, "x");
  CUserTable table;
  UserTableLoadResult result = table.Load(config, ui, NoProgress());
  ASSERT_TRUE(result.ok) << result.diagnostic;
  EXPECT_TRUE(table.IsLoaded());
  ASSERT_TRUE(table.Rights());
  EXPECT_TRUE(table.Rights()->settings);
  EXPECT_TRUE(table.FindRow("jdoe")->visible);
  EXPECT_FALSE(table.FindRow("bsmith")->visible);
  // A hidden row shows '?' in its usage column instead of a date.
  EXPECT_EQ(table.FindRow("bsmith")->Column(1), "?");
  auto loner = table.FindRow("loner");
  ASSERT_TRUE(loner);
  EXPECT_TRUE(loner->withoutHRData);
  EXPECT_TRUE(loner->visible);
  EXPECT_EQ(loner->Column(2), "<Unknown>");
  EXPECT_EQ(table.RowCount(), 3);  // the archive and merged files are no users
  EXPECT_EQ(table.VisibleRowCount(), 2);
  EXPECT_EQ(table.RowsWithoutHRData(), 1);
  // Load stores the number of rows it read in the general setup as LastHRDataRecCount.
  EXPECT_EQ(common::SettingsStore::Instance().ReadNumber(
                platform::Hive::CurrentUser, "Software\\Tenvora\\Settings\\GeneralSetup",
                "LastHRDataRecCount", -1),
            3);
  EXPECT_TRUE(ui.messages.empty());
  // A second load does nothing; Reset empties.
  EXPECT_TRUE(table.Load(config, ui, NoProgress()).ok);
  EXPECT_EQ(table.RowCount(), 3);
  table.Reset();
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_FALSE(table.Rights());
}

// A table large enough to be looked at on several threads: every row, from the HR file or from a
// data file alone, carries the time and size of its own data file.
TEST_F(UserTableTest, EveryRowOfALargeTableCarriesItsOwnDataFile) {
  // 1500 users make the table large enough to be looked at on several threads. Every fifth user
  // has only a data file, and users with i % 7 == 3 have none. Each data file gets its own write
  // time (base plus i hours) and its own size (i % 97), so a row given another user's file fails
  // the checks.
  constexpr int kUsers = 1500;
  std::string hr = "PKey=Login,Name\n";
  const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 100);
  for (int i = 0; i < kUsers; ++i) {
    const std::string login = "u" + std::to_string(i);
    if (i % 5 != 0) hr += login + ",Name\n";  // every fifth user only has a data file
    if (i % 7 == 3) continue;                  // and some HR users have none
    const std::string path = config.dataFolder + "/" + login + ".tid";
    testsupport::WriteFile(path, std::string(static_cast<size_t>(i % 97), 'x'));
    std::filesystem::last_write_time(path, base + std::chrono::hours(i));
  }
  config.hrLocation = Write("hr/hr.csv", hr);
  Write("hr/UMAccess.txt", "boss,+\n");
  CUserTable table;
  ASSERT_TRUE(table.Load(config, ui, NoProgress()).ok);
  for (int i = 0; i < kUsers; ++i) {
    const std::string login = "u" + std::to_string(i);
    auto row = table.FindRow(login);
    // Users who are both, such as 10 (10 % 5 == 0 and 10 % 7 == 3), have neither an HR line nor a
    // data file, so they have no row at all.
    if (i % 7 == 3 && i % 5 == 0) {
      EXPECT_FALSE(row) << login;
      continue;
    }
    ASSERT_TRUE(row) << login;
    if (i % 7 == 3) {
      // -1 in lastWrite marks a user without a data file.
      EXPECT_EQ(row->lastWrite, -1) << login;
      EXPECT_EQ(row->Column(1), "<Unknown>") << login;
      continue;
    }
    struct stat st {};
    ASSERT_EQ(::stat((config.dataFolder + "/" + login + ".tid").c_str(), &st), 0);
    EXPECT_EQ(row->lastWrite, static_cast<int64_t>(st.st_mtime)) << login;
    EXPECT_EQ(row->lastSize, i % 97) << login;
    char day[16];
    std::tm tm{};
    const std::time_t t = st.st_mtime;
    // The usage column shows the local date, so the expected text is formatted in local time with
    // the same pattern.
    localtime_r(&t, &tm);
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    EXPECT_EQ(row->Column(1), day) << login;
  }
}

// Without an HR location Load succeeds with only the login header, and the rights are made at
// once. With no rights file nothing is visible and solo.tid makes no row. In demo mode the base is
// visible, and the data-file user appears.
TEST_F(UserTableTest, NoHRFileAndNoRightsLine) {
  testsupport::WriteFile(config.dataFolder + "/solo.tid", "x");
  CUserTable table;
  ASSERT_TRUE(table.Load(config, ui, NoProgress()).ok);  // no HR file: the rights are made at once
  EXPECT_EQ(table.Header(), (std::vector<std::string>{"PKey=Login"}));
  EXPECT_FALSE(table.Rights()->BaseVisible());  // no rights file: nobody
  EXPECT_EQ(table.RowCount(), 0);

  CUserTable demo;
  UserTableConfig demoConfig = config;
  demoConfig.demo = true;
  ASSERT_TRUE(demo.Load(demoConfig, ui, NoProgress()).ok);
  EXPECT_TRUE(demo.Rights()->BaseVisible());
  EXPECT_TRUE(demo.FindRow("solo")->visible);
}

TEST_F(UserTableTest, RowsLinkedBeforeTheLoadGiveWayToItsRows) {
  // A database opened before any build links its logins into the table (rows with the login only,
  // invisible without rights); the load that follows must not take them for its users.
  config.hrLocation = Write("hr/hr.csv", "PKey=Login,Name\njdoe,Jane\n");
  Write("hr/UMAccess.txt", "\"Boss\",+,+Unknown\n");
  testsupport::WriteFile(config.dataFolder + "/loner.tid", "x");
  CUserTable table;
  // Held as a shared_ptr so the test can check that the early row object stays readable after the
  // load replaces it.
  std::shared_ptr<CUserRow> early = table.FindOrCreateRow("loner");
  table.FindOrCreateRow("jdoe");
  EXPECT_FALSE(early->visible);
  ASSERT_TRUE(table.Load(config, ui, NoProgress()).ok);
  ASSERT_TRUE(table.FindRow("loner"));
  EXPECT_TRUE(table.FindRow("loner")->visible);
  EXPECT_EQ(table.FindRow("loner")->Column(2), "<Unknown>");
  EXPECT_EQ(table.FindRow("jdoe")->Column(2), "Jane");
  // Two rows, not four: the loaded rows took the place of the early ones instead of being added
  // beside them.
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.VisibleRowCount(), 2);
  EXPECT_EQ(early->Login(), "loner");  // a record holding the early row still reads its login
}

TEST_F(UserTableTest, FailuresOfTheHRFile) {
  struct Case {
    std::string location;
    bool encoded;
    std::string hrError;
    std::string diagnosticStart;
  } cases[] = {
      {dir + "/missing.csv", false, "!open", "Ro!"},
      {Write("enc.dat", std::string("\x64\x00", 2) + "scrambled"), true,
       "File is not recognized as integration data", "Ro!"},
      {Write("empty.csv", ""), false, "", "Ro!"},  // a file without rows makes no rights
      {Write("locked/hr.csv", "jdoe,Jane\n"), false, "!open", "\n\nHR Data File exists"},
  };
  // Removing every permission makes the file exist but fail to open.
  std::filesystem::permissions(dir + "/locked/hr.csv", std::filesystem::perms::none);
  for (const Case& c : cases) {
    if (c.diagnosticStart[0] == '\n' && ::geteuid() == 0) continue;  // root reads anything
    ScriptedUserInteraction seen;
    UserTableConfig cfg = config;
    cfg.hrLocation = c.location;
    cfg.hrEncoded = c.encoded;
    CUserTable table;
    UserTableLoadResult result = table.Load(cfg, seen, NoProgress());
    EXPECT_FALSE(result.ok) << c.location;
    EXPECT_EQ(result.hrError, c.hrError) << c.location;
    // rfind with position 0 only matches at the start, so this checks that the diagnostic begins
    // with the expected text.
    EXPECT_EQ(result.diagnostic.rfind(c.diagnosticStart, 0), 0u) << result.diagnostic;
    ASSERT_FALSE(seen.messages.empty());
    const std::string& warning = seen.messages.back().text;
    if (c.hrError == "!open") {
      // The file, the reason and the fix first; the support code only for a file that is there.
      const std::string path = c.location;
      if (c.diagnosticStart[0] == '\n')
        EXPECT_EQ(warning, "The HR data file '" + path +
                               "' exists but could not be opened (Permission denied). Close it in any program "
                               "that is editing it and make sure it may be read, then load the data again. If "
                               "that does not help, send the code 'Ro!H:!open' to Tenvora Support.");
      else
        EXPECT_EQ(warning, "The HR data file '" + path +
                               "' could not be opened (No such file or directory). Set \"HR Data File "
                               "Location\" in Setup > Settings to the right file, or put the file there. Until "
                               "then the access rights cannot be checked and no records are shown.");
      // None of these messages carries the bracketed support code; the file-exists message names
      // its code in plain text instead.
      EXPECT_EQ(warning.find("[Tenvora Support code"), std::string::npos);
    } else {
      // Other failures show the general warning, which begins with this sentence and then the
      // error code.
      EXPECT_EQ(warning.rfind("Warning: Access Control Database failed to load correctly. Please send "
                              "error '", 0),
                0u);
    }
    EXPECT_EQ(seen.messages.back().caption, "Flockview");
  }
}

TEST_F(UserTableTest, DownloadsWebAddresses) {
  std::vector<std::string> asked;
  std::string reply = "PKey=Login,Name\njdoe,Jane\n";
  std::string rightsReply = "boss,+\n";
  std::string failWith;
  // The lambda records each request as 'url -> local path'. When failWith is set it returns that
  // text as the error; otherwise it writes the rights or HR reply to the local path and returns an
  // empty string for success.
  config.download = [&](const std::string& url, const std::string& local, bool binary) {
    asked.push_back(url + " -> " + local);
    if (!failWith.empty()) return failWith;
    testsupport::WriteFile(local, url.find("UMAccess") != std::string::npos ? rightsReply : reply);
    return std::string();
  };
  config.hrLocation = "https://hr.example.org/data/hr.csv";
  {
    CUserTable table;
    ASSERT_TRUE(table.Load(config, ui, NoProgress()).ok);
    // The rights address is the HR address with its file name replaced by UMAccess.txt. The rights
    // file is fetched first into UMAccessLocal.txt and then the HR file into HRDataLocal.txt, both
    // in the download folder.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "https://hr.example.org/data/UMAccess.txt -> " + config.downloadFolder +
                             "/UMAccessLocal.txt",
                         "https://hr.example.org/data/hr.csv -> " + config.downloadFolder +
                             "/HRDataLocal.txt"}));
    EXPECT_TRUE(table.FindRow("jdoe")->visible);
    // The local copy of the rights file no longer exists after the load.
    EXPECT_FALSE(std::filesystem::exists(config.downloadFolder + "/UMAccessLocal.txt"));
  }
  {
    failWith = "InternetNameNotResolved(C=102,R=1)";
    ScriptedUserInteraction seen;
    CUserTable table;
    EXPECT_FALSE(table.Load(config, seen, NoProgress()).ok);
    ASSERT_GE(seen.messages.size(), 2u);
    // When downloads fail, each of the two files gets its own message with the error text in
    // brackets; the HR message is captioned "Error".
    EXPECT_EQ(seen.messages[0].text,
              "Error accessing rights file online [InternetNameNotResolved(C=102,R=1)].");
    EXPECT_EQ(seen.messages[1].text,
              "Error accessing HR data file online [InternetNameNotResolved(C=102,R=1)].");
    EXPECT_EQ(seen.messages[1].caption, "Error");
  }
  {
    failWith.clear();
    // A reply with no commas is taken as a wrong format, for example a page served in place of the
    // file.
    reply = "<html>no commas here</html>";
    ScriptedUserInteraction seen;
    CUserTable table;
    EXPECT_FALSE(table.Load(config, seen, NoProgress()).ok);
    ASSERT_FALSE(seen.messages.empty());
    EXPECT_EQ(seen.messages[0].text,
              "HR data file is either in wrong format or is inaccessible from the server");
  }
}

TEST_F(UserTableTest, DataFileNames) {
  struct Case {
    const char* name;
    std::optional<std::string> login;
  } cases[] = {
      {"jdoe.tid", "jdoe"},         {"jdoe.TID", std::nullopt},
      {"jdoe-2023.tid", std::nullopt}, {"jdoe.tid.merged.tid", std::nullopt},
      {"ab-20.tid", "ab-20"},       {".tid", std::nullopt},
      {"a.tid.bak", std::nullopt},
  };
  // Only a non-empty name followed by a lower-case '.tid' ending counts. 'ab-20.tid' gives the
  // login 'ab-20', while 'jdoe-2023.tid', a name with a second '.tid', an upper-case ending and
  // another ending are all refused.
  for (const Case& c : cases) EXPECT_EQ(LoginOfDataFile(c.name), c.login) << c.name;
}

TEST_F(UserTableTest, OddHRTextNeverCrashes) {
  // A fixed seed makes the 300 texts the same on every run.
  std::mt19937 rng(7);
  const char alphabet[] = {',', '"', ' ', '\n', '\r', 'a', 'P', 'K', 'e', 'y', '='};
  for (int i = 0; i < 300; ++i) {
    std::string text;
    size_t len = rng() % 3000;
    for (size_t j = 0; j < len; ++j)
      text += (rng() % 5 == 0) ? static_cast<char>(rng()) : alphabet[rng() % sizeof alphabet];
    CUserTable table;
    ReadText(table, text);
    // Whatever the input, the header stays within 16 cells and no row has an empty login.
    EXPECT_LE(table.Header().size(), 16u);
    for (auto& row : table.Rows()) EXPECT_FALSE(row->Login().empty());
  }
}
