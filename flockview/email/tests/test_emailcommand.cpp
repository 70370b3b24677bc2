// The headless --email mode over a small report database.
#include "flockview/email/core/emailcommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/settingsstore.h"
#include "flockview/find/core/findcriteria.h"
#include "flockview/find/core/findpresets.h"
#include "flockview/reports/core/hsrrecord.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace {

using namespace flockview::email;

// Each Fixture gets its own temporary folder holding a five-record database and a UTF-8 body with
// LF line ends; forms collects every posted form so tests can check what reached the gateway.
struct Fixture {
  std::string folder = testsupport::MakeTempDir("emailcmd");
  std::string db = folder + "/reports.hsr";
  std::string body = folder + "/body.txt";
  std::vector<std::string> forms;
  Fixture() {
    // As the expected outputs show, these records give ann, done, ann again, a text without '@'
    // and bob; the repeat and the '@'-less text are dropped, leaving three recipients.
    std::ofstream(db, std::ios::binary) << "MS1\xFF" "EAann@x.org\xFF\r\n"
                                           "MS4\xFF" "EAdone@x.org\xFF\r\n"  // resolved
                                           "MS2\xFF" "EAann@x.org\xFF\r\n"
                                           "MS0\xFF" "EAno address\xFF\r\n"
                                           "MS0\xFF" "EAbob@x.org\xFF\r\n";
    std::ofstream(body, std::ios::binary) << "Hello caf\xC3\xA9\nbye\n";  // UTF-8, LF line ends
  }
  // Replies default to "OK"; the log goes under the fixture folder, and the gateway is a hook that
  // records the form and returns reply().
  int Run(const EmailRequest& request, std::string& out, std::string& err,
          std::function<std::string()> reply = [] { return std::string("OK"); }) {
    std::ostringstream o, e;
    platform::ScriptedUserInteraction ui;
    EmailCommandHooks hooks;
    hooks.logFolder = folder + "/log";
    hooks.post = [this, reply](const std::string& form) {
      forms.push_back(form);
      return reply();
    };
    int code = RunEmailCommand(request, o, e, ui, hooks);
    out = o.str();
    err = e.str();
    return code;
  }
};

TEST(EmailCommand, DryRunListsTheRecipientsAndSendsNothing) {
  Fixture f;
  std::string out, err;
  EXPECT_EQ(f.Run({f.db, "me@x.org", "Hi", f.body, "cy@x.org", true}, out, err), 0)
      << err;
  EXPECT_EQ(out, "ann@x.org\ndone@x.org\nbob@x.org\ncy@x.org\n");
  EXPECT_TRUE(f.forms.empty());

  // With resolved records hidden, their users are left out.
  common::SettingsStore::Instance().WriteNumber(platform::Hive::CurrentUser,
                                                "Software\\Tenvora\\Flockview\\Flockview", "HideResolved", 1);
  EXPECT_EQ(f.Run({f.db, "me@x.org", "Hi", f.body, "", true}, out, err), 0);
  EXPECT_EQ(out, "ann@x.org\nbob@x.org\n");
  common::SettingsStore::Instance().WriteNumber(platform::Hive::CurrentUser,
                                                "Software\\Tenvora\\Flockview\\Flockview", "HideResolved", 0);
}

TEST(EmailCommand, SendsOneRequestPerRecipientAndFailsWhenOneFailed) {
  Fixture f;
  std::string out, err;
  int n = 0;
  int code = f.Run({f.db, "me@x.org", "Caf\xC3\xA9", f.body, ""}, out, err,
                   [&] { return ++n == 2 ? std::string("MSG Unknown user.") : std::string("OK"); });
  EXPECT_EQ(code, 1);
  ASSERT_EQ(f.forms.size(), 3u);
  // The UTF-8 texts travel as the 8-bit text the gateway expects (one UTF-8 form per character),
  // line ends as CR LF.
  EXPECT_NE(f.forms[0].find("&subject=Caf%c3%a9&"), std::string::npos) << f.forms[0];
  // The body's LF arrives as %0d%0a, showing WithCrLf ran before the form was built.
  EXPECT_NE(f.forms[0].find("&msg=Hello%20caf%c3%a9%0d%0abye%0d%0a&"), std::string::npos) << f.forms[0];
  EXPECT_NE(err.find("not sent to done@x.org: Unknown user."), std::string::npos) << err;
  // Only the folder of the log path is checked, since the file name depends on the start time.
  EXPECT_NE(err.find("1 of 3 messages were not sent; see the log " + f.folder + "/log/"), std::string::npos) << err;
  EXPECT_EQ(out, "sent 2 of 3 messages\n");
}

TEST(EmailCommand, MissingFilesAreNamed) {
  Fixture f;
  std::string out, err;
  struct Case {
    EmailRequest request;
    const char* says;
  };
  // A missing body is caught by the file check and a missing database by the load; both messages
  // name the file.
  const Case cases[] = {
      {{f.db, "me@x.org", "S", f.folder + "/missing.txt", ""}, "missing.txt: it does not exist"},
      {{f.folder + "/missing.hsr", "me@x.org", "S", f.body, ""}, "missing.hsr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Run(c.request, out, err), 1) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  // Neither failure reaches the gateway.
  EXPECT_TRUE(f.forms.empty());
}

TEST(EmailCommand, TheRecipientsHookChoosesTheAddresses) {
  Fixture f;
  std::string out, err;
  EmailCommandHooks hooks;
  hooks.logFolder = f.folder + "/log";
  hooks.post = [](const std::string&) { return std::string("OK"); };
  hooks.recipients = [](std::vector<std::string>& addresses) {
    addresses = {"b@x.org", "a@x.org", "b@x.org"};
    return std::string();
  };
  std::ostringstream o, e;
  platform::ScriptedUserInteraction ui;
  EmailRequest request{f.folder + "/not-read.hsr", "me@x.org", "Hi", f.body, "", true};
  EXPECT_EQ(RunEmailCommand(request, o, e, ui, hooks), 0) << e.str();
  EXPECT_EQ(o.str(), "b@x.org\na@x.org\n");
  // The hook's error text is printed after the prefix, and the command ends with 1.
  hooks.recipients = [](std::vector<std::string>&) { return std::string("cannot read the preset 'p.hfp'"); };
  std::ostringstream o2, e2;
  EXPECT_EQ(RunEmailCommand(request, o2, e2, ui, hooks), 1);
  EXPECT_EQ(e2.str(), "flockview: cannot read the preset 'p.hfp'\n");
}

TEST(EmailCommand, TextsBecomeEightBit) {
  // A lone E9 is no valid two-byte form, so the input comes back as given; E2 82 AC is a
  // three-byte form and is likewise kept.
  EXPECT_EQ(ToEightBit("caf\xC3\xA9"), "caf\xE9");
  EXPECT_EQ(ToEightBit("caf\xE9"), "caf\xE9");              // already 8-bit
  EXPECT_EQ(ToEightBit("\xE2\x82\xAC 5"), "\xE2\x82\xAC 5");  // a euro sign does not fit: kept
  // Covers LF, CR LF and lone CR in one string.
  EXPECT_EQ(WithCrLf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
}

}  // namespace
