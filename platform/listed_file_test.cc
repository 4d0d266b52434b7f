// openListedFile() and readListedFile(): only the file that was listed is
// opened, never a link unless asked, never waiting on a FIFO.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/file_system.h"
#include "platform/listed_file.h"
#include "platform_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::ListedFileOpen;
using vorn_platform_testing::PlatformTest;
using vorn_platform_testing::statusOf;

TEST_F(PlatformTest, OpenListedFileOpensOnlyTheFileThatWasListed) {
  const std::string file = dir_.write("listed.txt", "listed");
  const vorn_platform::FileIdentity listed = statusOf(file, false).identity;
  std::FILE* stream = nullptr;
  ASSERT_EQ(vorn_platform::openListedFile(file, listed, false, &stream), ListedFileOpen::kOpened);
  char buffer[16] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), 6u);
  EXPECT_STREQ(buffer, "listed");
  std::fclose(stream);

  // Another file renamed into its place, then a directory.
  const std::string other = dir_.write("other.txt", "other");
  ASSERT_TRUE(vorn_platform::replaceFile(other, file));
  stream = nullptr;
  EXPECT_EQ(vorn_platform::openListedFile(file, listed, false, &stream), ListedFileOpen::kReplaced);
  EXPECT_EQ(stream, nullptr);
  fs::remove(file);
  errno = 0;
  EXPECT_EQ(vorn_platform::openListedFile(file, listed, false, &stream), ListedFileOpen::kFailed);
  EXPECT_EQ(errno, ENOENT);
  fs::create_directory(file);
  EXPECT_EQ(vorn_platform::openListedFile(file, listed, false, &stream), ListedFileOpen::kReplaced);
  EXPECT_EQ(stream, nullptr);
}

// readListedFile(): the same refusals as openListedFile(), the bytes up to
// the end or to what is enough, and what the file is once read.
TEST_F(PlatformTest, ReadListedFileReadsOnlyTheListedFileAndSaysWhatItIsOnceRead) {
  const std::string file = dir_.write("listed.txt", "listed");
  const vorn_platform::FileStatus listed = statusOf(file, false);
  const struct {
    std::size_t capacity, enough;
    std::size_t got;
  } cases[] = {
      {7, 6, 6},                         // a byte of room past the listed size, read once
      {16, 6, 6}, {6, 6, 6}, {3, 3, 3},  // cut at the capacity
      {16, 0, 6},                        // read to the end
  };
  for (const auto& c : cases) {
    unsigned char buffer[16] = {};
    std::size_t got = 99;
    vorn_platform::FileStatus after;
    ASSERT_EQ(
        vorn_platform::readListedFile(file, listed.identity, false, buffer, c.capacity, c.enough, got, after),
        ListedFileOpen::kOpened)
        << c.capacity << " " << c.enough;
    EXPECT_EQ(got, c.got) << c.capacity << " " << c.enough;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), got),
              std::string("listed").substr(0, c.got));
    EXPECT_EQ(after.size, 6u);
    EXPECT_EQ(after.changed, listed.changed);
    // On Windows the volume of an open file is not asked (listed_file.h).
    EXPECT_EQ(after.identity.file, listed.identity.file);
  }

  // Grown since it was listed: a byte past the listed size, and the size now.
  {
    std::FILE* append = std::fopen(file.c_str(), "ab");
    ASSERT_NE(append, nullptr);
    std::fputs("+more", append);
    std::fclose(append);
    unsigned char buffer[16] = {};
    std::size_t got = 0;
    vorn_platform::FileStatus after;
    ASSERT_EQ(vorn_platform::readListedFile(file, listed.identity, false, buffer, 7, 6, got, after),
              ListedFileOpen::kOpened);
    EXPECT_EQ(got, 7u);
    EXPECT_EQ(after.size, 11u);
  }

  // Another file renamed into its place, nothing there, a directory there.
  const std::string other = dir_.write("other.txt", "other");
  ASSERT_TRUE(vorn_platform::replaceFile(other, file));
  unsigned char buffer[16] = {};
  std::size_t got = 99;
  vorn_platform::FileStatus after;
  EXPECT_EQ(vorn_platform::readListedFile(file, listed.identity, false, buffer, 7, 6, got, after),
            ListedFileOpen::kReplaced);
  EXPECT_EQ(got, 0u);
  fs::remove(file);
  errno = 0;
  EXPECT_EQ(vorn_platform::readListedFile(file, listed.identity, false, buffer, 7, 6, got, after),
            ListedFileOpen::kFailed);
  EXPECT_EQ(errno, ENOENT);
  fs::create_directory(file);
  EXPECT_EQ(vorn_platform::readListedFile(file, listed.identity, false, buffer, 7, 6, got, after),
            ListedFileOpen::kReplaced);
}

#if !defined(_WIN32)
TEST_F(PlatformTest, OpenListedFileNeverFollowsALinkUnlessAskedAndNeverWaitsOnAFifo) {
  const std::string target = dir_.write("target.txt", "target");
  const vorn_platform::FileIdentity identity = statusOf(target, false).identity;
  const std::string link = dir_.path("link");
  fs::create_symlink(target, link);
  std::FILE* stream = nullptr;
  EXPECT_EQ(vorn_platform::openListedFile(link, identity, false, &stream), ListedFileOpen::kReplaced);
  ASSERT_EQ(vorn_platform::openListedFile(link, identity, true, &stream), ListedFileOpen::kOpened);
  std::fclose(stream);

  // In a child, so that an open that waited for a writer could be stopped:
  // it must return at once, refused.
  const std::string fifo = dir_.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const vorn_platform::FileIdentity fifoIdentity = statusOf(fifo, false).identity;
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(30);
    std::FILE* none = nullptr;
    ::_exit(vorn_platform::openListedFile(fifo, fifoIdentity, false, &none) == ListedFileOpen::kReplaced ? 0
                                                                                                         : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
#endif

}  // namespace
