// Paths joined and made absolute, and trees of files in every sample name
// (and past MAX_PATH on Windows) listed, examined, opened and replaced by
// their 8-bit names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/directory_listing.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/listed_file.h"
#include "platform/open_file.h"
#include "platform/unique_file.h"
#include "platform/working_file.h"
#include "platform_test_fixture.h"
#include "support/native_names.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::FileKind;
using vorn_platform::FileStatus;
using vorn_platform::FollowLink;
using vorn_platform::NewFilePermissions;
using vorn_platform_testing::identityOf;
using vorn_platform_testing::PlatformTest;
using vorn_platform_testing::representableNames;

// Lists `directory` as the writer does, by the identity statPath() gives,
// into `entries` alone.
bool listAll(const std::string& directory, std::vector<vorn_platform::DirectoryEntry>& entries) {
  // Cleared before anything can fail, so a failed call leaves no entries from an earlier listing
  // behind.
  entries.clear();
  vorn_platform::FileStatus status;
  // The order matters: statPath() fills in the identity that listDirectory() then checks, and when
  // it fails nothing is listed. Both follow a link at the path, so both speak of the directory it
  // leads to.
  return vorn_platform::statPath(directory, FollowLink::kYes, status) &&
         vorn_platform::listDirectory(directory, status.identity, true, entries) ==
             vorn_platform::DirectoryListing::kListed;
}

TEST_F(PlatformTest, ChildPathsJoinWithOneSeparator) {
  struct Case {
    std::string directory, name, expected;
  };
  // An empty directory adds no separator, and one that already ends in a separator gets no second.
  // On Windows "C:" must stay "C:a", since "C:\a" would mean the drive's root instead of its
  // current directory.
  std::vector<Case> cases = {
    {"", "a", "a"},
#if defined(_WIN32)
    {"dir", "a", "dir\\a"},
    {"dir\\", "a", "dir\\a"},
    {"dir/", "a", "dir/a"},
    {"C:", "a", "C:a"},
    {"C:\\", "a", "C:\\a"},
#else
    {"dir", "a", "dir/a"},
    {"dir/", "a", "dir/a"},
    {"/", "a", "/a"},
#endif
  };
  // A directory whose last character ends in the byte of '\\' in Shift-JIS
  // still takes a separator.
#if defined(_WIN32)
  const std::string separator = "\\";
#else
  const std::string separator = "/";
#endif
  // Each sample name serves as the directory here, so the join is tried after whatever byte the
  // name ends in.
  for (const auto& name : representableNames())
    cases.push_back({name.first, "a", name.first + separator + "a"});
  for (const Case& c : cases)
    EXPECT_EQ(vorn_platform::childPath(c.directory, c.name), c.expected) << c.directory;
}

TEST_F(PlatformTest, AbsolutePathsNameTheirLastComponent) {
  // Each path, another that names the same place, and the last component.
  struct Case {
    std::string path, samePlace, last;
  };
  // This test creates none of these files or folders. A trailing separator does not count as an
  // empty last component ("a/" gives "a"), while a root has none and gives "", and ".." at the
  // root stays there.
  std::vector<Case> cases = {
    {dir_.path("a"), dir_.path("x/../a"), "a"},
    {dir_.path("a/"), dir_.path("./a/"), "a"},
    {dir_.path("a/b/../c"), dir_.path("a/c"), "c"},
    {dir_.path("a/./b"), dir_.path("a/b"), "b"},
#if defined(_WIN32)
    {"C:\\", "C:\\..", ""},
#else
    {"/", "/..", ""},
#endif
  };
  // The sample name comes last in both spellings, so it must come back whole as the last
  // component, whatever bytes it holds.
  for (const auto& name : representableNames())
    cases.push_back(
        {dir_.root().string() + "/" + name.first, dir_.root().string() + "/x/../" + name.first, name.first});
  for (const Case& c : cases) {
    std::string absolute, last, again, alsoLast;
    ASSERT_TRUE(vorn_platform::absolutePath(c.path, absolute, last)) << c.path;
    EXPECT_EQ(last, c.last) << c.path;
    ASSERT_TRUE(vorn_platform::absolutePath(c.samePlace, again, alsoLast)) << c.samePlace;
    // The two spellings are compared with each other, so the test needs no fixed text for where
    // the temporary directory lies.
    EXPECT_EQ(again, absolute) << c.samePlace;
    EXPECT_EQ(alsoLast, c.last) << c.samePlace;
  }
}

