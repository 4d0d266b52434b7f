// A package's bytes depend on its files alone: with the entry times limited
// and the time zone fixed, every thread count gives the very same package,
// and every build (64-bit and 32-bit Linux, 32-bit Windows) the same local
// headers and entry data. Files are cut into pieces by their size alone; a
// cut that followed the thread count or the memory there is gave other
// bytes on a machine with more processors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/time_zone_override.h"

namespace {

using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;

constexpr std::size_t kMiB = 1 << 20;  // the writer's piece size, and the most it deflates whole

// The empty file, and sizes on either side of one piece, eight pieces, and
// many.
const std::size_t kSizes[] = {0,        kMiB - 1,     kMiB,     kMiB + 1, 3 * kMiB, 8 * kMiB - 1,
                              8 * kMiB, 8 * kMiB + 1, 40 * kMiB};

// Every entry time is this one (2020-09-13 12:26:40 UTC): the files are newer.
constexpr std::int64_t kEntryTime = 1600000000;

// The SHA-256 of the package's local headers and entry data (all before
// the central directory, which holds the Unix modes on POSIX and MS-DOS
// attributes on Windows): the same on every build.
constexpr char kLocalPartDigest[] = "b0f0ae2a3dbfc6f3893206f885bb05823b90bfdaf2d6f177b4bda35e6fba5e4b";

// Text of many short lines, or random bytes (which deflate cannot make
// smaller, so they are stored), from a generator whose output the C++
// standard fixes: the same on every build.
std::string contentOf(std::size_t size, bool text) {
  std::mt19937 random(static_cast<std::uint32_t>(size * 2 + (text ? 1 : 0)));
  std::string out;
  out.reserve(size + 64);
  if (text) {
    while (out.size() < size)
      out +=
          "line " + std::to_string(random() % 1000000) + " of entry " + std::to_string(random() % 97) + "\n";
    out.resize(size);
  } else {
    while (out.size() < size) out += static_cast<char>(random() & 0xFF);
  }
  return out;
}

int pack(const std::string& archive, const std::string& tree, unsigned threads) {
  ArchiveCommand record = vorn_testing::addItemsRecord();
  const std::string items = "\"" + tree + "\"";
  record.archiveName = archive.c_str();
  record.itemList = items.c_str();
  dzip_set_threads(threads);
  dzip_set_mtime_limit(kEntryTime);
  const int result = dzip(&record);
  dzip_set_mtime_limit(-1);
  dzip_set_threads(0);
  return result;
}

// The SHA-256 of what comes before the central directory, by Python.
std::string localPartDigest(const std::string& archive) {
  static const char kScript[] =
      "import hashlib, sys, zipfile\n"
      "start = zipfile.ZipFile(sys.argv[1]).start_dir\n"
      "print(hashlib.sha256(open(sys.argv[1], 'rb').read()[:start]).hexdigest())\n";
  const auto digest =
      runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " + shellQuoted(archive));
  EXPECT_EQ(digest.status, 0) << digest.output;
  return digest.output.substr(0, digest.output.find('\n'));
}

TEST(SameBytesTest, EveryThreadCountAndEveryBuildGiveTheSamePackage) {
  const vorn_testing::TimeZoneOverride timeZone("UTC0");
  vorn_testing::ScratchDir dir;
  for (const std::size_t size : kSizes)
    for (const bool text : {true, false})
      dir.write("in/" + std::string(text ? "t" : "r") + std::to_string(size), contentOf(size, text));

  std::string first;
  for (const unsigned threads : {1u, 2u, 3u, 8u, 32u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const std::string archive = dir.path("out" + std::to_string(threads) + ".zip");
    ASSERT_EQ(pack(archive, dir.path("in"), threads), 0) << dzip_last_error();
    if (threads == 1) {
      first = readFile(archive);
      ASSERT_FALSE(first.empty());
      EXPECT_EQ(localPartDigest(archive), kLocalPartDigest);
      const auto tested = runCommand(vorn_testing::unzipProgram() + " -tq " + shellQuoted(archive));
      EXPECT_EQ(tested.status, 0) << tested.output;
    } else {
      // Compared whole, not only as each entry's name, size and CRC.
      const std::string bytes = readFile(archive);
      EXPECT_EQ(bytes.size(), first.size());
      EXPECT_TRUE(bytes == first) << "the package differs from the one made on one thread";
    }
    std::remove(archive.c_str());
  }
}

}  // namespace
