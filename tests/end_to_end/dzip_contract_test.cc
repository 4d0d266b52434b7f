// The writer's contract, called directly: what each record does, and that a
// failed call leaves the archive exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "dzip/dzip.h"
#include "platform/working_file.h"
#include "support/add_items_record.h"
#include "support/extracted_tree.h"
#include "support/file_identity.h"
#include "support/posix_only.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"
#include "support/time_zone_override.h"

namespace {

using vorn_testing::Extractor;
using vorn_testing::readFile;
using vorn_testing::ScratchDir;

struct Call {
  ArchiveCommand record = vorn_testing::addItemsRecord();
  std::string archive, items, password;

  int run() {
    record.archiveName = archive.c_str();
    record.itemList = items.c_str();
    if (record.encrypt == 1 && record.password == nullptr) record.password = password.c_str();
    return dzip(&record);
  }
};

std::string quotedItems(std::initializer_list<std::string> paths) {
  std::string list;
  for (const std::string& path : paths) list += (list.empty() ? "\"" : " \"") + path + "\"";
  return list;
}

int refuse(char*, const char*) { return 1; }
int escape(char* name, const char*) { return std::strcpy(name, "../evil"), 0; }
int absolute(char* name, const char*) { return std::strcpy(name, "/etc/evil"), 0; }
int unterminated(char* name, const char*) { return std::memset(name, 'n', DZIP_NAME_CAPACITY), 0; }

// Each row sets up a call that must fail with `code`, naming `mention` in
// the reason; `existing` is what lies at the archive path beforehand (empty
// for nothing), and it must be byte-identical afterwards.
struct BadCase {
  const char* what;
  int code;
  std::function<void(Call&, ScratchDir&)> setUp;
  std::string existing;
  const char* mention;
};

std::string validArchive(ScratchDir& dir) {
  Call call;
  call.archive = dir.path("valid.zip");
  call.items = quotedItems({dir.write("in/kept.txt", "kept")});
  EXPECT_EQ(call.run(), 0) << dzip_last_error();
  return readFile(call.archive);
}

// The bytes of an archive holding `relative` (a file, with the directories
// it lies in when it has a '/'), built in a scratch directory of its own.
std::string archiveHolding(const std::string& relative) {
  ScratchDir dir;
  dir.write("src/" + relative, "old");
  Call call;
  call.archive = dir.path("holding.zip");
  call.items = quotedItems({dir.path("src/" + relative.substr(0, relative.find('/')))});
  EXPECT_EQ(call.run(), 0) << dzip_last_error();
  return readFile(call.archive);
}

class DzipContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.write("in/file.txt", "content");
    archive_ = dir_.path("a.zip");
  }
  ScratchDir dir_;
  std::string file_, archive_;
};

