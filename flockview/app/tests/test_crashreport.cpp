/*
 * Tests the crash handler and the offer of reports on the next start. A forked child installs the
 * handler with InstallCrashHandler and then writes to a page that may not be touched. The parent
 * checks that the child still died of SIGSEGV and left one finished report, which
 * PendingCrashReports lists. OfferCrashReports asks through a scripted interaction and passes each
 * report to an upload function: either UploadCrashReport, sent to a local service found through an
 * environment variable, or a lambda. A report that was sent is removed, one that failed stays
 * pending, and one that was declined is renamed so it is not offered again.
 */
#include "flockview/app/core/crashreport.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/urlutil.h"
#include "platform/userinteraction.h"
#include "service/webservice.h"
#include "service/tests/runningservice.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

namespace fs = std::filesystem;

// A page that may not be touched: writing to it faults like a wild pointer, without undefined
// behaviour the sanitizers would stop first.
volatile int* ForbiddenPage() {
  // Static, so the page is mapped once and the same address is used later in the test; PROT_NONE
  // makes any access fault.
  static void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<volatile int*>(page);
}

// noinline keeps this function in its own frame, so the backtrace has a named frame from this
// program.
[[gnu::noinline]] void CrashInANamedFunction() { *ForbiddenPage() = 7; }

// Runs a child that installs the handler and crashes; returns its wait status.
int CrashingChild(const std::string& folder) {
  ForbiddenPage();  // mapped before the fork, so parent and child name the same page
  const pid_t pid = fork();
  if (pid == 0) {
    // Exit codes 3 (install failed) and 4 (no crash happened) differ from death by signal, which
    // the tests expect.
    if (!InstallCrashHandler(folder, "Flockview", "5.0.17.0").empty()) _exit(3);
    CrashInANamedFunction();
    _exit(4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(CrashReportTest, AChildThatCrashesLeavesAReportAndStillDiesOfItsSignal) {
  const std::string folder = testsupport::MakeTempDir("crash") + "/state/crashes";
  const int status = CrashingChild(folder);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  const std::vector<std::string> reports = PendingCrashReports(folder);
  ASSERT_EQ(reports.size(), 1u);
  const std::string text = testsupport::ReadFile(reports[0]);
  // rfind at position 0 checks that the report begins with exactly these header lines.
  EXPECT_EQ(text.rfind("Flockview crash report\nprogram: Flockview\nversion: 5.0.17.0\n", 0), 0u) << text;
  EXPECT_NE(text.find("signal: 11 SIGSEGV"), std::string::npos);
  char address[64];
  // The write is at offset 0, so the fault address printed is the page's own start.
  std::snprintf(address, sizeof address, "address: %p\n", const_cast<int*>(ForbiddenPage()));
  EXPECT_NE(text.find(address), std::string::npos) << address;
  const size_t trace = text.find("backtrace:\n");
  ASSERT_NE(trace, std::string::npos);
  // At least a few frames, each naming the module it ran in, and the end marker.
  const std::string frames = text.substr(trace + 11);
  EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 4);
  // The child is a fork of this process, so its frames name this same executable.
  const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
  EXPECT_NE(frames.find(program), std::string::npos) << program << " in\n" << frames;
  EXPECT_EQ(text.substr(text.size() - 14), "end of report\n");
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().extension(), ".txt") << "no unfinished report is left behind";
}

TEST(CrashReportTest, AnUnusableFolderIsReportedNotIgnored) {
  const std::string file = testsupport::MakeTempDir("crash") + "/plainfile";
  ASSERT_TRUE(testsupport::WriteFile(file, "x"));
  // A plain file stands where a folder is needed, so the folder cannot be made and an error text
  // is returned.
  EXPECT_NE(InstallCrashHandler(file + "/crashes", "Flockview", "1"), "");
}

// The web service stand-in on a free port of this machine.
class Service : public servicetest::RunningService {
 public:
  Service() : RunningService(Config()) {}
  std::string Uploads() const { return DataFolder() + "/uploads"; }

 private:
  static service::ServiceConfig Config() {
    service::ServiceConfig config;
    // Port 0 lets the system pick a free port; Base() then gives the address that was chosen.
    config.port = 0;
    config.dataFolder = testsupport::MakeTempDir("svc");
    config.logPath = "-";
    return config;
  }
};

TEST(CrashReportTest, TheNextStartOffersTheReportAndSendsItToTheService) {
  const std::string folder = testsupport::MakeTempDir("crash") + "/crashes";
  ASSERT_TRUE(WIFSIGNALED(CrashingChild(folder)));
  const std::string report = PendingCrashReports(folder).at(0);
  const std::string text = testsupport::ReadFile(report);

  Service service;
  ASSERT_EQ(service.Error(), "");
  // The variable points the upload at the local service, and it is unset afterwards so later tests
  // are not affected.
  setenv("TENVORA_SERVICE_BASE", service.Base().c_str(), 1);
  platform::ScriptedUserInteraction ui;
  ui.answers = {platform::Answer::Yes};
  // The single Yes answers the one question, and the return value counts the reports sent.
  EXPECT_EQ(OfferCrashReports(folder, ui, UploadCrashReport), 1);
  unsetenv("TENVORA_SERVICE_BASE");

  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, kCrashOfferCaption);
  EXPECT_EQ(ui.messages[0].buttons, platform::Buttons::YesNo);
  EXPECT_NE(ui.messages[0].text.find(report), std::string::npos);
  EXPECT_FALSE(fs::exists(report));
  EXPECT_TRUE(PendingCrashReports(folder).empty());

  // The service stored the form with the whole report.
  std::string stored;
  // The upload is searched for recursively by its file name and compared with the form that holds
  // the program name and the whole report.
  for (const auto& e : fs::recursive_directory_iterator(service.Uploads()))
    if (e.path().filename() == "upload.bin") stored = testsupport::ReadFile(e.path().string());
  EXPECT_EQ(stored, common::BuildFormBody({{"app", "Flockview"}, {"report", text}}));
}

