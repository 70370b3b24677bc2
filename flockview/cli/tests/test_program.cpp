// The program itself, run as a child process: its progress on a pseudo-terminal and in a pipe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/accesspassword.h"
#include "common/cmdline.h"
#include "flockview/reports/core/hsrrecord.h"
#include "common/settingsstore.h"
#include "flockview/app/core/appconfig.h"
#include "testsupport/testenv.h"
#include "testsupport/usagecheck.h"

namespace {

struct Child {
  int code = -1;
  std::string output;
};

Child RunShell(const std::string& command) {
  Child child;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return child;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    child.output.append(buffer, n);
  const int status = ::pclose(pipe);
  child.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return child;
}

const std::string kProgram = "'" FLOCKVIEW_PROGRAM "'";

}  // namespace

TEST(FlockviewProgram, InAPipeOnlyTheResultIsPrinted) {
  const std::string work = testsupport::MakeTempDir("pipe");
  // Standard error into the pipe, standard output to a file.
  Child c =
      RunShell(kProgram + " --demo --users 30 --work '" + work + "' 2>&1 >'" + work + "/out.txt'");
  EXPECT_EQ(c.code, 0) << c.output;
  EXPECT_EQ(c.output, "");  // no progress, no warnings
  EXPECT_EQ(testsupport::ReadFile(work + "/out.txt").rfind(work + "/Data From ", 0), 0u);
}

TEST(FlockviewProgram, OnATerminalOneUpdatingLinePerStage) {
  const std::string work = testsupport::MakeTempDir("tty");
  // script runs the program on a pseudo-terminal and copies what it prints.
  Child c = RunShell("script -qec \"" + kProgram + " --demo --users 30 --work '" + work +
                     "'\" /dev/null");
  ASSERT_EQ(c.code, 0) << c.output;
  std::string text = c.output;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());  // the terminal's line ends
  // Every line but the result is one stage, redrawn in place.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  ASSERT_GE(lines.size(), 3u) << c.output;
  EXPECT_EQ(lines.back().rfind(work + "/Data From ", 0), 0u) << lines.back();
  std::vector<std::string> stages;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_EQ(line.rfind("\033[K", 0), 0u) << line;
    const std::string last = line.substr(line.rfind("\033[K") + 3);
    stages.push_back(last.substr(0, last.find("  ")));
    // Redraws within a line are the same stage.
    for (size_t at = line.find("\033[K"); at != std::string::npos; at = line.find("\033[K", at + 1))
      EXPECT_EQ(line.compare(at + 3, stages.back().size(), stages.back()), 0) << line;
  }
  EXPECT_NE(std::find(stages.begin(), stages.end(), "Processing User Data Files"), stages.end());
  EXPECT_NE(c.output.find("Processing User Data Files  30/30"), std::string::npos) << c.output;
  // Making the company is a long stage of its own, counted as well.
  EXPECT_NE(std::find(stages.begin(), stages.end(), "Making the demo company"), stages.end()) << c.output;
  EXPECT_NE(c.output.find("Making the demo company  30/30"), std::string::npos) << c.output;
  EXPECT_LE(lines.size(), 10u) << c.output;  // a few stages, not a line per step
}

TEST(FlockviewProgram, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
  const std::string dir = testsupport::MakeTempDir("pw");
  const std::string db = dir + "/db.hsr";
  testsupport::WriteFile(db, "");
  common::AccessPassword password(common::SettingsStore::Instance(), flockview::kFlockviewKey);
  password.Set("Ok4u");
  for (const char* typed : {"Ok4u", "wrong"}) {
    // The answer arrives on the terminal a moment after the program starts.
    Child c = RunShell("(sleep 1; echo " + std::string(typed) + ") | script -qec \"" + kProgram +
                       " --check '" + db + "'; echo exit=\\$?\" /dev/null");
    EXPECT_NE(c.output.find("Please Enter Password: Accessing Health Status Report Database."),
              std::string::npos)
        << c.output;
    EXPECT_EQ(c.output.find(typed), std::string::npos) << "echoed: " << c.output;
    if (std::string(typed) == "Ok4u") {
      EXPECT_NE(c.output.find("records: 0"), std::string::npos) << c.output;
      EXPECT_NE(c.output.find("exit=0"), std::string::npos) << c.output;
    } else {
      EXPECT_NE(c.output.find("flockview: Sorry, but the password you entered is not valid."),
                std::string::npos)
          << c.output;
      EXPECT_NE(c.output.find("exit=1"), std::string::npos) << c.output;
    }
  }
  password.Set("");
}

TEST(FlockviewProgram, WithoutADisplayTheWindowSaysSoInOneLine) {
  const std::string state = testsupport::MakeTempDir("nodisplay");
  Child c = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_STATE_HOME='" + state +
                     "' " + kProgram + " 2>&1");
  EXPECT_EQ(c.code, 2) << c.output;
  EXPECT_EQ(std::count(c.output.begin(), c.output.end(), '\n'), 1) << c.output;
