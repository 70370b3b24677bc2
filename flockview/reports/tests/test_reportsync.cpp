/*
 * Tests CReportSync, which collects submitted status reports from the configured filing location
 * and appends them to the master database file. The location setting carries a prefix: "*N:" names
 * a network folder whose SubmittedHSRs.hsr is moved into the master, "*I:" an address the password
 * is posted to, and "*R:" an organisation on the service named by an environment variable. SetUp
 * gives each test a fresh settings key, temp folders and reset run state before CAppConfig reads
 * them. Messages land in a ScriptedUserInteraction, whose recorded texts and captions the tests
 * check alongside the SyncResult and the master file.
 */
#include "flockview/reports/core/reportsync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "common/settingsstore.h"
#include "common/tests/localserver.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/registry.h"
#include "platform/userinteraction.h"
#include "service/passwordhash.h"
#include "service/webservice.h"
#include "service/tests/runningservice.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

const std::string kPassword = "org pass&=1";
const std::string kReport1 = "MS1\xFFRN7\xFFRUann\xFF";
const std::string kReport2 = "MS2\xFFRN8\xFFRUbob\xFF";

// The web service stand-in on a free port of this machine.
class Service : public servicetest::RunningService {
 public:
  // Starts the web service from Config; Error() is empty when startup worked.
  Service() : RunningService(Config()) {}

 private:
  // Port 0 lets the system choose a free port. The one organisation stores a hash made from
  // kPassword, so syncs using kPassword are accepted and any other password is not.
  static service::ServiceConfig Config() {
    service::ServiceConfig config;
    config.port = 0;
    config.dataFolder = testsupport::MakeTempDir("svc");
    config.logPath = "-";
    service::OrganisationConfig org;
    org.id = "ACME";
    org.passwordHash = service::HashPassword(kPassword, 1000);
    config.organisations["ACME"] = org;
    return config;
  }
};

class ReportSyncTest : public ::testing::Test {
 protected:
  // The settings key is deleted first so nothing from an earlier test survives. CAppConfig is
  // created only after the values are written, so it sees them. ResetRunState clears static state
  // kept across CReportSync instances, such as the once-per-run folder warning.
  void SetUp() override {
    reg_ = &platform::Registry::Default();
    reg_->DeleteKey(Hive::CurrentUser, "Software\\Tenvora");
    root_ = testsupport::MakeTempDir("sync");
    fs::create_directories(root_ + "/filing");
    reg_->SetString(Hive::CurrentUser, kFlockviewKey, "WorkFolder", root_ + "/work");
    reg_->SetString(Hive::CurrentUser, kFlockviewKey, "MasterDatabasePath", root_ + "/master");
    reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReportsEnabled", 1);
    config_ = std::make_unique<CAppConfig>(store_);
    CReportSync::ResetRunState();
  }
  // Writes ReportFilingLocation straight into the registry, so each newly made CReportSync reads
  // it.
  void SetLocation(const std::string& location) {
    reg_->SetString(Hive::CurrentUser, kFlockviewKey, "ReportFilingLocation", location);
  }
  // Reads the master database file as raw bytes for exact comparison.
  std::string Master() { return testsupport::ReadFile(config_->MasterDatabaseFile()); }

  platform::Registry* reg_ = nullptr;
  std::string root_;
  common::SettingsStore store_;
  platform::ScriptedUserInteraction ui_;
  std::unique_ptr<CAppConfig> config_;
};

