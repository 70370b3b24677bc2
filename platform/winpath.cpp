#include "platform/winpath.h"

#include <vector>

#include "platform/registry.h"
#include "platform/regtext.h"
#include "platform/specialfolders.h"

namespace platform {

const char* const kDriveTableKey = "Software\\Tenvora\\Drives";

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

using regtext::Lower;

bool StartsWithI(const std::string& s, const char* prefix) {
  std::string p = prefix;
  return s.size() >= p.size() && Lower(s.substr(0, p.size())) == Lower(p);
}

// The drive table entry as a native folder without a trailing slash; empty when there is none.
std::string TableEntry(const std::string& name) {
  std::optional<RegValue> v = Registry::Default().Query(Hive::LocalMachine, kDriveTableKey, name);
  if (!v || v->type != ValueType::String || v->text.empty()) return {};
  std::string root = v->text;
  for (char& c : root)
    if (c == '\\') c = '/';
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string DriveRoot(char letter) {
  std::string drive = std::string(1, letter) + ":";
  std::string root = TableEntry(drive);
  if (!root.empty()) return root;
  if (letter == 'c' || letter == 'C') return SpecialFoldersRoot();
  return "/mnt/" + Lower(std::string(1, letter));
}

// A server or share name as one folder name: "." and ".." cannot climb out of /mnt.
std::string SafeName(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return "_";
  return Lower(s);
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '/') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// root + the rest of the path, with "." and ".." resolved so that nothing climbs above root.
std::string Join(const std::string& root, const std::string& rest) {
  std::vector<std::string> kept;
  for (const std::string& seg : Split(rest)) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(seg);
  }
  std::string out = root;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  for (const std::string& seg : kept) {
    if (out.empty() || out.back() != '/') out += '/';
    out += seg;
  }
  if (!kept.empty() && !rest.empty() && rest.back() == '/') out += '/';
  return out;
}

}  // namespace

bool IsWindowsPath(const std::string& path) {
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') return true;
  return path.find('\\') != std::string::npos;
}

std::string ToNativePath(const std::string& path) {
  if (!IsWindowsPath(path)) return path;
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  // Long-path and device prefixes: \\?\C:\x, \\?\UNC\server\share, \\.\C:\x
  if (p.rfind("//?/", 0) == 0 || p.rfind("//./", 0) == 0) {
    p = p.substr(4);
    if (StartsWithI(p, "UNC/")) p = "//" + p.substr(4);
  }

  if (p.size() >= 2 && IsLetter(p[0]) && p[1] == ':') return Join(DriveRoot(p[0]), p.substr(2));

  if (p.rfind("//", 0) == 0) {
    std::vector<std::string> parts = Split(p.substr(2));
    std::string server = parts.size() > 0 ? parts[0] : std::string();
    std::string share = parts.size() > 1 ? parts[1] : std::string();
    std::string rest;
    for (size_t i = 2; i < parts.size(); ++i) rest += "/" + parts[i];
    std::string root;
    if (!share.empty()) root = TableEntry("\\\\" + server + "\\" + share);
    if (root.empty()) root = "/mnt/" + SafeName(server) + (share.empty() ? "" : "/" + SafeName(share));
    return Join(root, rest);
  }

  if (p[0] == '/') return Join(DriveRoot('C'), p);  // "\Tenvora\Data": the root of the current drive
  return p;  // relative: only the separators change
}

}  // namespace platform
