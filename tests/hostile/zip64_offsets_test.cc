// Entries and the central directory at the ZIP64 boundary of offsets,
// through the real writer: a big sparse file first, sized so that what
// follows it (the next entry's local header, after a file, a directory or
// a deflated file in pieces, or the central directory, before and after a
// second call adds the manifest where it began) lies at byte 0xFFFFFFFF
// (a file after a file at 0xFFFFFFFE and 4 GiB too), with and without a
// password. libzip writes an offset of exactly 0xFFFFFFFF as an empty
// ZIP64 field, which readers refuse: the writer never lets an entry's data
// end there, and every reader must take each archive without a warning.
// How long the headers are is measured on the same entries with a small
// first file. Each case writes and reads back an archive of 4 GiB, so it is
// a test of its own, which CTest runs in parallel with the others, in one
// build.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "platform/working_file.h"
#include "support/add_items_record.h"
#include "support/deflating_file.h"
#include "support/every_reader.h"
#include "support/python_zipfile.h"
#include "support/scratch_dir.h"
#include "support/sparse_file.h"

namespace {

using vorn_testing::ZipLayout;

constexpr std::uint64_t kLimit = 0xFFFFFFFFu;
// The most an archive may grow by for its entry not to end at kLimit: a
// local ZIP64 field (20 bytes) or an empty deflate block (5).
constexpr std::uint64_t kMostShift = 32;

// What follows the big file, and what lies at the case's offset.
enum class Layout {
  kFileAfterFile,       // level 0: a small file, its local header
  kFileAfterDirectory,  // level 0: a directory, then the small file in it, its local header
  kFileAfterDeflated,   // level 5 (the big file stored, as its samples do not shrink): a
                        // deflated file of three pieces, then the small file, its local header
  kCentralDirectory,    // level 0: nothing; the central directory, where the manifest then goes
  kManifestEnd,         // level 0: nothing; then the manifest, the central directory after it
};

struct OffsetCase {
  std::string what;
  Layout layout;
  std::uint64_t at;
  bool encrypted;
};

void PrintTo(const OffsetCase& c, std::ostream* out) { *out << c.what; }

// The length of the local header at `offset`: its 30 fixed bytes, the name
// and the extra fields, as its own length fields give them; 0 when it
// cannot be read.
std::uint64_t localHeaderLength(const std::string& archive, std::uint64_t offset) {
  std::ifstream in(archive, std::ios::binary);
  unsigned char header[30];
  if (!in.seekg(static_cast<std::streamoff>(offset)) ||
      !in.read(reinterpret_cast<char*>(header), sizeof header))
    return 0;
  return 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
}

class Zip64OffsetTest : public ::testing::TestWithParam<OffsetCase> {
 protected:
  // Writes the entries after the big file into `folder`, the items to pack
  // in order. The deflated file is the same in every case.
  std::string writeRest(const std::string& folder) {
    const Layout layout = GetParam().layout;
    const std::string big = "\"" + dir_.path(folder + "/big.bin") + "\"";
    if (layout == Layout::kCentralDirectory || layout == Layout::kManifestEnd) return big;
    const std::string after = "\"" + dir_.write(folder + "/after.txt", "after the big one") + "\"";
    if (layout == Layout::kFileAfterFile) return big + " " + after;
    if (layout == Layout::kFileAfterDirectory) {
      dir_.write(folder + "/folder/after.txt", "after the big one");
      return big + " \"" + dir_.path(folder + "/folder") + "\"";
    }
    const std::string deflated = dir_.path(folder + "/deflated.bin");
    EXPECT_TRUE(vorn_testing::DeflatingFile(1, 300000).write(deflated));
    return big + " \"" + deflated + "\" " + after;
  }

  // Packs the items into `archive`; for the manifest's layouts adds it
  // then, as the library does: a second call, unencrypted, to the same
  // working file, held, which the writer adds to in place; the working
  // file is then moved over `archive`. Returns the central directory's
  // offset before the manifest.
  std::uint64_t pack(const std::string& archive, const std::string& items) {
    const OffsetCase& c = GetParam();
    vorn_platform::WorkingFile working;
    EXPECT_TRUE(working.create(archive, vorn_platform::NewFilePermissions::kDefault));
    ArchiveCommand command = vorn_testing::addItemsRecord(
        working.path(), items, c.layout == Layout::kFileAfterDeflated ? 5 : 0, c.encrypted ? "pw" : nullptr);
    dzip_set_threads(2);
    const int written = dzip(&command);
    dzip_set_threads(0);
    EXPECT_EQ(written, 0) << dzip_last_error();
    const ZipLayout first = vorn_testing::layoutWithZipfile(working.path());
    EXPECT_EQ(first.status, 0) << first.output;
    if (c.layout == Layout::kCentralDirectory || c.layout == Layout::kManifestEnd) {
      const std::string manifest = "\"" + dir_.write("info.dat", "k:v\r\n") + "\"";
      command.itemList = manifest.c_str();
      command.recurseDirectories = 0;
      command.compressionLevel = 5;
      command.encrypt = 0;
      command.password = nullptr;
      EXPECT_EQ(dzip(&command), 0) << dzip_last_error();
    }
    EXPECT_TRUE(working.moveOver(archive));
    return first.centralDirectory;
  }