TEST_F(ReportSyncTest, NetworkFolderReportsMoveIntoTheMaster) {
  // The location ends in a file name after "\\". FilingLocation cuts it back to the folder,
  // keeping the trailing backslash.
  SetLocation("*N:" + root_ + "/filing\\MasterDatabase.hsr");
  testsupport::WriteFile(root_ + "/filing/SubmittedHSRs.hsr", kReport1 + "\n" + kReport2 + "\n");
  CReportSync sync(*config_, ui_);
  EXPECT_EQ(sync.FilingLocation(false), "*N:" + root_ + "/filing\\");
  // Both waiting reports are appended in their order, the submitted file is removed, and success
  // shows no message.
  EXPECT_EQ(sync.Synchronise(true), SyncResult::Appended);
  EXPECT_EQ(Master(), kReport1 + "\n" + kReport2 + "\n");
  EXPECT_FALSE(fs::exists(root_ + "/filing/SubmittedHSRs.hsr"));
  EXPECT_TRUE(ui_.messages.empty());

  // Nothing waiting: the operator is told when asked to be.
  EXPECT_EQ(sync.Synchronise(true), SyncResult::NothingNew);
  // With nothing waiting, passing true makes the outcome be reported as a single message.
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text,
            "No new Health Status Reports were found during synchronization with filing location.");
}

TEST_F(ReportSyncTest, AMissingNetworkFolderIsReportedOncePerRun) {
  SetLocation("*N:" + root_ + "/nowhere");
  CReportSync sync(*config_, ui_);
  // The second call must not repeat the warning: a missing folder is reported once per run.
  sync.FilingLocation(true);
  sync.FilingLocation(true);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text,
            "Warning: The configured network location (" + root_ + "/nowhere) does not exist");
  EXPECT_EQ(ui_.messages[0].caption, "Folder Doesn't Exist");
}

TEST_F(ReportSyncTest, UnusableLocationsSwitchReportsOff) {
  struct Case {
    const char* location;
    bool told;
  } cases[] = {{"*N:", true}, {"*X:abc", true}, {"", true}};
  // Each unusable location (no folder after "*N:", an unknown prefix, or empty) gives
  // NotConfigured and one message, and turns reports off. Reports are re-enabled first so every
  // case starts from the same state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    ui_.messages.clear();
    reg_->SetNumber(Hive::CurrentUser, kFlockviewKey, "ReportsEnabled", 1);
    SetLocation(c.location);
    CReportSync sync(*config_, ui_);
    EXPECT_EQ(sync.Synchronise(true), SyncResult::NotConfigured);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text,
              "Status Reports location is not valid. Please return to settings and correct.");
    EXPECT_EQ(ui_.messages[0].caption, "Incorrect configuration");
    EXPECT_FALSE(config_->ReportsEnabled());
  }
}

TEST_F(ReportSyncTest, WriteAddressesAreRewrittenToPullAddresses) {
  SetLocation("*I:https://reports.example/cgi-bin/hsr-write.cgi");
  CReportSync sync(*config_, ui_);
  // The write script name is swapped for the pull script, and the rewritten address is saved back
  // to the setting.
  EXPECT_EQ(sync.FilingLocation(false), "*I:https://reports.example/cgi-bin/hsr-pull.cgi");
  EXPECT_EQ(config_->ReadString("ReportFilingLocation", ""),
            "*I:https://reports.example/cgi-bin/hsr-pull.cgi");
}

TEST_F(ReportSyncTest, MakersServiceDeliversWaitingReportsOnce) {
  Service svc;
  ASSERT_EQ(svc.Error(), "");
  // Points the "*R:" location at this local service.
  setenv("TENVORA_SERVICE_BASE", svc.Base().c_str(), 1);
  ASSERT_EQ(svc.Web().Reports().Submit("ACME", kReport1 + "\n" + kReport2 + "\n"), "");
  SetLocation("*R:ACME");
  CReportSync sync(*config_, ui_);
  sync.password = kPassword;
  // The counter already reads 1 after construction, and each Synchronise adds one request: 2 here,
  // then 3 and 4 after the next two calls.
  EXPECT_EQ(CReportSync::RequestCounter(), 1);
  EXPECT_EQ(sync.Synchronise(true), SyncResult::Appended);
  EXPECT_EQ(CReportSync::RequestCounter(), 2);
  EXPECT_EQ(Master(), kReport1 + "\n" + kReport2 + "\n");
  // The downloaded reply is deleted once its reports are appended.
  EXPECT_FALSE(fs::exists(sync.DownloadFilePath()));

  // Delivered reports are not delivered again; a wrong password gets an error page: nothing is
  // added, the download is deleted and no message shown.
  EXPECT_EQ(sync.Synchronise(false), SyncResult::NothingNew);
  ASSERT_EQ(svc.Web().Reports().Submit("ACME", kReport1 + "\n"), "");
  sync.password = "wrong";
  // With a wrong password the reply holds no reports: the result is NothingNew, the master is
  // unchanged and no message is shown.
  EXPECT_EQ(sync.Synchronise(true), SyncResult::NothingNew);
  EXPECT_EQ(Master(), kReport1 + "\n" + kReport2 + "\n");
  EXPECT_FALSE(fs::exists(sync.DownloadFilePath()));
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(CReportSync::RequestCounter(), 4);
  // Cleared so later tests do not reach this service.
  unsetenv("TENVORA_SERVICE_BASE");
}

