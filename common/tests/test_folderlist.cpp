/*
 * Tests ListFolder and FolderReadError on temporary folders. A listing holds entries sorted by
 * name, each with a kind, where a link takes the kind of what it names and a dangling link is
 * Other; FileNames keeps only the files. An unreadable folder gives an empty listing with an errno
 * in error and the system's wording in ErrorText, and FolderReadError returns the same errno
 * without listing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/folderlist.h"
#include "testsupport/testenv.h"

using common::FolderEntry;
using common::ListFolder;

TEST(FolderList, SortedEntriesWithTheirKinds) {
  const std::string dir = testsupport::MakeTempDir("list");
  testsupport::WriteFile(dir + "/b.tid", "x");
  // A.tid is written after b.tid, so the order of the result comes from sorting and not from
  // creation.
  testsupport::WriteFile(dir + "/A.tid", "x");
  std::filesystem::create_directory(dir + "/sub");
  std::filesystem::create_symlink(dir + "/b.tid", dir + "/link.tid");
  // This link names a path that is never created, so it stays dangling.
  std::filesystem::create_symlink(dir + "/gone", dir + "/dangling");
  const common::FolderListing l = ListFolder(dir);
  ASSERT_TRUE(l.Ok()) << l.ErrorText();
  std::vector<std::pair<std::string, FolderEntry::Kind>> got;
  for (const FolderEntry& e : l.entries) got.emplace_back(e.name, e.kind);
  using K = FolderEntry::Kind;
  const std::vector<std::pair<std::string, FolderEntry::Kind>> want = {{"A.tid", K::File},
                                                                       {"b.tid", K::File},
                                                                       {"dangling", K::Other},
                                                                       {"link.tid", K::File},
                                                                       {"sub", K::Folder}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(l.FileNames(), (std::vector<std::string>{"A.tid", "b.tid", "link.tid"}));
}

TEST(FolderList, AFolderThatCannotBeReadIsAnError) {
  const std::string dir = testsupport::MakeTempDir("bad");
  testsupport::WriteFile(dir + "/file", "x");
  const common::FolderListing missing = ListFolder(dir + "/missing");
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.ErrorText(), "No such file or directory");
  EXPECT_EQ(ListFolder(dir + "/file").ErrorText(), "Not a directory");
  // A failed listing carries no entries.
  EXPECT_TRUE(ListFolder(dir + "/missing").entries.empty());
  if (::geteuid() != 0) {  // root reads any folder
    std::filesystem::create_directory(dir + "/closed");
    ::chmod((dir + "/closed").c_str(), 0);
    EXPECT_EQ(ListFolder(dir + "/closed").ErrorText(), "Permission denied");
    ::chmod((dir + "/closed").c_str(), 0755);
  }
}

// The check without a listing finds what the listing finds.
TEST(FolderList, TheReadCheckAgreesWithTheListing) {
  const std::string dir = testsupport::MakeTempDir("check");
  testsupport::WriteFile(dir + "/file", "x");
  std::filesystem::create_directory(dir + "/empty");
  std::filesystem::create_directory(dir + "/closed");
  ::chmod((dir + "/closed").c_str(), 0);
  const struct {
    std::string folder;
    int error;
  } cases[] = {{dir, 0},
               {dir + "/empty", 0},
               {dir + "/missing", ENOENT},
               {dir + "/file", ENOTDIR},
               {dir + "/closed", ::geteuid() == 0 ? 0 : EACCES}};  // root reads any folder
  // Each case expects both calls to give the same errno, 0 meaning readable, including for an
  // empty folder.
  for (const auto& c : cases) {
    EXPECT_EQ(common::FolderReadError(c.folder), c.error) << c.folder;
    EXPECT_EQ(ListFolder(c.folder).error, c.error) << c.folder;
  }
  ::chmod((dir + "/closed").c_str(), 0755);
}
