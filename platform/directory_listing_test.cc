// listDirectory(): each entry as it is, links as links, and nothing listed
// from what took the directory's place.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/directory_listing.h"
#include "platform_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::FileKind;
using vorn_platform_testing::PlatformTest;
using vorn_platform_testing::statusOf;

// Holds listDirectory() to the directory its caller means: each call passes the identity a status
// call gave earlier, and the listing must go ahead only while the path still leads to that
// directory. listingOf() serves the calls that must succeed and keys the entries by name, so no
// test relies on the order of listing. Calls that must be refused go to listDirectory() directly
// and check the result it returns.
std::map<std::string, vorn_platform::DirectoryEntry> listingOf(const std::string& path,
                                                               bool followLink = false) {
  std::vector<vorn_platform::DirectoryEntry> entries;
  // EXPECT, since gtest's ASSERT can only return from a void function. After a failure the map
  // holds whatever was listed, so callers check its size.
  EXPECT_EQ(vorn_platform::listDirectory(path, statusOf(path, followLink).identity, followLink, entries),
            vorn_platform::DirectoryListing::kListed)
      << path;
  std::map<std::string, vorn_platform::DirectoryEntry> byName;
  for (const auto& entry : entries) byName[entry.name] = entry;
  return byName;
}

TEST_F(PlatformTest, ListDirectoryDescribesEachEntryAsItIs) {
  dir_.write("d/file.txt", "12345");
  fs::create_directory(dir_.root() / "d/sub");
  const auto listing = listingOf(dir_.path("d"));
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing.at("file.txt").error, 0);
  EXPECT_EQ(listing.at("file.txt").status.kind, FileKind::kRegularFile);
  EXPECT_EQ(listing.at("file.txt").status.size, 5u);
  EXPECT_TRUE(listing.at("file.txt").status.identity == statusOf(dir_.path("d/file.txt"), false).identity);
  EXPECT_EQ(listing.at("sub").status.kind, FileKind::kDirectory);
}

TEST_F(PlatformTest, ListDirectoryRefusesWhatTookTheDirectorysPlace) {
  const std::string path = dir_.path("d");
  fs::create_directory(path);
  const vorn_platform::FileIdentity listed = statusOf(path, false).identity;
  std::vector<vorn_platform::DirectoryEntry> entries;
  // Renamed, not removed: while the first directory exists, its file number cannot be given to the
  // new one, which might otherwise compare equal.
  fs::rename(path, dir_.path("moved"));
  fs::create_directory(path);  // another directory of the same name
  EXPECT_EQ(vorn_platform::listDirectory(path, listed, false, entries),
            vorn_platform::DirectoryListing::kReplaced);
  fs::remove(path);
  dir_.write("d", "a file now");
  EXPECT_EQ(vorn_platform::listDirectory(path, listed, false, entries),
            vorn_platform::DirectoryListing::kReplaced);
  fs::remove(path);
  // Cleared so that the ENOENT below can only come from this call.
  errno = 0;
  EXPECT_EQ(vorn_platform::listDirectory(path, listed, false, entries),
            vorn_platform::DirectoryListing::kFailed);
  EXPECT_EQ(errno, ENOENT);
  // The vector went through all three refused calls, and none may leave an entry in it.
  EXPECT_TRUE(entries.empty());
}

#if !defined(_WIN32)
TEST_F(PlatformTest, ListDirectoryGivesLinksAsLinksWithTheirTargetText) {
  dir_.write("d/file.txt", "x");
  const std::string longTarget = std::string(1000, 'x') + "/end";  // longer than the first buffer
  const struct {
    const char* name;
    std::string target;
  } links[] = {{"to-file", "file.txt"},
               {"up", "../up/and/over"},
               {"absolute", "/etc/shadow"},
               {"dangling", "nowhere"},
               {"long", longTarget}};
  // A symbolic link stores its target as plain text, so targets that do not exist work too.
  for (const auto& link : links) fs::create_symlink(link.target, dir_.path("d/") + link.name);
  ::mkfifo(dir_.path("d/fifo").c_str(), 0600);
  const auto listing = listingOf(dir_.path("d"));
  // Five links, file.txt and the fifo make 7, so "." and ".." must not be listed.
  EXPECT_EQ(listing.size(), 7u);
  for (const auto& link : links) {
    ASSERT_EQ(listing.count(link.name), 1u) << link.name;
    EXPECT_EQ(listing.at(link.name).error, 0) << link.name;
    EXPECT_EQ(listing.at(link.name).status.kind, FileKind::kLink) << link.name;
    EXPECT_EQ(listing.at(link.name).linkTarget, link.target) << link.name;
  }
  EXPECT_EQ(listing.at("fifo").status.kind, FileKind::kOther);

  // A link in the directory's place is refused, unless it is to be followed.
  fs::create_directory_symlink(dir_.path("d"), dir_.path("d-link"));
  std::vector<vorn_platform::DirectoryEntry> entries;
  const vorn_platform::FileIdentity target = statusOf(dir_.path("d"), false).identity;
  // The identity is that of the directory the link leads to, so the refusal is for the link itself
  // and not for a wrong identity.
  EXPECT_EQ(vorn_platform::listDirectory(dir_.path("d-link"), target, false, entries),
            vorn_platform::DirectoryListing::kReplaced);
  EXPECT_EQ(listingOf(dir_.path("d-link"), true).size(), 7u);
}
#endif

}  // namespace