TEST_F(ReportSyncTest, OrganisationsOwnAddressAndOpeningTheMaster) {
  Service svc;
  ASSERT_EQ(svc.Error(), "");
  ASSERT_EQ(svc.Web().Reports().Submit("ACME", kReport1 + "\n"), "");
  // The organisation's own write address is rewritten to the pull address before posting.
  SetLocation("*I:" + svc.Base() + "/org/ACME/hsr-write.cgi");  // taken as the pull address
  CReportSync sync(*config_, ui_);
  sync.password = kPassword;
  CHSRDatabase database(ui_);
  // A callback that returns false lets the sync go on and then open the master into the database.
  EXPECT_TRUE(sync.SynchroniseAndOpen(database, [] { return false; }));
  EXPECT_TRUE(database.Loaded());
  EXPECT_EQ(database.Path(), config_->MasterDatabaseFile());
  ASSERT_EQ(database.Records().size(), 1u);
  EXPECT_EQ(database.Records()[0]->NetworkLogin(), "ann");
}

TEST_F(ReportSyncTest, PasswordGoesOnlyToHttpsOrThisMachine) {
  SetLocation("*I:http://reports.example/pull");
  CReportSync sync(*config_, ui_);
  int posts = 0;
  sync.post = [&](const std::string&, const std::string&, const std::string&, const std::string&) {
    ++posts;
    return std::string();
  };
  // A plain http address to another machine is refused before any post, with one message.
  EXPECT_EQ(sync.Synchronise(true), SyncResult::Failed);
  EXPECT_EQ(posts, 0);
  ASSERT_EQ(ui_.messages.size(), 1u);
  // A transfer error is not shown.
  SetLocation("*I:https://reports.example/pull");
  sync.post = [&](const std::string&, const std::string&, const std::string&, const std::string&) {
    ++posts;
    return std::string("InternetCannotConnect(C=105,R=1)");
  };
  // Over https the post is made, but its transfer error adds no message beyond the earlier one.
  EXPECT_EQ(sync.Synchronise(true), SyncResult::Failed);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(ReportSyncTest, AccessRefusedStopsSynchroniseAndOpen) {
  SetLocation("*N:" + root_ + "/filing");
  testsupport::WriteFile(root_ + "/filing/SubmittedHSRs.hsr", kReport1 + "\n");
  CReportSync sync(*config_, ui_);
  CHSRDatabase database(ui_);
  // A callback returning true stops everything: the submitted file stays and nothing is loaded.
  EXPECT_FALSE(sync.SynchroniseAndOpen(database, [] { return true; }));
  EXPECT_TRUE(fs::exists(root_ + "/filing/SubmittedHSRs.hsr"));
  EXPECT_FALSE(database.Loaded());
}

}  // namespace
}  // namespace flockview

