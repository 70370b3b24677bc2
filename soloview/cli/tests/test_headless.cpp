/*
 * These tests drive RunHeadless on argument vectors and string streams, checking the exit code and
 * the exact text on standard output and standard error for each mode. The fixture gives every test
 * a fresh temporary folder and holds the time zone at UTC, so stored midnights print as 2021/03/01
 * onward. MakeFile writes real data files through UserDataFile, and several tests read them back
 * or corrupt their bytes. Some tests change process-wide state (environment variables, file
 * descriptor 1, the working folder, the file-size limit, the stored access password) and restore
 * it before they end.
 */
#include "soloview/cli/headless.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "common/accesspassword.h"
#include "common/dailycsv.h"
#include "common/settingsstore.h"
#include "common/userdatafile.h"
#include "soloview/core/fileaccess.h"
#include "soloview/core/soloviewsettings.h"
#include "testsupport/testenv.h"
#include "testsupport/tzscope.h"

using common::DailyRecord;
using common::UserDataFile;

namespace {

// Day i of a generated file is kMarch1 + i * 86400, i.e. midnight UTC of 1 March plus i days.
constexpr uint32_t kMarch1 = 1614556800;  // 2021-03-01 00:00 UTC

class HeadlessTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, so file names such as "ann.tid" can repeat across tests.
  void SetUp() override { dir_ = testsupport::MakeTempDir("cli"); }

  struct Result {
    std::optional<int> code;
    std::string out, err;
  };
  // This overload passes no input stream, so these runs have no password line to read.
  Result Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Result r;
    r.code = soloview::RunHeadless(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // A file of `days` days from 1 March 2021 for Ann.
  std::string MakeFile(const std::string& name, int days, uint8_t chassis = 0) {
    // The header's ChassisType comes from the caller. InfoShowsNameValueLines passes 9 and expects
    // "Portable: yes", while the default 0 gives "Portable: no".
    UserDataFile file;
    file.SetProfileName("Ann Smith");
    file.SetWindowsUserName("asmith");
    file.SetEmployeeId("E7");
    file.SetDepartment("Finance");
    file.SetLocation("Leeds");
    file.SetOrganization("Demo Inc.");
    file.SetVersionText("v5.0.17");
    file.MutableHeader().ChassisType = chassis;
    for (int i = 0; i < days; ++i) {
      DailyRecord r = DailyRecord::Fresh();
      // WorkSecs grows by one per day, so records are distinguishable. For example, i = 2 gives
      // the CSV line starting "2021/03/03,1002,".
      r.Date = r.StartOfDay = r.EndOfDay = kMarch1 + i * 86400;
      r.WorkSecs = 1000 + i;
      file.AppendRecord(r);
    }
    const std::string path = dir_ + "/" + name;
    // Save returns an empty string on success. EXPECT rather than ASSERT lets the path still be
    // returned when saving fails.
    EXPECT_EQ(file.Save(path), "");
    return path;
  }

  // ScopedTimeZone holds "UTC0" for the whole test, so local calendar dates equal the UTC dates
  // written above.
  testsupport::ScopedTimeZone zone_{"UTC0"};
  std::string dir_;
};

// True only for text ending in its single newline: "a\n" is true, while "a\nb\n" and "" are false.
bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

}  // namespace

// Nothing, a file path, "TENVORA" with a path, and an unrecognized non-option word all mean the
// window, which RunHeadless reports as nullopt.
TEST_F(HeadlessTest, WindowCommandLinesAreLeftToTheViewer) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"ann.tid"}, {"TENVORA", "ann.tid"}, {"Z:\\ChooseReportToView"}}) {
    EXPECT_FALSE(Run(args).code.has_value());
  }
  char program[] = "soloview";
  char* argv[] = {program, nullptr};
  EXPECT_FALSE(soloview::RunHeadless(1, argv).has_value());
}

