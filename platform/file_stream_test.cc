// Streams past 4 GiB, and the copy of a file's start in the kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/file_status.h"
#include "platform/file_stream.h"
#include "platform/unique_file.h"
#include "platform_test_fixture.h"

namespace {

using vorn_platform::FileStatus;
using vorn_platform::FollowLink;
using vorn_platform::NewFilePermissions;
using vorn_platform_testing::PlatformTest;
using vorn_testing::readFile;

// A stream's position with 64-bit offsets, to check seekFile() against.
std::int64_t positionOf(std::FILE* stream) {
#if defined(_WIN32)
  // std::ftell() returns a long, which has 32 bits on Windows and cannot hold positions past 2
  // GiB.
  return ::_ftelli64(stream);
#else
  return static_cast<std::int64_t>(::ftello(stream));
#endif
}

TEST_F(PlatformTest, OffsetsAndSizesPastFourGiB) {
  // This is 5368709123, above 4294967296. An offset cut to 32 bits would land at 1073741827, so
  // the checks below would notice it.
  constexpr std::int64_t kFar = (std::int64_t{5} << 30) + 3;  // a sparse file
  const std::string name = dir_.path("big.bin");
  std::FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(vorn_platform::seekFile(out, kFar, SEEK_SET), 0);
  EXPECT_EQ(positionOf(out), kFar);
  // Seeking alone does not make the file longer; this one byte at the far offset does, giving a
  // size of kFar + 1.
  ASSERT_EQ(std::fputc('z', out), 'z');
  EXPECT_EQ(positionOf(out), kFar + 1);
  ASSERT_EQ(std::fclose(out), 0);

  FileStatus status;
  ASSERT_TRUE(vorn_platform::statPath(name, FollowLink::kYes, status));
  EXPECT_EQ(status.size, static_cast<std::uint64_t>(kFar + 1));
  const std::time_t now = std::time(nullptr);
  EXPECT_LE(status.modified, now + 5);
  EXPECT_GE(status.modified, now - 600);

  std::FILE* in = std::fopen(name.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  // A negative offset from the end, which reaches the single byte written, at kFar.
  ASSERT_EQ(vorn_platform::seekFile(in, -1, SEEK_END), 0);
  EXPECT_EQ(positionOf(in), kFar);
  EXPECT_EQ(std::fgetc(in), 'z');
  std::fclose(in);

  errno = 0;
  EXPECT_FALSE(vorn_platform::statPath(dir_.path("missing"), FollowLink::kYes, status));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(PlatformTest, CopyFileStartLeavesBothStreamsWhereTheCopyByHandGoesOn) {
  std::string content;
  // Counting numbers instead of a repeated pattern, so that a piece copied from the wrong offset
  // does not match.
  for (int i = 0; content.size() < (3u << 20); ++i) content += std::to_string(i) + ",";
  const std::string source = dir_.write("archive.zip", content);
  // 1048593 bytes, no multiple of a block or page, and well short of the 3 MiB source, so copying
  // too much shows as well.
  const std::size_t length = (1u << 20) + 17;

  std::FILE* from = std::fopen(source.c_str(), "rb");
  ASSERT_NE(from, nullptr);
  std::FILE* to = nullptr;
  const std::string copy =
      vorn_platform::createUniqueFile(source + ".", 6, ".part", NewFilePermissions::kDefault, &to);
  ASSERT_NE(to, nullptr);
  // Any count from 0 to length is a valid answer, as the kernel may copy nothing or only part; the
  // caller has to copy the remainder.
  const std::int64_t inKernel = vorn_platform::copyFileStart(from, to, length);
  ASSERT_GE(inKernel, 0);
  ASSERT_LE(inKernel, static_cast<std::int64_t>(length));
  std::string rest(length - static_cast<std::size_t>(inKernel), '\0');
  // Reading without a seek is the point: it gives the right bytes only if the source stream stands
  // just after the part already copied. If all was copied, rest is empty and both calls return 0.
  ASSERT_EQ(std::fread(&rest[0], 1, rest.size(), from), rest.size());
  ASSERT_EQ(std::fwrite(rest.data(), 1, rest.size(), to), rest.size());
  ASSERT_GE(std::fputs("TAIL", to), 0);
  std::fclose(from);
  ASSERT_EQ(std::fclose(to), 0);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of a megabyte.
  EXPECT_TRUE(readFile(copy) == content.substr(0, length) + "TAIL") << "copied in the kernel: " << inKernel;
}

// A write in place ends by cutting the file to what was written: past 4 GiB
// too (a sparse file) on 32-bit systems, the position left where it was.
TEST_F(PlatformTest, ResizeFileCutsAndExtendsWithoutMovingThePosition) {
  const std::string name = dir_.write("resized.bin", "0123456789");
  std::FILE* file = std::fopen(name.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(vorn_platform::seekFile(file, 7, SEEK_SET), 0);
  ASSERT_TRUE(vorn_platform::resizeFile(file, 4));
  // The position now lies past the end of the 4-byte file and must still not be pulled back to it.
  EXPECT_EQ(positionOf(file), 7);
  constexpr std::uint64_t kFar = (std::uint64_t{5} << 30) + 1;
  ASSERT_TRUE(vorn_platform::resizeFile(file, kFar));
  FileStatus status;
  ASSERT_TRUE(vorn_platform::statPath(name, FollowLink::kYes, status));
  EXPECT_EQ(status.size, kFar);
  ASSERT_TRUE(vorn_platform::resizeFile(file, 3));
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(readFile(name), "012");
}

}  // namespace
