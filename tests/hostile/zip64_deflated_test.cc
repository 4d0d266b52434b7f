// Deflated data at the ZIP64 boundary, through the real writer: a file
// under 4 GiB of bytes deflate cannot make smaller (a sparse file deflates
// to almost nothing), which the writer deflates all the same, in pieces, to
// 0xFFFFFFFE, 0xFFFFFFFF and 4 GiB bytes of entry data (with a password its
// deflated data and WinZip AES's 28 bytes), a small file after it. libzip
// writes a compressed size of exactly 0xFFFFFFFF as an empty ZIP64 field,
// which readers refuse: the writer makes such data longer, and every reader
// must take each archive without a warning. Each case writes 4 GiB of file
// and 4 GiB of archive, so it is a test of its own, which CTest runs in
// parallel with the others, in one build; the file is deleted once packed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/deflating_file.h"
#include "support/every_reader.h"
#include "support/python_zipfile.h"
#include "support/scratch_dir.h"

namespace {

constexpr std::uint64_t kLimit = 0xFFFFFFFFu;
constexpr std::uint64_t kAesOverhead = 28;
// The most the writer makes data longer by where it would be kLimit bytes:
// an empty deflate block (5 bytes).
constexpr std::uint64_t kMostShift = 32;
// The fastest level: deflate makes nothing smaller here anyway.
constexpr int kLevel = 1;
// Threads deflating the big file; CTest counts them (PROCESSORS).
constexpr unsigned kThreads = 4;

struct DeflatedCase {
  std::string what;
  std::uint64_t compressedSize;  // of the big file's entry, as it would be
  bool encrypted;
};

void PrintTo(const DeflatedCase& c, std::ostream* out) { *out << c.what; }

class Zip64DeflatedTest : public ::testing::TestWithParam<DeflatedCase> {
 protected:
  vorn_testing::ScratchDir dir_;
};

TEST_P(Zip64DeflatedTest, EveryReaderTakesTheArchive) {
  const DeflatedCase& c = GetParam();
  vorn_testing::DeflatingFile big;
  ASSERT_TRUE(big.findLength(dir_, c.compressedSize - (c.encrypted ? kAesOverhead : 0), kLevel))
      << "no file deflates to " << c.compressedSize << " bytes";
  ASSERT_LT(big.size(), kLimit);
  const std::string bigPath = dir_.path("big.bin");
  ASSERT_TRUE(big.write(bigPath));
  const std::string items = "\"" + bigPath + "\" \"" + dir_.write("z.txt", "after the big one") + "\"";
  const std::string archive = dir_.path("package.zip");
  ArchiveCommand command = vorn_testing::addItemsRecord(archive, items, kLevel, c.encrypted ? "pw" : nullptr);
  dzip_set_threads(kThreads);
  const int written = dzip(&command);
  dzip_set_threads(0);
  ASSERT_EQ(written, 0) << dzip_last_error();
  std::remove(bigPath.c_str());

  const vorn_testing::ZipLayout layout = vorn_testing::layoutWithZipfile(archive);
  ASSERT_EQ(layout.status, 0) << layout.output;
  ASSERT_EQ(layout.entries.size(), 2u) << layout.output;
  EXPECT_EQ(layout.entries[0].size, big.size());
  const std::uint64_t compressed = layout.entries[0].compressedSize;
  if (c.compressedSize == kLimit) {
    EXPECT_GT(compressed, kLimit);
    EXPECT_LE(compressed, kLimit + kMostShift);
  } else {
    EXPECT_EQ(compressed, c.compressedSize);
  }
  // 7-Zip inflates the big file and checks its CRC, or its authentication
  // code with the password.
  vorn_testing::expectReadersTake(archive, c.encrypted ? "pw" : "", vorn_testing::UnzipCheck::kList);
  if (!c.encrypted) {
    EXPECT_EQ(vorn_testing::readWithZipfile(archive, "z.txt").output, "after the big one");
  }
}

INSTANTIATE_TEST_SUITE_P(EverySize, Zip64DeflatedTest,
                         ::testing::Values(DeflatedCase{"BelowLimit", kLimit - 1, false},
                                           DeflatedCase{"AtLimit", kLimit, false},
                                           DeflatedCase{"AboveLimit", kLimit + 1, false},
                                           DeflatedCase{"BelowLimitEncrypted", kLimit - 1, true},
                                           DeflatedCase{"AtLimitEncrypted", kLimit, true},
                                           DeflatedCase{"AboveLimitEncrypted", kLimit + 1, true}),
                         [](const ::testing::TestParamInfo<DeflatedCase>& info) { return info.param.what; });

}  // namespace
