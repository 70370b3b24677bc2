/*
 * Runs the tenvora-reg tool as a child process and checks its exit codes, standard output,
 * standard error, the files it writes and its peak memory. ToolWithInputFile forks, points the
 * child's standard streams at files in a fresh temporary folder, can arm an alarm and a file-size
 * limit, then execs the tool; after wait4 the parent reads both files back. Tool first writes the
 * given text to a file for standard input. The tests share registry storage: a value set by one
 * run is seen by later runs and by Registry::Default in this process, located through the
 * inherited TENVORA_REGISTRY_DIR. Usage errors exit 2, failures while working exit 1.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/registry.h"
#include "testsupport/testenv.h"
#include "testsupport/usagecheck.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// code holds the exit status, or -1 when the child did not exit normally, as when the alarm's
// SIGALRM killed it.
struct ToolRun {
  int code = -1;
  std::string out, err;
  long peakKiB = 0;  // the tool's peak resident memory
};

// Runs tenvora-reg with the arguments, standard input read from stdinPath, and collects its output
// and its peak memory. fileLimit (bytes, when not 0) limits the size of the files the tool writes,
// like a full disk.
ToolRun ToolWithInputFile(const std::vector<std::string>& args, const std::string& stdinPath, long fileLimit = 0,
                          unsigned alarmSeconds = 0) {
  // A new folder per run keeps the out and err files of earlier runs from mixing into this one.
  std::string dir = testsupport::MakeTempDir("tool");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(stdinPath.c_str(), O_RDONLY);
    int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The descriptors must be in place before execv so the tool inherits them as its standard
    // input, output and error.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The alarm survives execv, and SIGALRM's default action ends the tool, so code becomes -1.
    if (alarmSeconds) alarm(alarmSeconds);  // a tool that hangs is stopped (and the test fails)
    if (fileLimit) {
      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
      // process, so the tool can report "file too large"; the ignored disposition and the limit
      // both carry over execv.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // argv[0] is the tool's path; the strings are never modified, so the const_cast only satisfies
    // execv's signature.
    std::vector<char*> argv{const_cast<char*>(TENVORA_REG_TOOL)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TENVORA_REG_TOOL, argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and buffer flushes the child
    // inherited from the test process.
    _exit(127);
  }
  ToolRun r;
  int status = 0;
  struct rusage usage {};
  // wait4 blocks until the child ends and fills usage for that child alone; ru_maxrss is its peak
  // resident size, in KiB on Linux.
  wait4(pid, &status, 0, &usage);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peakKiB = usage.ru_maxrss;
  // The files are read only after the child has exited, so they are complete.
  r.out = testsupport::ReadFile(dir + "/out");
  r.err = testsupport::ReadFile(dir + "/err");
  return r;
}

// The same with the text of standard input given.
ToolRun Tool(const std::vector<std::string>& args, const std::string& input = {}, long fileLimit = 0,
             unsigned alarmSeconds = 0) {
  // Standard input always comes from a file, so an empty input gives the tool an immediate end of
  // file.
  std::string dir = testsupport::MakeTempDir("toolin");
  testsupport::WriteFile(dir + "/in", input);
  return ToolWithInputFile(args, dir + "/in", fileLimit, alarmSeconds);
}

}  // namespace

TEST(RegTool, SetQueryDeleteValues) {
  ASSERT_EQ(0, Tool({"set", "HKCU", "Software\\Tenvora\\Flockview\\Flockview", "ShowRawData_Locked", "--dword", "1"}).code);
  ASSERT_EQ(0, Tool({"set", "hkey_local_machine", "Software\\Tenvora\\Drives", "N:", "--string", "/mnt/n"}).code);
  ASSERT_EQ(0, Tool({"set", "HKCU", "Software\\T", "Neg", "--dword", "-1"}).code);
  ASSERT_EQ(0, Tool({"set", "HKCU", "Software\\T", "Hex", "--dword", "0x1e"}).code);
  ASSERT_EQ(0, Tool({"set", "HKCU", "Software\\T", "@", "--string", "default"}).code);

  // The values are where the programs look for them.
  Registry& reg = Registry::Default();
  auto locked = reg.Query(Hive::CurrentUser, "Software\\Tenvora\\Flockview\\Flockview", "ShowRawData_Locked");
  ASSERT_TRUE(locked);
  EXPECT_EQ(1u, locked->number);
  // Value names match regardless of case: "N:" was set and "n:" is found.
  EXPECT_EQ("/mnt/n", reg.Query(Hive::LocalMachine, "Software\\Tenvora\\Drives", "n:")->text);

  EXPECT_EQ("4294967295\n", Tool({"query", "HKCU", "software\\t", "neg"}).out);
  EXPECT_EQ("/mnt/n\n", Tool({"query", "HKLM", "Software\\Tenvora\\Drives", "N:"}).out);
  // A query without a name prints the key's values in .reg syntax in the order they were set, with
  // "@" standing for the default value.
  EXPECT_EQ("\"Neg\"=dword:ffffffff\n\"Hex\"=dword:0000001e\n@=\"default\"\n", Tool({"query", "HKCU", "Software\\T"}).out);
  // A key with only subkeys lists just its immediate subkey names in brackets.
  EXPECT_EQ("[Flockview]\n", Tool({"query", "HKCU", "Software\\Tenvora"}).out);

  EXPECT_EQ(0, Tool({"delete", "HKCU", "Software\\T", "Neg"}).code);
  ToolRun gone = Tool({"query", "HKCU", "Software\\T", "Neg"});
  EXPECT_EQ(1, gone.code);
  EXPECT_NE(std::string::npos, gone.err.find("value not found: HKEY_CURRENT_USER\\Software\\T Neg"));
  EXPECT_EQ(0, Tool({"delete", "HKCU", "Software\\T"}).code);
  EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "Software\\T"));
  // Deleting a key that is already gone fails with exit code 1.
  EXPECT_EQ(1, Tool({"delete", "HKCU", "Software\\T"}).code);
}

TEST(RegTool, ImportAndExport) {
  std::string dir = testsupport::MakeTempDir("regfiles");
  // The file uses CRLF line ends; hex(8) is a value type this registry does not keep.
  testsupport::WriteFile(dir + "/in.reg",
                         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Imp]\r\n\"A\"=dword:00000002\r\n"
                         "\"B\"=\"x\\\\y\"\r\n\"C\"=hex(8):01\r\n");
  ToolRun imp = Tool({"import", dir + "/in.reg"});
  ASSERT_EQ(0, imp.code) << imp.err;
  // The line not imported is named with its number and the reason, then the summary.
  EXPECT_EQ("tenvora-reg: " + dir + "/in.reg:6: not imported: hex(8): values of type 8 are not kept by this "
            "registry (it keeps strings, numbers, binary, multi-string and QWORD values): \"C\"=hex(8):01\n"
            "tenvora-reg: imported 2 values in 1 keys, 1 lines not imported\n",
            imp.err);
  // --quiet: errors only.
  ToolRun quiet = Tool({"import", "--quiet", dir + "/in.reg"});
  EXPECT_EQ(0, quiet.code);
  EXPECT_EQ("", quiet.err);

  // Export writes LF line ends, doubles the backslash in "x\\y" and ends the key with a blank
  // line; the refused "C" value is absent.
  std::string expected = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Imp]\n\"A\"=dword:00000002\n\"B\"=\"x\\\\y\"\n\n";
  EXPECT_EQ(expected, Tool({"export", "HKCU", "Software\\Imp"}).out);
  ASSERT_EQ(0, Tool({"export", "HKCU", "Software\\Imp", dir + "/out.reg"}).code);
  EXPECT_EQ(expected, testsupport::ReadFile(dir + "/out.reg"));

  // "-" reads standard input, and no blank line is needed after the header.
  ToolRun fromStdin = Tool({"import", "-"}, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\FromPipe]\n\"V\"=\"1\"\n");
  EXPECT_EQ(0, fromStdin.code) << fromStdin.err;
  EXPECT_EQ("1\n", Tool({"query", "HKLM", "Software\\FromPipe", "V"}).out);
}

TEST(RegTool, ClearErrorsAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  std::string dir = testsupport::MakeTempDir("bad");
  testsupport::WriteFile(dir + "/plain.txt", "not a registry file\n");
  // A header, then one line longer than any registry file holds.
  testsupport::WriteFile(dir + "/longline.reg", "REGEDIT4\n\n" + std::string((16u << 20) + 1, 'x'));
  const Case cases[] = {
      {{}, 2, "no command given"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"query", "HKXX", "Software"}, 2, "unknown hive: HKXX"},
      {{"query", "HKCU"}, 2, "query needs HIVE KEY [NAME]"},
      {{"set", "HKCU", "K", "V", "--dword", "12x"}, 2, "not a 32-bit number: 12x"},
      {{"set", "HKCU", "K", "V", "--dword", "4294967296"}, 2, "not a 32-bit number"},
      {{"set", "HKCU", "K", "V", "--float", "1"}, 2, "unknown option '--float' for set"},
      {{"set", "HKCU", "K", "V"}, 2, "set needs --dword N or --string TEXT"},
      {{"set", "HKCU", "K", "V", "--dword", "1", "--string", "x"}, 2, "set needs --dword N or --string TEXT"},
      {{"set", "HKCU", "K"}, 2, "set needs HIVE KEY NAME"},
      {{"query", "HKCU", "K", "V", "W"}, 2, "unexpected argument 'W'"},
      {{"query", "HKCU", "Software\\Nowhere"}, 1, "key not found: HKEY_CURRENT_USER\\Software\\Nowhere"},
      {{"export", "HKLM", "Software\\Nowhere"}, 1, "key not found"},
      {{"delete", "HKCU", "Software\\Nowhere", "V"}, 1, "not found"},
      {{"delete", "HKCU", "\\"}, 1, "root of a hive cannot be deleted"},
      {{"import", dir + "/missing.reg"}, 1, "cannot read"},
      {{"import", dir + "/plain.txt"}, 1, "is not a registry file"},
      {{"import", dir + "/longline.reg"}, 1, "a line is longer than 16 MiB (not a registry file)"},
  };
  for (const auto& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(c.code, r.code) << c.message;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    // Exactly one newline: every message is a single line.
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;  // one line
    EXPECT_EQ("", r.out);
  }
  ToolRun help = Tool({"--help"});
  EXPECT_EQ(0, help.code);
  EXPECT_EQ(help.out, Tool({"-h"}).out);
  for (const char* word : {"query", "set", "delete", "import", "export", "TENVORA_REGISTRY_DIR"})
    EXPECT_NE(std::string::npos, help.out.find(word)) << word;
}

TEST(RegTool, ExportFollowsLinksWritesFifosAndRefusesFolders) {
  ASSERT_EQ(0, Tool({"set", "HKCU", "Software\\Out", "V", "--dword", "5"}).code);
  const std::string expected = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Out]\n\"V\"=dword:00000005\n\n";
  std::string dir = testsupport::MakeTempDir("exports");
  fs::create_directories(dir + "/real");
  testsupport::WriteFile(dir + "/real/out.reg", "old");
  fs::create_symlink("real/out.reg", dir + "/link.reg");
  ToolRun r = Tool({"export", "HKCU", "Software\\Out", dir + "/link.reg"});
  ASSERT_EQ(0, r.code) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir + "/link.reg"));
  EXPECT_EQ(expected, testsupport::ReadFile(dir + "/real/out.reg"));

  ASSERT_EQ(0, mkfifo((dir + "/pipe").c_str(), 0600));
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader must run on its own
  // thread while the tool writes; join waits for the end of file.
  std::thread reader([&] { received = testsupport::ReadFile(dir + "/pipe"); });
  r = Tool({"export", "HKCU", "Software\\Out", dir + "/pipe"});
  reader.join();
  EXPECT_EQ(0, r.code) << r.err;
  EXPECT_EQ(expected, received);
  EXPECT_TRUE(fs::is_fifo(dir + "/pipe"));

  fs::create_directories(dir + "/folder");
  r = Tool({"export", "HKCU", "Software\\Out", dir + "/folder"});
  EXPECT_EQ(1, r.code);
  // Exporting onto a folder fails with exit code 1 and a single line naming the folder as the
  // reason.
  EXPECT_EQ("tenvora-reg: cannot write " + dir + "/folder: is a folder\n", r.err);
}

TEST(RegTool, FailuresSayWhatHappened) {
  std::string dir = testsupport::MakeTempDir("why");
  // A full disk while the hive is written (a file-size limit stands in for it).
  ToolRun full = Tool({"set", "HKCU", "Software\\Big", "V", "--string", std::string(20000, 'x')}, {}, 8192);
  EXPECT_EQ(1, full.code);
  EXPECT_NE(std::string::npos, full.err.find(": file too large")) << full.err;
  EXPECT_EQ(std::string::npos, full.err.find("access denied")) << full.err;
  ASSERT_EQ(0, Tool({"set", "HKCU", "Software\\Small", "V", "--string", std::string(600, 's')}).code);
  testsupport::WriteFile(dir + "/small.reg", "old");
  ToolRun cut = Tool({"export", "HKCU", "Software\\Small", dir + "/small.reg"}, {}, 400);
  EXPECT_EQ(1, cut.code);
  EXPECT_EQ("tenvora-reg: cannot write " + dir + "/small.reg: file too large\n", cut.err);
  // The export hit the 400-byte limit, yet the old contents remain, so the target is not truncated
  // before the new text is fully written.
  EXPECT_EQ("old", testsupport::ReadFile(dir + "/small.reg"));

  // A key deeper than a registry holds: refused with a clear line, nothing imported.
  std::string deep = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software";
  // "Software" plus 600 "\k" levels makes 601 levels, above the 512 allowed.
  for (int i = 0; i < 600; ++i) deep += "\\k";
  testsupport::WriteFile(dir + "/deep.reg", deep + "]\n\"V\"=dword:00000001\n");
  ToolRun r = Tool({"import", dir + "/deep.reg"});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find("cannot import " + dir + "/deep.reg: key path too long (at most 512 levels"))
      << r.err;
  // The whole file is refused with one line, so even its single value is not imported.
  EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n'));

  // A file that cannot be a registry file is rejected from its start.
  testsupport::WriteFile(dir + "/long.txt", std::string(3 << 20, 'z'));
  r = Tool({"import", dir + "/long.txt"});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find("is not a registry file")) << r.err;
}


TEST(RegTool, TheReadmeDocumentsTheCommandLineHelpPrints) {
  ToolRun help = Tool({"--help"});
  ASSERT_EQ(help.code, 0);
  // An empty string means the README and the help text agree.
  EXPECT_EQ(testsupport::ReadmeDisagreesWithHelp(testsupport::ReadmeText(), "tenvora-reg", help.out), "");
}

TEST(RegTool, ImportRefusesAFifoInsteadOfWaitingForAWriter) {
  const std::string dir = testsupport::MakeTempDir("fifo");
  const std::string fifo = dir + "/settings.reg";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // A 10-second alarm: a tool blocked opening the FIFO for a writer would be killed, giving code
  // -1 instead of 1.
  ToolRun r = Tool({"import", fifo}, {}, 0, 10);
  EXPECT_EQ(1, r.code) << r.err;  // not killed by the alarm
  EXPECT_EQ("tenvora-reg: cannot read " + fifo +
                ": is a FIFO (only a regular file is imported; - reads standard input)\n",
            r.err);
  // What a pipe brings is read through "-".
  ToolRun piped = Tool({"import", "-"}, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Piped]\n\"V\"=\"1\"\n");
  EXPECT_EQ(0, piped.code) << piped.err;
}

TEST(RegTool, AFolderThatCannotBeMadeIsReportedWithItsReason) {
  // /sys refuses new folders even to root (as a read-only home refuses a user): the reason is the
  // refusal, not a lock file missing in a folder that was never made.
  if (::mkdir("/sys/tenvora-reg-test", 0700) == 0 || errno != EPERM) {
    ::rmdir("/sys/tenvora-reg-test");
    GTEST_SKIP() << "/sys accepts folders here";
  }
  const char* saved = std::getenv("TENVORA_REGISTRY_DIR");
  const std::string keep = saved ? saved : "";
  // The forked tool inherits this environment, so its registry lives under a folder that cannot be
  // made.
  setenv("TENVORA_REGISTRY_DIR", "/sys/tenvora-reg-test/registry", 1);
  ToolRun r = Tool({"set", "HKCU", "Software\\T", "A", "--dword", "1"});
  setenv("TENVORA_REGISTRY_DIR", keep.c_str(), 1);
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("tenvora-reg: cannot set HKEY_CURRENT_USER\\Software\\T A: cannot write "
            "/sys/tenvora-reg-test/registry/user.reg: permission denied\n",
            r.err);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer the size check is skipped and a smaller file is used.
constexpr bool kPeakMeasured = false;  // a sanitizer's own memory hides the import's
#else
constexpr bool kPeakMeasured = true;
#endif

TEST(RegTool, ImportOfALargeFileHoldsAPieceOfItNotTheWhole) {
  // 72 MB of lines setting one value over and over, then a value of the other hive: the hive keeps
  // two values, so the import needs far less than the file's size, read by name or from a pipe.
  // Under a sanitizer, where the peak is not measured, a smaller file checks what is imported.
  const size_t size = kPeakMeasured ? 72u << 20 : 4u << 20;
  const std::string dir = testsupport::MakeTempDir("large");
  const std::string file = dir + "/large.reg";
  const std::string line = "\"Value\"=\"" + std::string(60, 'v') + "\"\r\n";
  size_t lines = 0;
  {
    std::ofstream out(file, std::ios::binary);
    out << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Large]\r\n";
    std::string block;
    for (int i = 0; i < 16384; ++i) block += line;
    // Whole blocks of 16384 lines (1179648 bytes) are written until size is reached: 72 MiB takes
    // 64 blocks, 1048576 lines; 4 MiB takes 4 blocks, 65536 lines.
    for (size_t written = 0; written < size; written += block.size(), lines += 16384) out << block;
    out << "\r\n[HKEY_LOCAL_MACHINE\\Software\\Large]\r\n\"Last\"=dword:00000007\r\n";
    ASSERT_TRUE(out.good());
  }
  struct Way {
    const char* what;
    std::vector<std::string> args;
    std::string stdinPath;
  } ways[] = {{"by name", {"import", file}, "/dev/null"}, {"standard input", {"import", "-"}, file}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    // The result is ignored because on the first pass the key does not exist yet.
    Tool({"delete", "HKCU", "Software\\Large"});  // each way starts without the key (absent at first)
    ToolRun r = ToolWithInputFile(way.args, way.stdinPath);
    ASSERT_EQ(0, r.code) << r.err;
    // Each repeated line counts as an imported value, plus "Last", in two keys.
    EXPECT_EQ("tenvora-reg: imported " + std::to_string(lines + 1) + " values in 2 keys\n", r.err);
    EXPECT_EQ(line.substr(9, 60) + "\n", Tool({"query", "HKCU", "Software\\Large", "Value"}).out);
    EXPECT_EQ("7\n", Tool({"query", "HKLM", "Software\\Large", "Last"}).out);
    if (kPeakMeasured) {
      // 64 * 1024 KiB is 64 MiB, below the 72 MiB file, so the tool cannot have held the whole
      // file at once.
      EXPECT_LT(r.peakKiB, 64 * 1024) << "peak memory in KiB";
    }
  }
}
