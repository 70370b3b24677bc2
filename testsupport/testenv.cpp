/*
 * Makes one scratch folder per process under the system temp folder, points HOME, the XDG folders
 * and the two TENVORA_ variables at subfolders of it, and removes it at exit. MakeTempDir,
 * WriteFile and ReadFile then work inside it; SetUpPrivateEnvironment must run first for
 * MakeTempDir to land there.
 */
#include "testsupport/testenv.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {
namespace {
// Stays empty until set-up succeeds, so it also serves as the done-once flag.
std::string g_root;

void Cleanup() {
  if (!g_root.empty() && !std::getenv("TENVORA_KEEP_TEST_DIR")) {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  }
}
}  // namespace

void SetUpPrivateEnvironment() {
  // A second call keeps the first folder and environment.
  if (!g_root.empty()) return;
  std::string tmpl = (fs::temp_directory_path() / "tenvora-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the folder; failing to get one aborts the
  // run.
  char* made = mkdtemp(tmpl.data());
  if (!made) std::abort();
  g_root = made;
  auto sub = [](const char* name) {
    fs::path p = fs::path(g_root) / name;
    fs::create_directories(p);
    return p.string();
  };
  setenv("HOME", sub("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", sub("home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", sub("home/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", sub("home/.cache").c_str(), 1);
  const std::string runtime = sub("runtime");
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);  // as a session's is
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TENVORA_REGISTRY_DIR", sub("registry").c_str(), 1);
  setenv("TENVORA_FOLDERS_ROOT", sub("folders").c_str(), 1);
  // The early return means this is registered only once, so Cleanup runs a single time.
  std::atexit(Cleanup);
}

const std::string& PrivateRoot() { return g_root; }

std::string MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  // The pid and counter keep names apart, e.g. hint "t" gives t-<pid>-0, then t-<pid>-1; without a
  // root it uses the system temp folder.
  fs::path p = fs::path(g_root.empty() ? fs::temp_directory_path().string() : g_root) /
               (hint + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  fs::path p(path);
  // A failure here is ignored; the open below then fails and returns false.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testsupport
