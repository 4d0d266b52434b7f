// Entry data made by the writer's workers, read back by independent readers:
// AES-256 entries encrypted in the workers open in 7z, bsdtar and libzip's
// own reader with the password and in none without it, every entry has a
// salt of its own, big files deflated in pieces extract byte for byte with
// a CRC that Info-ZIP unzip checks, every thread count gives the same
// entries, and each level deflates as the libdeflate level it stands for.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"

namespace {

namespace fs = std::filesystem;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;

constexpr std::size_t kPiece = 1 << 20;  // the writer's piece size, and the most it deflates whole
constexpr unsigned kManyThreads = 16;

// Sizes around the piece size and the whole-file limit of earlier versions
// (8 MiB), the empty file, and the 20 bytes below which an AES entry stores
// no CRC.
const std::size_t kSizes[] = {0,
                              1,
                              19,
                              20,
                              5000,
                              kPiece - 1,
                              kPiece,
                              kPiece + 1,
                              2 * kPiece,
                              2 * kPiece + 1,
                              3 * kPiece + 12345,
                              (8u << 20) + 1};

std::string contentOf(std::size_t size, int kind) {
  std::mt19937 random(static_cast<unsigned>(size * 7 + kind));
  std::string out;
  out.reserve(size);
  if (kind == 0) {  // text
    while (out.size() < size) out += "entry " + std::to_string(random() % 100000) + " of the package data\n";
    out.resize(size);
  } else {  // random bytes: deflate cannot make them smaller, so they are stored
    while (out.size() < size) out += static_cast<char>(random());
  }
  return out;
}

struct Tree {
  std::vector<std::string> names;  // under "in/"
  std::map<std::string, std::string> content;
};

Tree writeTree(vorn_testing::ScratchDir& dir) {
  Tree tree;
  for (std::size_t size : kSizes)
    for (int kind = 0; kind < 2; ++kind) {
      const std::string name = (kind == 0 ? "t" : "r") + std::to_string(size);
      tree.names.push_back(name);
      tree.content[name] = contentOf(size, kind);
      dir.write("in/" + name, tree.content[name]);
    }
  return tree;
}

int pack(const std::string& archive, const std::string& tree, unsigned threads, const char* password,
         int level = 5) {
  ArchiveCommand record = vorn_testing::addItemsRecord();
  const std::string items = "\"" + tree + "\"";
  record.archiveName = archive.c_str();
  record.compressionLevel = level;
  record.itemList = items.c_str();
  if (password != nullptr) {
    record.encrypt = 1;
    record.password = password;
  }
  dzip_set_threads(threads);
  const int result = dzip(&record);
  dzip_set_threads(0);
  return result;
}

// Reads an entry with libzip's own reader, as stored (decrypted, but not
// inflated) with ZIP_FL_COMPRESSED; false when it cannot be opened or read
// to its end (a wrong password, a failed HMAC or CRC check).
bool readWithLibzip(const std::string& archive, const std::string& name, const char* password,
                    std::string& out, zip_flags_t flags = 0) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) return false;
  bool ok = false;
  if (zip_file_t* file = zip_fopen_encrypted(zip, name.c_str(), flags, password)) {
    out.clear();
    char buffer[65536];
    zip_int64_t got;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<std::size_t>(got));
    ok = got == 0;
    ok = zip_fclose(file) == 0 && ok;
  }
  zip_discard(zip);
  return ok;
}

// A raw deflate stream inflated.
std::string inflated(const std::string& deflated) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "inflateInit2 failed";
  std::string out;
  char buffer[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : "not a whole deflate stream";
}

// Name, size, stored size, CRC and method of each entry, as 7z lists them
// (after the archive's own block).
std::string listing(const std::string& archive, const char* password) {
  return runCommand(vorn_testing::sevenZipProgram() + " l -slt " +
                    (password != nullptr ? "-p" + shellQuoted(password) + " " : std::string()) +
                    shellQuoted(archive) +
                    " | sed -n '/^----------/,$p' | grep -E '^(Path|Size|Packed Size|CRC|Method) ='")
      .output;
}

class WorkerDataTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_ = writeTree(dir_); }
  vorn_testing::ScratchDir dir_;
  Tree tree_;
};

TEST_F(WorkerDataTest, EncryptedEntriesOpenWithThePasswordInEveryReaderAndWithoutItInNone) {
  for (unsigned threads : {0u, kManyThreads}) {
    SCOPED_TRACE(threads);
    const std::string archive = dir_.path("aes" + std::to_string(threads) + ".zip");
    ASSERT_EQ(pack(archive, dir_.path("in"), threads, "right pw"), 0) << dzip_last_error();

    const auto tested = vorn_testing::testWith7z(archive, "right pw");
    EXPECT_EQ(tested.status, 0) << tested.output;
    const auto wrong = vorn_testing::testWith7z(archive, "wrong pw");
    EXPECT_NE(wrong.status, 0) << wrong.output;
    // Every entry is AES-256, made by the workers: deflated where deflate
    // makes it smaller (every text of some size), stored where it does not
    // (random bytes, and tiny or empty files).
    const std::string methods = listing(archive, "right pw");
    std::size_t aes = 0;
    for (std::size_t at = 0; (at = methods.find("Method = AES-256 ", at)) != std::string::npos; ++at) ++aes;
    EXPECT_EQ(aes, tree_.names.size()) << methods;
    for (const std::string& name : tree_.names) {
      const std::size_t at = methods.find("Path = in/" + name + "\n");
      ASSERT_NE(at, std::string::npos) << methods;
      const std::size_t method = methods.find("Method = ", at);
      ASSERT_NE(method, std::string::npos) << methods;
      const std::string line = methods.substr(method, methods.find('\n', method) - method);
      if (name[0] == 'r') {
        EXPECT_EQ(line, "Method = AES-256 Store") << name;
      } else if (tree_.content[name].size() >= 5000) {
        EXPECT_EQ(line, "Method = AES-256 Deflate") << name;
      }
    }

    const std::string out = dir_.path("bsdtar" + std::to_string(threads));
    const auto extracted =
        runCommand("mkdir " + shellQuoted(out) + " && " + vorn_testing::bsdtarProgram() + " -xf " +
                   shellQuoted(archive) + " --passphrase 'right pw' -C " + shellQuoted(out));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    const auto refused = runCommand(vorn_testing::bsdtarProgram() + " -xOf " + shellQuoted(archive) +
                                    " --passphrase 'wrong pw' > /dev/null");
    EXPECT_NE(refused.status, 0) << refused.output;

    for (const std::string& name : tree_.names) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(readFile(out + "/in/" + name) == tree_.content[name]) << "bsdtar";
      std::string read;
      const std::string& content = tree_.content[name];
      // libzip 1.7.3 checks the CRC of AE-2 entries of 20 bytes or more,
      // which they do not store: it reads them decrypted but not inflated
      // (and checks their authentication code), and not those stored.
      if (content.size() < 20) {
        EXPECT_TRUE(readWithLibzip(archive, "in/" + name, "right pw", read));
        EXPECT_TRUE(read == content) << "libzip";
      } else if (name[0] == 't' && content.size() >= 5000) {
        EXPECT_TRUE(readWithLibzip(archive, "in/" + name, "right pw", read, ZIP_FL_COMPRESSED));
        EXPECT_TRUE(inflated(read) == content) << "libzip";
      }
      EXPECT_FALSE(readWithLibzip(archive, "in/" + name, "wrong pw", read)) << "libzip, wrong password";
    }
  }
}

