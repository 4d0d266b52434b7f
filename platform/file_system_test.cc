// Files by name: deleting, replacing, and keeping the permissions of the
// file replaced.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/file_system.h"
#include "platform/unique_file.h"
#include "platform_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::NewFilePermissions;
using vorn_platform_testing::PlatformTest;
using vorn_testing::readFile;

#if !defined(_WIN32)
// Checks the calls that change files by name: what they leave at each path, and that a refused
// call leaves both sides as they were. Permissions are taken over through the stream of a new
// file, before it would replace the old one. The two ways of replacing run through the same steps
// in one loop, since callers must not be able to tell them apart by the outcome.
TEST_F(PlatformTest, KeepPermissionsCopiesThoseOfTheFileBeingReplaced) {
  const std::string existing = dir_.write("archive.zip", "old");
  fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::FILE* stream = nullptr;
  const std::string replacement =
      vorn_platform::createUniqueFile(existing + ".", 6, "", NewFilePermissions::kOwnerOnly, &stream);
  ASSERT_NE(stream, nullptr);
  vorn_platform::keepPermissions(existing, stream);
  std::fclose(stream);
  struct stat info {};
  ASSERT_EQ(::stat(replacement.c_str(), &info), 0);
  // The new file was made for its owner only, so the group's read bit in 0640 can only have come
  // from the existing file. The mask 07777 would also show a stray set-ID or sticky bit.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // Nothing to keep: the new file stays as it was made.
  stream = nullptr;
  const std::string fresh =
      vorn_platform::createUniqueFile(dir_.path("new.zip."), 6, "", NewFilePermissions::kOwnerOnly, &stream);
  ASSERT_NE(stream, nullptr);
  vorn_platform::keepPermissions(dir_.path("new.zip"), stream);
  std::fclose(stream);
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}
#endif

TEST_F(PlatformTest, DeleteFileRemovesFilesButNeverADirectory) {
  const std::string file = dir_.write("old.zip", "old");
  EXPECT_TRUE(vorn_platform::deleteFile(file));
  EXPECT_FALSE(fs::exists(file));
  errno = 0;
  EXPECT_FALSE(vorn_platform::deleteFile(file));
  EXPECT_EQ(errno, ENOENT);

  const std::string directory = dir_.path("dir.zip");
  fs::create_directory(directory);  // empty: remove() would take it
  EXPECT_FALSE(vorn_platform::deleteFile(directory));
  EXPECT_TRUE(fs::is_directory(directory));

#if !defined(_WIN32)
  const std::string target = dir_.write("target", "kept");
  fs::create_symlink(target, dir_.path("link.zip"));
  EXPECT_TRUE(vorn_platform::deleteFile(dir_.path("link.zip")));
  // is_symlink() looks at the link itself, where exists() would follow it to the target, which is
  // still there.
  EXPECT_FALSE(fs::is_symlink(dir_.path("link.zip")));
  EXPECT_EQ(readFile(target), "kept");
#endif
}

// A working file's replacement is exchanged in on Linux, then the old file
// removed: what is left must be what a rename leaves, whether or not
// anything was at the target.
TEST_F(PlatformTest, ReplaceFileAndReplaceWorkingFileTakeTheTargetsPlace) {
  using Replace = bool (*)(const std::string&, const std::string&);
  // Replace{} gives both pairs one type, which the braced list needs for the loop to compile.
  for (const auto& replace :
       {std::make_pair("replaceFile", Replace{&vorn_platform::replaceFile}),
        std::make_pair("replaceWorkingFile", Replace{&vorn_platform::replaceWorkingFile})}) {
    SCOPED_TRACE(replace.first);
    const std::string from = dir_.write("new.part", "new");
    const std::string to = dir_.write("archive.zip", "old");
    EXPECT_TRUE(replace.second(from, to));
    EXPECT_EQ(readFile(to), "new");
    EXPECT_FALSE(fs::exists(from));
    errno = 0;
    // The source was used up by the first call, so this one has nothing to move and must leave the
    // target alone.
    EXPECT_FALSE(replace.second(from, to));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(readFile(to), "new");

    const std::string fresh = dir_.write("fresh.part", "fresh");
    const std::string absent = dir_.path("absent.zip");
    // An exchange needs something at both names, so it cannot serve here; the outcome must be that
    // of a plain rename.
    EXPECT_TRUE(replace.second(fresh, absent));
    EXPECT_EQ(readFile(absent), "fresh");
    EXPECT_FALSE(fs::exists(fresh));
    // Cleared away so that the second pass finds the same starting state, above all nothing at
    // this path.
    fs::remove(absent);
    fs::remove(to);

    const std::string kept = dir_.write("kept.part", "kept");
    const std::string directory = dir_.path("directory.zip");
    fs::create_directory(directory);
    // A rename refuses to put a file over a directory, but an exchange on Linux would swap the two
    // without an error. So the directory must still be in place and the source must keep its name
    // and content.
    EXPECT_FALSE(replace.second(kept, directory)) << "a directory is not replaced";
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_EQ(readFile(kept), "kept");
    fs::remove(directory);
    fs::remove(kept);
  }
}

}  // namespace
