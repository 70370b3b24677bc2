#include "platform/shell.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/winpath.h"

extern char** environ;

namespace platform {

namespace {

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A child not waited for is reaped in the background so it never lingers as a zombie.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// "scheme:" with a scheme of two or more letters (a single letter is a drive).
bool IsAddress(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

SpawnResult Spawn(const std::vector<std::string>& argv, bool wait) {
  SpawnResult r;
  if (argv.empty() || argv[0].empty()) {
    r.error = "No program to start.";
    return r;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    r.error = "Cannot start " + argv[0] + ": " + std::strerror(rc);
    return r;
  }
  r.ok = true;
  r.pid = pid;
  if (!wait) {
    ReapLater(pid);
    return r;
  }
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (got == pid) r.exitCode = ExitCodeOf(status);
  return r;
}

std::string OpenWithDesktop(const std::string& fileOrAddress) {
  if (fileOrAddress.empty()) return "Nothing to open.";
  std::string target = fileOrAddress;
  if (!IsAddress(target)) {
    target = ToNativePath(target);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) return "The file " + target + " does not exist.";
    // A file name starting with '-' must not be taken for an option of the opener.
    if (target[0] == '-') target = "./" + target;
  }
  const char* opener = std::getenv("TENVORA_OPENER");
  std::string program = opener && *opener ? opener : "xdg-open";

  std::vector<char*> args = {const_cast<char*>(program.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
  if (rc != 0) return "Cannot start " + program + ": " + std::strerror(rc);

  // Openers usually hand over and exit at once; report their failure when they do. One that keeps
  // running is taken as having opened the document.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      int code = ExitCodeOf(status);
      if (code == 0) return {};
      return "No application could open " + target + " (" + program + " exit code " + std::to_string(code) + ").";
    }
    if (got < 0 && errno != EINTR) return {};
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ReapLater(pid);
  return {};
}

std::string UserName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    return found->pw_name;
  for (const char* var : {"LOGNAME", "USER"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return {};
}

}  // namespace platform