#ifdef FLOCKVIEW_PROGRAM_HAS_WINDOW
  EXPECT_EQ(c.output.rfind("flockview: the window needs a display", 0), 0u) << c.output;
  EXPECT_NE(c.output.find("--check"), std::string::npos) << c.output;
#else
  // A build without Qt has no window at all, display or not; it says so in the same one line.
  EXPECT_EQ(c.output.rfind("flockview: this build has no window", 0), 0u) << c.output;
#endif
  // No crash, so no crash report.
  EXPECT_FALSE(std::filesystem::exists(state + "/tenvora")) << c.output;
}

TEST(FlockviewProgram, VersionIsTheSuites) {
  Child c = RunShell(kProgram + " --version 2>&1");
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.output, std::string("flockview ") + common::SuiteVersion() + " (Tenvora reporting suite)\n");
}

TEST(FlockviewProgram, TheReadmeDocumentsTheCommandLineHelpPrints) {
  Child help = RunShell(kProgram + " --help");
  ASSERT_EQ(help.code, 0);
  EXPECT_EQ(testsupport::ReadmeDisagreesWithHelp(testsupport::ReadmeText(), "flockview", help.output), "");
}

TEST(FlockviewProgram, ADashWritesTextAndCsvToStandardOutput) {
  const std::string dir = testsupport::MakeTempDir("dash");
  std::string bytes;
  for (int n = 1; n <= 3; ++n) {
    flockview::CHSRRecord r;
    r.recordNumber = n;
    r.SetNetworkLogin("user" + std::to_string(n));
    r.EditUsage().rightClicks = 10 * n;
    bytes += r.Encode() + "\n";
  }
  ASSERT_TRUE(testsupport::WriteFile(dir + "/db.hsr", bytes));
  const std::string in = "cd '" + dir + "' && ";
  ASSERT_EQ(RunShell(in + kProgram + " --export-csv db.hsr file.csv --quiet").code, 0);
  Child csv = RunShell(in + kProgram + " --export-csv db.hsr - --quiet 2>/dev/null");
  EXPECT_EQ(csv.code, 0);
  EXPECT_EQ(csv.output, testsupport::ReadFile(dir + "/file.csv"));
  Child text = RunShell(in + kProgram + " --report db.hsr - --quiet 2>/dev/null");
  EXPECT_EQ(text.code, 0);
  EXPECT_GT(std::count(text.output.begin(), text.output.end(), '\n'), 5) << text.output;
  EXPECT_EQ(text.output.find("Wrote the report"), std::string::npos) << text.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/-"));
}

#ifdef FLOCKVIEW_PROGRAM_HAS_WINDOW
// The program people start runs the modes that draw nothing without loading the Qt libraries (nor
// the HTTP library until a request is made); the window and the drawing modes go to the program
// beside it, with the same result as ever.
TEST(FlockviewProgram, ModesThatDrawNothingLoadNoQtAndDrawingStillWorks) {
  // The libraries the dynamic loader maps for the program, as ldd lists them.
  Child loaded = RunShell("LD_TRACE_LOADED_OBJECTS=1 " + kProgram + " --help");
  ASSERT_EQ(loaded.code, 0) << loaded.output;
  EXPECT_NE(loaded.output.find("libc.so"), std::string::npos) << loaded.output;
  EXPECT_EQ(loaded.output.find("libQt"), std::string::npos) << loaded.output;
  // Nor the HTTP library, which the web client loads at its first request.
  EXPECT_EQ(loaded.output.find("libcurl"), std::string::npos) << loaded.output;

  const std::string dir = testsupport::MakeTempDir("drawing");
  std::string bytes;
  for (int n = 1; n <= 3; ++n) {
    flockview::CHSRRecord r;
    r.recordNumber = n;
    r.SetNetworkLogin("user" + std::to_string(n));
    r.EditUsage().rightClicks = 10 * n;
    bytes += r.Encode() + "\n";
  }
  ASSERT_TRUE(testsupport::WriteFile(dir + "/db.hsr", bytes));
  Child pdf = RunShell("cd '" + dir + "' && QT_QPA_PLATFORM=offscreen " + kProgram +
                       " --report db.hsr out.pdf --quiet 2>&1");
  EXPECT_EQ(pdf.code, 0) << pdf.output;
  EXPECT_EQ(testsupport::ReadFile(dir + "/out.pdf").rfind("%PDF", 0), 0u);
  Child check = RunShell("cd '" + dir + "' && " + kProgram + " --check db.hsr 2>&1");
  EXPECT_EQ(check.code, 0) << check.output;
  EXPECT_EQ(check.output, "records: 3\nrenumbered: 0\n");
}
#endif
