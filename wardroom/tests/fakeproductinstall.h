#pragma once
// Helpers for Wardroom's tests: installing the fake monitoring product (fakeproduct.cpp) in the
// program-files folder, running it as the product that is already up, and reading its report.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/specialfolders.h"
#include "testsupport/testenv.h"

namespace wardroomtest {

/// Where the product's executable goes: "<program files>/<name>/<name>.exe".
inline std::string ProductPath(const std::string& name) {
  return platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles) + "/" + name + "/" +
         name + ".exe";
}

/// Installs the fake product under the name: a script that runs the fake product program.
inline std::string InstallFakeProduct(const std::string& name) {
  const std::string path = ProductPath(name);
  testsupport::WriteFile(path, std::string("#!/bin/sh\nexec '") + FAKE_PRODUCT + "' \"$@\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

inline void UninstallProducts() {
  std::error_code ec;
  const std::string folder = platform::GetSpecialFolder(platform::SpecialFolder::ProgramFiles);
  std::filesystem::remove_all(folder + "/Tenvora", ec);
  std::filesystem::remove_all(folder + "/Pallwick", ec);
}

/// The lines the fake products wrote to the report file.
inline std::vector<std::string> ReportLines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(testsupport::ReadFile(report));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline int CountLines(const std::string& report, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : ReportLines(report)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

/// Waits up to ten seconds until the report holds `count` lines starting with the prefix.
inline bool WaitForLines(const std::string& report, const std::string& prefix, int count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (CountLines(report, prefix) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

/// Ends every fake product that wrote its process id to the report.
inline void StopReportedProducts(const std::string& report) {
  for (const std::string& line : ReportLines(report)) {
    if (line.rfind("pid ", 0) == 0) kill(std::atoi(line.c_str() + 4), SIGTERM);
  }
}

/// The product already running before Wardroom starts: the fake product, holding the named
/// mutex, started directly by the test and stopped when the object goes.
class RunningProduct {
 public:
  /// `env`: extra "NAME=value" settings for the product. Waits until it reports "ready".
  RunningProduct(const std::string& report, std::vector<std::string> env = {}) : report_(report) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("FAKE_PRODUCT_REPORT", report.c_str(), 1);
      setenv("FAKE_PRODUCT_HOLD_MUTEX", "1", 1);
      for (std::string& setting : env) putenv(setting.data());
      execl(FAKE_PRODUCT, FAKE_PRODUCT, static_cast<char*>(nullptr));
      _exit(127);
    }
    ready_ = pid_ > 0 && WaitForLines(report, "ready");
  }
  ~RunningProduct() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  RunningProduct(const RunningProduct&) = delete;
  RunningProduct& operator=(const RunningProduct&) = delete;

  bool Ready() const { return ready_; }

 private:
  std::string report_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace wardroomtest