TEST(CrashReportTest, AFailedSendKeepsTheReportAndNoKeepsItUnoffered) {
  const std::string folder = testsupport::MakeTempDir("crash");
  // The .part file is never offered, and reports go in name order, as the first send carries
  // "first".
  ASSERT_TRUE(testsupport::WriteFile(folder + "/crash-100-1.txt", "first\n"));
  ASSERT_TRUE(testsupport::WriteFile(folder + "/crash-200-2.txt", "second\n"));
  ASSERT_TRUE(testsupport::WriteFile(folder + "/crash-300-3.part", "cut short"));

  platform::ScriptedUserInteraction ui;
  ui.answers = {platform::Answer::Yes};
  std::vector<std::string> sent;
  int calls = 0;
  auto flaky = [&](const std::string& text) -> std::string {
    if (++calls == 2) return "InternetCannotConnect(C=105,R=1)";
    sent.push_back(text);
    return {};
  };
  // The second send fails: one report is sent, and a second message names the file that stayed and
  // the error.
  EXPECT_EQ(OfferCrashReports(folder, ui, flaky), 1);
  EXPECT_EQ(sent, std::vector<std::string>{"first\n"});
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].caption, kCrashNotSentCaption);
  EXPECT_NE(ui.messages[1].text.find("crash-200-2.txt"), std::string::npos);
  EXPECT_NE(ui.messages[1].text.find("InternetCannotConnect"), std::string::npos);
  EXPECT_EQ(PendingCrashReports(folder), std::vector<std::string>{folder + "/crash-200-2.txt"});

  platform::ScriptedUserInteraction no;
  no.answers = {platform::Answer::No};
  // No renames the pending report to .declined with its content unchanged. The next call finds
  // nothing, so it asks no question.
  EXPECT_EQ(OfferCrashReports(folder, no, flaky), 0);
  EXPECT_TRUE(PendingCrashReports(folder).empty());
  EXPECT_EQ(testsupport::ReadFile(folder + "/crash-200-2.declined"), "second\n");
  EXPECT_EQ(OfferCrashReports(folder, no, flaky), 0);
  EXPECT_EQ(no.messages.size(), 1u) << "nothing left to offer: no question";
}

}  // namespace
}  // namespace flockview
