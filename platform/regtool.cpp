// tenvora-reg: query, set, delete, import and export values of the registry hives from the command
// line (the administrator's way to set "_Locked" values or the drive table).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/fileutils.h"
#include "platform/registry.h"
#include "platform/regtext.h"
#include "platform/safewrite.h"

using namespace platform;

namespace {

const char* kUsage =
    "Usage: tenvora-reg COMMAND ...\n"
    "\n"
    "Reads and writes the Tenvora registry hives (REGEDIT4 text files).\n"
    "\n"
    "Commands:\n"
    "  query  HIVE KEY [NAME]                   show a value, or a key's values and subkeys\n"
    "  set    HIVE KEY NAME --dword N           store a 32-bit number (decimal, 0x hex or negative)\n"
    "  set    HIVE KEY NAME --string TEXT       store a string\n"
    "  delete HIVE KEY [NAME]                   delete a value, or a key with all its subkeys\n"
    "  import FILE.reg                          apply a REGEDIT4 or version 5.00 .reg file (- = stdin)\n"
    "  export HIVE KEY [FILE]                   write a key and its subkeys as REGEDIT4 text\n"
    "  paths                                    show the hive files in use\n"
    "  --help                                   show this text\n"
    "\n"
    "HIVE is HKCU or HKEY_CURRENT_USER, HKLM or HKEY_LOCAL_MACHINE. KEY uses backslashes\n"
    "(Software\\Tenvora\\Settings). NAME @ stands for the key's default value.\n"
    "\n"
    "Hive files: $TENVORA_REGISTRY_DIR/user.reg and machine.reg when TENVORA_REGISTRY_DIR is set;\n"
    "otherwise ${XDG_CONFIG_HOME:-~/.config}/tenvora/registry/user.reg and\n"
    "/etc/xdg/tenvora/machine.reg (writing the machine hive needs write access to that folder).\n"
    "\n"
    "Exit status: 0 success, 1 the operation failed, 2 bad command line.\n";

int Usage(const std::string& why) {
  std::cerr << "tenvora-reg: " << why << "\nTry 'tenvora-reg --help'.\n";
  return 2;
}

int Fail(const std::string& why) {
  std::cerr << "tenvora-reg: " << why << "\n";
  return 1;
}

std::string FullKey(Hive hive, const std::string& key) {
  std::vector<std::string> seg;
  regtext::SplitKeyPath(key, seg);
  std::string out = HiveRootName(hive);
  for (const auto& s : seg) out += "\\" + s;
  return out;
}

std::string ErrorText(int rc, Registry& reg, Hive hive) {
  switch (rc) {
    case kRegNotFound: return "not found";
    case kRegAccessDenied: {
      const int why = platform::LastHiveWriteError();
      if (why == 0 || why == EACCES || why == EPERM) return "access denied: cannot write " + reg.HivePath(hive);
      return "cannot write " + reg.HivePath(hive) + ": " + platform::ErrnoWords(why);
    }
    case kRegInvalid: return "invalid key or value name";
    case kRegKeyTooLong:
      return "key path too long (at most " + std::to_string(kMaxKeyDepth) + " levels of at most " +
             std::to_string(kMaxKeyNameLength) + " characters each)";
    default: return "error " + std::to_string(rc);
  }
}

bool ParseNumber(const std::string& s, uint32_t& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  if (s[0] == '-') {
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end || v < -2147483648LL) return false;
    out = static_cast<uint32_t>(static_cast<int32_t>(v));
    return true;
  }
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno || *end || v > 0xFFFFFFFFULL || s[0] == '+' || s[0] == ' ') return false;
  out = static_cast<uint32_t>(v);
  return true;
}

std::string ValueName(const std::string& arg) { return arg == "@" ? std::string() : arg; }

int Query(Registry& reg, Hive hive, const std::vector<std::string>& args) {
  const std::string& key = args[0];
  if (!reg.KeyExists(hive, key)) return Fail("key not found: " + FullKey(hive, key));
  if (args.size() == 2) {
    std::optional<RegValue> v = reg.Query(hive, key, ValueName(args[1]));
    if (!v) return Fail("value not found: " + FullKey(hive, key) + " " + args[1]);
    if (v->type == ValueType::Number)
      std::cout << v->number << "\n";
    else
      std::cout << v->text << "\n";
    return 0;
  }
  for (const auto& name : reg.ValueNames(hive, key))
    if (auto v = reg.Query(hive, key, name)) std::cout << regtext::FormatValue(name, *v) << "\n";
  for (const auto& sub : reg.SubKeys(hive, key)) std::cout << "[" << sub << "]\n";
  return 0;
}