TEST_F(WorkerDataTest, NoEncryptedEntryStoresItsCrc) {
  // Every kind of entry: empty, tiny, stored (random bytes, and everything
  // at level 0), deflated, in pieces, and a link where the system has them.
  std::error_code linkError;
  fs::create_symlink("t20", dir_.path("in/zlink"), linkError);
  // Per entry: whether it is encrypted, its method, the AE version of the
  // AES extra field in the central directory and in the local header, and
  // the CRC fields of the central directory, the local header and the data
  // descriptor, if any.
  static const char kFields[] =
      "import struct, sys, zipfile\n"
      "def aes(extra):\n"
      "  while len(extra) >= 4:\n"
      "    kind, size = struct.unpack('<HH', extra[:4])\n"
      "    if kind == 0x9901: return struct.unpack('<H', extra[4:6])[0]\n"
      "    extra = extra[4 + size:]\n"
      "  return -1\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  if i.is_dir(): continue\n"
      "  at = i.header_offset\n"
      "  flags, method, crc = struct.unpack('<HH4xI', raw[at + 6:at + 18])\n"
      "  n, m = struct.unpack('<HH', raw[at + 26:at + 30])\n"
      "  local = aes(raw[at + 30 + n:at + 30 + n + m])\n"
      "  dd = '-'\n"
      "  if flags & 8:\n"
      "    end = at + 30 + n + m + i.compress_size\n"
      "    if raw[end:end + 4] == b'PK\\x07\\x08': end += 4\n"
      "    dd = struct.unpack('<I', raw[end:end + 4])[0]\n"
      "  print(i.filename, i.flag_bits & 1, i.compress_type, aes(i.extra), local, i.CRC, crc, dd)\n";
  for (int level : {0, 5})
    for (unsigned threads : {0u, kManyThreads}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(threads) + " threads");
      const std::string archive =
          dir_.path("crc" + std::to_string(level) + "-" + std::to_string(threads) + ".zip");
      ASSERT_EQ(pack(archive, dir_.path("in"), threads, "pw", level), 0) << dzip_last_error();
      const auto fields = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kFields) + " " +
                                     shellQuoted(archive));
      ASSERT_EQ(fields.status, 0) << fields.output;
      std::istringstream lines(fields.output);
      std::size_t count = 0;
      for (std::string line; std::getline(lines, line); ++count) {
        const std::string name = line.substr(0, line.find(' '));
        EXPECT_EQ(line.substr(name.size()), " 1 99 2 2 0 0 -") << name;
      }
      EXPECT_EQ(count, tree_.names.size() + (linkError ? 0 : 1)) << fields.output;
      // 7z checks every entry's authentication code, with the password only.
      const auto tested = vorn_testing::testWith7z(archive, "pw");
      EXPECT_EQ(tested.status, 0) << tested.output;
      EXPECT_NE(vorn_testing::testWith7z(archive, "wrong").status, 0);
    }
}

TEST_F(WorkerDataTest, EveryEncryptedEntryHasASaltOfItsOwn) {
  // The 16 bytes after each local header, in two archives of the same files
  // written one after the other, on one thread and on many.
  static const char kSalts[] =
      "import struct, sys, zipfile\n"
      "for path in sys.argv[1:]:\n"
      "  raw = open(path, 'rb').read()\n"
      "  for i in zipfile.ZipFile(path).infolist():\n"
      "    if i.is_dir(): continue\n"
      "    n, m = struct.unpack('<HH', raw[i.header_offset + 26:i.header_offset + 30])\n"
      "    start = i.header_offset + 30 + n + m\n"
      "    print(raw[start:start + 16].hex())\n";
  const std::string one = dir_.path("one.zip"), many = dir_.path("many.zip");
  ASSERT_EQ(pack(one, dir_.path("in"), 0, "pw"), 0) << dzip_last_error();
  ASSERT_EQ(pack(many, dir_.path("in"), kManyThreads, "pw"), 0) << dzip_last_error();
  const auto salts = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kSalts) + " " +
                                shellQuoted(one) + " " + shellQuoted(many));
  ASSERT_EQ(salts.status, 0) << salts.output;
  std::set<std::string> seen;
  std::size_t count = 0;
  for (std::size_t at = 0; at < salts.output.size(); ++count) {
    const std::size_t end = salts.output.find('\n', at);
    const std::string salt = salts.output.substr(at, end - at);
    EXPECT_EQ(salt.size(), 32u) << salt;
    EXPECT_TRUE(seen.insert(salt).second) << "salt " << salt << " twice";
    at = end + 1;
  }
  EXPECT_EQ(count, 2 * tree_.names.size());
}

