// The headless render's file handling: a target that cannot be written stops before painting with
// one line; a write that fails part-way keeps the old file; links, devices and folders as targets.
#include <QtGlobal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "soloview/tests/samplefile.h"
#include "soloview/tests/tztest.h"
#include "soloview/ui/renderfile.h"
#include "testsupport/testenv.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Counts every Qt log message in this process; SetUp zeroes it, and the unwritable-target cases
// expect it to stay at zero while RenderToFile runs.
int g_qtMessages = 0;
void CountMessages(QtMsgType, const QMessageLogContext&, const QString&) { ++g_qtMessages; }

// Each test gets the UTC zone, a fresh temporary folder and a 20-day sample file in it, so results
// do not depend on the host's zone or on earlier runs.
struct RenderFile : ::testing::Test {
  soloview_test::ScopedTimeZone tz{"UTC"};
  std::string dir = testsupport::MakeTempDir("renderfile");
  std::string tid = dir + "/pat.tid";
  std::string out, err;

  void SetUp() override {
    soloview_test::SampleSpec spec;
    spec.lastDay = soloview_test::Day(2024, 5, 31);
    spec.days = 20;
    ASSERT_EQ(soloview_test::WriteSampleFile(tid, spec), "");
    g_qtMessages = 0;
    // The handler goes in after the sample file is written, so only messages from the test itself
    // are counted; TearDown puts the default handler back.
    qInstallMessageHandler(CountMessages);
  }
  void TearDown() override { qInstallMessageHandler(nullptr); }

  // Renders the 20-day sample into target, keeps what went to out and err for the checks, and
  // returns the exit code: the cases here expect 0 on success and 1 on failure.
  int Render(const std::string& target) {
    std::ostringstream o, e;
    soloview::RenderRequest request;
    request.in = tid;
    request.out = target;
    request.days = 20;
    int rc = soloview::RenderToFile(request, o, e);
    out = o.str();
    err = e.str();
    return rc;
  }
  // Counts the entries directly inside a folder, without recursing; the tests use it to show that
  // no temporary file was left beside the target.
  size_t Entries(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
};

// The target is a symbolic link to an existing file holding "old", once for each format: the
// render must write a whole new file behind the link and leave the link itself in place.
TEST_F(RenderFile, WholeFilesReplaceTheTargetThroughItsLink) {
  fs::create_directories(dir + "/real");
  for (const char* name : {"out.pdf", "out.png"}) {
    const std::string real = dir + "/real/" + name, link = dir + "/" + std::string("link-") + name;
    WriteFile(real, "old");
    fs::create_symlink(real, link);
    ASSERT_EQ(Render(link), 0) << err;
    EXPECT_TRUE(fs::is_symlink(link));
    const std::string bytes = ReadFile(real);
    if (std::string(name) == "out.pdf") {
      EXPECT_TRUE(bytes.rfind("%PDF", 0) == 0);
      // The trailer must lie in the last 16 bytes, so a file that was cut short fails here even
      // though its header is right.
      EXPECT_TRUE(bytes.size() > 16 && bytes.find("%%EOF", bytes.size() - 16) != std::string::npos);
    } else {
      EXPECT_TRUE(bytes.rfind("\x89PNG", 0) == 0);
      EXPECT_TRUE(bytes.size() > 16 && bytes.find("IEND", bytes.size() - 16) != std::string::npos);
    }
  }
  EXPECT_EQ(Entries(dir + "/real"), 2u);  // no temporary file left
}

TEST_F(RenderFile, AnUnwritableTargetStopsBeforePaintingWithOneLine) {
  fs::create_directories(dir + "/folder.pdf");
  struct Case {
    std::string target;
    const char* why;
  } cases[] = {
      {dir + "/missing/out.pdf", "no such file or folder"},
      {dir + "/missing/out.png", "no such file or folder"},
      {dir + "/folder.pdf", "is a folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.target), 1) << c.target;
    // The whole message is fixed: prefix, quoted path, reason and exactly one newline.
    EXPECT_EQ(err, "soloview: cannot write '" + c.target + "': " + c.why + "\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_qtMessages, 0) << c.target;
  }
}

TEST_F(RenderFile, AWriteThatFailsPartWayKeepsTheOldFile) {
  const std::string pdf = dir + "/out.pdf", png = dir + "/out.png";
  WriteFile(pdf, "old pdf");
  WriteFile(png, "old png");
  // A file-size limit cuts the writes short, like a full disk.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default, exceeding the file-size limit raises SIGXFSZ, which ends the process; with the
  // signal ignored the write fails instead, and this produces the "file too large" message below.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // The old files are written before the limit is set; each render's output is expected to exceed
  // 6000 bytes, so both writes fail.
  limited.rlim_cur = 6000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  int pdfRc = Render(pdf);
  std::string pdfErr = err;
  int pngRc = Render(png);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(pdfRc, 1);
  EXPECT_EQ(pdfErr, "soloview: cannot write '" + pdf + "': file too large\n");
  EXPECT_EQ(pngRc, 1);
  EXPECT_EQ(err, "soloview: cannot write '" + png + "': file too large\n");
  EXPECT_EQ(ReadFile(pdf), "old pdf");
  EXPECT_EQ(ReadFile(png), "old png");
  EXPECT_EQ(Entries(dir), 3u);  // pat.tid and the two old files: no temporary left
}

TEST_F(RenderFile, ADeviceIsWrittenIntoAndAFullOneIsAFailure) {
  const std::string null = dir + "/null.pdf", full = dir + "/full.png";
  // Both nodes must exist or the test is skipped; mknod of a character device normally needs root.
  if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
    GTEST_SKIP() << "making device nodes needs root";
  EXPECT_EQ(Render(null), 0) << err;
  EXPECT_EQ(Render(full), 1);
  EXPECT_EQ(err, "soloview: cannot write '" + full + "': no space left on device\n");
  struct stat st {};
  ASSERT_EQ(::stat(null.c_str(), &st), 0);
  // The target is still a device, so the render wrote into it rather than replacing it with a
  // regular file.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::stat(full.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