int Set(Registry& reg, Hive hive, const std::vector<std::string>& args) {
  if (args.size() != 4) return Usage("set needs HIVE KEY NAME --dword N or --string TEXT");
  const std::string& key = args[0];
  std::string name = ValueName(args[1]);
  int rc;
  if (args[2] == "--dword") {
    uint32_t n = 0;
    if (!ParseNumber(args[3], n)) return Usage("not a 32-bit number: " + args[3]);
    rc = reg.SetNumber(hive, key, name, n);
  } else if (args[2] == "--string") {
    rc = reg.SetString(hive, key, name, args[3]);
  } else {
    return Usage("set needs --dword N or --string TEXT, not " + args[2]);
  }
  if (rc != kRegOk) return Fail("cannot set " + FullKey(hive, key) + " " + args[1] + ": " + ErrorText(rc, reg, hive));
  return 0;
}

int Delete(Registry& reg, Hive hive, const std::vector<std::string>& args) {
  const std::string& key = args[0];
  if (args.size() == 2) {
    int rc = reg.DeleteValue(hive, key, ValueName(args[1]));
    if (rc != kRegOk)
      return Fail("cannot delete " + FullKey(hive, key) + " " + args[1] + ": " + ErrorText(rc, reg, hive));
    return 0;
  }
  std::vector<std::string> seg;
  regtext::SplitKeyPath(key, seg);
  if (seg.empty()) return Fail("the root of a hive cannot be deleted");
  int rc = reg.DeleteKey(hive, key);
  if (rc != kRegOk) return Fail("cannot delete " + FullKey(hive, key) + ": " + ErrorText(rc, reg, hive));
  return 0;
}

int NotARegistryFile(const std::string& file) {
  return Fail(file + " is not a registry file (it must begin with REGEDIT4 or "
                     "\"Windows Registry Editor Version 5.00\")");
}

int Import(Registry& reg, const std::string& file) {
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail("cannot read " + file + ": " + platform::ErrnoWords(errno));
    if (std::filesystem::is_directory(file)) return Fail("cannot read " + file + ": is a folder");
    // The start decides whether this can be a registry file before the rest is read.
    text.resize(4096);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (!regtext::StartsWithHeader(text)) return NotARegistryFile(file);
    std::ostringstream ss;
    ss << in.rdbuf();
    text += ss.str();
  }
  RegImportStats stats;
  int rc = reg.Import(text, &stats);
  if (rc == kRegInvalid) return NotARegistryFile(file);
  if (rc == kRegKeyTooLong)
    return Fail("cannot import " + file + ": " + ErrorText(rc, reg, Hive::CurrentUser) + ": " +
                stats.refusedKey + (stats.refusedKey.size() >= 80 ? "..." : ""));
  if (rc != kRegOk) return Fail("cannot import " + file + ": " + ErrorText(rc, reg, Hive::CurrentUser));
  std::cerr << "tenvora-reg: imported " << stats.values << " values in " << stats.keys << " keys";
  if (stats.valuesDeleted || stats.keysDeleted)
    std::cerr << ", deleted " << stats.valuesDeleted << " values and " << stats.keysDeleted << " keys";
  if (stats.skipped) std::cerr << ", skipped " << stats.skipped << " lines";
  std::cerr << "\n";
  return 0;
}

int Export(Registry& reg, Hive hive, const std::vector<std::string>& args) {
  const std::string& key = args[0];
  if (!reg.KeyExists(hive, key)) return Fail("key not found: " + FullKey(hive, key));
  std::string text = reg.Export(hive, key);
  if (args.size() == 1 || args[1] == "-") {
    std::cout << text;
    return std::cout.good() ? 0 : Fail("cannot write the export");
  }
  // The replacing writer: a link's file is replaced, a device or FIFO written into, a folder refused.
  if (int error = common::WriteFileReplacing(args[1], text))
    return Fail("cannot write " + args[1] + ": " + platform::ErrnoWords(error));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  const std::string cmd = args[0];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::cout << kUsage;
    return 0;
  }
  Registry& reg = Registry::Default();
  if (cmd == "paths") {
    std::cout << "HKEY_CURRENT_USER  " << reg.HivePath(Hive::CurrentUser) << "\n"
              << "HKEY_LOCAL_MACHINE " << reg.HivePath(Hive::LocalMachine) << "\n";
    return 0;
  }
  if (cmd == "import") {
    if (args.size() != 2) return Usage("import needs one FILE");
    return Import(reg, args[1]);
  }
  if (cmd != "query" && cmd != "set" && cmd != "delete" && cmd != "export")
    return Usage("unknown command: " + cmd);
  if (args.size() < 3) return Usage(cmd + " needs HIVE and KEY");
  std::optional<Hive> hive = regtext::HiveFromRootName(args[1]);
  if (!hive) return Usage("unknown hive: " + args[1] + " (use HKCU or HKLM)");
  std::vector<std::string> rest(args.begin() + 2, args.end());
  std::vector<std::string> seg;
  if (!regtext::SplitKeyPath(rest[0], seg)) return Usage("invalid key: " + rest[0]);
  if (cmd == "set") return Set(reg, *hive, rest);
  if (rest.size() > 2) return Usage("too many arguments for " + cmd);
  if (cmd == "query") return Query(reg, *hive, rest);
  if (cmd == "delete") return Delete(reg, *hive, rest);
  return Export(reg, *hive, rest);
}