TEST_F(WorkerDataTest, PiecedFilesExtractByteForByteAndPassUnzipsCrcCheck) {
  const std::string archive = dir_.path("plain.zip");
  ASSERT_EQ(pack(archive, dir_.path("in"), kManyThreads, nullptr), 0) << dzip_last_error();
  const auto tested = runCommand("unzip -t " + shellQuoted(archive));
  EXPECT_EQ(tested.status, 0) << tested.output;
  for (const std::string& name : tree_.names) {
    SCOPED_TRACE(name);
    EXPECT_NE(tested.output.find("testing: in/" + name + " "), std::string::npos) << tested.output;
    const auto extracted = runCommand("unzip -p " + shellQuoted(archive) + " " + shellQuoted("in/" + name));
    EXPECT_EQ(extracted.status, 0);
    EXPECT_TRUE(extracted.output == tree_.content[name]) << extracted.output.size() << " bytes";
    EXPECT_TRUE(vorn_testing::readWithZipfile(archive, "in/" + name).output == tree_.content[name])
        << "zipfile";
  }
}

TEST_F(WorkerDataTest, EveryThreadCountGivesTheSameEntries) {
  // The same names, sizes, stored sizes, CRCs and methods, plain and
  // encrypted (the plain packages' bytes are compared in same_bytes_test).
  for (const char* password : {static_cast<const char*>(nullptr), "pw"}) {
    std::string first;
    for (unsigned threads : {0u, 2u, kManyThreads}) {
      const std::string archive =
          dir_.path("same" + std::to_string(threads) + (password != nullptr ? "aes" : "") + ".zip");
      ASSERT_EQ(pack(archive, dir_.path("in"), threads, password), 0) << dzip_last_error();
      const std::string entries = listing(archive, password);
      EXPECT_NE(entries.find("CRC = "), std::string::npos) << entries;
      if (threads == 0)
        first = entries;
      else
        EXPECT_EQ(entries, first) << threads << " threads" << (password != nullptr ? ", encrypted" : "");
    }
  }
}

// A file's data as libdeflate deflates it whole at `level`.
std::string deflatedBy(const std::string& data, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  std::string out(libdeflate_deflate_compress_bound(compressor, data.size()), '\0');
  out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), &out[0], out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

TEST(WorkerLevelTest, EachLevelDeflatesAsTheLibdeflateLevelItStandsFor) {
  // Levels 1 to 8 are libdeflate's own; 9, the smallest, is its level 12
  // (near-optimal parsing at its strongest), with a password too.
  vorn_testing::ScratchDir dir;
  const std::string content = contentOf(100000, 0);
  dir.write("in/text.txt", content);
  for (int other = 1; other < 12; ++other)  // the file tells every level from 12
    ASSERT_NE(deflatedBy(content, other), deflatedBy(content, 12)) << "level " << other;
  const struct { int level, libdeflateLevel; } cases[] = {{1, 1}, {5, 5}, {8, 8}, {9, 12}};
  for (const auto& c : cases)
    for (const char* password : {static_cast<const char*>(nullptr), "pw"}) {
      SCOPED_TRACE("level " + std::to_string(c.level) + (password != nullptr ? " with AES" : ""));
      const std::string archive = dir.path("level" + std::to_string(c.level) + ".zip");
      std::filesystem::remove(archive);
      ASSERT_EQ(pack(archive, dir.path("in"), kManyThreads, password, c.level), 0) << dzip_last_error();
      std::string stored;
      ASSERT_TRUE(readWithLibzip(archive, "in/text.txt", password, stored, ZIP_FL_COMPRESSED));
      EXPECT_TRUE(stored == deflatedBy(content, c.libdeflateLevel)) << stored.size() << " bytes";
      EXPECT_TRUE(inflated(stored) == content);
    }
}

}  // namespace