// Usage lines are the ones starting with two spaces and "soloview". There is one per table row,
// plus the --help and --version lines, so a row missing from the help text changes the count.
TEST_F(HeadlessTest, HelpListsExactlyTheModes) {
  Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(Run({"-h"}).out, help.out);
  const common::CmdTable& table = soloview::HeadlessModes();
  size_t usageLines = 0;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  soloview", 0) == 0) ++usageLines;
  EXPECT_EQ(usageLines, table.Modes().size() + 2);  // every row, --help and --version
  for (const char* mode : {"soloview [TENVORA] [FILE.tid]\n", "soloview --export-csv IN.tid OUT.csv\n",
                           "soloview --info IN.tid\n", "soloview --repair IN.tid\n", "soloview --help\n"})
    EXPECT_NE(help.out.find(mode), std::string::npos) << mode;
#ifdef TENVORA_HAVE_UI
  EXPECT_NE(help.out.find("soloview --render IN.tid OUT.pdf|OUT.png [--days N] [--size large|medium|small]\n"),
            std::string::npos);
#endif
}

// Every case must exit 2 and print exactly one line containing the expected text.
TEST_F(HeadlessTest, UsageErrorsExitTwoWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--export-csv", "a.tid"}, "--export-csv needs IN.tid OUT.csv"},
      {{"--info"}, "--info needs IN.tid"},
      {{"--repair", "a", "b"}, "unexpected argument 'b'"},
      {{"--info", "a", "--days", "3"}, "unknown option '--days' for --info"},
      {{"a.tid", "b.tid", "c.tid"}, "unexpected argument 'c.tid'"},
#ifdef TENVORA_HAVE_UI
      {{"--render", "a.tid", "out.gif"}, "must end in .pdf or .png"},
      {{"--render", "a.tid", "out.png", "--days", "0"}, "--days takes a number of days from 1 to 1105"},
      {{"--render", "a.tid", "out.png", "--size", "huge"}, "--size takes large, medium or small"},
      {{"--render", "a.tid"}, "--render needs IN.tid OUT.pdf|OUT.png"},
#endif
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
}

// The access password lives in the process-wide settings store, and FileAccess remembers earlier
// grants. Both are reset before and after, so neither a grant nor the password leaks into other
// tests.
TEST_F(HeadlessTest, ModesThatOpenAFileAskForTheAccessPassword) {
  common::SettingsStore& store = common::SettingsStore::Instance();
  soloview::FileAccess::Instance().Reset();
  const std::string guarded = MakeFile("guarded.tid", 2);
  // The password is set after MakeFile, so creating the file is not itself guarded.
  common::AccessPassword(store, soloview::kSettingsKey).Set("Ok4u");
  // Unlike Run, this feeds `input` as standard input, which is where --password-stdin reads its
  // line.
  auto runWith = [&](std::vector<std::string> args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    Result r;
    r.code = soloview::RunHeadless(args, in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  };
  // A refused password exits 1 with the exact message and writes nothing to standard output.
  Result wrong = runWith({"--info", guarded, "--password-stdin"}, "wrong\n");
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.err, "soloview: access to '" + guarded + "' refused: the password was not accepted\n");
  EXPECT_EQ(wrong.out, "");
  // Without --password-stdin and no terminal there is no password: refused, saying how to give it.
  Result none = runWith({"--export-csv", guarded, dir_ + "/x.csv"}, "");
  EXPECT_EQ(none.code, 1);
  EXPECT_TRUE(OneLine(none.err)) << none.err;
  EXPECT_NE(none.err.find("--password-stdin"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.csv"));
  // --password-stdin may come before the path, and a password line ending in "\r\n" is still
  // accepted.
  Result right = runWith({"--info", "--password-stdin", guarded}, "Ok4u\r\n");
  EXPECT_EQ(right.code, 0) << right.err;
  EXPECT_NE(right.out.find("Records: 2\n"), std::string::npos);
  common::AccessPassword(store, soloview::kSettingsKey).Set("");
  soloview::FileAccess::Instance().Reset();
}

// Each of the three variables is saved and unset, so CheckDisplay sees no display at all.
// Afterwards each one is set back or left unset exactly as it was.
TEST_F(HeadlessTest, TheWindowWithoutADisplayNamesTheHeadlessModes) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    unsetenv(n);
  }
  std::ostringstream err;
  EXPECT_EQ(soloview::CheckDisplay(err), std::optional<int>(2));
  EXPECT_TRUE(OneLine(err.str())) << err.str();
  EXPECT_NE(err.str().find("needs a display"), std::string::npos);
  for (const char* mode : {"--info", "--export-csv", "--repair"})
    EXPECT_NE(err.str().find(mode), std::string::npos) << mode;
  // One of the three variables being set is enough. CheckDisplay then returns nullopt and prints
  // nothing.
  setenv("DISPLAY", ":7", 1);
  std::ostringstream quiet;
  EXPECT_FALSE(soloview::CheckDisplay(quiet).has_value());
  EXPECT_EQ(quiet.str(), "");
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    else unsetenv(names[i]);
  }
}