TEST_F(DzipContractTest, BadInputFailsWithItsCodeAndLeavesTheArchiveAsItWas) {
  const std::string validZip = validArchive(dir_);
  const std::string notZip = "this is not a zip archive, only text";
  const std::string holdingDirectoryX = archiveHolding("x/in.txt");
  const std::string holdingFileX = archiveHolding("x");
  const BadCase cases[] = {
    {"record size", DZIP_E_BAD_RECORD, [](Call& c, ScratchDir&) { c.record.recordSize = 220 + 1; }, "",
     "size"},
    {"operation", DZIP_E_UNSUPPORTED, [](Call& c, ScratchDir&) { c.record.operation = 6; }, "",
     "operation 6"},
    {"operation on an archive", DZIP_E_UNSUPPORTED, [](Call& c, ScratchDir&) { c.record.operation = 3; },
     validZip, "operation 3"},
    {"level", DZIP_E_UNSUPPORTED, [](Call& c, ScratchDir&) { c.record.compressionLevel = 10; }, "",
     "level 10"},
    {"negative level", DZIP_E_UNSUPPORTED, [](Call& c, ScratchDir&) { c.record.compressionLevel = -1; }, "",
     "level -1"},
    {"path keeping", DZIP_E_UNSUPPORTED, [](Call& c, ScratchDir&) { c.record.keepPaths = 2; }, "",
     "path keeping 2"},
    {"empty archive name", DZIP_E_ARCHIVE_NAME, [](Call& c, ScratchDir&) { c.archive.clear(); }, "",
     "archive name"},
    {"not a zip", DZIP_E_ARCHIVE_NAME, [](Call&, ScratchDir&) {}, notZip, "not a ZIP"},
    {"zero-length file", DZIP_E_ARCHIVE_NAME, [](Call&, ScratchDir&) {}, std::string(), "not a ZIP"},
    {"directory", DZIP_E_ARCHIVE_NAME,
     [](Call& c, ScratchDir& d) {
       std::filesystem::create_directory(d.path("dir.zip"));
       c.archive = d.path("dir.zip");
     },
     "", "directory"},
    {"unbalanced quotes", DZIP_E_ITEM_LIST, [](Call& c, ScratchDir&) { c.items = "\"" + c.items; }, "",
     "item list"},
    {"two spaces", DZIP_E_ITEM_LIST, [](Call& c, ScratchDir&) { c.items = c.items + "  " + c.items; },
     validZip, "item list"},
    {"missing item", DZIP_E_ITEM,
     [](Call& c, ScratchDir& d) {
       c.items = quotedItems({c.items.substr(1, c.items.size() - 2), d.path("in/missing")});
     },
     "", "in/missing"},
    {"directory without recursion", DZIP_E_ITEM,
     [](Call& c, ScratchDir& d) {
       c.record.recurseDirectories = 0;
       c.items = quotedItems({d.path("in")});
     },
     "", "is a directory"},
#if !defined(_WIN32)  // FIFOs and links as POSIX has them
    {"fifo", DZIP_E_ITEM,
     [](Call& c, ScratchDir& d) {
       ::mkfifo(d.path("fifo").c_str(), 0600);
       c.items = quotedItems({d.path("fifo")});
     },
     "", "not a regular file"},
    {"link given directly, pointing nowhere", DZIP_E_ITEM,
     [](Call& c, ScratchDir& d) {
       std::filesystem::create_symlink(d.path("nowhere"), d.path("dangling"));
       c.items = quotedItems({d.path("dangling")});
     },
     "", "dangling"},
#endif
    {"two sources, one name", DZIP_E_NAME_CLASH,
     [](Call& c, ScratchDir& d) {
       c.items = quotedItems({d.path("in/file.txt"), d.write("other/file.txt", "other")});
     },
     "", "other/file.txt"},
    {"a file and a directory of one name", DZIP_E_NAME_CLASH,
     [](Call& c, ScratchDir& d) {
       d.write("B/x/in.txt", "in");
       c.items = quotedItems({d.write("A/x", "file"), d.path("B/x")});
     },
     "", "'x' would be both a file and a directory"},
    {"a file named as a directory of the archive", DZIP_E_NAME_CLASH,
     [](Call& c, ScratchDir& d) { c.items = quotedItems({d.write("new/x", "file")}); }, holdingDirectoryX,
     "already in"},
    {"a directory named as a file of the archive", DZIP_E_NAME_CLASH,
     [](Call& c, ScratchDir& d) {
       d.write("new/x/in.txt", "in");
       c.items = quotedItems({d.path("new/x")});
     },
     holdingFileX, "'x' would be both a file and a directory"},
    {"the archive itself as an item", DZIP_E_ITEM,
     [](Call& c, ScratchDir& d) { c.items = quotedItems({d.path("a.zip")}); }, validZip,
     "is the archive being written"},
    {"name already in the archive", DZIP_E_NAME_CLASH,
     [](Call& c, ScratchDir& d) { c.items = quotedItems({d.write("again/kept.txt", "new")}); }, validZip,
     "kept.txt"},
    {"callback refuses", DZIP_E_NAME_REFUSED, [](Call& c, ScratchDir&) { c.record.nameCallback = refuse; },
     validZip, "callback"},
    {"callback escapes", DZIP_E_NAME_REFUSED, [](Call& c, ScratchDir&) { c.record.nameCallback = escape; },
     "", "'..'"},
    {"callback absolute", DZIP_E_NAME_REFUSED, [](Call& c, ScratchDir&) { c.record.nameCallback = absolute; },
     "", "absolute"},
    {"callback unterminated", DZIP_E_NAME_REFUSED,
     [](Call& c, ScratchDir&) { c.record.nameCallback = unterminated; }, "", "terminated"},
    {"no password", DZIP_E_PASSWORD, [](Call& c, ScratchDir&) { c.record.encrypt = 1; }, validZip,
     "password"},
    {"encryption mode", DZIP_E_UNSUPPORTED, [](Call& c, ScratchDir&) { c.record.encrypt = 2; }, "",
     "encryption"},
    {"missing parent directory", DZIP_E_WRITE,
     [](Call& c, ScratchDir& d) { c.archive = d.path("no/such/dir/a.zip"); }, "", "a.zip"},
  };
  int row = 0;
  for (const BadCase& c : cases) {
    ScratchDir dir;
    Call call;
    call.archive = dir.path("a.zip");
    call.items = quotedItems({dir.write("in/file.txt", "content")});
    const bool hasExisting = !c.existing.empty() || std::string(c.what) == "zero-length file";
    if (hasExisting) dir.write("a.zip", c.existing);
    c.setUp(call, dir);
    EXPECT_EQ(call.run(), c.code) << c.what;
    const std::string reason = dzip_last_error();
    EXPECT_NE(reason.find(c.mention), std::string::npos) << c.what << ": " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
    if (hasExisting) {
      EXPECT_EQ(readFile(dir.path("a.zip")), c.existing) << c.what;
    } else {
      EXPECT_FALSE(std::filesystem::exists(call.archive.empty() ? dir.path("a.zip") : call.archive) &&
                   !std::filesystem::is_directory(call.archive))
          << c.what;
    }
    // No temporary file beside the archive (libzip's are "a.zip.XXXXXX").
    for (const auto& entry : std::filesystem::directory_iterator(dir.root()))
      EXPECT_NE(entry.path().filename().string().rfind("a.zip.", 0), 0u) << c.what << ": " << entry.path();
    ++row;
  }
  EXPECT_EQ(row, static_cast<int>(sizeof cases / sizeof cases[0]));
}

