// createUniqueFile(): names never taken over, of their shape, with the
// permissions asked for.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/unique_file.h"
#include "platform_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::NewFilePermissions;
using vorn_platform_testing::PlatformTest;
using vorn_testing::readFile;

// With 0 random characters, each of the 64 attempts in createUnderUniqueName() builds the same
// name. A taken name therefore uses up the attempts, and the call ends with "" and errno still at
// EEXIST.
TEST_F(PlatformTest, UniqueFileNeverOpensANameThatIsTaken) {
  // No random characters: the one name possible is taken the second time.
  const std::string name = dir_.path("fixed.tmp");
  EXPECT_EQ(
      vorn_platform::createUniqueFile(dir_.path("fixed"), 0, ".tmp", NewFilePermissions::kOwnerOnly, nullptr),
      name);
  EXPECT_TRUE(fs::is_regular_file(name));
  EXPECT_EQ(fs::file_size(name), 0u);
  // The file gets contents so that truncating or rewriting it would show in the last readFile().
  dir_.write("fixed.tmp", "someone's data");

  std::FILE* stream = nullptr;
  errno = 0;
  EXPECT_EQ(
      vorn_platform::createUniqueFile(dir_.path("fixed"), 0, ".tmp", NewFilePermissions::kDefault, &stream),
      "");
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(readFile(name), "someone's data");

#if !defined(_WIN32)
  // A link in the name's place is not followed, even one that points nowhere.
  fs::create_symlink(dir_.path("target"), dir_.path("link"));
  errno = 0;
  // Prefix "link" with no random characters and no suffix makes the link's own name the only
  // candidate. The target is looked for afterwards because following the link would have created
  // it.
  EXPECT_EQ(vorn_platform::createUniqueFile(dir_.path("link"), 0, "", NewFilePermissions::kDefault, nullptr),
            "");
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(fs::exists(dir_.path("target")));
#endif
}

TEST_F(PlatformTest, UniqueFileNamesHaveTheirShapeAndDiffer) {
  const std::string prefix = dir_.path("a.zip.dzip-");
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) {
    const std::string name =
        vorn_platform::createUniqueFile(prefix, 6, ".part", NewFilePermissions::kDefault, nullptr);
    // The 6 random characters and the 5 of ".part". This is an ASSERT because the substr() calls
    // below rely on the length.
    ASSERT_EQ(name.size(), prefix.size() + 6 + 5) << name;
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    EXPECT_EQ(name.substr(prefix.size() + 6), ".part") << name;
    for (char c : name.substr(prefix.size(), 6))
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7')) << name;
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
    names.insert(name);
  }
  // The set drops duplicates, so 100 entries mean 100 different names. Six letters out of 32 give
  // 32^6 = 1,073,741,824 names, and a name already taken is drawn again.
  EXPECT_EQ(names.size(), 100u);
}

TEST_F(PlatformTest, UniqueFileStreamWritesBinaryAndFailuresSetErrno) {
  std::FILE* stream = nullptr;
  const std::string name =
      vorn_platform::createUniqueFile(dir_.path("s-"), 6, "", NewFilePermissions::kDefault, &stream);
  ASSERT_NE(stream, nullptr);
  // Five bytes: a, \n, b, \r, \n. A text-mode stream on Windows would write each \n as \r\n and
  // leave seven.
  ASSERT_EQ(std::fwrite("a\nb\r\n", 1, 5, stream), 5u);
  ASSERT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(readFile(name), "a\nb\r\n");  // no line-end translation on Windows

  stream = nullptr;
  errno = 0;
  // ENOENT is not EEXIST, so the loop stops after one attempt instead of trying 64 names in a
  // directory that does not exist.
  EXPECT_EQ(vorn_platform::createUniqueFile(dir_.path("missing/s-"), 6, "", NewFilePermissions::kOwnerOnly,
                                            &stream),
            "");
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(stream, nullptr);
}

#if !defined(_WIN32)
TEST_F(PlatformTest, UniqueFileHonoursThePermissionsAskedFor) {
  // The mask 07777 drops the file type bits of st_mode, leaving only permission bits to compare.
  const auto modeOf = [](const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
    return info.st_mode & 07777;
  };
  // The umask belongs to the whole process, so it is put back before the results are checked.
  const mode_t old = ::umask(022);
  const std::string owner =
      vorn_platform::createUniqueFile(dir_.path("o-"), 6, "", NewFilePermissions::kOwnerOnly, nullptr);
  const std::string usual =
      vorn_platform::createUniqueFile(dir_.path("u-"), 6, "", NewFilePermissions::kDefault, nullptr);
  ::umask(0);
  const std::string open =
      vorn_platform::createUniqueFile(dir_.path("w-"), 6, "", NewFilePermissions::kDefault, nullptr);
  const std::string stillOwner =
      vorn_platform::createUniqueFile(dir_.path("p-"), 6, "", NewFilePermissions::kOwnerOnly, nullptr);
  ::umask(old);
  EXPECT_EQ(modeOf(owner), 0600u);
  // 0666 with the bits of umask 022 removed is 0644, and with umask 0 it stays 0666. Owner-only
  // files are 0600 under both.
  EXPECT_EQ(modeOf(usual), 0644u);
  EXPECT_EQ(modeOf(open), 0666u);
  EXPECT_EQ(modeOf(stillOwner), 0600u);
}
#endif

}  // namespace
