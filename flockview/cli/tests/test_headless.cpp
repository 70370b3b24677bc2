/*
 * Runs the command-line modes in-process through Headless, with an optional standard input, and
 * checks each run's exit code and standard output and error, mostly byte for byte. Usage mistakes
 * exit with 2, failures while running exit with 1, and most failures are one line beginning with
 * "flockview: ". Tests that touch settings or database access call ForgetSettings first, and their
 * inputs are small databases built with Record or demo companies made in temporary folders. The
 * console tests drive HeadlessConsole's progress sink and messages over string streams, and the
 * last test checks which command lines NeedsDrawing sends to the drawing program.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

#include "common/accesspassword.h"
#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/databaseaccess.h"
#include "flockview/cli/headless.h"
#include "flockview/cli/tests/headlessrun.h"
#include "flockview/cli/headlessconsole.h"
#include "flockview/reports/core/hsrrecord.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "testsupport/testenv.h"

using namespace flockview;
namespace fs = std::filesystem;

namespace {

using flockview::clitest::Headless;
using flockview::clitest::Outcome;

// Counts line ends, so a single error line ending in one newline counts as 1.
size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// One encoded record line with the given number and login; number 0 is a record stored without a
// number, as the check test shows.
std::string Record(int number, const std::string& login) {
  CHSRRecord r;
  r.recordNumber = number;
  r.SetNetworkLogin(login);
  return r.Encode() + "\n";
}

// Clears only the user branch and the database-access state; unlike the privacy tests, nothing in
// the machine hive is removed.
void ForgetSettings() {
  platform::Registry::Default().DeleteKey(platform::Hive::CurrentUser, "Software\\Tenvora");
  ResetDatabaseAccess();
}

}  // namespace

TEST(HeadlessTest, WindowCommandLinesAreNotHeadless) {
  // Headless returns code 0 for a command line meant for the window: no arguments, DEMO, or one
  // database with an optional -t time.
  EXPECT_FALSE(Headless({}).code);
  EXPECT_FALSE(Headless({"DEMO"}).code);
  EXPECT_FALSE(Headless({"/data/reports.hsr"}).code);
  // A database with a report time, as the README shows it (that user's records of that day).
  EXPECT_FALSE(Headless({"/data/jdoe.hsr", "-t", "1700000000"}).code);
  // A window command line is still checked: -t without its value and a second database are both
  // usage errors with code 2.
  EXPECT_EQ(Headless({"/data/jdoe.hsr", "-t"}).code, 2);
  // The window takes one database at most.
  Outcome two = Headless({"a.hsr", "b.hsr"});
  EXPECT_EQ(two.code, 2);
  EXPECT_EQ(two.err, "flockview: unexpected argument 'b.hsr' (see flockview --help)\n");
}

TEST(HeadlessTest, HelpListsExactlyTheModes) {
  Outcome r = Headless({"--help"});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Headless({"-h"}).out, r.out);
  size_t usageLines = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  flockview", 0) == 0) ++usageLines;
  const common::CmdTable& table = HeadlessModes();
  // The count must equal the mode table plus exactly two more lines, so a mode printed twice or
  // left out of the help fails here.
  EXPECT_EQ(usageLines, table.Modes().size() + 2);  // every row, --help and --version
  for (const HeadlessMode& m : table.Modes())
    EXPECT_NE(r.out.find("  " + table.Usage(m) + "\n"), std::string::npos) << m.name;
  EXPECT_NE(r.out.find("flockview --check DB.hsr [--verbose]"), std::string::npos);
  EXPECT_NE(r.out.find("--password-stdin"), std::string::npos);
}

TEST(HeadlessTest, CommandLineErrorsExitTwoWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    // A piece of text the error line must contain.
    const char* names;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--check"}, "--check needs DB.hsr"},
      {{"--check", "a", "b"}, "unexpected argument 'b'"},
      {{"--check", "a", "--records", "1"}, "unknown option '--records' for --check"},
      {{"--build", "--from", "2024-03-01"}, "--from and --to go together"},
      {{"--build", "--from", "2024-03-10", "--to", "2024-03-01"}, "--to is before --from"},
      {{"--build", "--from", "2024-02-30", "--to", "2024-03-01"}, "bad date '2024-02-30'"},
      {{"--build", "--to"}, "--to needs a value"},
      {{"--build", "stray"}, "unexpected argument 'stray'"},
      {{"--demo", "--users", "0"}, "--users takes a number"},
      {{"--demo", "--seed", "x"}, "--seed takes a number"},
      {{"--demo", "--seed", "-1"}, "--seed takes a number"},
      {{"--demo", "--seed", "4294967296"}, "--seed takes a number"},
      {{"--demo", "--seed", "7x"}, "--seed takes a number"},
      {{"--export-csv", "only-one.hsr"}, "--export-csv needs DB.hsr OUT.csv"},
      {{"--export-csv", "a.hsr", "b.csv", "--records", "1,x"}, "bad record number 'x'"},
      {{"--sync", "extra"}, "unexpected argument 'extra'"},
      {{"--email", "--from", "me@x.org", "--subject", "S", "--body", "b"}, "--email needs DB.hsr"},
      {{"--email", "db.hsr", "--subject", "S", "--body", "b"}, "--from needs the sender's e-mail address"},
      {{"--email", "db.hsr", "--from", "me@x.org", "--body", "b"}, "--subject is needed"},
      {{"--email", "db.hsr", "--from", "me@x.org", "--subject", "S"}, "--body is needed"},
      {{"--email", "db.hsr", "--from", "me@x.org", "--bcc", "x"}, "unknown option '--bcc' for --email"},
  };
  // Every case must exit with code 2, print nothing on standard output, and write exactly one
  // error line starting with the program name and holding the expected text; the seed case
  // 4294967296 is one above the largest unsigned 32-bit value.
  for (const Case& c : cases) {
    Outcome r = Headless(c.args);
    EXPECT_EQ(r.code, 2) << c.names;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("flockview: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
  }
}

TEST(HeadlessTest, DatesAreRealCalendarDates) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"2024-03-01", true},   {"2024-02-29", true},  {"2023-02-29", false},
               {"2024-04-31", false},  {"2024-13-01", false}, {"2024-3-1", true},
               {"2024-03-01x", false}, {"yesterday", false},  {"", false}};
  // 2024 is a leap year and 2023 is not; April has no 31st; one-digit months and days are
  // accepted; trailing characters, words and empty text are refused.
  for (const Case& c : cases) {
    int64_t t = 0;
    EXPECT_EQ(ParseCommandDate(c.text, &t), c.ok) << c.text;
  }
  int64_t t = 0;
  ASSERT_TRUE(ParseCommandDate("2024-03-01", &t));
  // A parsed date gives the same value as common::LocalDate for that day.
  EXPECT_EQ(t, common::LocalDate(2024, 3, 1));
}

TEST(HeadlessTest, CheckPrintsCountAndListsRenumberedOnlyWhenAsked) {
  ForgetSettings();
  std::string dir = testsupport::MakeTempDir("check");
  std::string path = dir + "/db.hsr";
  // Two records numbered 7, a blank line, and one record without a number: three records, of which
  // two need new numbers.
  const std::string bytes = Record(7, "ann") + Record(7, "bob") + "\n" + Record(0, "cid");
  testsupport::WriteFile(path, bytes);
  Outcome r = Headless({"--check", path});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "records: 3\nrenumbered: 2 (1 stored without a number, as period databases store their "
            "records; 1 with the number of an earlier record)\n");
  Outcome verbose = Headless({"--check", path, "--verbose"});
  ASSERT_EQ(verbose.code, 0) << verbose.err;
  // New numbers continue after the highest one in the file, 7 to 8 and then 0 to 9, and are listed
  // with five digits only when --verbose is given.
  EXPECT_EQ(verbose.out, r.out + "  00007 -> 00008\n  00000 -> 00009\n");
  EXPECT_EQ(testsupport::ReadFile(path), bytes);  // checking never writes

  // A folder is not a database and fails with code 1.
  EXPECT_EQ(Headless({"--check", dir}).code, 1);  // a folder
}

TEST(HeadlessTest, CheckRefusesAFileThatIsNotAReportDatabase) {
  ForgetSettings();
  const std::string dir = testsupport::MakeTempDir("notdb");
  std::string random;
  uint32_t x = 25;
  // One mebibyte of bytes from a fixed-seed linear recurrence, each the top 8 bits of the state,
  // so the "random" input is the same on every run.
  for (int i = 0; i < (1 << 20); ++i) {
    x = x * 1664525u + 1013904223u;
    random += static_cast<char>(x >> 24);
  }
  std::string utf16 = "\xFF\xFE";
  // A UTF-16LE text: the FF FE byte-order mark, then each ASCII character followed by a zero byte.
  for (char c : std::string("PKey=Login,Name\r\nann,Ann\r\n")) utf16 += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"shadow", "root:$6$salt$hash:19000:0:99999:7:::\ndaemon:*:19000:0:99999:7:::\n"},
      {"random", random},
      {"utf16", utf16},
      {"nuls", std::string(4096, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    testsupport::WriteFile(path, c.bytes);
    Outcome r = Headless({"--check", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // Each foreign file fails with code 1, writes nothing to standard output, and gives one error
    // line with this prefix; the rest of the line is not checked.
    EXPECT_EQ(r.err.rfind("flockview: '" + path + "' is not a report database: none of its ", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
  }
  // A database with foreign lines among its records is read, with a warning that counts them.
  const std::string mixed = dir + "/mixed.hsr";
  // Real records mixed with a text line and 300 of the pseudo-random bytes: the two records are
  // read, and the other lines only raise a warning.
  testsupport::WriteFile(mixed, Record(1, "ann") + "a line of text\n" + random.substr(0, 300) + "\n" +
                                    Record(2, "bob"));
  Outcome r = Headless({"--check", mixed});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "records: 2\nrenumbered: 0\n");
  EXPECT_NE(r.err.find("flockview: warning: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" lines of '" + mixed + "' are not report records"), std::string::npos) << r.err;
  // An empty file is an empty database.
  testsupport::WriteFile(dir + "/empty.hsr", "");
  // An empty file is an empty database, not a foreign file.
  EXPECT_EQ(Headless({"--check", dir + "/empty.hsr"}).out, "records: 0\nrenumbered: 0\n");
}

TEST(HeadlessTest, AnUnreadableInputIsNamedWithItsReason) {
  ForgetSettings();
  const std::string dir = testsupport::MakeTempDir("fifo");
  const std::string fifo = dir + "/pipe.hsr";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string locked = dir + "/locked.hsr";
  testsupport::WriteFile(locked, Record(1, "ann"));
  ::chmod(locked.c_str(), 0);
  struct {
    std::string path, reason;
  } cases[] = {{fifo, "is a FIFO"}, {dir + "/none.hsr", "no such file or folder"}, {locked, "permission denied"}};
  for (const auto& c : cases) {
    // Root can read the file despite mode 0, so that case is skipped with a note on standard
    // error.
    if (c.path == locked && ::geteuid() == 0) {
      std::fprintf(stderr, "skipping the permission case: running as root, which reads any file\n");
      continue;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", c.path}, {"--export-csv", c.path, dir + "/x.csv"}}) {
      SCOPED_TRACE(args[0] + " " + c.path);
      Outcome r = Headless(args);
      EXPECT_EQ(r.code, 1);
      // Both modes give the same message, ending with the open failure's reason in its own
      // wording.
      EXPECT_EQ(r.err, "flockview: cannot read '" + c.path + "': Unable to open HSR database: " + c.reason + "\n");
    }
  }
  // The failed export leaves no CSV behind.
  EXPECT_FALSE(fs::exists(dir + "/x.csv"));
}

// A demo company that cannot be written (a file-size limit stands in for a full disk) names the file
// and the reason, and nothing else is blamed.
TEST(HeadlessTest, ADemoThatCannotBeWrittenSaysWhy) {
  ForgetSettings();
  const std::string work = testsupport::MakeTempDir("demofull");
  // The current file-size limit is saved so it can be put back right after the run.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Past the file-size limit the kernel sends SIGXFSZ, which ends the process by default; while it
  // is ignored, the write fails with "file too large" and the program can report it.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // A write may grow a file to at most 20000 bytes.
  limited.rlim_cur = 20000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Outcome r = Headless({"--demo", "--work", work, "--users", "10", "--quiet"});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // The error must name a .tid file and the reason, and must not mention the HR file.
  EXPECT_NE(r.err.find(".tid' (file too large)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("HR"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  ForgetSettings();
}

TEST(HeadlessTest, AMissingDatabaseReadsTheSameInEveryMode) {
  ForgetSettings();
  const std::string dir = testsupport::MakeTempDir("missing");
  const std::string db = dir + "/none.hsr";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check", db}, {"--export-csv", db, dir + "/x.csv"}}) {
    Outcome r = Headless(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.out, "");
    // Both modes must print the same single line for a database that is not there.
    EXPECT_EQ(r.err, "flockview: cannot read '" + db + "': Unable to open HSR database: no such file or folder\n");
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir + "/x.csv"));
}

TEST(HeadlessTest, DemoThenExportOfChosenRecords) {
  ForgetSettings();
  const std::string work = testsupport::MakeTempDir("cmd");
  Outcome made = Headless({"--demo", "--users", "12", "--work", work});
  ASSERT_EQ(made.code, 0) << made.err;
  // The demo prints the path of the database it made, followed by a line end.
  std::string path = made.out;
  ASSERT_FALSE(path.empty());
  path.pop_back();  // the line end
  EXPECT_EQ(path.rfind(work + "/Data From ", 0), 0u);
  EXPECT_TRUE(fs::exists(path));
  // With standard error not a terminal, a run that succeeds writes nothing to it.
  EXPECT_EQ(made.err, "");  // standard error is no terminal: no progress lines

  // A second run with the same size reuses the company and the period file.
  Outcome again = Headless({"--demo", "--users", "12", "--work", work});
  ASSERT_EQ(again.code, 0) << again.err;
  // The second run must print the same path.
  EXPECT_EQ(again.out, made.out);

  Outcome exported = Headless({"--export-csv", path, work + "/out.csv", "--records", "2,5"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  std::istringstream csv(testsupport::ReadFile(work + "/out.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  // The CSV has a header and one row for each chosen record, each row starting with its record
  // number.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("2,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("5,", 0), 0u);

  // A record that is not there is an error and nothing is written.
  Outcome unknown = Headless({"--export-csv", path, work + "/none.csv", "--records", "2,999"});
  EXPECT_EQ(unknown.code, 1);
  // One unknown number in the list aborts the whole export.
  EXPECT_EQ(unknown.err, "flockview: no record 999 in '" + path + "'; nothing was written\n");
  EXPECT_FALSE(fs::exists(work + "/none.csv"));

  // A write failure names the file.
  Outcome unwritable = Headless({"--export-csv", path, work + "/no/such/folder/out.csv"});
  EXPECT_EQ(unwritable.code, 1);
  // Only the start of the message is checked; the reason that follows it is not.
  EXPECT_EQ(
      unwritable.err.rfind("flockview: cannot write '" + work + "/no/such/folder/out.csv': ", 0),
      0u)
      << unwritable.err;
}

TEST(HeadlessTest, TheSameSeedMakesTheSameDemoCompany) {
  ForgetSettings();
  // Each call makes a new demo company of 10 users in its own temporary folder and returns that
  // folder.
  auto make = [&](const std::string& seed) {
    const std::string work = testsupport::MakeTempDir("seed");
    Outcome r = Headless({"--demo", "--users", "10", "--work", work, "--seed", seed});
    EXPECT_EQ(r.code, 0) << r.err;
    return work;
  };
  const std::string a = make("4242"), b = make("4242"), c = make("4243");
  const std::string library = testsupport::ReadFile(a + "/demouserlib.txt");
  EXPECT_EQ(testsupport::ReadFile(b + "/demouserlib.txt"), library);
  // The same seed gives an identical HR library, and a different seed a different one.
  EXPECT_NE(testsupport::ReadFile(c + "/demouserlib.txt"), library);
  const size_t row = library.find('\n') + 1;
  // The login in the first row after the header, which names that user's data files.
  const std::string first = library.substr(row, library.find(',', row) - row);
  // Records of the same day carry the same numbers (their time of day is the run's).
  EXPECT_EQ(fs::file_size(a + "/" + first + ".tid"), fs::file_size(b + "/" + first + ".tid"));
  EXPECT_EQ(testsupport::ReadFile(a + "/" + first + ".kuf"), testsupport::ReadFile(b + "/" + first + ".kuf"));
  // A seed always makes the company anew, even when one of that size is there from today.
  testsupport::WriteFile(a + "/" + first + ".kuf", "changed");
  ASSERT_EQ(Headless({"--demo", "--users", "10", "--work", a, "--seed", "4242"}).code, 0);
  // The seeded run restores the overwritten .kuf, so a seed always builds again instead of reusing
  // what is there.
  EXPECT_EQ(testsupport::ReadFile(a + "/" + first + ".kuf"), testsupport::ReadFile(b + "/" + first + ".kuf"));
}

TEST(HeadlessTest, BuildFromAMissingDataFolderFailsAndWritesNothing) {
  ForgetSettings();
  const std::string work = testsupport::MakeTempDir("work");
  const std::string data = testsupport::MakeTempDir("gone") + "/missing";
  Outcome r = Headless({"--build", "--data", data, "--work", work, "--quiet"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // The reason is the system's own wording for a missing folder.
  EXPECT_EQ(r.err,
            "flockview: cannot read the data folder '" + data + "': No such file or directory\n");
  // Afterwards the work folder may hold only entries without an extension.
  for (const auto& e : fs::directory_iterator(work))
    EXPECT_EQ(e.path().extension(), "") << "written: " << e.path();
}

TEST(HeadlessTest, ABuildThatLetsNoUserInSaysWhy) {
  ForgetSettings();
  const std::string company = testsupport::MakeTempDir("company");
  ASSERT_EQ(Headless({"--demo", "--work", company, "--seed", "7"}).code, 0);
  // A demo made without --users has 75 users.
  const std::string users = "75";  // the smallest demo company
  const std::string hr = company + "/demouserlib.txt";
  const std::string empty = testsupport::MakeTempDir("empty");
  // The rights file beside the HR file lets this operator see everybody.
  const std::string open = testsupport::MakeTempDir("open");
  ASSERT_TRUE(testsupport::WriteFile(open + "/hr.csv", testsupport::ReadFile(hr)));
  // This rights file grants the current operator the "+" right, which lets them see every user.
  ASSERT_TRUE(testsupport::WriteFile(open + "/UMAccess.txt", platform::UserName() + ",+\n"));
  struct Case {
    std::vector<std::string> args;
    std::string why;  // empty: the database has users, no warning
  };
  // The causes are: no .tid files at all; the company's own rights, which show this operator
  // nobody; a one-month period in 2016 with too little use; and an open build over the whole
  // period that gives no warning.
  const Case cases[] = {
      {{"--data", empty}, "there are no user data files (.tid) in '" + empty + "'"},
      {{"--data", company},
       "the access rights show operator '" + platform::UserName() + "' none of the " + users + " users"},
      {{"--data", company, "--hr", open + "/hr.csv", "--from", "2016-01-01", "--to", "2016-01-30"},
       "none of the " + users + " users' data files has enough use in the period"},
      {{"--data", company, "--hr", open + "/hr.csv"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--build", "--work", testsupport::MakeTempDir("w")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = Headless(args);
    // A build that lets no user in still succeeds (code 0); the reason comes only as a warning.
    EXPECT_EQ(r.code, 0) << r.err;
    if (c.why.empty()) {
      EXPECT_EQ(r.err.find("holds no users"), std::string::npos) << r.err;
    } else {
      // The warning names the database the build printed, without its line end.
      EXPECT_NE(r.err.find("warning: The period database '" + r.out.substr(0, r.out.size() - 1) +
                           "' holds no users: " + c.why),
                std::string::npos)
          << r.err;
    }
  }
}

TEST(HeadlessTest, AnHRFileThatCannotBeOpenedIsNamed) {
  ForgetSettings();
  const std::string data = testsupport::MakeTempDir("data");
  const std::string hr = data + "/none.csv";
  Outcome r = Headless(
      {"--build", "--data", data, "--hr", hr, "--work", testsupport::MakeTempDir("w"), "--quiet"});
  EXPECT_EQ(r.code, 1);
  // With --quiet the single line is the whole error: the file, the reason, and where to set the
  // file.
  EXPECT_EQ(
      r.err,
      "flockview: The HR data file '" + hr +
          "' could not be opened (No such file or directory). Set \"HR Data File Location\" in Setup > "
          "Settings to the right file, or put the file there. Until then the access rights cannot be checked "
          "and no records are shown.\n");
  // Without --quiet the warning stands on its own line and the failure follows it.
  Outcome loud =
      Headless({"--build", "--data", data, "--hr", hr, "--work", testsupport::MakeTempDir("w")});
  EXPECT_EQ(loud.code, 1);
  // Without --quiet the HR message comes first as a warning, then the general failure line
  // follows.
  EXPECT_NE(loud.err.find("flockview: warning: The HR data file '" +
                          hr),
            std::string::npos)
      << loud.err;
  EXPECT_NE(loud.err.find("flockview: the HR data or the access rights could not be loaded\n"),
            std::string::npos);
}

TEST(HeadlessTest, APeriodFileThatCannotBeWrittenNamesTheFolder) {
  ForgetSettings();
  const std::string data = testsupport::MakeTempDir("data");
  testsupport::WriteFile(data + "/ann.tid", "x");
  const std::string work = testsupport::MakeTempDir("notafolder") + "/work";
  // A plain file takes the place of the work folder, so the period database cannot be written
  // there.
  testsupport::WriteFile(work, "a file where the work folder should be");
  Outcome r = Headless({"--build", "--data", data, "--work", work, "--quiet"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("flockview: cannot write the period database in '" + work + "': ", 0), 0u) << r.err;
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
}

TEST(HeadlessTest, SyncSaysHowManyReportsWereAdded) {
  ForgetSettings();
  const std::string root = testsupport::MakeTempDir("sync");
  fs::create_directories(root + "/filing");
  CAppConfig config(common::SettingsStore::Instance());
  // Settings the sync reads: the work folder, the master database folder, reports turned on, and
  // the filing location.
  config.WriteString("WorkFolder", root + "/work");
  config.WriteString("MasterDatabasePath", root + "/master");
  config.WriteNumber("ReportsEnabled", 1);
  config.WriteString("ReportFilingLocation", "*N:" + root + "/filing\\MasterDatabase.hsr");
  // Two submitted reports are put in the filing folder.
  testsupport::WriteFile(root + "/filing/SubmittedHSRs.hsr", Record(1, "ann") + Record(2, "bob"));
  const std::string master = root + "/master/Master Database.hsr";
  Outcome first = Headless({"--sync", "--quiet"});
  ASSERT_EQ(first.code, 0) << first.err;
  // The sync prints the master database path and then how many reports it added.
  EXPECT_EQ(first.out, master + "\nreports added: 2\n");
  EXPECT_EQ(first.err, "");
  Outcome again = Headless({"--sync", "--quiet"});
  ASSERT_EQ(again.code, 0) << again.err;
  // A second sync adds none of the reports already in the master database.
  EXPECT_EQ(again.out, master + "\nreports added: 0\n");
  ForgetSettings();
}

TEST(HeadlessTest, SyncOfAFileThatIsNotReportsFails) {
  ForgetSettings();
  const std::string root = testsupport::MakeTempDir("sync");
  fs::create_directories(root + "/filing");
  CAppConfig config(common::SettingsStore::Instance());
  config.WriteString("WorkFolder", root + "/work");
  config.WriteString("MasterDatabasePath", root + "/master");
  config.WriteNumber("ReportsEnabled", 1);
  config.WriteString("ReportFilingLocation", "*N:" + root + "/filing");
  const std::string submitted = root + "/filing/SubmittedHSRs.hsr";
  // The literal is split after \x7f so the E of ELF is not read as a hex digit, and length 19
  // takes the 18 characters plus the literal's terminating zero byte.
  testsupport::WriteFile(submitted, std::string("\x7f" "ELF\x02\x01\x01\n\xFF\xFE binary\n", 19));
  const std::string master = root + "/master/Master Database.hsr";
  testsupport::WriteFile(master, Record(1, "ann"));
  Outcome r = Headless({"--sync", "--quiet"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flockview: '" + submitted +
                       "' is not a report file; the master database was left as it was\n");
  // A failed sync leaves the master database as it was and keeps the submitted file.
  EXPECT_EQ(testsupport::ReadFile(master), Record(1, "ann"));
  EXPECT_TRUE(fs::exists(submitted));
  ForgetSettings();
}

TEST(HeadlessTest, SyncWithoutAFilingLocationFails) {
  ForgetSettings();
  Outcome r = Headless({"--sync", "--quiet"});
  EXPECT_EQ(r.code, 1);
  // With settings forgotten there is no filing location, and the one error line says so.
  EXPECT_NE(r.err.find("filing location"), std::string::npos);
  EXPECT_EQ(Lines(r.err), 1u);
}

TEST(HeadlessTest, ModesThatOpenADatabaseAskForTheAccessPassword) {
  ForgetSettings();
  const std::string dir = testsupport::MakeTempDir("guarded");
  const std::string db = dir + "/db.hsr";
  testsupport::WriteFile(db, Record(1, "ann"));
  // Setting an access password makes every mode that opens a database ask for it.
  common::AccessPassword(common::SettingsStore::Instance(), kFlockviewKey).Set("Ok4u");

  // No terminal and no --password-stdin: refused, saying how to give it.
  Outcome none = Headless({"--check", db});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("--password-stdin"), std::string::npos) << none.err;
  EXPECT_EQ(Lines(none.err), 1u);

  // The password is read from the given standard input; a wrong one fails before any CSV is
  // created.
  Outcome wrong = Headless({"--export-csv", db, dir + "/out.csv", "--password-stdin"}, "nope\n");
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.err, "flockview: Sorry, but the password you entered is not valid.\n");
  EXPECT_FALSE(fs::exists(dir + "/out.csv"));

  // A trailing CRLF is not taken as part of the password.
  Outcome right = Headless({"--check", db, "--password-stdin"}, "Ok4u\r\n");
  EXPECT_EQ(right.code, 0) << right.err;
  EXPECT_EQ(right.out, "records: 1\nrenumbered: 0\n");

  // With the password not required the database opens without one.
  ResetDatabaseAccess();
  // With ReqPass at 0 the database opens without a password, although one is still set.
  CAppConfig(common::SettingsStore::Instance()).WriteNumber("ReqPass", 0);
  EXPECT_EQ(Headless({"--check", db}).code, 0);
  ForgetSettings();
}

TEST(HeadlessConsoleTest, OneUpdatingLinePerStageOnATerminal) {
  common::CmdArgs args;
  std::istringstream in;
  std::ostringstream out, err;
  HeadlessIo io{args, in, out, err, "flockview"};
  {
    // The true argument makes the console behave as on a terminal, drawing progress in place.
    HeadlessConsole console(io, true);
    // A zero interval means every change may be drawn at once.
    platform::Progress progress(&console.Sink(), {}, {std::chrono::milliseconds(0)});
    progress.Stage("Processing User Data Files", 3);
    progress.Set(1);
    progress.Set(1);  // unchanged: not drawn again
    progress.Text("2 users processed");
    progress.Set(2);
    console.Message("rights file missing", "Error", platform::Buttons::Ok, platform::Icon::Warning);
    progress.Stage("Optimizing Database", 0);
    progress.Close();
  }
  // Each redraw starts with a carriage return and erase-to-end-of-line. A new stage draws 0 of its
  // total at once, an unchanged value is not redrawn, and text follows the count after two spaces.
  // A message ends the open line before its warning, a stage with total 0 shows no count, and
  // Close ends the last line.
  EXPECT_EQ(err.str(),
            "\r\033[KProcessing User Data Files  0/3"
            "\r\033[KProcessing User Data Files  1/3"
            "\r\033[KProcessing User Data Files  1/3  2 users processed"
            "\r\033[KProcessing User Data Files  2/3  2 users processed\n"
            "flockview: warning: rights file missing\n"
            "\r\033[KOptimizing Database\n");
}

TEST(HeadlessConsoleTest, NoProgressInAPipeAndNoWarningsWhenQuiet) {
  for (bool quiet : {false, true}) {
    common::CmdArgs args;
    if (quiet) args.options.emplace_back("--quiet", "");
    std::istringstream in;
    std::ostringstream out, err;
    HeadlessIo io{args, in, out, err, "flockview"};
    // The false argument stands for a pipe: no progress is drawn at all.
    HeadlessConsole console(io, false);
    platform::Progress progress(&console.Sink(), {}, {std::chrono::milliseconds(0)});
    progress.Stage("Processing User Data Files", 3);
    progress.Set(2);
    console.Message("no rights file", "Warning", platform::Buttons::Ok, platform::Icon::Warning);
    console.Message("exported", "Export complete.", platform::Buttons::Ok,
                    platform::Icon::Information);
    console.Message("cannot create", "Error", platform::Buttons::Ok, platform::Icon::Error);
    progress.Close();
    // Only the warning-icon message is printed, and only without --quiet; the information message
    // is never printed.
    EXPECT_EQ(err.str(), quiet ? "" : "flockview: warning: no rights file\n");
    // The error-icon message is not printed but kept, and LastError returns it.
    EXPECT_EQ(console.LastError("x"), "cannot create");
  }
}

// Which command lines need the program built with Qt: the window and the modes that draw pages.
// The program people start runs every other one itself, without loading Qt.
TEST(HeadlessTest, OnlyTheWindowAndTheDrawingModesNeedTheDrawingProgram) {
  // Whether each command line must go to the program built with drawing code.
  const struct {
    std::vector<std::string> args;
    bool drawing;
  } cases[] = {
      {{}, true},
      {{"DEMO"}, true},
      {{"db.hsr"}, true},
      {{"--report", "db.hsr", "out.pdf"}, true},
      {{"--report", "db.hsr", "out.txt", "--quiet"}, true},
      {{"--compare", "out.pdf", "--from", "2024-01-01", "--to", "2024-01-31", "--vs-from", "2023-12-01",
        "--vs-to", "2023-12-31"},
       true},
      {{"--compare", "out.csv", "--from", "2024-01-01", "--to", "2024-01-31", "--vs-from", "2023-12-01",
        "--vs-to", "2023-12-31"},
       false},
      {{"--trend", "out.PDF", "--periods", "3", "--length", "30"}, true},
      {{"--trend", "out.csv", "--periods", "3", "--length", "30"}, false},
      {{"--trend", "-", "--periods", "3", "--length", "30"}, false},
      {{"--build", "--force"}, false},
      {{"--check", "db.hsr"}, false},
      {{"--find", "p.hfp", "db.hsr"}, false},
      {{"--export-csv", "db.hsr", "out.csv"}, false},
      {{"--sync"}, false},
      {{"--demo", "--users", "10"}, false},
      {{"--email", "db.hsr", "--dry-run"}, false},
      {{"--help"}, false},
      {{"--version"}, false},
      {{"--report"}, false},             // a mistake is told by the program started
      {{"--report", "a", "b", "c"}, false},
      {{"--frobnicate"}, false},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    // The window, every well-formed --report, and --compare or --trend with a .pdf output (in any
    // case) need drawing; CSV output, "-" and malformed command lines do not.
    EXPECT_EQ(NeedsDrawing(c.args), c.drawing) << line;
  }
}