TEST_F(PlatformTest, TreesListExamineOpenAndReplaceFilesOfEveryName) {
  // A folder of files named in each sample name, one of them nested past
  // 260 characters; every call finds them by their 8-bit names.
  std::string deep = "deep";
  while (deep.size() < 300) deep += "/" + std::string(60, 'd');
  const fs::path folder = dir_.root() / "tree";
  // Files are made from the UTF-8 form through native paths, not through the 8-bit calls under
  // test, so names the code page lacks exist on disk too.
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    fs::create_directories(folder / vorn_testing::pathFromUtf8(name.utf8));
    std::ofstream(folder / vorn_testing::pathFromUtf8(std::string(name.utf8) + ".txt"), std::ios::binary)
        << name.script;
  }
  // `deep` is 309 characters by now: 4 for "deep" and five rounds of 61, a slash and 60 letters.
  // Splitting it keeps each single component short.
  fs::create_directories(folder / deep);
  const std::string tree = dir_.path("tree");

  std::vector<vorn_platform::DirectoryEntry> entries;
  ASSERT_TRUE(listAll(tree, entries));
  // Each sample name gives a folder and a .txt file, and the top folder of the deep path adds one.
  EXPECT_EQ(entries.size(), 2 * std::size(vorn_testing::kSampleNames) + 1);
  std::set<std::string> listed;
  for (const auto& entry : entries) {
    // Such an entry counts in the total above, but its name is only a form for messages and opens
    // nothing, so it stays out of `listed`.
    if (!entry.representable) {
      EXPECT_EQ(entry.error, EILSEQ) << entry.name;
      continue;
    }
    listed.insert(entry.name);
    // Each entry is described through its name, as the writer reads it.
    EXPECT_EQ(entry.error, 0) << entry.name;
  }
  for (const auto& name : representableNames()) {
    EXPECT_EQ(listed.count(name.first), 1u) << name.second;
    EXPECT_EQ(listed.count(name.first + ".txt"), 1u) << name.second;
  }

  for (const auto& name : representableNames()) {
    const std::string file = vorn_platform::childPath(tree, name.first + ".txt");
    FileStatus info;
    ASSERT_TRUE(vorn_platform::statPath(file, FollowLink::kNo, info)) << name.second;
    EXPECT_EQ(info.kind, FileKind::kRegularFile);
    EXPECT_NE(info.kind, FileKind::kLink);
    ASSERT_TRUE(vorn_platform::statPath(vorn_platform::childPath(tree, name.first), FollowLink::kYes, info));
    EXPECT_EQ(info.kind, FileKind::kDirectory);

    // Described, identified and opened as a listed file: all by name.
    vorn_platform::FileStatus entryStatus;
    ASSERT_TRUE(vorn_platform::statPath(file, FollowLink::kNo, entryStatus)) << name.second;
    EXPECT_EQ(entryStatus.kind, vorn_platform::FileKind::kRegularFile);
    vorn_platform::FileIdentity identity;
    ASSERT_TRUE(identityOf(file, identity)) << name.second;
    // The identity found by the fixture's helper and the one from statPath() must agree, since the
    // next call opens the file by that identity.
    EXPECT_EQ(identity, entryStatus.identity);
    std::FILE* listedStream = nullptr;
    ASSERT_EQ(vorn_platform::openListedFile(file, entryStatus.identity, false, &listedStream),
              vorn_platform::ListedFileOpen::kOpened)
        << name.second;
    std::fclose(listedStream);
    vorn_platform::FileStatus folderStatus;
    ASSERT_TRUE(
        vorn_platform::statPath(vorn_platform::childPath(tree, name.first), FollowLink::kNo, folderStatus));
    EXPECT_EQ(folderStatus.kind, vorn_platform::FileKind::kDirectory);

    // Created beside, written, replacing the file, deleted: all by name.
    std::FILE* stream = nullptr;
    // The prefix is the file's own path, so the new file lies in the same folder as the one it
    // will replace.
    const std::string fresh =
        vorn_platform::createUniqueFile(file + ".", 6, ".part", NewFilePermissions::kDefault, &stream);
    ASSERT_NE(stream, nullptr) << name.second;
    std::fputs("replaced", stream);
    // Closing writes out the buffered text. Replacing before this could put a file in place that
    // is still empty.
    std::fclose(stream);
    ASSERT_TRUE(vorn_platform::replaceFile(fresh, file)) << name.second;
    std::FILE* in = vorn_platform::openFile(file, "rb");
    ASSERT_NE(in, nullptr) << name.second;
    char text[16] = {};
    // Reading at most 15 bytes leaves the last one zero, so the text is terminated for the string
    // comparison below. "replaced" is 8 bytes.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, in), 8u);
    std::fclose(in);
    EXPECT_STREQ(text, "replaced");
    FileStatus status;
    ASSERT_TRUE(vorn_platform::statPath(file, FollowLink::kYes, status));
    EXPECT_EQ(status.size, 8u);
    EXPECT_TRUE(vorn_platform::deleteFile(file));
    // Cleared so that the value examined below comes from the failing statPath() and not from an
    // earlier call.
    errno = 0;
    EXPECT_FALSE(vorn_platform::statPath(file, FollowLink::kNo, info));
    EXPECT_TRUE(vorn_platform::nothingThere(errno)) << errno;
  }

  // Past MAX_PATH: the same calls.
  const std::string farFile = dir_.path("tree/" + deep) + "/far.txt";
  std::FILE* out = vorn_platform::openFile(farFile, "wb");
  ASSERT_NE(out, nullptr) << farFile.size();
  std::fputs("far", out);
  std::fclose(out);
  FileStatus info;
  ASSERT_TRUE(vorn_platform::statPath(farFile, FollowLink::kYes, info));
  EXPECT_EQ(info.size, 3u);
  ASSERT_TRUE(listAll(dir_.path("tree/" + deep), entries));
  // listAll() emptied the vector first, so the one entry is the far file alone and nothing is left
  // from the listing of the tree.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "far.txt");
  EXPECT_EQ(entries[0].error, 0);
  vorn_platform::FileStatus farStatus;
  ASSERT_TRUE(vorn_platform::statPath(farFile, FollowLink::kNo, farStatus));
  EXPECT_EQ(farStatus.size, 3u);
  vorn_platform::WorkingFile beside;
  ASSERT_TRUE(beside.create(farFile, NewFilePermissions::kDefault)) << std::strerror(errno);
  // Asked while `beside` is still in scope and before its file is deleted.
  EXPECT_TRUE(vorn_platform::isHeldWorkingFile(beside.path()));
  EXPECT_TRUE(vorn_platform::deleteFile(beside.path()));
  // No stream is wanted here, only an empty file under a free name for the next step to replace.
  const std::string moved =
      vorn_platform::createUniqueFile(farFile + ".", 6, "", NewFilePermissions::kOwnerOnly, nullptr);
  ASSERT_FALSE(moved.empty());
  // The far file is now the source and the new file the target, so afterwards the content is under
  // `moved` and nothing is left at the old path, as the failed open below confirms.
  EXPECT_TRUE(vorn_platform::replaceFile(farFile, moved));
  EXPECT_TRUE(vorn_platform::deleteFile(moved));
  std::FILE* gone = vorn_platform::openFile(farFile, "rb");
  EXPECT_EQ(gone, nullptr);
  // EXPECT_EQ lets the test go on after a mismatch, so a stream that was opened after all still
  // gets closed.
  if (gone != nullptr) std::fclose(gone);
}

}  // namespace