// The expected text is built from the same DailyCsv header and line functions applied to the
// reloaded records, so the comparison is byte for byte.
TEST_F(HeadlessTest, ExportCsvWritesHeaderAndEveryRecord) {
  const std::string in = MakeFile("ann.tid", 3);
  const std::string out = dir_ + "/ann.csv";
  Result r = Run({"--export-csv", in, out});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  UserDataFile file;
  ASSERT_EQ(file.Load(in), "");
  std::string expected = common::DailyCsv::Header(common::DailyCsv::kDailyMode) + "\n";
  for (const DailyRecord& rec : file.Records())
    expected += common::DailyCsv::Line(rec, common::DailyCsv::kDailyMode) + "\n";
  const std::string csv = testsupport::ReadFile(out);
  EXPECT_EQ(csv, expected);
  EXPECT_NE(csv.find("\n2021/03/03,1002,"), std::string::npos);

  // Exporting again replaces the file.
  ASSERT_EQ(Run({"--export-csv", MakeFile("one.tid", 1), out}).code, 0);
  const std::string replaced = testsupport::ReadFile(out);
  EXPECT_EQ(std::count(replaced.begin(), replaced.end(), '\n'), 2);
}

// The first export gives a reference file. "-" writes to the process's real standard output, not
// to the `out` stream, so descriptor 1 is redirected to a file for the run.
TEST_F(HeadlessTest, ADashWritesTheCsvToStandardOutput) {
  const std::string in = MakeFile("ann.tid", 3);
  ASSERT_EQ(Run({"--export-csv", in, dir_ + "/ann.csv"}).code, 0);
  // Standard output into a file for the run.
  const std::string captured = dir_ + "/stdout";
  // Flushing before dup keeps earlier buffered output out of the capture. The flush after the run
  // pushes the CSV into the file before descriptor 1 is restored.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  ::close(fd);
  const std::string cwd = std::filesystem::current_path().string();
  // The run happens inside dir_, so a "-" wrongly taken as a file name would appear as dir_/"-",
  // which the last check rules out.
  std::filesystem::current_path(dir_);
  // --quiet drops the confirmation line, which would otherwise mix into the CSV on standard
  // output.
  Result r = Run({"--export-csv", in, "-", "--quiet"});
  std::filesystem::current_path(cwd);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");  // no "Exported ..." line inside the CSV
  EXPECT_EQ(testsupport::ReadFile(captured), testsupport::ReadFile(dir_ + "/ann.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/-"));
}

// Each failure exits 1 with one line and leaves no regular file at the output path. A folder there
// is tolerated because the last case creates one on purpose.
TEST_F(HeadlessTest, ExportCsvFailures) {
  const std::string bad = dir_ + "/bad.tid";
  ASSERT_TRUE(testsupport::WriteFile(bad, "not a data file"));
  struct Case {
    std::string in, out;
    std::string says;
  };
  const Case cases[] = {
      {bad, dir_ + "/bad.csv", "cannot read '" + bad + "': Bad header block"},
      {dir_ + "/none.tid", dir_ + "/none.csv", "No file found"},
      {MakeFile("empty.tid", 0), dir_ + "/empty.csv", "There are no records loaded to export."},
      {MakeFile("ok.tid", 2), dir_ + "/no/such/folder/x.csv",
       "Failed to create '" + dir_ + "/no/such/folder/x.csv' while trying to export data. (no such file or folder)"},
      {MakeFile("ok2.tid", 2), dir_ + "/ok2.tid.d",
       "Failed to create '" + dir_ + "/ok2.tid.d' while trying to export data. (is a folder)"},
  };
  // This folder makes the last case's output path a directory, producing the "(is a folder)"
  // reason.
  std::filesystem::create_directories(dir_ + "/ok2.tid.d");
  for (const Case& c : cases) {
    Result r = Run({"--export-csv", c.in, c.out});
    EXPECT_EQ(r.code, 1) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(c.out) && !std::filesystem::is_directory(c.out)) << c.out;
  }
}