namespace flockview {
namespace {

// What a server of the organisation's own may answer instead of reports.
TEST_F(ReportSyncTest, AReplyThatIsNotReportsLeavesTheMasterAsItWas) {
  std::string binary;
  // A fixed seed makes the 3000 bytes the same on every run.
  std::mt19937 random(25);
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>(random());
  testsupport::LocalServer server;
  server->Post("/binary", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(binary, "application/octet-stream");
  });
  server->Post("/text", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("root:x:0:0:root:/root:/bin/bash\nMC has no field end\n", "text/plain");
  });
  server->Post("/big", [](const httplib::Request&, httplib::Response& res) {
    std::string reports;
    while (reports.size() < 5000) reports += kReport2 + "\n";
    res.set_content(reports, "text/plain");
  });
  // A byte every 200 ms: never idle long enough for the idle timeout.
  server->Post("/trickle", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // The chunked reply never ends, so only the overall deadline can stop the read.
      return sink.write("M", 1);
    });
  });
  server.Start();
  const std::string before = kReport1 + "\n";
  struct Case {
    const char* path;
    const char* why;
  } cases[] = {{"/binary", "is not a report file"},
               {"/text", "is not a report file"},
               {"/big", "larger than 4000 bytes"},
               {"/trickle", "did not come in time"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The master is rewritten before each case so it can be compared afterwards.
    testsupport::WriteFile(config_->MasterDatabaseFile(), before);
    SetLocation("*I:" + server.Url(c.path));
    CReportSync sync(*config_, ui_);
    sync.password = kPassword;
    sync.maxReplyBytes = 4000;
    sync.replyDeadlineSeconds = 2;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sync.Synchronise(true), SyncResult::Failed);
    // Ten seconds bounds the whole sync, including the two-second reply deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Master(), before);
    // lastError names both the server address and the reason for each kind of reply.
    EXPECT_NE(sync.lastError.find(server.Url("")), std::string::npos) << sync.lastError;
    EXPECT_NE(sync.lastError.find(c.why), std::string::npos) << sync.lastError;
    EXPECT_FALSE(fs::exists(sync.DownloadFilePath()));
  }
}

TEST_F(ReportSyncTest, OnlyReportLinesOfAReplyAreAppended) {
  testsupport::LocalServer server;
  server->Post("/mixed", [](const httplib::Request&, httplib::Response& res) {
    // Two report lines surround a header-like line and a line of binary bytes. Only the report
    // lines are appended, and the skipped count of 2 appears in the message.
    res.set_content(kReport1 + "\n" + "Content-Type: text/plain\n" + "\x01\x02\xFF\xFE\n" + kReport2 + "\n",
                    "text/plain");
  });
  server.Start();
  SetLocation("*I:" + server.Url("/mixed"));
  CReportSync sync(*config_, ui_);
  sync.password = kPassword;
  EXPECT_EQ(sync.Synchronise(true), SyncResult::Appended);
  EXPECT_EQ(sync.appended, 2);
  EXPECT_EQ(Master(), kReport1 + "\n" + kReport2 + "\n");
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "2 lines of the reply of " + server.Url("") +
                                      " are not report records and were not added to the master database.");
}

TEST_F(ReportSyncTest, ANetworkFolderFileThatIsNotReportsIsKept) {
  SetLocation("*N:" + root_ + "/filing");
  const std::string submitted = root_ + "/filing/SubmittedHSRs.hsr";
  // With no report line at all, the result is Failed, no master file is created, the submitted
  // file is kept, and the message counts its single line.
  testsupport::WriteFile(submitted, "not reports at all\n");
  CReportSync sync(*config_, ui_);
  EXPECT_EQ(sync.Synchronise(true), SyncResult::Failed);
  EXPECT_FALSE(fs::exists(config_->MasterDatabaseFile()));
  EXPECT_TRUE(fs::exists(submitted));
  EXPECT_NE(sync.lastError.find("'" + submitted + "' is not a report file"), std::string::npos)
      << sync.lastError;
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "'" + submitted +
                                      "' is not a report file: none of its 1 line is a report record. The "
                                      "master database was left as it was.");
}

}  // namespace
}  // namespace flockview
