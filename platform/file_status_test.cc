// statPath(): what is at a path, with and without following a link, its
// time past 2038, and its identity.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::FileKind;
using vorn_platform::FileStatus;
using vorn_platform::FollowLink;
using vorn_platform_testing::identityOf;
using vorn_platform_testing::PlatformTest;
using vorn_platform_testing::statusOf;

// Checks what statPath() reports against files the tests make themselves, mostly through the
// fixture's statusOf() and identityOf(). Kind, size, time and permissions are compared with known
// values, while identities are only compared with each other. Where links exist, the same path is
// examined both with and without following, as the two answers must differ. Failing calls are
// checked by errno, which is cleared just before them.
TEST_F(PlatformTest, StatEntryTellsFilesFromDirectoriesWithTheirTimeAndIdentity) {
  const std::string file = dir_.write("file.txt", "12345");
  const std::string other = dir_.write("other.txt", "12345");
  const std::string directory = dir_.path("dir");
  fs::create_directory(directory);
  const std::time_t now = std::time(nullptr);
  for (const bool follow : {true, false}) {
    const FileStatus status = statusOf(file, follow);
    EXPECT_EQ(status.kind, FileKind::kRegularFile);
    EXPECT_EQ(status.size, 5u);
    // The window is loose, from 600 seconds before to 5 after, so that a coarse or slightly
    // different file system clock does not fail the test.
    EXPECT_LE(status.modified, static_cast<std::int64_t>(now) + 5);
    EXPECT_GE(status.modified, static_cast<std::int64_t>(now) - 600);
    EXPECT_FALSE(status.readOnly);
    EXPECT_EQ(statusOf(directory, follow).kind, FileKind::kDirectory);
  }
  EXPECT_TRUE(statusOf(file, false).identity == statusOf(file, true).identity);
  // Both files have the same content and size, so only the identity can tell them apart.
  EXPECT_FALSE(statusOf(file, false).identity == statusOf(other, false).identity);
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(statusOf(file, false).readOnly);
#if defined(_WIN32)
  EXPECT_FALSE(statusOf(file, false).unixPermissions);
#else
  EXPECT_TRUE(statusOf(file, false).unixPermissions);
  // With the write bits gone a file made as 0644 is left with 0444; a umask that also takes read
  // bits would give another value.
  EXPECT_EQ(statusOf(file, false).permissions, 0444u);
#endif
  FileStatus missing;
  errno = 0;
  EXPECT_FALSE(vorn_platform::statPath(dir_.path("missing"), FollowLink::kNo, missing));
  EXPECT_EQ(errno, ENOENT);
  // Below a file nothing is there either (ENOTDIR on POSIX).
  errno = 0;
  EXPECT_FALSE(vorn_platform::statPath(vorn_platform::childPath(file, "below"), FollowLink::kYes, missing));
  // The errno differs between systems here, so nothingThere() is asked instead of comparing with
  // one value.
  EXPECT_TRUE(vorn_platform::nothingThere(errno)) << errno;
}

#if !defined(_WIN32)
TEST_F(PlatformTest, StatEntrySeesALinkOnlyWhenNotFollowingIt) {
  const std::string file = dir_.write("file.txt", "12345");
  ::chmod(file.c_str(), 04751);
  fs::create_symlink("file.txt", dir_.path("link"));
  fs::create_symlink("nowhere", dir_.path("dangling"));
  ::mkfifo(dir_.path("fifo").c_str(), 0600);

  EXPECT_EQ(statusOf(dir_.path("link"), false).kind, FileKind::kLink);
  // A link's size is the length of its target text, not the 5 bytes of the file it leads to.
  EXPECT_EQ(statusOf(dir_.path("link"), false).size, 8u);  // "file.txt"
  const FileStatus followed = statusOf(dir_.path("link"), true);
  EXPECT_EQ(followed.kind, FileKind::kRegularFile);
  EXPECT_TRUE(followed.identity == statusOf(file, false).identity);
  EXPECT_EQ(followed.permissions, 0751u);  // set-user-ID dropped
  EXPECT_EQ(statusOf(dir_.path("dangling"), false).kind, FileKind::kLink);
  FileStatus nothing;
  errno = 0;
  // The same path gave kLink above: a dangling link is an entry of its own and is missing only
  // when followed.
  EXPECT_FALSE(vorn_platform::statPath(dir_.path("dangling"), FollowLink::kYes, nothing));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(statusOf(dir_.path("fifo"), false).kind, FileKind::kOther);

  // Past 2038, also in a 32-bit build (touch(1) sets it, as this test's own
  // time_t may not reach it).
  ASSERT_EQ(std::system(("touch -h -d @4116038950 '" + dir_.path("link") + "'").c_str()), 0);
  // The time lies above 2147483647, the largest signed 32-bit value; cut to 32 bits it would come
  // back as -178928346. The -h set it on the link itself, so the link must not be followed to read
  // it.
  EXPECT_EQ(statusOf(dir_.path("link"), false).modified, 4116038950);
  ASSERT_EQ(std::system(("touch -d @-14182940 '" + file + "'").c_str()), 0);
  // A time before 1970 has to stay negative; read as unsigned 32 bits it would be 4280784356.
  EXPECT_EQ(statusOf(file, false).modified, -14182940);
}
#endif

TEST_F(PlatformTest, FileIdentityTellsTheSameFileFromAnother) {
  const std::string file = dir_.write("archive.zip", "zip");
  const std::string twin = dir_.write("twin.zip", "zip");  // same content, another file
  vorn_platform::FileIdentity a, again, other;
  ASSERT_TRUE(identityOf(file, a));
  ASSERT_TRUE(identityOf(dir_.path("./archive.zip"), again));
  ASSERT_TRUE(identityOf(twin, other));
  EXPECT_EQ(a, again);
  EXPECT_NE(a, other);
#if !defined(_WIN32)
  // A link and a second name lead to the file itself.
  fs::create_symlink(file, dir_.path("link.zip"));
  fs::create_hard_link(file, dir_.path("hard.zip"));
  vorn_platform::FileIdentity viaLink, viaHardLink;
  ASSERT_TRUE(identityOf(dir_.path("link.zip"), viaLink));
  ASSERT_TRUE(identityOf(dir_.path("hard.zip"), viaHardLink));
  // Equal only because identityOf() follows the link; the link's own identity would differ.
  EXPECT_EQ(viaLink, a);
  EXPECT_EQ(viaHardLink, a);
#endif
  // A file written in its place under its name is another file.
  ASSERT_TRUE(vorn_platform::replaceFile(twin, file));
  vorn_platform::FileIdentity replaced;
  ASSERT_TRUE(identityOf(file, replaced));
  // The identity goes with the file and not with its name: the twin was moved here, so this path
  // now gives what the twin's path gave before.
  EXPECT_EQ(replaced, other);
  errno = 0;
  EXPECT_FALSE(identityOf(dir_.path("missing"), replaced));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