// A full disk is named as such, for the export and for the repair; the damaged file stays.
TEST_F(HeadlessTest, AFullDiskIsNamed) {
  // Writes to /dev/full fail with "no space left on device", and the message must carry that
  // reason.
  Result r = Run({"--export-csv", MakeFile("many.tid", 400), "/dev/full"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "soloview: Failed to create '/dev/full' while trying to export data. (no space left on device)\n");

  // A repair that cannot be written: a file-size limit stands in for the full disk.
  const std::string path = MakeFile("stuck.tid", 4);
  std::string bytes = testsupport::ReadFile(path);
  // The file is a 2048-byte header followed by 512-byte records, so this byte falls in the second
  // record. Flipping its bits damages that record.
  bytes[2048 + 512] ^= 0x55;
  ASSERT_TRUE(testsupport::WriteFile(path, bytes));
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that exceeding the limit makes the write fail with "file too large"
  // instead of killing the test process. The old handler is put back afterwards.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, to 1000 bytes, below the 2048-byte header. The untouched hard
  // limit lets setrlimit restore the saved value.
  limited.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  r = Run({"--repair", path});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "soloview: cannot repair '" + path + "': Corrupt data file. Unsuccessful attempt to fix. "
                   "Error writing record '" + path + "' (file too large)\n");
  // After the failed rewrite the damaged bytes are still exactly on disk.
  EXPECT_EQ(testsupport::ReadFile(path), bytes);
}

// The export writes through the link: the link stays a link and the target gets the header plus
// three days. The FIFO needs a reader thread because opening it for writing blocks until a reader
// opens it. The received text must match, and the FIFO must still be a FIFO afterwards.
TEST_F(HeadlessTest, ExportCsvWritesThroughLinksAndIntoFifos) {
  const std::string in = MakeFile("ok.tid", 3);
  std::filesystem::create_directories(dir_ + "/real");
  testsupport::WriteFile(dir_ + "/real/days.csv", "old");
  std::filesystem::create_symlink(dir_ + "/real/days.csv", dir_ + "/link.csv");
  Result r = Run({"--export-csv", in, dir_ + "/link.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/link.csv"));
  const std::string written = testsupport::ReadFile(dir_ + "/real/days.csv");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4);  // header and three days

  const std::string fifo = dir_ + "/pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = testsupport::ReadFile(fifo); });
  r = Run({"--export-csv", in, fifo});
  reader.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(received, written);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(HeadlessTest, InfoShowsNameValueLines) {
  Result r = Run({"--info", MakeFile("ann.tid", 3, 9)});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Profile name: Ann Smith\n"
            "Windows user name: asmith\n"
            "Employee ID: E7\n"
            "Department: Finance\n"
            "Location: Leeds\n"
            "Organization: Demo Inc.\n"
            "Version: v5.0.17\n"
            "Records: 3\n"
            "First date: 2021/03/01\n"
            "Last date: 2021/03/03\n"
            "Portable: yes\n"
            "Damaged records: no\n");

  // A file without records prints "none" for both dates.
  Result empty = Run({"--info", MakeFile("empty.tid", 0)});
  EXPECT_NE(empty.out.find("Records: 0\nFirst date: none\nLast date: none\nPortable: no\n"),
            std::string::npos);

  Result missing = Run({"--info", dir_ + "/gone.tid"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(OneLine(missing.err));
  EXPECT_NE(missing.err.find("No file found"), std::string::npos);
}

// With four records and the second damaged, repair keeps three, leaving 2048 + 3 * 512 = 3584
// bytes. A second repair finds nothing to remove.
TEST_F(HeadlessTest, RepairRewritesADamagedFile) {
  const std::string path = MakeFile("ann.tid", 4);
  std::string bytes = testsupport::ReadFile(path);
  bytes[2048 + 512] ^= 0x55;  // the second record's magic
  ASSERT_TRUE(testsupport::WriteFile(path, bytes));

  Result r = Run({"--repair", path});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Repaired " + path + ": damaged records removed, 3 records kept\n");
  EXPECT_EQ(testsupport::ReadFile(path).size(), 2048u + 3 * 512);

  Result again = Run({"--repair", path});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "No damaged records in " + path + " (3 records)\n");

  // A missing file exits 1, with the message naming the repair.
  Result old = Run({"--repair", dir_ + "/gone.tid"});
  EXPECT_EQ(old.code, 1);
  EXPECT_NE(old.err.find("cannot repair"), std::string::npos);
}
