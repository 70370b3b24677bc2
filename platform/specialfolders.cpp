/*
 * Maps each SpecialFolder to a Linux path. Mapped uses TENVORA_FOLDERS_ROOT/<SpecialFolderName>
 * when that variable is absolute. Otherwise it uses fixed system folders, XDG variables and the
 * user-dirs.dirs file, ignores relative environment values and falls back to "/" for HOME.
 * GetSpecialFolder trims trailing slashes from that path and, when asked, creates it, returning
 * empty when it still is no folder afterwards.
 */
#include "platform/specialfolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Absolute value of an environment variable, else empty (relative XDG values are ignored).
std::string AbsEnv(const char* name) {
  std::string v = Env(name);
  return !v.empty() && v[0] == '/' ? v : std::string();
}

// An unset or relative HOME gives "/", so derived paths such as "/.config" stay absolute.
std::string Home() {
  std::string home = AbsEnv("HOME");
  return home.empty() ? "/" : home;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path.
std::string XdgDocumentsDir() {
  std::string config = AbsEnv("XDG_CONFIG_HOME");
  if (config.empty()) config = Home() + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    size_t at = line.find_first_not_of(" \t");
    // Only lines whose first non-blank text is the key count; when one is rejected below, later
    // lines are still tried.
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    std::string value = line.substr(at + key.size());
    // Quotes are stripped before "$HOME" is replaced: "\"$HOME/Docs\"" with HOME=/u becomes
    // "/u/Docs".
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
    // A relative value, or one naming the home folder itself after lexical normalising ("/u/"
    // equals "/u"), is skipped, leading to the ~/Documents fallback.
    if (!value.empty() && value[0] == '/' && fs::path(value).lexically_normal() != fs::path(Home()).lexically_normal())
      return value;
  }
  return {};
}

std::string Mapped(SpecialFolder folder) {
  std::string root = AbsEnv("TENVORA_FOLDERS_ROOT");
  // The root wins for every folder: R=/t gives "/t/Documents" for UserDocuments.
  if (!root.empty()) return (fs::path(root) / SpecialFolderName(folder)).string();
  switch (folder) {
    case SpecialFolder::ProgramFiles:
      return "/opt";
    case SpecialFolder::CommonDocuments:
      return "/srv/tenvora/documents";
    case SpecialFolder::CommonAppData:
      return "/var/lib";
    case SpecialFolder::UserAppData: {
      std::string data = AbsEnv("XDG_DATA_HOME");
      return data.empty() ? Home() + "/.local/share" : data;
    }
    case SpecialFolder::UserDocuments: {
      std::string docs = XdgDocumentsDir();
      return docs.empty() ? Home() + "/Documents" : docs;
    }
    case SpecialFolder::Temp: {
      std::string tmp = AbsEnv("TMPDIR");
      return tmp.empty() ? "/tmp" : tmp;
    }
  }
  // Reached only for a value outside the listed enumerators; the empty path then comes back empty
  // from GetSpecialFolder.
  return {};
}

}  // namespace

const char* SpecialFolderName(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::ProgramFiles: return "ProgramFiles";
    case SpecialFolder::CommonDocuments: return "CommonDocuments";
    case SpecialFolder::CommonAppData: return "CommonAppData";
    case SpecialFolder::UserAppData: return "UserAppData";
    case SpecialFolder::UserDocuments: return "Documents";
    case SpecialFolder::Temp: return "Temp";
  }
  return "";
}

std::string SpecialFoldersRoot() {
  std::string root = AbsEnv("TENVORA_FOLDERS_ROOT");
  if (root.empty()) return "/";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string GetSpecialFolder(SpecialFolder folder, bool create) {
  std::string path = Mapped(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || !create) return path;
  std::error_code ec;
  // The error_code overloads report failure in ec instead of throwing; the final is_directory
  // check decides, so a path taken by a plain file yields empty.
  if (fs::is_directory(path, ec)) return path;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec) ? path : std::string();
}

}  // namespace platform
