/*
 * Tests the file-backed registry. It has two hives, current user and local machine, each kept as a
 * REGEDIT4-style text file that every Registry object rereads, so a fresh object sees exactly what
 * reached the file. Writes lock the hive, merge with its current contents and replace the file
 * through a temporary, so separate objects and processes can write without losing each other's
 * values. The tests cover case-insensitive names and damaged lines kept as they stand. They also
 * cover imports of 8-bit, UTF-8 and UTF-16LE editor files with a reason for each skipped line,
 * plus export, key limits, memory use and reading text in pieces through regtext.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/regtext.h"
#include "testsupport/testenv.h"

using namespace platform;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Each Hives gets a new temporary folder; the two hive files are not created until something is
// written.
struct Hives {
  std::string dir = testsupport::MakeTempDir("reg");
  std::string user = dir + "/user.reg";
  std::string machine = dir + "/machine.reg";
};

std::string Str(const std::optional<RegValue>& v) {
  if (!v) return "<none>";
  if (v->type == ValueType::Number) return "#" + std::to_string(v->number);
  return v->text;
}

}  // namespace

TEST(Registry, ValuesRoundTripThroughTheFileCaseInsensitively) {
  Hives h;
  {
    // Written through one object in this scope; the next object has to reread the files.
    Registry reg(h.user, h.machine);
    EXPECT_EQ(kRegOk, reg.SetNumber(Hive::CurrentUser, "Software\\Tenvora\\Flockview", "ShowRawData", 30));
    EXPECT_EQ(kRegOk, reg.SetString(Hive::CurrentUser, "Software\\Tenvora\\Flockview", "DataFolder",
                                    "N:\\Data \"x\""));
    // An empty value name is the key's default value, written as @ in the file.
    EXPECT_EQ(kRegOk, reg.SetString(Hive::CurrentUser, "Software\\Tenvora\\Flockview", "", "default"));
    // The trailing backslash on the key path is ignored, as the later query without it shows.
    EXPECT_EQ(kRegOk, reg.SetNumber(Hive::LocalMachine, "Software\\Tenvora\\Settings\\", "Enabled", 1));
  }
  Registry reg(h.user, h.machine);  // a fresh object reads only what is in the files
  EXPECT_EQ("#30", Str(reg.Query(Hive::CurrentUser, "SOFTWARE\\tenvora\\FLOCKVIEW", "showrawdata")));
  EXPECT_EQ("N:\\Data \"x\"", Str(reg.Query(Hive::CurrentUser, "software\\tenvora\\flockview", "DATAFOLDER")));
  EXPECT_EQ("default", Str(reg.Query(Hive::CurrentUser, "Software\\Tenvora\\Flockview", "")));
  EXPECT_EQ("#1", Str(reg.Query(Hive::LocalMachine, "Software\\Tenvora\\Settings", "enabled")));
  // The value lives only in the user hive, so the machine hive does not see it.
  EXPECT_EQ("<none>", Str(reg.Query(Hive::LocalMachine, "Software\\Tenvora\\Flockview", "ShowRawData")));
  EXPECT_EQ("<none>", Str(reg.Query(Hive::CurrentUser, "Software\\Tenvora\\Flockview", "Missing")));

  // Rewriting through another spelling keeps the case the names were created with.
  EXPECT_EQ(kRegOk, reg.SetNumber(Hive::CurrentUser, "software\\TENVORA\\flockview", "SHOWRAWDATA", 7));
  EXPECT_EQ(std::vector<std::string>({"Tenvora"}), reg.SubKeys(Hive::CurrentUser, "software"));
  // Value names come back in the order they were first set, including the default value's empty
  // name.
  EXPECT_EQ(std::vector<std::string>({"ShowRawData", "DataFolder", ""}),
            reg.ValueNames(Hive::CurrentUser, "Software\\Tenvora\\Flockview"));
  // Keys that only lead to their subkeys have no section of their own: reading the subkey's
  // section creates them again.
  EXPECT_EQ(
      "REGEDIT4\n\n"
      "[HKEY_CURRENT_USER\\Software\\Tenvora\\Flockview]\n"
      "\"ShowRawData\"=dword:00000007\n"
      "\"DataFolder\"=\"N:\\\\Data \\\"x\\\"\"\n"
      "@=\"default\"\n\n",
      testsupport::ReadFile(h.user));
  Registry fresh(h.user, h.machine);
  EXPECT_EQ(std::vector<std::string>({"Software"}), fresh.SubKeys(Hive::CurrentUser, ""));
  EXPECT_EQ(std::vector<std::string>({"Tenvora"}), fresh.SubKeys(Hive::CurrentUser, "software"));
  // An empty key without subkeys keeps its section.
  ASSERT_EQ(kRegOk, fresh.CreateKey(Hive::CurrentUser, "Software\\Empty"));
  EXPECT_NE(std::string::npos, testsupport::ReadFile(h.user).find("[HKEY_CURRENT_USER\\Software\\Empty]\n\n"));
  EXPECT_TRUE(Registry(h.user, h.machine).KeyExists(Hive::CurrentUser, "Software\\Empty"));
}

TEST(Registry, StringsWithLineBreaksSurviveTheFile) {
  Hives h;
  // The CR LF, the LF and the 80-character tail must all survive the file.
  std::string text = "line one\r\nline two\n" + std::string(80, 'z');
  Registry(h.user, h.machine).SetString(Hive::CurrentUser, "K", "Multi", text);
  // Text with line breaks is written as a hex(1) byte list rather than as a quoted string.
  EXPECT_NE(std::string::npos, testsupport::ReadFile(h.user).find("\"Multi\"=hex(1):6c,69,6e,65"));
  Registry reg(h.user, h.machine);
  EXPECT_EQ(text, Str(reg.Query(Hive::CurrentUser, "K", "Multi")));
  // A string ends at its first zero byte, as it reads back from the file.
  reg.SetString(Hive::CurrentUser, "K", "Zero", "ab\0cd"s);
  EXPECT_EQ("ab", Str(Registry(h.user, h.machine).Query(Hive::CurrentUser, "K", "Zero")));
}

TEST(Registry, RejectsNamesTheFileCannotHold) {
  Hives h;
  Registry reg(h.user, h.machine);
  // A line break in a value name or a control character in a key name is refused with kRegInvalid,
  // and these refusals create no hive file.
  EXPECT_EQ(kRegInvalid, reg.SetNumber(Hive::CurrentUser, "K", "a\nb", 1));
  EXPECT_EQ(kRegInvalid, reg.SetNumber(Hive::CurrentUser, "K\x01x", "a", 1));
  EXPECT_EQ(kRegInvalid, reg.CreateKey(Hive::CurrentUser, "Bad\nKey"));
  EXPECT_FALSE(fs::exists(h.user));
}

TEST(Registry, DamagedLinesAreKeptAndTheRestStillReads) {
  Hives h;
  // Each damaged line tests one case: text before any key, a bad dword, a stray line, a continued
  // hex(8) value, a key under a root the hives do not hold, a section with no closing bracket, and
  // raw bytes.
  testsupport::WriteFile(h.user,
                         "garbage before any key\r\n"
                         "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                         "\"Good\"=dword:0000001e\r\n"
                         "\"Broken\"=dword:xyz\r\n"
                         "this line makes no sense\r\n"
                         "\"Bin\"=hex(8):01,02,\\\r\n"
                         "  03,04\r\n"
                         "\"Text\"=\"ok\"\r\n"
                         "[HKEY_CLASSES_ROOT\\Foreign]\r\n"
                         "\"Other\"=\"kept\"\r\n"
                         "[HKEY_CURRENT_USER\\Software\\B\r\n"
                         "\xff\xfe\x00 binary junk\r\n"s);
  Registry reg(h.user, h.machine);
  EXPECT_EQ("#30", Str(reg.Query(Hive::CurrentUser, "Software\\A", "Good")));
  EXPECT_EQ("ok", Str(reg.Query(Hive::CurrentUser, "Software\\A", "Text")));
  // Lines that cannot be read yield no value, while the good lines around them still read.
  EXPECT_EQ("<none>", Str(reg.Query(Hive::CurrentUser, "Software\\A", "Broken")));
  EXPECT_EQ("<none>", Str(reg.Query(Hive::CurrentUser, "Software\\A", "Bin")));
  // The section that lacks its closing bracket does not become key B.
  EXPECT_EQ(std::vector<std::string>({"A"}), reg.SubKeys(Hive::CurrentUser, "Software"));

  // The write rewrites the file with every kept line unchanged, apart from CR LF becoming LF.
  ASSERT_EQ(kRegOk, reg.SetNumber(Hive::CurrentUser, "Software\\A", "New", 5));
  std::string after = testsupport::ReadFile(h.user);
  for (const char* kept : {"garbage before any key\n", "\"Broken\"=dword:xyz\n", "this line makes no sense\n",
                           "\"Bin\"=hex(8):01,02,\\\n  03,04\n", "[HKEY_CLASSES_ROOT\\Foreign]\n",
                           "\"Other\"=\"kept\"\n", "[HKEY_CURRENT_USER\\Software\\B\n",
                           "\"New\"=dword:00000005\n"})
    EXPECT_NE(std::string::npos, after.find(kept)) << kept;
  EXPECT_NE(std::string::npos, after.find("\xff\xfe\x00 binary junk\n"s));

  // Setting a value that was kept as an unhandled type replaces it.
  ASSERT_EQ(kRegOk, reg.SetString(Hive::CurrentUser, "Software\\A", "bin", "now text"));
  EXPECT_EQ(std::string::npos, testsupport::ReadFile(h.user).find("hex:01,02"));
  // Lookup ignores case, so the new string reads back under Bin in a fresh reader.
  EXPECT_EQ("now text", Str(Registry(h.user, h.machine).Query(Hive::CurrentUser, "Software\\A", "Bin")));
}

TEST(Registry, MissingOrUnusableHiveNeverCrashes) {
  Hives h;
  fs::create_directories(h.user);  // a folder where the file should be
  testsupport::WriteFile(h.dir + "/file", "x");
  Registry reg(h.user, h.dir + "/file/machine.reg");  // parent is a plain file
  // Reads come back empty and writes report an error code instead of failing hard; the machine
  // hive reports kRegAccessDenied.
  EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "Software"));
  EXPECT_EQ("<none>", Str(reg.Query(Hive::LocalMachine, "Software", "X")));
  EXPECT_NE(kRegOk, reg.SetNumber(Hive::CurrentUser, "Software", "X", 1));
  EXPECT_EQ(kRegAccessDenied, reg.SetNumber(Hive::LocalMachine, "Software", "X", 1));
  EXPECT_TRUE(reg.SubKeys(Hive::LocalMachine, "").empty());
}

TEST(Registry, KeysAreCreatedDeletedWithSubkeysAndCopied) {
  Hives h;
  Registry reg(h.user, h.machine);
  // CreateKey makes every missing key along the path.
  ASSERT_EQ(kRegOk, reg.CreateKey(Hive::CurrentUser, "Software\\Old\\Sub\\Deep"));
  reg.SetNumber(Hive::CurrentUser, "Software\\Old", "Top", 1);
  reg.SetString(Hive::CurrentUser, "Software\\Old\\Sub", "Mid", "m");
  reg.SetNumber(Hive::CurrentUser, "Software\\Old\\Sub\\Deep", "Low", 3);
  // Siblings whose names start with Old check that deleting Old removes only its own subtree.
  reg.SetNumber(Hive::CurrentUser, "Software\\Old Sibling", "Keep", 1);
  reg.SetNumber(Hive::CurrentUser, "Software\\OldX", "Keep", 1);
  EXPECT_TRUE(reg.KeyExists(Hive::CurrentUser, "software\\old\\sub\\deep"));

  // Copy within the hive over an existing destination value, and to the other hive.
  reg.SetNumber(Hive::CurrentUser, "Software\\New", "Top", 99);
  reg.SetNumber(Hive::CurrentUser, "Software\\New", "Own", 5);
  // Copying merges into the existing destination: Top is overwritten with the source's 1, while
  // Own, which the source lacks, stays.
  ASSERT_EQ(kRegOk, reg.CopyKey(Hive::CurrentUser, "Software\\Old", Hive::CurrentUser, "Software\\New"));
  // The source path is matched ignoring case, and the copy may go to the other hive.
  ASSERT_EQ(kRegOk, reg.CopyKey(Hive::CurrentUser, "software\\old", Hive::LocalMachine, "Copied"));
  for (auto [hive, root] : {std::pair{Hive::CurrentUser, "Software\\New"}, std::pair{Hive::LocalMachine, "Copied"}}) {
    std::string r = root;
    EXPECT_EQ("#1", Str(reg.Query(hive, r, "Top")));
    EXPECT_EQ("m", Str(reg.Query(hive, r + "\\Sub", "Mid")));
    EXPECT_EQ("#3", Str(reg.Query(hive, r + "\\Sub\\Deep", "Low")));
    EXPECT_EQ(std::vector<std::string>({"Deep"}), reg.SubKeys(hive, r + "\\Sub"));
  }
  EXPECT_EQ("#5", Str(reg.Query(Hive::CurrentUser, "Software\\New", "Own")));
  // A missing source fails with kRegNotFound and creates nothing at the destination.
  EXPECT_EQ(kRegNotFound, reg.CopyKey(Hive::CurrentUser, "Software\\Nothing", Hive::CurrentUser, "X"));
  EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "X"));

  // Deleting a key takes all its subkeys and values with it.
  ASSERT_EQ(kRegOk, reg.DeleteKey(Hive::CurrentUser, "SOFTWARE\\OLD"));
  EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "Software\\Old"));
  EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "Software\\Old\\Sub\\Deep"));
  EXPECT_EQ("<none>", Str(reg.Query(Hive::CurrentUser, "Software\\Old\\Sub", "Mid")));
  EXPECT_EQ("#1", Str(reg.Query(Hive::CurrentUser, "Software\\Old Sibling", "Keep")));
  EXPECT_EQ("#1", Str(reg.Query(Hive::CurrentUser, "Software\\OldX", "Keep")));
  std::vector<std::string> subs = reg.SubKeys(Hive::CurrentUser, "Software");
  std::sort(subs.begin(), subs.end());
  EXPECT_EQ(std::vector<std::string>({"New", "Old Sibling", "OldX"}), subs);

  EXPECT_EQ(kRegNotFound, reg.DeleteKey(Hive::CurrentUser, "Software\\Old"));
  // The hive root cannot be deleted.
  EXPECT_EQ(kRegAccessDenied, reg.DeleteKey(Hive::CurrentUser, ""));
  // DeleteValue matches the name ignoring case; deleting it again, or deleting from a missing key,
  // gives kRegNotFound.
  EXPECT_EQ(kRegOk, reg.DeleteValue(Hive::CurrentUser, "Software\\New", "own"));
  EXPECT_EQ(kRegNotFound, reg.DeleteValue(Hive::CurrentUser, "Software\\New", "Own"));
  EXPECT_EQ(kRegNotFound, reg.DeleteValue(Hive::CurrentUser, "Software\\Gone", "Own"));
  // A fresh reader confirms that the deletion reached the file.
  EXPECT_FALSE(Registry(h.user, h.machine).KeyExists(Hive::CurrentUser, "Software\\Old\\Sub"));
}

TEST(Registry, ImportAndExportRoundTrip) {
  Hives h;
  Registry reg(h.user, h.machine);
  RegImportStats stats;
  ASSERT_EQ(kRegOk, reg.Import("REGEDIT4\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Tenvora\\Soloview\\Soloview]\r\n"
                               "\"Zoom\"=dword:0000001e\r\n"
                               "\"Path\"=\"c:\\\\temp\\\\\"\r\n"
                               "@=\"dflt\"\r\n"
                               "\"Blob\"=hex(8):00,01\r\n"
                               "\r\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\Tenvora\\Drives]\r\n"
                               "\"N:\"=\"/mnt/n\"\r\n"
                               "[HKEY_USERS\\.DEFAULT\\X]\r\n"
                               "\"Y\"=dword:00000001\r\n",
                               &stats));
  EXPECT_EQ("#30", Str(reg.Query(Hive::CurrentUser, "Software\\Tenvora\\Soloview\\Soloview", "zoom")));
  EXPECT_EQ("c:\\temp\\", Str(reg.Query(Hive::CurrentUser, "Software\\Tenvora\\Soloview\\Soloview", "Path")));
  EXPECT_EQ("/mnt/n", Str(reg.Query(Hive::LocalMachine, "Software\\Tenvora\\Drives", "n:")));
  // Four values are imported: Zoom, Path, the default value and the drive entry.
  EXPECT_EQ(4, stats.values);
  EXPECT_EQ(3, stats.skipped);  // the resource-list value, the foreign key and its value
  ASSERT_EQ(3u, stats.notImported.size());
  EXPECT_EQ(7u, stats.notImported[0].line);
  EXPECT_EQ("\"Blob\"=hex(8):00,01", stats.notImported[0].text);
  EXPECT_NE(std::string::npos, stats.notImported[0].why.find("values of type 8 are not kept")) << stats.notImported[0].why;
  EXPECT_EQ(11u, stats.notImported[1].line);
  EXPECT_NE(std::string::npos, stats.notImported[1].why.find("a key under HKEY_USERS")) << stats.notImported[1].why;
  EXPECT_EQ(12u, stats.notImported[2].line);
  // A value under a refused key gives the line of that key in its reason.
  EXPECT_NE(std::string::npos, stats.notImported[2].why.find("its key (line 11")) << stats.notImported[2].why;

  // The export lists every key of the subtree in its created spelling, including the parent keys
  // that hold no values.
  std::string exported = reg.Export(Hive::CurrentUser, "software\\tenvora");
  EXPECT_EQ(
      "REGEDIT4\n\n"
      "[HKEY_CURRENT_USER\\Software\\Tenvora]\n\n"
      "[HKEY_CURRENT_USER\\Software\\Tenvora\\Soloview]\n\n"
      "[HKEY_CURRENT_USER\\Software\\Tenvora\\Soloview\\Soloview]\n"
      "\"Zoom\"=dword:0000001e\n"
      "\"Path\"=\"c:\\\\temp\\\\\"\n"
      "@=\"dflt\"\n\n",
      exported);

  // The export, imported elsewhere, gives the same export back.
  Hives other;
  Registry reg2(other.user, other.machine);
  ASSERT_EQ(kRegOk, reg2.Import(exported));
  EXPECT_EQ(exported, reg2.Export(Hive::CurrentUser, "Software\\Tenvora"));

  // Deletions: "name"=- and [-KEY] with its subkeys.
  ASSERT_EQ(kRegOk, reg2.Import("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Tenvora\\Soloview\\Soloview]\n"
                                "\"Zoom\"=-\n[-HKEY_CURRENT_USER\\Software\\Tenvora\\Soloview]\n"));
  EXPECT_FALSE(reg2.KeyExists(Hive::CurrentUser, "Software\\Tenvora\\Soloview"));
  EXPECT_TRUE(reg2.KeyExists(Hive::CurrentUser, "Software\\Tenvora"));

  // Without the REGEDIT4 header the whole text is refused and nothing is imported.
  EXPECT_EQ(kRegInvalid, reg2.Import("[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=dword:1\n"));
  EXPECT_FALSE(reg2.KeyExists(Hive::CurrentUser, "Software\\X"));
  // Exporting a missing key gives only the header.
  EXPECT_EQ("REGEDIT4\n\n", reg2.Export(Hive::CurrentUser, "Software\\Missing"));
}

TEST(Registry, ImportsUnicodeVersion5Files) {
  std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Caf\u00e9]\r\n"
      "\"Name\"=\"Gr\u00fc\u00dfe \u20ac\"\r\n"
      "\"Count\"=hex(4):2a,00,00,00\r\n"
      "\"Old\"=hex(1):41,00,42,00,00,00\r\n"
      "\"Expand\"=hex(2):25,00,00,00\r\n";
  // The file as the Windows editor writes it: UTF-16LE with a byte-order mark.
  std::string utf16 = "\xff\xfe";
  // Converts UTF-8 to UTF-16LE for one- to three-byte sequences, which is all this text holds. The
  // lead byte gives the number of continuation bytes and keeps its payload bits (0x1F or 0x0F).
  // Each continuation adds six bits, and the unit is appended low byte first. For é, C3 A9 gives
  // (0x03 << 6) | 0x29 = 0xE9.
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : 2;
    if (extra) cp = c & (extra == 1 ? 0x1F : 0x0F);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    utf16 += static_cast<char>(cp & 0xFF);
    utf16 += static_cast<char>(cp >> 8);
  }
  Hives h;
  Registry reg(h.user, h.machine);
  RegImportStats stats;
  // hex(4) is a little-endian dword, so 2a,00,00,00 reads as 42; hex(1) and hex(2) hold UTF-16LE
  // text that ends in a zero unit.
  ASSERT_EQ(kRegOk, reg.Import(utf16, &stats));
  // Text comes in as UTF-8, the encoding of the whole hive.
  EXPECT_EQ("Gr\u00fc\u00dfe \u20ac", Str(reg.Query(Hive::CurrentUser, "Software\\Caf\u00e9", "Name")));
  EXPECT_EQ("#42", Str(reg.Query(Hive::CurrentUser, "Software\\Caf\u00e9", "Count")));
  EXPECT_EQ("AB", Str(reg.Query(Hive::CurrentUser, "Software\\Caf\u00e9", "Old")));
  EXPECT_EQ("%", Str(reg.Query(Hive::CurrentUser, "Software\\Caf\u00e9", "Expand")));
  // Every line was understood, so nothing is counted as skipped.
  EXPECT_EQ(0, stats.skipped);
}

TEST(Registry, SeesChangesMadeByOthers) {
  Hives h;
  Registry reader(h.user, h.machine);
  Registry writer(h.user, h.machine);
  // The reader is created before any write and never recreated, yet each query sees the writer's
  // latest file.
  EXPECT_EQ("<none>", Str(reader.Query(Hive::CurrentUser, "K", "V")));
  for (uint32_t i = 1; i <= 20; ++i) {
    ASSERT_EQ(kRegOk, writer.SetNumber(Hive::CurrentUser, "K", "V", i));
    ASSERT_EQ("#" + std::to_string(i), Str(reader.Query(Hive::CurrentUser, "K", "V")));
  }
  // A writer with a stale view does not drop what the other wrote.
  ASSERT_EQ(kRegOk, reader.SetNumber(Hive::CurrentUser, "K", "W", 1));
  ASSERT_EQ(kRegOk, writer.SetNumber(Hive::CurrentUser, "K", "X", 1));
  EXPECT_EQ(std::vector<std::string>({"V", "W", "X"}), Registry(h.user, h.machine).ValueNames(Hive::CurrentUser, "K"));
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  Hives h;
  // Two forked children each write 200 distinct values to one key at the same time; any failed
  // write makes a child exit with status 1.
  constexpr int kEach = 200;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      Registry reg(h.user, h.machine);
      int failures = 0;
      for (int i = 0; i < kEach; ++i)
        failures += reg.SetNumber(Hive::CurrentUser, "Software\\Race", "P" + std::to_string(c) + "_" + std::to_string(i),
                                  static_cast<uint32_t>(i)) != kRegOk;
      _exit(failures == 0 ? 0 : 1);
    }
  }
  // Meanwhile this process reads: every file it sees is complete, so the count never goes back.
  Registry reader(h.user, h.machine);
  size_t seen = 0;
  // The count this process reads must never fall, which holds only if a reader never sees a
  // half-written file.
  for (int round = 0; round < 300; ++round) {
    size_t now = reader.ValueNames(Hive::CurrentUser, "Software\\Race").size();
    ASSERT_GE(now, seen);
    seen = now;
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry fresh(h.user, h.machine);
  EXPECT_EQ(2u * kEach, fresh.ValueNames(Hive::CurrentUser, "Software\\Race").size());
  // Every 37th value of each child is checked for its number.
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kEach; i += 37)
      EXPECT_EQ("#" + std::to_string(i),
                Str(fresh.Query(Hive::CurrentUser, "Software\\Race", "P" + std::to_string(c) + "_" + std::to_string(i))));
  for (const auto& entry : fs::directory_iterator(h.dir))  // no temporary files left behind
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".~tmp")) << entry.path();
}

TEST(Registry, DefaultFollowsTheEnvironment) {
  std::string saved = std::getenv("TENVORA_REGISTRY_DIR");
  std::string a = testsupport::MakeTempDir("rega"), b = testsupport::MakeTempDir("regb");
  setenv("TENVORA_REGISTRY_DIR", a.c_str(), 1);
  // Default() reads the hive folder from the environment on each call.
  Registry& first = Registry::Default();
  EXPECT_EQ(a + "/user.reg", first.HivePath(Hive::CurrentUser));
  EXPECT_EQ(a + "/machine.reg", first.HivePath(Hive::LocalMachine));
  first.SetNumber(Hive::CurrentUser, "K", "V", 1);
  setenv("TENVORA_REGISTRY_DIR", b.c_str(), 1);
  Registry& second = Registry::Default();
  EXPECT_EQ(&first, &second);  // references handed out earlier stay valid
  EXPECT_EQ(b + "/user.reg", second.HivePath(Hive::CurrentUser));
  // After the switch the same object reads the new folder, which has no K, while the first folder
  // keeps its file.
  EXPECT_FALSE(second.KeyExists(Hive::CurrentUser, "K"));
  EXPECT_TRUE(fs::exists(a + "/user.reg"));

  unsetenv("TENVORA_REGISTRY_DIR");
  std::string config = std::getenv("XDG_CONFIG_HOME");
  // Without the override, the user hive sits under XDG_CONFIG_HOME and the machine hive under
  // /etc/xdg; the user hive falls back to ~/.config when XDG_CONFIG_HOME is unset.
  EXPECT_EQ(config + "/tenvora/registry/user.reg", Registry::DefaultHivePath(Hive::CurrentUser));
  EXPECT_EQ("/etc/xdg/tenvora/machine.reg", Registry::DefaultHivePath(Hive::LocalMachine));
  std::string savedConfig = config;
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(std::string(std::getenv("HOME")) + "/.config/tenvora/registry/user.reg",
            Registry::DefaultHivePath(Hive::CurrentUser));
  // Both variables are restored, and the last check shows that Default() follows the restored
  // folder.
  setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  setenv("TENVORA_REGISTRY_DIR", saved.c_str(), 1);
  EXPECT_EQ(saved + "/user.reg", Registry::Default().HivePath(Hive::CurrentUser));
}

// A REGEDIT4 text with one key of the given depth whose segments have the given length.
std::string DeepKeyFile(size_t depth, size_t nameLength) {
  // Segment i repeats the letter 'a' + i % 26 nameLength times, so depth 3 with length 1 gives
  // a\b\c.
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER";
  for (size_t i = 0; i < depth; ++i) text += "\\" + std::string(nameLength, static_cast<char>('a' + i % 26));
  return text + "]\n\"V\"=dword:00000001\n";
}

TEST(Registry, KeysDeeperOrLongerThanAllowedAreRefusedWhole) {
  Hives h;
  Registry reg(h.user, h.machine);
  // A key written first gives a file to compare against after every refused import.
  ASSERT_EQ(kRegOk, reg.SetNumber(Hive::CurrentUser, "Software\\Kept", "A", 1));
  const std::string before = testsupport::ReadFile(h.user);
  // Path-length case: segments of 99 characters plus a separator take 100 each, so
  // kMaxKeyPathLength / 100 + 3 of them run past the limit; with 32767 that is 330 segments and
  // 32999 characters.
  struct Case {
    size_t depth, nameLength;
    int result;
  } cases[] = {
      {kMaxKeyDepth + 1, 1, kRegKeyTooLong},
      {20000, 1, kRegKeyTooLong},  // the file that once took minutes and gigabytes
      {3, kMaxKeyNameLength + 1, kRegKeyTooLong},
      {kMaxKeyPathLength / 100 + 3, 99, kRegKeyTooLong},  // a whole path over 32767 characters
  };
  // Each text puts the oversized key before a valid one. The import is refused whole, counts no
  // values and names the refused key. The file stays byte for byte as before.
  for (const Case& c : cases) {
    RegImportStats stats;
    std::string text = DeepKeyFile(c.depth, c.nameLength) + "[HKEY_CURRENT_USER\\Software\\Other]\n\"B\"=\"1\"\n";
    EXPECT_EQ(c.result, reg.Import(text, &stats)) << c.depth << "x" << c.nameLength;
    EXPECT_EQ(0, stats.values);
    EXPECT_EQ(stats.refusedKey.rfind("[HKEY_CURRENT_USER\\", 0), 0u);
    EXPECT_TRUE(before == testsupport::ReadFile(h.user));  // nothing imported
  }
  // The same name length given to SetNumber is kRegInvalid, not kRegKeyTooLong.
  EXPECT_EQ(kRegInvalid, reg.SetNumber(Hive::CurrentUser, std::string(kMaxKeyNameLength + 1, 'k'), "A", 1));
  // At the limits it is accepted.
  RegImportStats stats;
  // Exactly kMaxKeyDepth levels of one letter, and names of exactly kMaxKeyNameLength, are
  // accepted.
  ASSERT_EQ(kRegOk, reg.Import(DeepKeyFile(kMaxKeyDepth, 1), &stats));
  EXPECT_EQ(1, stats.values);
  ASSERT_EQ(kRegOk, reg.Import(DeepKeyFile(2, kMaxKeyNameLength), &stats));
  std::string deepest;
  for (size_t i = 0; i < kMaxKeyDepth; ++i) deepest += (i ? "\\" : "") + std::string(1, static_cast<char>('a' + i % 26));
  EXPECT_EQ("#1", Str(reg.Query(Hive::CurrentUser, deepest, "V")));
  // The first levels of the deepest key exist as keys of their own.
  EXPECT_TRUE(reg.KeyExists(Hive::CurrentUser, "a\\b\\c"));
}

TEST(Registry, HiveWritesFollowLinksAndClearStaleTemporaries) {
  Hives h;
  fs::create_directories(h.dir + "/real");
  // The user hive is a relative symlink into real/, and the link must survive the write.
  fs::create_symlink("real/user.reg", h.user);
  // A child that exits at once and is reaped gives a process id known to be dead, used in the
  // stale temporary's name.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string stale = h.dir + "/real/user.reg.~tmp" + std::to_string(dead) + "-3";
  testsupport::WriteFile(stale, "half a hive");
  Registry reg(h.user, h.machine);
  ASSERT_EQ(kRegOk, reg.SetString(Hive::CurrentUser, "Software\\Linked", "V", "x"));
  EXPECT_TRUE(fs::is_symlink(h.user));
  EXPECT_NE(std::string::npos, testsupport::ReadFile(h.dir + "/real/user.reg").find("\"V\"=\"x\""));
  EXPECT_FALSE(fs::exists(stale));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(h.dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the link, its lock file and the target folder remain: the stale temporary is gone and no
  // new one is left behind.
  EXPECT_EQ((std::vector<std::string>{"real", "user.reg", "user.reg.lock"}), names);

  // A hive that cannot be written says why.
  fs::remove(h.dir + "/real/user.reg");
  // A folder in place of the link target makes the write fail; LastHiveWriteError gives the errno
  // behind it.
  fs::create_directories(h.dir + "/real/user.reg");
  EXPECT_EQ(kRegAccessDenied, reg.SetString(Hive::CurrentUser, "Software\\Linked", "V", "y"));
  EXPECT_EQ(EISDIR, LastHiveWriteError());
}


TEST(Registry, AHiveWriteRemovesOnlyTheStaleTemporariesOfThatHive) {
  Hives h;
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string gone = std::to_string(dead);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  // As the cases show, a temporary named <hive>.~tmp<pid>-<n> is removed when its pid is dead,
  // whatever its age. One named <hive>.tmp- followed by six letters or digits is removed only when
  // two hours old. Any other name stays. Pid 1, the init process, is always running, so its
  // temporary counts as live.
  struct Case {
    std::string name;
    bool aged;     // last written two hours ago
    bool removed;  // by the next write of user.reg
  } cases[] = {
      {"user.reg.~tmp" + gone + "-3", false, true},      // its writer was killed
      {"user.reg.~tmp1-0", true, false},                 // its writer is still running
      {"machine.reg.~tmp" + gone + "-1", true, false},   // another hive's
      {"user.reg.~tmp" + gone, true, false},             // not our name
      {"user.reg.~tmpx-1", true, false},
      {"user.reg.tmp-Ab3xYz", true, true},               // an older writer's name, clearly stale
      {"user.reg.tmp-Qw12er", false, false},             // that name, but written just now
      {"user.reg.tmp-notes.txt", true, false},
      {"user.reg.tmp-ABCDEFG", true, false},
      {"other.reg.tmp-Ab3xYz", true, false},
  };
  for (const Case& c : cases) {
    testsupport::WriteFile(h.dir + "/" + c.name, "half a hive");
    if (c.aged) fs::last_write_time(h.dir + "/" + c.name, old);
  }
  fs::create_directories(h.dir + "/user.reg.~tmp" + gone + "-4");  // a folder is never removed
  Registry reg(h.user, h.machine);
  ASSERT_EQ(kRegOk, reg.SetNumber(Hive::CurrentUser, "Software\\T", "V", 1));
  for (const Case& c : cases) EXPECT_EQ(!c.removed, fs::exists(h.dir + "/" + c.name)) << c.name;
  EXPECT_TRUE(fs::is_directory(h.dir + "/user.reg.~tmp" + gone + "-4"));
  // The other hive's temporary goes with that hive's next write.
  ASSERT_EQ(kRegOk, reg.SetNumber(Hive::LocalMachine, "Software\\T", "V", 1));
  EXPECT_FALSE(fs::exists(h.dir + "/machine.reg.~tmp" + gone + "-1"));
}

// Key names of the given length that differ from each other.
std::string NameOf(size_t n, size_t length) {
  // The index prefix keeps names distinct; letters pad the name to length and substr cuts it
  // there, so names stay distinct while length keeps the whole prefix.
  std::string text = "k" + std::to_string(n) + "_";
  while (text.size() < length) text += static_cast<char>('a' + text.size() % 26);
  return text.substr(0, length);
}

// A key path as deep and as long as a registry holds: 512 levels of 63 characters.
std::string DeepestPath(size_t chain) {
  std::string path;
  for (size_t level = 0; level < kMaxKeyDepth; ++level)
    path += (level ? "\\" : "") + NameOf(chain * 1000 + level, (kMaxKeyPathLength + 1) / kMaxKeyDepth - 1);
  return path;
}

TEST(Registry, ImportedDeepKeysCostMemoryAndHiveSizeInProportionToTheFile) {
  ASSERT_EQ(kMaxKeyPathLength, DeepestPath(0).size());
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {{"chains", "REGEDIT4\n\n"}, {"leaves", "REGEDIT4\n\n"}};
  // chains: six separate keys of full depth; leaves: six leaves under one shared prefix, one level
  // short of full depth.
  for (size_t chain = 0; chain < 6; ++chain) cases[0].text += "[HKEY_CURRENT_USER\\" + DeepestPath(chain) + "]\n";
  const std::string prefix = DeepestPath(7).substr(0, DeepestPath(7).rfind('\\'));
  for (size_t leaf = 0; leaf < 6; ++leaf)
    cases[1].text += "[HKEY_CURRENT_USER\\" + prefix + "\\Leaf" + std::to_string(leaf) + "]\n\"V\"=\"x\"\n";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hives h;
    // mallinfo2 gives glibc's heap statistics; uordblks is the number of bytes in use, compared
    // before and after the import.
    const size_t heapBefore = mallinfo2().uordblks;
    {
      Registry reg(h.user, h.machine);
      ASSERT_EQ(kRegOk, reg.Import(c.text));
      // The key tree kept for the next read holds each name once, not each key's whole path.
      const size_t heapAfter = mallinfo2().uordblks;
      if (heapAfter != heapBefore) {  // no change when a sanitizer serves the allocations
        // Storing each key's whole path would cost about 512 × 513 / 2 × 64 bytes, over 8 MB per
        // chain; the bound allows 24 heap bytes per byte of input.
        EXPECT_LT(heapAfter - heapBefore, 24 * c.text.size());
      }
    }
    // The hive does not spell out every key above the deepest ones: their sections would repeat
    // the long path once per level.
    const size_t hiveSize = fs::file_size(h.user);
    // The file may exceed the imported text by at most an eighth of its size.
    EXPECT_LT(hiveSize, c.text.size() + c.text.size() / 8) << hiveSize;
    Registry fresh(h.user, h.machine);
    const bool chains = c.what == std::string("chains");
    const std::string deep = chains ? DeepestPath(5) : prefix;
    // Steps through the deep path about every 20000 characters, checking that each key above
    // exists.
    for (size_t cut = deep.find('\\'); cut != std::string::npos; cut = deep.find('\\', cut + 20000))
      EXPECT_TRUE(fresh.KeyExists(Hive::CurrentUser, deep.substr(0, cut))) << "every key above is kept";
    EXPECT_TRUE(fresh.KeyExists(Hive::CurrentUser, deep));
    if (chains) {
      EXPECT_EQ(6u, fresh.SubKeys(Hive::CurrentUser, "").size());
    } else {
      // Names match ignoring case: leaf5 and v find Leaf5 and V.
      EXPECT_EQ("x", Str(fresh.Query(Hive::CurrentUser, prefix + "\\leaf5", "v")));
      EXPECT_EQ(6u, fresh.SubKeys(Hive::CurrentUser, prefix).size());
    }
  }
}

TEST(Registry, ManyValuesOfOneKeyKeepTheirOrderThroughChanges) {
  Hives h;
  // 200 string values interleaved with 200 hex(8) lines, which the registry keeps as raw lines
  // rather than values.
  std::string hiveText = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Many]\n";
  for (int i = 0; i < 200; ++i) {
    hiveText += "\"V" + std::to_string(i) + "\"=\"n" + std::to_string(i) + "\"\n";
    hiveText += "\"M" + std::to_string(i) + "\"=hex(8):41,00,00,00\n";  // kept as it stands
  }
  testsupport::WriteFile(h.user, hiveText);
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Many]\n";
  // The import deletes each even V (spelled v), sets every fourth V again, and sets m for every
  // third index, replacing the raw M line of that index.
  for (int i = 0; i < 200; i += 2) text += "\"v" + std::to_string(i) + "\"=-\n";    // every even one goes
  for (int i = 0; i < 200; i += 4) text += "\"V" + std::to_string(i) + "\"=\"back\"\n";  // a quarter returns, last
  for (int i = 0; i < 200; i += 3) text += "\"m" + std::to_string(i) + "\"=\"text\"\n";  // replaces the kept line
  Registry reg(h.user, h.machine);
  ASSERT_EQ(kRegOk, reg.Import(text));
  // Expected order: the untouched odd V values in place, then the V values set again in the order
  // set, then the new m values, each appended when set.
  std::vector<std::string> expected;
  for (int i = 1; i < 200; i += 2) expected.push_back("V" + std::to_string(i));
  for (int i = 0; i < 200; i += 4) expected.push_back("V" + std::to_string(i));
  for (int i = 0; i < 200; i += 3) expected.push_back("m" + std::to_string(i));
  EXPECT_EQ(expected, reg.ValueNames(Hive::CurrentUser, "Software\\Many"));
  Registry fresh(h.user, h.machine);
  EXPECT_EQ(expected, fresh.ValueNames(Hive::CurrentUser, "software\\many"));
  EXPECT_EQ("n199", Str(fresh.Query(Hive::CurrentUser, "Software\\Many", "v199")));
  EXPECT_EQ("back", Str(fresh.Query(Hive::CurrentUser, "Software\\Many", "v196")));
  EXPECT_EQ("<none>", Str(fresh.Query(Hive::CurrentUser, "Software\\Many", "v198")));
  const std::string hive = testsupport::ReadFile(h.user);
  // M3's raw line was replaced by m3, while M4, never set, keeps its raw line.
  EXPECT_EQ(std::string::npos, hive.find("\"M3\"=hex(8)"));
  EXPECT_NE(std::string::npos, hive.find("\"M4\"=hex(8):41,00,00,00\n"));
}

TEST(Registry, ACopyThatWouldNestDeeperThanAllowedIsRefused) {
  Hives h;
  Registry reg(h.user, h.machine);
  std::string deep;
  // A chain 300 keys deep, placed under A with a value and under B as keys only.
  for (int i = 0; i < 300; ++i) deep += (i ? "\\" : "") + std::string("k");
  ASSERT_EQ(kRegOk, reg.SetNumber(Hive::CurrentUser, "A\\" + deep, "V", 1));
  ASSERT_EQ(kRegOk, reg.CreateKey(Hive::CurrentUser, "B\\" + deep));
  const std::string before = testsupport::ReadFile(h.user);
  // Copying A under a destination 301 levels deep would put keys 601 levels deep, past
  // kMaxKeyDepth, so the copy is refused and the file is untouched.
  EXPECT_EQ(kRegKeyTooLong, reg.CopyKey(Hive::CurrentUser, "A", Hive::CurrentUser, "B\\" + deep));
  EXPECT_EQ(before, testsupport::ReadFile(h.user));
  // Under B\k\k the copy reaches 303 levels and is accepted.
  EXPECT_EQ(kRegOk, reg.CopyKey(Hive::CurrentUser, "A", Hive::CurrentUser, "B\\k\\k"));
  EXPECT_EQ("#1", Str(reg.Query(Hive::CurrentUser, "B\\k\\k\\" + deep, "V")));
}

TEST(Registry, ExportsGoOutAKeyAtATime) {
  Hives h;
  Registry reg(h.user, h.machine);
  std::string text = "REGEDIT4\n\n";
  for (size_t chain = 0; chain < 3; ++chain) text += "[HKEY_CURRENT_USER\\" + DeepestPath(chain) + "]\n";
  ASSERT_EQ(kRegOk, reg.Import(text));
  std::string whole;
  size_t pieces = 0, largest = 0;
  // The callback receives the header and then one section per key; returning true asks for more.
  ASSERT_TRUE(reg.Export(Hive::CurrentUser, "", [&](const std::string& piece) {
    whole += piece;
    ++pieces;
    largest = std::max(largest, piece.size());
    return true;
  }));
  // Every key is listed with its full name: 3 x 512 sections, none longer than one key path.
  EXPECT_EQ(1 + 3 * kMaxKeyDepth, pieces);
  // A piece holds one key path plus the brackets, hive name and line ends, hence the 40-character
  // margin.
  EXPECT_LE(largest, kMaxKeyPathLength + 40);
  EXPECT_EQ(reg.Export(Hive::CurrentUser, ""), whole);
  EXPECT_EQ(0u, whole.find("REGEDIT4\n\n[HKEY_CURRENT_USER\\k0_"));
  pieces = 0;
  // Returning false on the fifth piece stops the export, which then returns false.
  EXPECT_FALSE(reg.Export(Hive::CurrentUser, "", [&](const std::string&) { return ++pieces < 5; }));
  EXPECT_EQ(5u, pieces);
}

// Random files of keys in mixed case, values, deleted values and deleted keys: what a registry
// holds after the import is what another one reads back from the hive file.
TEST(Registry, WhatAnImportLeavesReadsBackTheSameFromTheHive) {
  // A fixed seed makes every run draw the same files.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Names that differ only by case, one with a space and one with an 8-bit byte reach the same
  // keys and values through different spellings.
  const char* names[] = {"a", "A", "b", "Sub", "SUB", "x y", "k\xe9", "Deep"};
  for (int round = 0; round < 40; ++round) {
    Hives h;
    std::string text = "REGEDIT4\n\n";
    for (int line = 0; line < 60; ++line) {
      std::string path;
      for (int level = 0, depth = 1 + pick(6); level < depth; ++level) path += std::string(level ? "\\" : "") + names[pick(8)];
      // 0 deletes a key, 1 deletes a value, 2 names a key only, and 3 to 5 set a string and, half
      // the time, the default dword.
      switch (pick(6)) {
        case 0: text += "[-HKEY_CURRENT_USER\\" + path + "]\n"; break;
        case 1: text += "[HKEY_CURRENT_USER\\" + path + "]\n\"" + names[pick(8)] + "\"=-\n"; break;
        case 2: text += "[HKEY_CURRENT_USER\\" + path + "]\n"; break;
        default:
          text += "[HKEY_CURRENT_USER\\" + path + "]\n\"" + names[pick(8)] + "\"=\"" + std::to_string(line) + "\"\n";
          // A digit from 0 to 9 after seven zeros gives the eight hex digits of a dword.
          if (pick(2)) text += "@=dword:0000000" + std::to_string(pick(10)) + "\n";
          break;
      }
    }
    Registry reg(h.user, h.machine);
    ASSERT_EQ(kRegOk, reg.Import(text));
    // The in-memory export must equal what a fresh object reads from the file.
    const std::string held = reg.Export(Hive::CurrentUser, "");
    EXPECT_EQ(held, Registry(h.user, h.machine).Export(Hive::CurrentUser, "")) << text;
    // And importing that export elsewhere gives it back.
    Hives other;
    Registry copy(other.user, other.machine);
    ASSERT_EQ(kRegOk, copy.Import(held));
    EXPECT_EQ(held, copy.Export(Hive::CurrentUser, ""));
  }
}

namespace {

// UTF-8 text as the Windows registry editor writes its files: UTF-16LE after a byte-order mark.
std::string Utf16LeFile(const std::string& utf8) {
  std::string out = "\xff\xfe";
  // Appends one UTF-16 code unit, low byte first.
  auto unit = [&](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // 0x3F >> extra keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two-, three- or
    // four-byte sequences.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    // Code points above U+FFFF become surrogate pairs: U+1F600 gives 0xF600, so the units are
    // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// Bytes as the editor's hex list: "41,00,42,00".
std::string HexList(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Two lower-case hex digits per byte, separated by commas.
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    out += (i ? "," : "") + std::string(buf);
  }
  return out;
}

// Text as UTF-16LE bytes with the terminating zero (string data of hex(1), hex(2), hex(7)).
std::string Utf16Z(const std::string& utf8) { return Utf16LeFile(utf8).substr(2) + std::string(2, '\0'); }

}  // namespace

TEST(Registry, AWindowsExportImportsEveryValueTypeAndNamesWhatItCannot) {
  const std::string home = HexList(Utf16Z("%USERPROFILE%\\Tenvora"));
  // A multi-string is each string with its own zero terminator, followed by one more zero unit
  // that ends the list.
  const std::string servers = HexList(Utf16Z("alpha") + Utf16Z("b\u00e9ta") + std::string(2, '\0'));
  // Each byte takes three characters of the hex list, so home.substr(0, 60) ends on the comma
  // after the twentieth byte, and the wrapped line ends with a comma and a backslash.
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tenvora\\Settings\\GeneralSetup]\r\n"
      "\"LMSFolder\"=\"N:\\\\Tenvora\\\\Data\"\r\n"
      "\"Greeting\"=\"Gr\u00fc\u00dfe \u2013 5 \u20ac \U0001F600\"\r\n"
      "\"ReportSchedule\"=dword:00000001\r\n"
      // The editor wraps long hex lists with a backslash and two spaces.
      "\"Home\"=hex(2):" + home.substr(0, 60) + "\\\r\n  " + home.substr(60) + "\r\n"
      "\"Servers\"=hex(7):" + servers + "\r\n"
      "\"Blob\"=hex:de,ad,be,ef\r\n"
      "\"Big\"=hex(b):00,00,00,00,01,00,00,00\r\n"
      "\"Resources\"=hex(8):01,02\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\.tid]\r\n"
      "@=\"Tenvora.UserData\"\r\n";
  Hives h;
  Registry reg(h.user, h.machine);
  RegImportStats stats;
  ASSERT_EQ(kRegOk, reg.Import(Utf16LeFile(text), &stats));
  // The seven values of the one user key are counted; the key under HKEY_CLASSES_ROOT is not among
  // the keys.
  EXPECT_EQ(7, stats.values);
  EXPECT_EQ(1, stats.keys);

  // Value by value, through a fresh reader of the hive file written.
  Registry fresh(h.user, h.machine);
  const std::string key = "Software\\Tenvora\\Settings\\GeneralSetup";
  // A missing value compares as a default RegValue, so a failed lookup shows up in the field
  // checks.
  auto value = [&](const char* name) { return fresh.Query(Hive::CurrentUser, key, name).value_or(RegValue{}); };
  EXPECT_EQ(ValueType::String, value("LMSFolder").type);
  EXPECT_EQ("N:\\Tenvora\\Data", value("LMSFolder").text);
  EXPECT_EQ("Gr\u00fc\u00dfe \u2013 5 \u20ac \U0001F600", value("Greeting").text);
  EXPECT_EQ(ValueType::Number, value("ReportSchedule").type);
  EXPECT_EQ(1u, value("ReportSchedule").number);
  EXPECT_EQ(ValueType::ExpandString, value("Home").type);
  EXPECT_EQ("%USERPROFILE%\\Tenvora", value("Home").text);
  EXPECT_EQ(ValueType::MultiString, value("Servers").type);
  EXPECT_EQ(std::vector<std::string>({"alpha", "b\u00e9ta"}), value("Servers").strings);
  EXPECT_EQ(ValueType::Binary, value("Blob").type);
  EXPECT_EQ("\xde\xad\xbe\xef", value("Blob").bytes);
  EXPECT_EQ(ValueType::QWord, value("Big").type);
  // hex(b) is a little-endian qword: the 01 in the fifth byte gives 1 << 32.
  EXPECT_EQ(4294967296ull, value("Big").qword);
  EXPECT_FALSE(fresh.Query(Hive::CurrentUser, key, "Resources"));

  // What was not imported, line by line, with the reason.
  EXPECT_EQ(3, stats.skipped);
  ASSERT_EQ(3u, stats.notImported.size());
  EXPECT_EQ(12u, stats.notImported[0].line);
  EXPECT_EQ("\"Resources\"=hex(8):01,02", stats.notImported[0].text);
  EXPECT_NE(std::string::npos, stats.notImported[0].why.find("type 8 are not kept"));
  EXPECT_EQ(14u, stats.notImported[1].line);
  EXPECT_NE(std::string::npos, stats.notImported[1].why.find("HKEY_CLASSES_ROOT"));
  // The third entry is the default value under the refused HKEY_CLASSES_ROOT key.
  EXPECT_EQ(15u, stats.notImported[2].line);

  // Exported and imported again, every value comes back the same.
  Hives other;
  Registry again(other.user, other.machine);
  // Exported as text and imported elsewhere, every value keeps its type and data, compared through
  // RegValue equality.
  ASSERT_EQ(kRegOk, again.Import(fresh.Export(Hive::CurrentUser, key)));
  for (const char* name : {"LMSFolder", "Greeting", "ReportSchedule", "Home", "Servers", "Blob", "Big"})
    EXPECT_EQ(value(name), again.Query(Hive::CurrentUser, key, name).value_or(RegValue{})) << name;
}

TEST(Registry, AHiveHoldsOneTextEncodingWhateverTheSource) {
  Hives h;
  Registry reg(h.user, h.machine);
  // SetString stores the UTF-8 text as given.
  ASSERT_EQ(kRegOk, reg.SetString(Hive::CurrentUser, "Software\\Set", "Text", "W\u00f6rld \u20ac"));
  // An 8-bit file of the Windows editor (Windows-1252), and one in UTF-8.
  ASSERT_EQ(kRegOk, reg.Import("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Ansi]\r\n\"Text\"=\"W\xf6rld \x80\"\r\n"
                               "\"Hex\"=hex(2):57,f6,72,6c,64,20,80,00\r\n"));
  ASSERT_EQ(kRegOk, reg.Import("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Utf8]\n\"Text\"=\"W\u00f6rld \u20ac\"\n"));
  Registry fresh(h.user, h.machine);
  for (const char* key : {"Software\\Set", "Software\\Ansi", "Software\\Utf8"})
    EXPECT_EQ("W\u00f6rld \u20ac", Str(fresh.Query(Hive::CurrentUser, key, "Text"))) << key;
  EXPECT_EQ("W\u00f6rld \u20ac", Str(fresh.Query(Hive::CurrentUser, "Software\\Ansi", "Hex")));
  // The hive file itself is UTF-8 throughout.
  const std::string hive = testsupport::ReadFile(h.user);
  // No raw 8-bit byte of the imported text remains in the file.
  EXPECT_EQ(std::string::npos, hive.find("\xf6r"));
  EXPECT_NE(std::string::npos, hive.find("\"Text\"=\"W\u00f6rld \u20ac\""));
}

namespace {

// A text handed out in small pieces of changing size (1 to 7 bytes), as a file read in pieces
// would be cut anywhere; failAtRead (1-based over all reads, 0 never) makes one read fail.
class PieceSource : public regtext::TextSource {
 public:
  // failAtRead counts reads over the source's whole life, across rewinds.
  explicit PieceSource(std::string text, int failAtRead = 0) : text_(std::move(text)), failAt_(failAtRead) {}
  bool Rewind() override {
    pos_ = 0;
    // readsAtRewind lets a test aim a failure at a chosen pass over the text.
    readsAtRewind.push_back(reads_);
    return true;
  }
  long Read(char* buffer, size_t n) override {
    if (++reads_ == failAt_) {
      errno = EIO;
      return -1;
    }
    // The piece size cycles 2, 3 … 7, 1 with the read count and is cut to what is left, so a read
    // at the end returns 0.
    n = std::min({n, text_.size() - pos_, static_cast<size_t>(1 + reads_ % 7)});
    std::copy_n(text_.data() + pos_, n, buffer);
    pos_ += n;
    return static_cast<long>(n);
  }
  std::vector<int> readsAtRewind;  // how many reads were made before each rewind

 private:
  std::string text_;
  int failAt_;
  int reads_ = 0;
  size_t pos_ = 0;
};

std::string Described(const regtext::Entry& e) {
  // Flattens every field of an entry into one string, so whole lists of entries compare with one
  // EXPECT_EQ.
  std::string out = std::to_string(e.kind) + "|" + std::to_string(e.line) + "|" + e.text + "|" + e.name + "|" +
                    e.why + "|" + e.value.text + "|" + e.value.bytes + "|" + std::to_string(e.value.number) + "|";
  for (const auto& s : e.segments) out += s + "\\";
  for (const auto& s : e.value.strings) out += s + ";";
  return out;
}

}  // namespace

TEST(Registry, ATextReadInPiecesGivesTheSameEntriesAsTheWholeText) {
  const std::string regedit4 =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Pieces]\r\n\"A\"=dword:00000002\r\n"
      "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\r\n  10,11,12,\\\r\n  13\r\n"
      "\"W\"=\"Gr\xfc\xdf" "e\"\r\n; a comment\r\nnot registry text\r\n[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
      "\"Last\"=\"no line end\"";
  // The cases cover CR LF and LF line ends, a hex list continued over lines, Windows-1252 and
  // UTF-8 text, UTF-16LE with a surrogate pair, an odd final byte, an empty text and one holding
  // only line ends.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"REGEDIT4, CR LF, continued hex, Windows-1252, no final line end", regedit4},
      {"UTF-8 byte-order mark, LF, final line end", "\xEF\xBB\xBFREGEDIT4\n[HKEY_LOCAL_MACHINE\\S\\\xE2\x82\xAC]\n@=\"x\"\n\n"},
      {"version 5 in UTF-16LE", Utf16LeFile("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n"
                                            "\"E\"=\"\xE2\x80\x93 \xF0\x9F\x98\x80\"\r\n\"M\"=hex(7):41,00,00,00,\\\r\n  00,00\r\n")},
      {"UTF-16LE with an odd last byte", Utf16LeFile("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\S]\r\n") + "\"\x00"s + "x"},
      {"empty", ""},
      {"line ends only", "\n\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> whole, pieces;
    regtext::ForEachEntry(c.text, [&](regtext::Entry& e) {
      whole.push_back(Described(e));
      return true;
    });
    // Pieces of 1 to 7 bytes split CR LF pairs, multi-byte characters and UTF-16 units across
    // reads; the entries must match those from the whole text.
    PieceSource source(c.text);
    ASSERT_TRUE(regtext::ForEachEntry(source, [&](regtext::Entry& e) {
      pieces.push_back(Described(e));
      return true;
    }));
    EXPECT_EQ(whole, pieces);
  }
}

TEST(Registry, AnImportWhoseTextCannotBeReadToItsEndChangesNothing) {
  const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Read]\n\"A\"=dword:00000001\n\"B\"=\"" +
                           std::string(200, 'b') + "\"\n\"Keep\"=-\n";
  // An import reads the text three times here: its start, the check of every line, the hive's
  // locked write. One read fails in each of them in turn.
  std::vector<int> passStarts;
  {
    Hives h;
    Registry reg(h.user, h.machine);
    // A clean import first records how many reads were made before each of the three rewinds.
    PieceSource counting(text);
    ASSERT_EQ(kRegOk, reg.Import(counting, nullptr));
    passStarts = counting.readsAtRewind;
  }
  ASSERT_EQ(3u, passStarts.size());
  // Each failure lands a few reads into one pass; the 279-byte text needs at least 40 reads of at
  // most 7 bytes per pass, so the failure stays inside that pass.
  for (const int failAt : {passStarts[0] + 2, passStarts[1] + 5, passStarts[2] + 9}) {
    SCOPED_TRACE(failAt);
    Hives h;
    Registry reg(h.user, h.machine);
    // Keep is set first, so the text's "Keep"=- shows whether any part of a failed import was
    // applied.
    ASSERT_EQ(kRegOk, reg.SetString(Hive::CurrentUser, "Software\\Read", "Keep", "kept"));
    const std::string before = testsupport::ReadFile(h.user);
    PieceSource failing(text, failAt);
    RegImportStats stats;
    // A read failure in any pass gives kRegReadFailed and leaves the file as it was.
    EXPECT_EQ(kRegReadFailed, reg.Import(failing, &stats));
    EXPECT_EQ(before, testsupport::ReadFile(h.user));
    EXPECT_EQ("kept", Str(Registry(h.user, h.machine).Query(Hive::CurrentUser, "Software\\Read", "Keep")));
    EXPECT_FALSE(Registry(h.user, h.machine).Query(Hive::CurrentUser, "Software\\Read", "A"));
  }
  // Read whole, the same text is imported.
  Hives h;
  Registry reg(h.user, h.machine);
  PieceSource whole(text);
  EXPECT_EQ(kRegOk, reg.Import(whole, nullptr));
  EXPECT_EQ("#1", Str(reg.Query(Hive::CurrentUser, "Software\\Read", "A")));
}
