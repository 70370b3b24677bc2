// The writer the fault trial kills: "fault_writer setup|write KIND DIR" prepares the inputs and the
// old target of one kind of file in DIR, or writes the new target once. Kinds: repair (a damaged user
// data file repaired in place), period (a forced period database build), reportdb (a report database
// saved), hive (a registry hive written), csv (a report database exported as CSV). The path of the
// target is printed by setup.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/dailyrecord.h"
#include "common/fileutils.h"
#include "common/userdatafile.h"
#include "flockview/reports/core/csvexport.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"

namespace {

constexpr uint32_t kFirstDay = 1609459200;  // 2021-01-01 00:00 UTC

std::string DataFilePath(const std::string& dir) { return dir + "/data.tid"; }

// A user data file of many days with every 500th record damaged.
int SetupRepair(const std::string& dir) {
  common::UserDataFile file;
  for (uint32_t i = 0; i < 20000; ++i) {
    common::DailyRecord r = common::DailyRecord::Fresh();
    r.Date = kFirstDay + i * 86400;
    r.WorkSecs = static_cast<int32_t>(3600 + i % 7200);
    if (i % 500 == 250) r.RecMagic = 7;
    file.AppendRecord(r);
  }
  return file.Save(DataFilePath(dir)).empty() ? 0 : 1;
}

flockview::HsrRecordList Reports(int count, int variant) {
  flockview::HsrRecordList records;
  for (int i = 0; i < count; ++i) {
    auto r = std::make_unique<flockview::CHSRRecord>();
    r->recordNumber = i + 1;
    r->SetNetworkLogin("user" + std::to_string(i % 997));
    r->SetName("Name " + std::to_string(i) + (variant ? " (new)" : ""));
    r->SetComments(std::string(40 + i % 60, 'c'));
    r->endOfPeriod = static_cast<int32_t>(kFirstDay + i * 3600);
    r->EditUsage().desktopRisk = 0.25f;
    records.push_back(std::move(r));
  }
  return records;
}

// Runs the flockview program with the arguments; its first output line (a path) or "".
std::string RunFlockview(const std::vector<std::string>& args, int* rc) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::close(pipefd[0]);
    std::vector<char*> argv{const_cast<char*>(FLOCKVIEW_PROGRAM)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(FLOCKVIEW_PROGRAM, argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  *rc = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.find('\n') != std::string::npos) out = out.substr(out.rfind('\n') + 1);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: fault_writer setup|write KIND DIR\n";
    return 2;
  }
  const std::string action = argv[1], kind = argv[2], dir = argv[3];
  // The registry and the special folders of the trial stay inside its folder.
  setenv("TENVORA_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
  setenv("TENVORA_FOLDERS_ROOT", (dir + "/root").c_str(), 1);
  const bool setup = action == "setup";
  int rc = 0;
  if (kind == "repair") {
    if (setup) {
      rc = SetupRepair(dir);
      std::cout << DataFilePath(dir) << "\n";
      return rc;
    }
    common::UserDataFile file;
    return file.Load(DataFilePath(dir), true).empty() ? 0 : 1;
  }
  if (kind == "period") {
    const std::string work = dir + "/work";
    if (setup) {
      RunFlockview({"--demo", "--users", "40", "--work", work}, &rc);
      if (rc != 0) return rc;
      const std::string path = RunFlockview({"--build", "--force", "--work", work, "--data", work}, &rc);
      std::cout << path << "\n";
      return rc;
    }
    // The build runs in this process (the one the trial kills).
    const char* argv[] = {FLOCKVIEW_PROGRAM, "--build", "--force", "--work", work.c_str(), "--data", work.c_str(), nullptr};
    ::execv(FLOCKVIEW_PROGRAM, const_cast<char**>(argv));
    return 127;
  }
  if (kind == "reportdb" || kind == "csv") {
    const std::string target = dir + (kind == "csv" ? "/reports.csv" : "/reports.hsr");
    const flockview::HsrRecordList records = Reports(6000, setup ? 0 : 1);
    std::string error = kind == "csv" ? flockview::CCsvExport::WriteFile(target, records, {})
                                      : flockview::CHSRDatabase::WriteFile(target, records);
    if (!error.empty()) std::cerr << error << "\n";
    if (setup) std::cout << target << "\n";
    return error.empty() ? 0 : 1;
  }
  if (kind == "hive") {
    platform::Registry reg(dir + "/user.reg", dir + "/machine.reg");
    // One import: one locked write of the whole hive.
    std::string text = "REGEDIT4\n";
    for (int k = 0; k < 20; ++k) {
      text += "[HKEY_CURRENT_USER\\Software\\Trial\\Key" + std::to_string(k) + "]\n\"V\"=\"";
      for (int i = 0; i < 20000; ++i) text += setup ? 'o' : static_cast<char>('a' + (i + k) % 26);
      text += "\"\n";
    }
    if (reg.Import(text) != platform::kRegOk) return 1;
    if (setup) std::cout << dir << "/user.reg\n";
    return 0;
  }
  std::cerr << "fault_writer: unknown kind " << kind << "\n";
  return 2;
}
