// Files at the ZIP64 boundary through the real writer, as sparse files in a
// tree with a small file after them: every reader must take the archive
// without a warning. Around 0xFFFFFFFF the 32-bit fields run out, for the
// size itself and, with a password, for the stored size (the file and
// WinZip AES's 28 bytes of salt, check and code); every case writes and
// reads back gigabytes, so each is a test of its own that CTest runs in
// parallel with the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/every_reader.h"
#include "support/python_zipfile.h"
#include "support/scratch_dir.h"
#include "support/sparse_file.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLimit = 0xFFFFFFFFu;
constexpr std::uint64_t kAesOverhead = 28;

// How the big file is to be stored.
enum class Method {
  kStored,          // level 0
  kDeflated,        // level 5, of a file deflate shrinks (its hole)
  kStoredByChoice,  // level 5, of a file whose samples deflate does not shrink
};

struct BoundaryCase {
  std::string what;
  std::uint64_t size;
  Method method;
  bool encrypted;
  // Info-ZIP unzip tests the data (it reads no AES, and lists the rest);
  // its inflate on one thread is slow, so it does where the size itself is
  // at the boundary.
  bool unzipTests;
};

void PrintTo(const BoundaryCase& c, std::ostream* out) { *out << c.what; }

class Zip64BoundaryTest : public ::testing::TestWithParam<BoundaryCase> {
 protected:
  // Python's zipfile, bsdtar and 7-Zip on the archive, each taking it
  // without a warning (7-Zip testing all data, sizes and CRCs); Info-ZIP
  // unzip too when `withUnzip`.
  void expectEveryReaderTakes(const std::string& archive, bool withUnzip) {
    const BoundaryCase& c = GetParam();
    static const char kCheck[] =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "i = z.getinfo('big/sparse.bin')\n"
        "start = b'' if i.flag_bits & 1 else z.open(i).read(5)\n"
        "print(i.file_size, start.decode(), len(z.infolist()))\n";
    const auto python = vorn_testing::runZipfileScript(kCheck, archive);
    EXPECT_EQ(python.status, 0) << python.output;
    EXPECT_EQ(python.output.substr(0, python.output.rfind(' ')),
              std::to_string(c.size) + (c.encrypted ? " " : " start"))
        << python.output;

    using vorn_testing::UnzipCheck;
    const UnzipCheck unzip = !withUnzip     ? UnzipCheck::kNone
                             : c.unzipTests ? UnzipCheck::kTest
                                            : UnzipCheck::kList;
    const std::string listed = vorn_testing::expectReadersTake(archive, c.encrypted ? "pw" : "", unzip);
    EXPECT_NE(listed.find(" " + std::to_string(c.size) + " "), std::string::npos) << listed;
  }

  vorn_testing::ScratchDir dir_;
};

TEST_P(Zip64BoundaryTest, EveryReaderTakesTheArchive) {
  const BoundaryCase& c = GetParam();
  const std::string sparse = dir_.path("big/sparse.bin");
  dir_.write("big/z.txt", "after the big one");
  vorn_testing::writeSparseFile(sparse, c.size, c.method == Method::kStoredByChoice);
  ASSERT_EQ(fs::file_size(sparse), static_cast<std::uintmax_t>(c.size));
  const std::string archive = dir_.path("package.zip");
  const std::string items = "\"" + dir_.path("big") + "\"";
  ArchiveCommand command = vorn_testing::addItemsRecord(archive, items, c.method == Method::kStored ? 0 : 5,
                                                        c.encrypted ? "pw" : nullptr);
  ASSERT_EQ(dzip(&command), 0) << dzip_last_error();
  expectEveryReaderTakes(archive, true);

  if (c.size != kLimit) return;
  // libzip opens such an archive again to add to it, as for the manifest.
  // (Info-ZIP unzip misreads the entry that then follows the big one past
  // 4 GiB: its own fault, see inZip64SafeOrder().)
  const std::string manifest = dir_.write("info.dat", "k:v\r\n");
  command.itemList = manifest.c_str();
  command.recurseDirectories = 0;
  command.encrypt = 0;
  command.password = nullptr;
  ASSERT_EQ(dzip(&command), 0) << dzip_last_error();
  expectEveryReaderTakes(archive, false);
  EXPECT_EQ(vorn_testing::readWithZipfile(archive, "info.dat").output, "k:v\r\n");
}

#ifdef VORN_ZIP64_EVERY_SIZE
// Where something changes: the stored size with AES (size + 28) just below,
// at and just above 0xFFFFFFFF, and the size itself at the same places;
// each stored and deflated, with and without a password.
std::vector<BoundaryCase> everySize() {
  const struct {
    const char* what;
    std::uint64_t size;
  } sizes[] = {{"AesBelowLimit", kLimit - kAesOverhead - 1},
               {"AesAtLimit", kLimit - kAesOverhead},
               {"AesAboveLimit", kLimit - kAesOverhead + 1},
               {"BelowLimit", kLimit - 1},
               {"AtLimit", kLimit},
               {"AboveLimit", kLimit + 1}};
  const struct {
    const char* what;
    Method method;
  } methods[] = {{"Stored", Method::kStored},
                 {"Deflated", Method::kDeflated},
                 {"StoredByChoice", Method::kStoredByChoice}};
  std::vector<BoundaryCase> cases;
  for (const auto& size : sizes)
    for (const auto& method : methods)
      for (bool encrypted : {false, true})
        cases.push_back({std::string(size.what) + method.what + (encrypted ? "Encrypted" : ""), size.size,
                         method.method, encrypted,
                         !encrypted && method.method == Method::kDeflated && size.size >= kLimit - 1});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(EverySize, Zip64BoundaryTest, ::testing::ValuesIn(everySize()),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.what; });
#else
INSTANTIATE_TEST_SUITE_P(
    Sizes, Zip64BoundaryTest,
    ::testing::Values(BoundaryCase{"FourGiBLessTwo", kLimit - 1, Method::kDeflated, false, true},
                      BoundaryCase{"FourGiBLessOne", kLimit, Method::kDeflated, false, true},
                      BoundaryCase{"FourGiB", kLimit + 1, Method::kDeflated, false, true},
                      BoundaryCase{"StoredEncryptedToFourGiBLessOne", kLimit - kAesOverhead, Method::kStored,
                                   true, false}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.what; });
#endif

}  // namespace
