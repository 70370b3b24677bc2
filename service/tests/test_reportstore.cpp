/*
 * Exercises ReportStore: CheckReportLines validates and normalises submitted text, and a store
 * rooted in a temporary folder keeps per-organisation batches that go from waiting into a claim,
 * then to delivered on Confirm or back on Release. Recover, run by a new store over the same
 * folder, returns claims left unsettled to waiting.
 */
#include "service/reportstore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/testenv.h"

namespace fs = std::filesystem;

namespace {

const std::string kRecord1 = "MS1\xFFRN7\xFFNMAnn%20Lee\xFF";
const std::string kRecord2 = "MS2\xFFRN8\xFF";

TEST(ReportStore, CheckReportLinesKeepsOnlyWhatTheProgramsRead) {
  std::string out, error;
  ASSERT_TRUE(service::ReportStore::CheckReportLines(kRecord1 + "\r\n\n" + kRecord2, &out, error)) << error;
  EXPECT_EQ(out, kRecord1 + "\n" + kRecord2 + "\n");  // blank lines would end a download early
  // Refused inputs include empty or blank-only text, a lowercase start, a line without a 0xFF
  // byte, a stray CR inside a line and a NUL in a later line.
  for (const std::string& bad : {std::string(""), std::string("\n\n"), std::string("<html>\xFF"),
                                 std::string("ms1\xFF"), std::string("MS1"), std::string("AB\xFF\rX"),
                                 kRecord1 + "\n" + std::string("MS1\0\xFF", 5)}) {
    EXPECT_FALSE(service::ReportStore::CheckReportLines(bad, nullptr, error)) << bad;
  }
}

TEST(ReportStore, ClaimConfirmAndRelease) {
  std::string root = testsupport::MakeTempDir("store");
  service::ReportStore store(root);
  ASSERT_EQ(store.Submit("ACME", kRecord1 + "\n"), "");
  ASSERT_EQ(store.Submit("ACME", kRecord2 + "\n"), "");
  ASSERT_EQ(store.Submit("OTHER", kRecord2 + "\n"), "");
  std::string error;

  // A claim takes every waiting batch of one organisation at once, joined in submission order.
  service::ReportStore::Claim claim = store.ClaimWaiting("ACME", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(claim.body, kRecord1 + "\n" + kRecord2 + "\n");  // in submission order
  EXPECT_TRUE(store.Waiting("ACME").empty());
  store.Release(claim);  // the download broke off
  EXPECT_EQ(store.Waiting("ACME").size(), 2u);

  claim = store.ClaimWaiting("ACME", error);
  EXPECT_EQ(claim.files.size(), 2u);
  store.Confirm(claim);
  EXPECT_TRUE(store.Waiting("ACME").empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(root + "/ACME/delivered"), fs::directory_iterator()), 2);
  // With nothing waiting, the claim comes back with an empty id.
  EXPECT_TRUE(store.ClaimWaiting("ACME", error).id.empty());
  EXPECT_EQ(store.Waiting("OTHER").size(), 1u);
}

TEST(ReportStore, InterruptedDownloadsAreRecoveredAtStart) {
  std::string root = testsupport::MakeTempDir("recover");
  {
    service::ReportStore store(root);
    ASSERT_EQ(store.Submit("ACME", kRecord1 + "\n"), "");
    std::string error;
    service::ReportStore::Claim claim = store.ClaimWaiting("ACME", error);
    ASSERT_FALSE(claim.id.empty());
    // The service stops here: neither confirmed nor released.
  }
  testsupport::WriteFile(root + "/ACME/waiting/.tmp-1-1", "half written");
  service::ReportStore again(root);
  // Recover reports one batch returned, leaving sending empty; the temporary file left in waiting
  // is not listed as a batch.
  EXPECT_EQ(again.Recover(), 1);
  std::vector<std::string> waiting = again.Waiting("ACME");
  ASSERT_EQ(waiting.size(), 1u);  // the temporary file is no batch
  EXPECT_EQ(testsupport::ReadFile(root + "/ACME/waiting/" + waiting[0]), kRecord1 + "\n");
  EXPECT_TRUE(fs::is_empty(root + "/ACME/sending"));
}

}  // namespace
