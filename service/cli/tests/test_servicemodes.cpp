/*
 * Drives RunServiceCommand through string streams and checks exit codes and exact text. Usage
 * mistakes must give code 2 and a single line on standard error that starts with the program name,
 * and a missing configuration file gives 1 with the system's reason. Hashing must read one line
 * and round-trip through VerifyPassword, and help must list every usage line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "service/cli/servicemodes.h"
#include "service/passwordhash.h"
#include "testsupport/testenv.h"

namespace {

struct Outcome {
  int code;
  std::string out, err;
};

// input becomes standard input; both output streams are captured whole.
Outcome Call(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  Outcome r;
  r.code = service::RunServiceCommand(args, in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// Counts newline characters, so a message without a trailing newline counts as zero lines.
size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

}  // namespace

TEST(ServiceCommandLine, MistakesExitTwoWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--port", "99999"}, "--port needs a number from 0 to 65535, not '99999'"},
      {{"--port", "80x"}, "--port needs a number from 0 to 65535, not '80x'"},
      {{"--port"}, "--port needs a value"},
      {{"--check-config"}, "--check-config needs FILE"},
      {{"--check-config", "a", "--port", "1"}, "unknown option '--port' for --check-config"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"stray"}, "unexpected argument 'stray'"},
  };
  for (const Case& c : cases) {
    Outcome r = Call(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    // rfind with position 0 returns 0 only when err starts with the program prefix followed by the
    // expected message.
    EXPECT_EQ(r.err.rfind(std::string("tenvora-service: ") + c.says, 0), 0u) << r.err;
  }
}

TEST(ServiceCommandLine, CheckConfigNamesAMissingFileInPlainWords) {
  const std::string dir = testsupport::MakeTempDir("svc");
  Outcome missing = Call({"--check-config", dir + "/none.conf"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "tenvora-service: cannot read the configuration file '" + dir +
                             "/none.conf': No such file or directory\n");
  testsupport::WriteFile(dir + "/ok.conf", "[service]\nport = 8081\n");
  Outcome ok = Call({"--check-config", dir + "/ok.conf"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.out, "configuration ok: 0 organisation(s)\n");
}

TEST(ServiceCommandLine, HashPasswordReadsStandardInput) {
  Outcome r = Call({"--hash-password"}, "s3cret\r\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Lines(r.out), 1u);
  // substr drops the trailing newline before verifying; the CR in the input checks that it was
  // stripped before hashing.
  EXPECT_TRUE(service::VerifyPassword("s3cret", r.out.substr(0, r.out.size() - 1)));
  // Empty standard input has no first line, so the mode fails with exit code 1.
  EXPECT_EQ(Call({"--hash-password"}, "").code, 1);
}

TEST(ServiceCommandLine, HelpListsTheModes) {
  Outcome r = Call({"-h"});
  EXPECT_EQ(r.code, 0);
  for (const char* usage :
       {"  tenvora-service [--config FILE] [--listen ADDRESS] [--port N] [--data FOLDER]\n",
        "  tenvora-service --hash-password\n", "  tenvora-service --check-config FILE\n",
        "  tenvora-service --help\n"})
    EXPECT_NE(r.out.find(usage), std::string::npos) << usage;
}