// Named directly, x/Readme.txt and y/README.txt are stored as Readme.txt
// and README.txt: two files on POSIX, but one on Windows, which ignores case
// in file names and would overwrite one with the other.
TEST_F(DzipContractTest, NamesDifferingOnlyInCaseAreRefusedWhereFileNamesIgnoreCase) {
  const std::string first = dir_.write("x/Readme.txt", "x");
  const std::string second = dir_.write("y/README.txt", "y");
  Call call;
  call.archive = archive_;
  call.items = quotedItems({first, second});
  if (!vorn_testing::kWindowsProgram) {
    ASSERT_EQ(call.run(), 0) << dzip_last_error();
    const auto listing = vorn_testing::runCommand(vorn_testing::sevenZipProgram() + " l -slt " +
                                                  vorn_testing::shellQuoted(archive_));
    EXPECT_NE(listing.output.find("Path = Readme.txt\n"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("Path = README.txt\n"), std::string::npos) << listing.output;
    return;
  }
  EXPECT_EQ(call.run(), DZIP_E_NAME_CLASH);
  EXPECT_EQ(std::string(dzip_last_error()),
            "cannot store both 'Readme.txt' (from '" + first + "') and 'README.txt' (from '" + second +
                "'): the names differ only in case, and Windows takes them for one");
  EXPECT_FALSE(std::filesystem::exists(archive_));
}

TEST_F(DzipContractTest, NullRecordFailsAndSuccessClearsTheReason) {
  EXPECT_EQ(dzip(nullptr), DZIP_E_BAD_RECORD);
  EXPECT_STRNE(dzip_last_error(), "");
  Call call;
  call.archive = archive_;
  call.items = quotedItems({file_});
  EXPECT_EQ(call.run(), 0);
  EXPECT_STREQ(dzip_last_error(), "");
}

// The reason is kept whole, however long the path in it: it used to stop
// at 1,023 bytes, so a long path hid the reason at its end.
TEST_F(DzipContractTest, LongReasonsAreKeptWhole) {
  for (const std::size_t length : {1000u, 1100u, 3000u}) {
    std::string missing = dir_.path("in");
    while (missing.size() < length) missing += "/" + std::string(100, 'm');
    Call call;
    call.archive = archive_;
    call.items = quotedItems({file_, missing});
    EXPECT_EQ(call.run(), DZIP_E_ITEM);
    EXPECT_EQ(std::string(dzip_last_error()), "cannot read '" + missing + "': No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(archive_));
  }
}

TEST_F(DzipContractTest, AddsToAnExistingArchiveKeepingItsEntriesAsTheyWere) {
  Call first;
  first.archive = archive_;
  first.items = quotedItems({file_});
  first.record.encrypt = 1;
  first.password = "pw";
  ASSERT_EQ(first.run(), 0) << dzip_last_error();
  const std::string before = readFile(archive_);

  Call second;
  second.archive = archive_;
  second.items = dir_.write("bare path with spaces.txt", "bare");  // the bare form
  second.record.compressionLevel = 0;
  ASSERT_EQ(second.run(), 0) << dzip_last_error();

  const std::string after = readFile(archive_);
  // The first entry's local header and encrypted data are copied unchanged.
  const std::size_t firstEntryBytes = before.find(std::string("PK\x01\x02", 4));
  EXPECT_EQ(after.substr(0, firstEntryBytes), before.substr(0, firstEntryBytes));
  const auto listing = vorn_testing::runCommand(vorn_testing::sevenZipProgram() + " l -slt -ppw " +
                                                vorn_testing::shellQuoted(archive_));
  EXPECT_NE(listing.output.find("Path = bare path with spaces.txt"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("Method = Store"), std::string::npos) << listing.output;
  EXPECT_EQ(vorn_testing::testWith7z(archive_, "pw").status, 0);
}

int addedName(char* name, const char*) { return std::strcpy(name, "added.dat"), 0; }

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Into a working file its caller holds (no crash needs to keep it) an
// archive is written where it stands, from empty, and an entry is added
// the same way: the same file, its entries' bytes where they were, with no
// copy of them and no second working file. Any other archive is a new file
// renamed over the old one. Readers take both.
TEST_F(DzipContractTest, AWorkingFileTheCallerHoldsIsWrittenAndAddedToWhereItStands) {
  for (const bool held : {false, true}) {
    const std::string what = held ? "a held working file" : "an archive of the user's";
    ScratchDir dir;
    vorn_platform::WorkingFile working;
    Call first;
    first.archive = dir.path("a.zip");
    if (held) {
      ASSERT_TRUE(working.create(first.archive, vorn_platform::NewFilePermissions::kDefault));
      first.archive = working.path();
    }
    first.items = quotedItems({dir.write("in/text.txt", std::string(200000, 't')),
                               dir.write("in/random.bin", randomBytes(300000, 1))});
    const auto empty = vorn_testing::fileIdentity(first.archive);
    ASSERT_EQ(first.run(), 0) << dzip_last_error();
    const std::string before = readFile(first.archive);
    const auto identity = vorn_testing::fileIdentity(first.archive);
    if (held) {
      EXPECT_TRUE(identity == empty) << "the new archive, written into the working file";
    }

    Call second;
    second.archive = first.archive;
    second.items = dir.write("bare name.txt", "added\r\n");
    second.record.nameCallback = addedName;
    ASSERT_EQ(second.run(), 0) << what << ": " << dzip_last_error();

    const std::string after = readFile(first.archive);
    const std::size_t entriesEnd = before.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(entriesEnd, std::string::npos);
    EXPECT_TRUE(after.compare(0, entriesEnd, before, 0, entriesEnd) == 0) << what;
    EXPECT_EQ(vorn_testing::fileIdentity(first.archive) == identity, held) << what;
    EXPECT_EQ(vorn_testing::testWith7z(first.archive).status, 0) << what;
    EXPECT_EQ(vorn_testing::runCommand(vorn_testing::bsdtarProgram() + " -xOf " +
                                       vorn_testing::shellQuoted(first.archive) + " added.dat")
                  .output,
              "added\r\n")
        << what;
    EXPECT_TRUE(vorn_testing::readWithZipfile(first.archive, "random.bin").output == randomBytes(300000, 1))
        << what;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) (void)entry, ++files;
    EXPECT_EQ(files, 3u) << what << ": in/, the bare file and the archive only";
  }
}

// A working file that no live run holds, one a killed run left, is an
// archive like any other: written beside and renamed over, never in place.
TEST_F(DzipContractTest, AWorkingFileNoRunHoldsIsNotWrittenInPlace) {
  const std::string left = dir_.path("a.zip.vorn-abcdef.part");
  Call first;
  first.archive = left;
  first.items = quotedItems({file_});
  ASSERT_EQ(first.run(), 0) << dzip_last_error();
  const auto identity = vorn_testing::fileIdentity(left);
  Call second;
  second.archive = left;
  second.items = dir_.write("later.txt", "later");
  ASSERT_EQ(second.run(), 0) << dzip_last_error();
  EXPECT_FALSE(vorn_testing::fileIdentity(left) == identity) << "a new file renamed over it";
  EXPECT_EQ(vorn_testing::readWithZipfile(left, "later.txt").output, "later");
}

// The hook runs as the added file is read, once its entry has begun: the
// file then grows, and the call fails with part of the entry written.
void growOnce(const dzip_progress* progress, void* context) {
  auto& path = *static_cast<std::string*>(context);
  if (path.empty() || progress->bytes_done == 0) return;
  std::FILE* file = std::fopen(path.c_str(), "ab");
  std::fputs("more bytes", file);
  std::fclose(file);
  path.clear();
}

// A write in place went over the archive's central directory: one that
// fails puts back what it wrote over, so the archive is byte for byte as
// it was, and can be added to again.
TEST_F(DzipContractTest, AFailedAddInPlaceLeavesTheArchiveAsItWas) {
  vorn_platform::WorkingFile working;
  ASSERT_TRUE(working.create(archive_, vorn_platform::NewFilePermissions::kDefault));
  const std::string archive = working.path();
  Call first;
  first.archive = archive;
  first.items = quotedItems({file_, dir_.write("in/other.txt", std::string(5000, 'o'))});
  ASSERT_EQ(first.run(), 0) << dzip_last_error();
  const std::string before = readFile(archive);

  const std::string growing = dir_.write("growing.bin", randomBytes(12 << 20, 2));  // streamed as it is read
  std::string hookPath = growing;
  dzip_set_progress(growOnce, &hookPath);
  Call failing;
  failing.archive = archive;
  failing.items = growing;
  const int code = failing.run();
  dzip_set_progress(nullptr, nullptr);
  EXPECT_TRUE(hookPath.empty()) << "the file was not read";
  EXPECT_EQ(code, DZIP_E_ITEM);
  EXPECT_NE(std::string(dzip_last_error()).find("grew"), std::string::npos) << dzip_last_error();
  EXPECT_TRUE(readFile(archive) == before) << "the archive was left torn";

  Call again;
  again.archive = archive;
  again.items = dir_.write("later.txt", "later");
  ASSERT_EQ(again.run(), 0) << dzip_last_error();
  EXPECT_EQ(vorn_testing::testWith7z(archive).status, 0);
  EXPECT_EQ(vorn_testing::readWithZipfile(archive, "later.txt").output, "later");
}

#if !defined(_WIN32)  // symbolic links, POSIX modes, time zones of seconds
// The 7z -slt block of one entry: from its "Path = " line to the blank line.
std::string sevenZipBlock(const std::string& listing, const std::string& path) {
  const std::size_t start = listing.find("Path = " + path + "\n");
  if (start == std::string::npos) return "";
  return listing.substr(start, listing.find("\n\n", start) - start);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}
#endif

TEST_F(DzipContractTest, LinksInsideATreeAreStoredAsLinksAndNeverFollowed) {
  VORN_SKIP_ON_WINDOWS("symbolic links as POSIX makes them");
#if !defined(_WIN32)
  // Outside the tree: a file whose content must never reach the archive.
  const std::string secret = dir_.write("outside/secret.txt", "SECRET-OUTSIDE-THE-TREE");
  dir_.write("in/sub/deep.txt", "deep");
  dir_.write("in/libx.so.1.2", "LIBRARY-CONTENT");
  const struct {
    std::string name, target;
  } links[] = {
      {"in/file-link", "file.txt"},              // to a file of the tree
      {"in/sub/loop", ".."},                     // to a directory: the tree itself
      {"in/dangling", "nowhere-at-all"},         // to nothing
      {"in/outside", secret},                    // outside the tree, absolute
      {"in/up", "../outside/secret.txt"},        // outside the tree, relative
      {"in/dir-outside", dir_.path("outside")},  // a directory outside
      {"in/libx.so", "libx.so.1"},               // a chain: three small entries
      {"in/libx.so.1", "libx.so.1.2"},
  };
  for (const auto& link : links) std::filesystem::create_symlink(link.target, dir_.path(link.name));

  Call call;
  call.archive = archive_;
  call.items = quotedItems({dir_.path("in")});
  call.record.compressionLevel = 0;  // stored: content reached through a link would show in the bytes
  ASSERT_EQ(call.run(), 0) << dzip_last_error();

  const auto entries = vorn_testing::attributesWithZipfile(archive_);
  std::string names;
  for (const auto& entry : entries) names += entry.first + " ";
  EXPECT_EQ(names,
            "in/ in/dangling in/dir-outside in/file-link in/file.txt in/libx.so in/libx.so.1 in/libx.so.1.2 "
            "in/outside in/sub/ in/sub/deep.txt in/sub/loop in/up ");
  for (const auto& link : links) {
    ASSERT_EQ(entries.count(link.name), 1u) << link.name;
    EXPECT_EQ(entries.at(link.name).system, 3) << link.name;
    EXPECT_EQ(entries.at(link.name).mode, 0120777u) << link.name;
    EXPECT_EQ(vorn_testing::readWithZipfile(archive_, link.name).output, link.target) << link.name;
  }
  const std::string bytes = readFile(archive_);
  EXPECT_EQ(bytes.find("SECRET-OUTSIDE-THE-TREE"), std::string::npos);
  EXPECT_EQ(occurrences(bytes, "LIBRARY-CONTENT"), 1u);
  EXPECT_EQ(vorn_testing::testWith7z(archive_).status, 0);

  // Installers recreate the links, pointing where they pointed.
  for (const Extractor extractor : {Extractor::kBsdtar, Extractor::kUnzip}) {
    const std::string out = dir_.path(std::string("x-") + nameOf(extractor));
    const auto extracted = vorn_testing::extractWith(extractor, archive_, out);
    ASSERT_EQ(extracted.status, 0) << nameOf(extractor) << ": " << extracted.output;
    const auto tree = vorn_testing::listExtracted(out);
    EXPECT_EQ(tree.size(), entries.size()) << nameOf(extractor);
    for (const auto& link : links) {
      ASSERT_EQ(tree.count(link.name), 1u) << nameOf(extractor) << " " << link.name;
      EXPECT_EQ(tree.at(link.name).type, 'l') << nameOf(extractor) << " " << link.name;
      EXPECT_EQ(tree.at(link.name).linkTarget, link.target) << nameOf(extractor) << " " << link.name;
    }
    EXPECT_EQ(readFile(out + "/in/libx.so.1.2"), "LIBRARY-CONTENT") << nameOf(extractor);
  }

  // With a password a link's target is encrypted like any file's content.
  Call encrypted;
  encrypted.archive = dir_.path("encrypted.zip");
  encrypted.items = quotedItems({dir_.path("in")});
  encrypted.record.encrypt = 1;
  encrypted.password = "pw";
  ASSERT_EQ(encrypted.run(), 0) << dzip_last_error();
  EXPECT_EQ(vorn_testing::testWith7z(encrypted.archive, "pw").status, 0);
  const std::string listing = vorn_testing::runCommand(vorn_testing::sevenZipProgram() + " l -slt -ppw " +
                                                       vorn_testing::shellQuoted(encrypted.archive))
                                  .output;
  for (const auto& link : links) {
    const std::string block = sevenZipBlock(listing, link.name);
    EXPECT_NE(block.find("Attributes =  lrwxrwxrwx"), std::string::npos) << block;
    EXPECT_NE(block.find("Encrypted = +"), std::string::npos) << block;
  }
  const std::string encryptedBytes = readFile(encrypted.archive);
  EXPECT_EQ(encryptedBytes.find("nowhere-at-all"), std::string::npos);
  EXPECT_EQ(encryptedBytes.find(secret), std::string::npos);
#endif
}

TEST_F(DzipContractTest, AnItemNamedDirectlyIsFollowedWhenItIsALink) {
  VORN_SKIP_ON_WINDOWS("symbolic links as POSIX makes them");
#if !defined(_WIN32)
  dir_.write("real/tree/inner.txt", "inner");
  std::filesystem::create_symlink(file_, dir_.path("file-link"));
  std::filesystem::create_directory_symlink(dir_.path("real/tree"), dir_.path("tree-link"));
  ::chmod(file_.c_str(), 0640);
  Call call;
  call.archive = archive_;
  call.items = quotedItems({dir_.path("file-link"), dir_.path("tree-link")});
  ASSERT_EQ(call.run(), 0) << dzip_last_error();
  const auto entries = vorn_testing::attributesWithZipfile(archive_);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at("file-link").mode, 0100640u);
  EXPECT_EQ(vorn_testing::readWithZipfile(archive_, "file-link").output, "content");
  EXPECT_EQ(entries.at("tree-link/").mode & 0170000, 0040000u);
  EXPECT_EQ(vorn_testing::readWithZipfile(archive_, "tree-link/inner.txt").output, "inner");
#endif
}

#if !defined(_WIN32)
int manifestName(char* name, const char*) { return std::strcpy(name, "named.dat"), 0; }
#endif

TEST_F(DzipContractTest, AFileNamedByTheCallbackIsStoredAsAPlainReadableFile) {
  VORN_SKIP_ON_WINDOWS("POSIX modes and the umask");
#if !defined(_WIN32)
  // The callback names the caller's own content, from a private temporary
  // file (the manifest): its 0600 is not what an installer should create.
  ::chmod(file_.c_str(), 0600);
  Call plain;
  plain.archive = archive_;
  plain.items = quotedItems({file_});
  ASSERT_EQ(plain.run(), 0) << dzip_last_error();
  Call named;
  named.archive = archive_;
  named.items = file_;
  named.record.nameCallback = manifestName;
  ASSERT_EQ(named.run(), 0) << dzip_last_error();
  const auto entries = vorn_testing::attributesWithZipfile(archive_);
  EXPECT_EQ(entries.at("file.txt").mode, 0100600u);
  EXPECT_EQ(entries.at("named.dat").mode, 0100644u);
#endif
}

#if !defined(_WIN32)
// Sets what is at `path`, a link itself rather than what it points to, to
// have been modified `seconds` after 1970 began, with touch(1), which takes
// times past 2038 also where this test's time_t cannot.
void setModificationTime(const std::string& path, long long seconds) {
  const auto touched = vorn_testing::runCommand("touch -h -d @" + std::to_string(seconds) + " " +
                                                vorn_testing::shellQuoted(path));
  ASSERT_EQ(touched.status, 0) << touched.output;
}
#endif

TEST_F(DzipContractTest, ModificationTimesAreExactInTheExtendedFieldAndNeverEarlierInTheDosFields) {
  VORN_SKIP_ON_WINDOWS(
      "time zones a second off UTC and times before 1970, which the C runtime's TZ and _mktime64 do not "
      "take");
#if !defined(_WIN32)
  // Two zones: UTC, and one a second east of it, where a file of an even
  // UTC second has an odd local one. The MS-DOS fields hold local time in
  // 2-second steps: an odd second is rounded up, never down; times outside
  // 1980..2107 are clamped. The extended field holds the exact second as 32
  // unsigned bits, where they can: 1970 to 2106.
  struct TimeCase {
    const char* name;
    long long seconds;
    const char* dosInUtc;
    const char* dosOneSecondEast;
    bool extended;
    // Without the extended field, readers restore the time from the MS-DOS
    // fields: the instant of that local time.
    long long restoredInUtc, restoredOneSecondEast;
  };
  const TimeCase cases[] = {
      {"even", 981173100, "2001-02-03 04:05:00", "2001-02-03 04:05:02", true, 0, 0},
      {"odd", 981173107, "2001-02-03 04:05:08", "2001-02-03 04:05:08", true, 0, 0},
      {"last second of 1999", 946684799, "2000-01-01 00:00:00", "2000-01-01 00:00:00", true, 0, 0},
      {"1970", 86400, "1980-01-01 00:00:00", "1980-01-01 00:00:00", true, 0, 0},
      {"1969", -14182940, "1980-01-01 00:00:00", "1980-01-01 00:00:00", false, 315532800, 315532799},
      {"2100", 4116038950, "2100-06-07 08:09:10", "2100-06-07 08:09:12", true, 0, 0},
      {"last second of 32 bits", 4294967295, "2106-02-07 06:28:16", "2106-02-07 06:28:16", true, 0, 0},
      {"past 32 bits", 4294967296, "2106-02-07 06:28:16", "2106-02-07 06:28:18", false, 4294967296,
       4294967297},
      {"last second of 2107", 4354819199, "2107-12-31 23:59:58", "2107-12-31 23:59:58", false, 4354819198,
       4354819197},
      {"2200", 7258118400, "2107-12-31 23:59:58", "2107-12-31 23:59:58", false, 4354819198, 4354819197},
  };
  // Where time_t has 32 bits, libzip cannot be given an MS-DOS time past
  // 2038-01-19 03:14:07 UTC: the fields stop at the last even local second
  // before it (the extended field still holds the exact time).
  const bool shortTime = sizeof(std::time_t) < 8;
  constexpr long long kLastTime32 = 2147483647;

  for (const bool east : {false, true}) {
    const char* zone = east ? "ODD-0:00:01" : "UTC0";
    const vorn_testing::TimeZoneOverride timeZone(zone);
    const std::string tree = dir_.path(std::string("times-") + (east ? "east" : "utc"));
    for (const TimeCase& c : cases) {
      dir_.write(tree.substr(dir_.root().string().size() + 1) + "/" + c.name, c.name);
      setModificationTime(tree + "/" + c.name, c.seconds);
    }
    Call call;
    call.archive = tree + ".zip";
    call.items = quotedItems({tree});
    ASSERT_EQ(call.run(), 0) << dzip_last_error();

    const auto entries = vorn_testing::attributesWithZipfile(call.archive);
    const std::string top = tree.substr(tree.rfind('/') + 1) + "/";
    const std::string environment = std::string("TZ=") + zone;
    const std::string outBsdtar = tree + "-bsdtar", outUnzip = tree + "-unzip";
    const auto bsdtar = vorn_testing::extractWith(Extractor::kBsdtar, call.archive, outBsdtar, environment);
    ASSERT_EQ(bsdtar.status, 0) << bsdtar.output;
    const auto unzip = vorn_testing::extractWith(Extractor::kUnzip, call.archive, outUnzip, environment);
    ASSERT_EQ(unzip.status, 0) << unzip.output;
    const auto byBsdtar = vorn_testing::listExtracted(outBsdtar);
    const auto byUnzip = vorn_testing::listExtracted(outUnzip);

    for (const TimeCase& c : cases) {
      const std::string what = std::string(zone) + " " + c.name;
      const std::string name = top + c.name;
      ASSERT_EQ(entries.count(name), 1u) << what;
      const auto& entry = entries.at(name);
      std::string dos = east ? c.dosOneSecondEast : c.dosInUtc;
      long long restored = c.extended ? c.seconds : east ? c.restoredOneSecondEast : c.restoredInUtc;
      if (shortTime && c.seconds > kLastTime32) {
        dos = east ? "2038-01-19 03:14:08" : "2038-01-19 03:14:06";
        if (!c.extended) restored = east ? kLastTime32 : kLastTime32 - 1;
      }
      EXPECT_EQ(entry.dosTime, dos) << what;
      const std::string extended = c.extended ? std::to_string(c.seconds) : "-";
      EXPECT_EQ(entry.centralTime, extended) << what;
      EXPECT_EQ(entry.localTime, extended) << what;
      EXPECT_EQ(byBsdtar.at(top + c.name).mtime, restored) << what;
      // unzip restores what the extended field holds exactly (its own reading
      // of the MS-DOS fields of 2107 goes a day wrong).
      if (c.extended) {
        EXPECT_EQ(byUnzip.at(top + c.name).mtime, c.seconds) << what;
      }
    }
  }
#endif
}

// The names in a zipfile listing, in order, each followed by a space.
std::string namesIn(const std::string& listing) {
  std::string names;
  for (std::size_t at = 0; at < listing.size();) {
    const std::size_t end = listing.find('\n', at);
    names += listing.substr(at, listing.find('\t', at) - at) + " ";
    at = end == std::string::npos ? listing.size() : end + 1;
  }
  return names;
}

TEST_F(DzipContractTest, TheArchiveAndTheFilesLeftOutAreNeverPackedFromATree) {
  // An archive inside the tree added to it, under its name and another one.
  Call first;
  first.archive = dir_.path("in/a.zip");
  first.items = quotedItems({file_});
  ASSERT_EQ(first.run(), 0) << dzip_last_error();
  std::filesystem::create_hard_link(dir_.path("in/a.zip"), dir_.path("in/same-file.zip"));
  const std::string leftOut = dir_.write("in/old.zip", "the previous package");
  const char* const paths[] = {leftOut.c_str(), "", nullptr, "/no/such/file"};
  ASSERT_EQ(dzip_set_left_out(paths, 4), DZIP_OK);

  Call tree;
  tree.archive = first.archive;
  tree.items = quotedItems({dir_.path("in")});
  const int treeResult = tree.run();
  const std::string treeReason = dzip_last_error();
  Call direct;  // a file left out, named as an item
  direct.archive = dir_.path("direct.zip");
  direct.items = quotedItems({dir_.path("in/./old.zip")});
  const int directResult = direct.run();
  const std::string directReason = dzip_last_error();
  ASSERT_EQ(dzip_set_left_out(nullptr, 0), DZIP_OK);

  ASSERT_EQ(treeResult, 0) << treeReason;
  const auto listing = vorn_testing::listWithZipfile(first.archive);
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_EQ(namesIn(listing.output), "file.txt in/ in/file.txt ");
  EXPECT_EQ(vorn_testing::testWith7z(first.archive).status, 0);
  EXPECT_EQ(directResult, DZIP_E_ITEM);
  EXPECT_NE(directReason.find("old.zip' is the archive being written"), std::string::npos) << directReason;
  EXPECT_FALSE(std::filesystem::exists(direct.archive));

  // Once cleared, the same file is packed like any other.
  Call again;
  again.archive = dir_.path("again.zip");
  again.items = quotedItems({dir_.path("in/old.zip")});
  ASSERT_EQ(again.run(), 0) << dzip_last_error();
  EXPECT_EQ(vorn_testing::readWithZipfile(again.archive, "old.zip").output, "the previous package");
}

TEST_F(DzipContractTest, ReasonsShowControlBytesEscaped) {
  Call call;
  call.archive = archive_;
  call.items = quotedItems({dir_.path("gone\x1b[2J\x07\n")});
  EXPECT_EQ(call.run(), DZIP_E_ITEM);
  const std::string reason = dzip_last_error();
  EXPECT_NE(reason.find("gone\\x1b[2J\\x07\\x0a': No such file or directory"), std::string::npos) << reason;
  for (const char c : reason) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << reason;
}

}  // namespace