  // Where the case's offset is in `layout`, the manifest's central
  // directory offset `before` it was added.
  static std::uint64_t positionIn(const ZipLayout& layout, std::uint64_t before) {
    switch (GetParam().layout) {
      case Layout::kCentralDirectory:
        return before;
      case Layout::kManifestEnd:
        return layout.centralDirectory;
      default:
        for (const vorn_testing::LaidOutEntry& entry : layout.entries)
          if (entry.name == "after.txt" || entry.name == "folder/after.txt") return entry.offset;
        return 0;
    }
  }

  vorn_testing::ScratchDir dir_;
};

TEST_P(Zip64OffsetTest, EveryReaderTakesTheArchive) {
  const OffsetCase& c = GetParam();
  const bool randomSamples = c.layout == Layout::kFileAfterDeflated;

  // The same entries with a first file of 2 MiB: where the offset falls
  // past its data.
  vorn_testing::writeSparseFile(dir_.path("small/big.bin"), 2 << 20, randomSamples);
  const std::string small = dir_.path("small.zip");
  const std::uint64_t smallBefore = pack(small, writeRest("small"));
  const ZipLayout measured = vorn_testing::layoutWithZipfile(small);
  ASSERT_EQ(measured.status, 0) << measured.output;
  ASSERT_FALSE(measured.entries.empty());
  const vorn_testing::LaidOutEntry& first = measured.entries[0];
  const std::uint64_t header = localHeaderLength(small, 0);
  const std::uint64_t dataEnd = header + first.compressedSize;
  const std::uint64_t after = positionIn(measured, smallBefore) - dataEnd;
  const std::uint64_t overhead = first.compressedSize - first.size;  // WinZip AES's, with a password

  const std::uint64_t size = c.at - after - header - overhead;
  vorn_testing::writeSparseFile(dir_.path("big/big.bin"), size, randomSamples);
  const std::string archive = dir_.path("package.zip");
  const std::uint64_t before = pack(archive, writeRest("big"));
  const ZipLayout layout = vorn_testing::layoutWithZipfile(archive);
  ASSERT_EQ(layout.status, 0) << layout.output;
  ASSERT_FALSE(layout.entries.empty());
  EXPECT_EQ(layout.entries[0].size, size);
  const std::uint64_t position = positionIn(layout, before);
  if (c.at == kLimit) {
    EXPECT_GT(position, c.at);
    EXPECT_LE(position, c.at + kMostShift);
  } else {
    EXPECT_EQ(position, c.at);
  }

  vorn_testing::expectReadersTake(
      archive, c.encrypted ? "pw" : "",
      c.encrypted ? vorn_testing::UnzipCheck::kList : vorn_testing::UnzipCheck::kTest);
  // Python reads an entry from its local header, which must be where the
  // central directory says.
  const std::string read = c.layout == Layout::kCentralDirectory || c.layout == Layout::kManifestEnd
                               ? "info.dat"
                           : c.layout == Layout::kFileAfterDirectory ? "folder/after.txt"
                                                                     : "after.txt";
  if (read == "info.dat" || !c.encrypted) {
    EXPECT_EQ(vorn_testing::readWithZipfile(archive, read).output,
              read == "info.dat" ? "k:v\r\n" : "after the big one");
  }
}

std::vector<OffsetCase> everyCase() {
  const struct {
    const char* what;
    Layout layout;
    std::uint64_t at;
  } places[] = {{"FileAfterFileBelowLimit", Layout::kFileAfterFile, kLimit - 1},
                {"FileAfterFileAtLimit", Layout::kFileAfterFile, kLimit},
                {"FileAfterFileAboveLimit", Layout::kFileAfterFile, kLimit + 1},
                {"FileAfterDirectoryAtLimit", Layout::kFileAfterDirectory, kLimit},
                {"FileAfterDeflatedAtLimit", Layout::kFileAfterDeflated, kLimit},
                {"CentralDirectoryAtLimit", Layout::kCentralDirectory, kLimit},
                {"ManifestEndAtLimit", Layout::kManifestEnd, kLimit}};
  std::vector<OffsetCase> cases;
  for (const auto& place : places)
    for (const bool encrypted : {false, true})
      cases.push_back(
          {std::string(place.what) + (encrypted ? "Encrypted" : ""), place.layout, place.at, encrypted});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(EveryCase, Zip64OffsetTest, ::testing::ValuesIn(everyCase()),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.what; });

}  // namespace
