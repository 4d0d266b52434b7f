// The writer's contract, called directly: what each record does, and that a
// failed call leaves the archive exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "dzip/dzip.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"

namespace {

using vorn_testing::readFile;
using vorn_testing::ScratchDir;

struct Call {
  ArchiveCommand record;
  std::string archive, items, password;

  Call() {
    std::memset(&record, 0, sizeof record);
    record.recordSize = sizeof record;
    record.operation = DZIP_OPERATION_ADD_ITEMS;
    record.compressionLevel = 5;
    record.recurseDirectories = 1;
    record.option188 = 1;
  }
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
#if !defined(_WIN32)  // links and FIFOs as POSIX has them
    {"dangling link in a tree", DZIP_E_ITEM,
     [](Call& c, ScratchDir& d) {
       std::filesystem::create_symlink(d.path("nowhere"), d.path("in/dangling"));
       c.items = quotedItems({d.path("in")});
     },
     validZip, "dangling"},
    {"fifo", DZIP_E_ITEM,
     [](Call& c, ScratchDir& d) {
       ::mkfifo(d.path("fifo").c_str(), 0600);
       c.items = quotedItems({d.path("fifo")});
     },
     "", "not a regular file"},
#endif
    {"two sources, one name", DZIP_E_NAME_CLASH,
     [](Call& c, ScratchDir& d) {
       c.items = quotedItems({d.path("in/file.txt"), d.write("other/file.txt", "other")});
     },
     "", "other/file.txt"},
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

TEST_F(DzipContractTest, NullRecordFailsAndSuccessClearsTheReason) {
  EXPECT_EQ(dzip(nullptr), DZIP_E_BAD_RECORD);
  EXPECT_STRNE(dzip_last_error(), "");
  Call call;
  call.archive = archive_;
  call.items = quotedItems({file_});
  EXPECT_EQ(call.run(), 0);
  EXPECT_STREQ(dzip_last_error(), "");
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

#if !defined(_WIN32)  // symbolic links as POSIX has them
TEST_F(DzipContractTest, TreesStoreLinkedFilesAndDoNotDescendLinkedDirectories) {
  dir_.write("in/sub/deep.txt", "deep");
  std::filesystem::create_symlink("file.txt", dir_.path("in/file-link"));
  std::filesystem::create_directory_symlink(dir_.path("in"), dir_.path("in/sub/loop"));
  Call call;
  call.archive = archive_;
  call.items = quotedItems({dir_.path("in") + "/"});
  ASSERT_EQ(call.run(), 0) << dzip_last_error();
  const auto listing = vorn_testing::listWithZipfile(archive_);
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::string names;
  for (std::size_t at = 0; at < listing.output.size();) {
    const std::size_t end = listing.output.find('\n', at);
    names += listing.output.substr(at, listing.output.find('\t', at) - at) + " ";
    at = end + 1;
  }
  EXPECT_EQ(names, "in/ in/file-link in/file.txt in/sub/ in/sub/deep.txt in/sub/loop/ ");
  EXPECT_EQ(vorn_testing::readWithZipfile(archive_, "in/file-link").output, "content");
}
#endif

}  // namespace
