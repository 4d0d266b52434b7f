// Packages built through File and the real archive writer, read back with
// 7z, bsdtar and Python's zipfile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "dzip/dzip.h"
#include "support/extracted_tree.h"
#include "support/file_identity.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"
#include "support/temporary_directory_override.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

using vorn_testing::bsdtarProgram;
using vorn_testing::Extractor;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::sevenZipProgram;
using vorn_testing::shellQuoted;
using vorn_testing::testWith7z;

// True when one line of a zipfile listing names `name`.
bool listed(const std::string& listing, const std::string& name) {
  // The newline put in front lets the first line match like the others, and the tab after the name
  // demands the whole name: "tree/" finds the directory's own line but not the one for
  // "tree/a.txt".
  return ("\n" + listing).find("\n" + name + "\t") != std::string::npos;
}

// Gives each test a small tree (a short file, a file that deflates well, an empty directory), a
// loose file with a space in its name, and an archive path in a separate folder, so that packing
// the tree does not meet the package unless a test puts it there.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = dir_.path("tree");
    dir_.write("tree/a.txt", "alpha\n");
    // 50000 equal bytes shrink greatly under deflate, while the 6 bytes of a.txt do not, so the
    // tree holds one file for each outcome.
    dir_.write("tree/sub/b.txt", std::string(50000, 'b'));
    std::filesystem::create_directories(dir_.root() / "tree/empty");
    loose_ = dir_.write("loose file.txt", "loose\n");
    archive_ = dir_.path("out/package.zip");
    // The folder must exist before close(), which does not make it: a package whose folder is
    // missing is refused.
    std::filesystem::create_directories(dir_.root() / "out");
  }

  // The arguments go to the shell as they are, so one string can hold several of them; only the
  // archive's path is quoted. The exit status is dropped, so callers judge by the text alone.
  std::string sevenZip(const std::string& arguments) {
    return runCommand(sevenZipProgram() + " " + arguments + " " + shellQuoted(archive_)).output;
  }

  vorn_testing::ScratchDir dir_;
  std::string tree_, loose_, archive_;
};

TEST_F(EndToEndTest, PlainPackageOpensInEveryReaderWithTreeAndManifest) {
  File package(File::Create, archive_);
  package.insert(tree_);
  package.insert(loose_);
  package.info().registryKey("Software\\Vendor\\App");
  package.info().addCommand("setup.exe /quiet", "install");
  // The readers below need a finished archive, so close() comes first, and a failure here ends the
  // test.
  ASSERT_TRUE(package.close());

  const auto listing = vorn_testing::listWithZipfile(archive_);
  ASSERT_EQ(listing.status, 0) << listing.output;
  // Directories are listed with a trailing slash, and the empty one has an entry of its own,
  // without which it would be lost on extraction.
  for (const char* name :
       {"tree/", "tree/a.txt", "tree/empty/", "tree/sub/", "tree/sub/b.txt", "loose file.txt", "info.dat"})
    EXPECT_TRUE(listed(listing.output, name)) << name << " in\n" << listing.output;

  const auto test = testWith7z(archive_);
  EXPECT_EQ(test.status, 0) << test.output;

  const auto extracted = dir_.path("x");
  // bsdtar's -C needs a directory that exists, hence the mkdir. The && passes on a failure of
  // either command as the status.
  const auto bsdtar = runCommand("mkdir " + shellQuoted(extracted) + " && " + bsdtarProgram() + " -xf " +
                                 shellQuoted(archive_) + " -C " + shellQuoted(extracted));
  ASSERT_EQ(bsdtar.status, 0) << bsdtar.output;
  EXPECT_EQ(readFile(extracted + "/tree/a.txt"), "alpha\n");
  EXPECT_EQ(readFile(extracted + "/tree/sub/b.txt"), std::string(50000, 'b'));
  EXPECT_EQ(readFile(extracted + "/loose file.txt"), "loose\n");
  EXPECT_TRUE(std::filesystem::is_directory(extracted + "/tree/empty"));
  // One addCommand() call gives two entries, action0 and command0. The lines come out in the order
  // of their keys, not of the calls: registry-key was set first and stands last. Each line ends in
  // CR LF.
  EXPECT_EQ(readFile(extracted + "/info.dat"),
            "action0:install\r\ncommand0:setup.exe /quiet\r\nregistry-key:Software\\Vendor\\App\r\n");
}

TEST_F(EndToEndTest, PasswordEncryptsTheFilesWithAes256ButNotTheManifest) {
  File package(File::Create, archive_);
  package.insert(tree_);
  package.password("correct horse");
  package.info()["key"] = "value";
  ASSERT_TRUE(package.close());

  const std::string details = sevenZip("l -slt");
  // Size is that of the data before encryption: "alpha\n" is 6 bytes.
  EXPECT_NE(details.find("Path = tree/a.txt\nFolder = -\nSize = 6"), std::string::npos) << details;
  // Every file entry is AES-256, deflated or (a.txt, which deflate would
  // not make smaller) stored; info.dat is the one plain entry.
  std::size_t aes = 0;
  // Counts a.txt and b.txt. The step of one past each match keeps find() from returning the same
  // place again, and the space after 256 demands that a compression method follows.
  for (std::size_t at = 0; (at = details.find("Method = AES-256 ", at)) != std::string::npos; ++at) ++aes;
  EXPECT_EQ(aes, 2u) << details;
  // Finds the entry by its whole path line, then takes the first Method line after it. An entry
  // that is not there gives "not listed", which then shows up in the failed comparison instead of
  // an exception from substr().
  const auto methodOf = [&](const std::string& path) {
    const std::size_t block = details.find("Path = " + path + "\n");
    if (block == std::string::npos) return std::string("not listed");
    const std::size_t at = details.find("Method = ", block);
    return details.substr(at, details.find('\n', at) - at);
  };
  EXPECT_EQ(methodOf("tree/sub/b.txt"), "Method = AES-256 Deflate") << details;
  EXPECT_EQ(methodOf("tree/a.txt"), "Method = AES-256 Store") << details;
  // The manifest is the last entry, so the rest of the listing from its path on is its block and
  // no other entry can supply the line looked for.
  const auto manifestBlock = details.substr(details.find("Path = info.dat"));
  EXPECT_NE(manifestBlock.find("Encrypted = -"), std::string::npos) << manifestBlock;

  EXPECT_EQ(testWith7z(archive_, "correct horse").status, 0);
  // The right password alone proves little, since an archive that ignored passwords would pass as
  // well. Only the refusal of a wrong one shows that the files need it.
  const auto wrong = testWith7z(archive_, "wrong");
  EXPECT_NE(wrong.status, 0) << wrong.output;
  // No password is given here or to bsdtar below, so both can succeed only if the manifest is
  // plain.
  const auto manifest = vorn_testing::readWithZipfile(archive_, "info.dat");
  EXPECT_EQ(manifest.status, 0);
  EXPECT_EQ(manifest.output, "key:value\r\n");
  const auto plain = runCommand(bsdtarProgram() + " -xOf " + shellQuoted(archive_) + " info.dat");
  EXPECT_EQ(plain.output, "key:value\r\n");
  // The password appears nowhere in the archive's bytes.
  EXPECT_EQ(readFile(archive_).find("correct horse"), std::string::npos);
}

TEST_F(EndToEndTest, EmptyPackagesAreValidArchives) {
  File package(File::Create, archive_);
  // Neither insert() nor info() was called, so there is no file to store and no manifest either.
  ASSERT_TRUE(package.close());
  // An empty ZIP file is its end of central directory record alone: the 4-byte signature and 18
  // zero bytes for the disk numbers, entry counts, size, offset and comment length, 22 bytes in
  // all.
  EXPECT_EQ(readFile(archive_), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(testWith7z(archive_).status, 0);
  const auto none = vorn_testing::listWithZipfile(archive_);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.output, "");

  package.create(archive_);  // the old archive is replaced
  package.info();
  // The call of info() is enough to give the package a manifest, even with no entry in it.
  ASSERT_TRUE(package.close());
  const auto onlyManifest = vorn_testing::listWithZipfile(archive_);
  EXPECT_EQ(onlyManifest.status, 0) << onlyManifest.output;
  EXPECT_EQ(onlyManifest.output.substr(0, 9), "info.dat\t");
  // The first newline is also the last character, so there is exactly one line. An empty listing
  // would pass too, as npos equals 0 - 1 in unsigned arithmetic; the check of the name above rules
  // that out.
  EXPECT_EQ(onlyManifest.output.find('\n'), onlyManifest.output.size() - 1);
}

TEST_F(EndToEndTest, ReplacesAnOldArchiveAndStoresARepeatedPathOnce) {
  // The old content is not a ZIP file at all, so it must be replaced and not read or extended.
  dir_.write("out/package.zip", "an old package");
  File package(File::Create, archive_);
  package.insert(loose_);
  package.insert(loose_);
  package.insert(dir_.root().string() + "/./loose file.txt");
  ASSERT_TRUE(package.close());
  const auto listing = vorn_testing::listWithZipfile(archive_);
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_TRUE(listed(listing.output, "loose file.txt"));
  // One line for three insertions: the same path twice, and once spelt with "/./", which names the
  // same file. The check above has shown that the listing is not empty.
  EXPECT_EQ(listing.output.find('\n'), listing.output.size() - 1) << listing.output;
}

TEST_F(EndToEndTest, KeepsModificationTimesAndFlagsUtf8Names) {
  const std::string old = dir_.write("dated.txt", "x");
  struct utimbuf times {};
  times.actime = times.modtime = 946782245;  // 2000-01-02 03:04:05 UTC
  ASSERT_EQ(::utime(old.c_str(), &times), 0);
#if !defined(_WIN32)
  // Names are bytes on POSIX: UTF-8 is flagged, other bytes are stored as
  // they are. (On Windows names are text of the code page, stored as UTF-8:
  // NamesOutsideAsciiTest.)
  const std::string utf8 = dir_.write(
      "gr\xC3\xBC\xC3\x9F"
      "e.txt",
      "u");
  // The byte E9 followed by a full stop is not valid UTF-8. This literal needs no split, unlike
  // the one before, where the "e" after \x9F would be read as one more hexadecimal digit.
  const std::string latin1 = dir_.write("caf\xE9.txt", "l");
#endif

  File package(File::Create, archive_);
  package.insert(old);
#if !defined(_WIN32)
  package.insert(utf8);
  package.insert(latin1);
#endif
  ASSERT_TRUE(package.close());
  const auto listing = vorn_testing::listWithZipfile(archive_);
  ASSERT_EQ(listing.status, 0) << listing.output;
  // DOS times are local: compare with what the C library makes of the time.
  std::tm local{};
  const std::time_t when = 946782245;
#if defined(_WIN32)
  // The two functions do the same with their arguments in opposite order: here the result comes
  // first.
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char stamp[32];
  // Compared to the minute only: a DOS time counts seconds in steps of two, so the odd 05 of this
  // time cannot be stored exactly.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
  // Stored (method 0): one byte does not deflate smaller.
  EXPECT_NE(listing.output.find(std::string("dated.txt\t0\t0\t1\t") + stamp), std::string::npos)
      << listing.output;
#if !defined(_WIN32)
  // 2048 is bit 11 of the entry's flags, which marks the name as UTF-8. The pairs C3 BC and C3 9F
  // are then the characters U+00FC and U+00DF, which the listing prints escaped.
  EXPECT_NE(listing.output.find("gr\\xfc\\xdfe.txt\t2048\t"), std::string::npos) << listing.output;
  // Flags of 0: the name must not claim to be UTF-8, or readers would fail to decode it.
  EXPECT_NE(listing.output.find("caf\\xe9.txt\t0\t"), std::string::npos) << listing.output;
#endif
}

// zipfile's listing: name, flags, method, size; 7z tests the data.
TEST_F(EndToEndTest, CompressionLevelStoresOrDeflatesTheFilesButNotTheManifest) {
  const struct {
    int level;
    // The ZIP method number expected for tree/sub/b.txt: 0 is stored, 8 is deflated.
    int fileMethod;
  } cases[] = {{0, 0}, {1, 8}, {9, 8}};
  // Indexed by the level itself, so only places 0, 1 and 9 are filled.
  std::uintmax_t sizes[10] = {};
  for (const auto& c : cases) {
    File package(File::Create, archive_);
    package.insert(tree_);
    package.compressionLevel(c.level);
    package.info()["k"] = std::string(200, 'v');  // deflates smaller: deflated at 5 whatever the level
    ASSERT_TRUE(package.close()) << dzip_last_error();
    const auto listing = vorn_testing::listWithZipfile(archive_);
    ASSERT_EQ(listing.status, 0) << listing.output;
    EXPECT_NE(listing.output.find("tree/sub/b.txt\t0\t" + std::to_string(c.fileMethod) + "\t50000\t"),
              std::string::npos)
        << c.level << "\n"
        << listing.output;
    // Method 8 is expected in every round, also at level 0, where the files are stored.
    EXPECT_NE(listing.output.find("info.dat\t0\t8\t"), std::string::npos) << c.level << "\n"
                                                                          << listing.output;
    EXPECT_EQ(testWith7z(archive_).status, 0);
    sizes[c.level] = std::filesystem::file_size(archive_);
  }
  // At level 0 the 50000 bytes of b.txt stand in the archive as they are, and the headers and
  // other entries come on top.
  EXPECT_GT(sizes[0], 50000u);
  EXPECT_LT(sizes[9], sizes[0]);

  // A level outside 0 to 9 is refused before the old package is deleted.
  const std::string previous = readFile(archive_);
  // The package of the last round, at level 9, still stands at this path and is what the refusal
  // must leave alone.
  File refused(File::Create, archive_);
  refused.insert(tree_);
  refused.compressionLevel(10);
  EXPECT_FALSE(refused.close());
  EXPECT_EQ(refused.lastError(), archive_ + ": the compression level is 10, and must be 0 to 9");
  // Compared inside EXPECT_TRUE, so that a failure does not print two binary archives.
  EXPECT_TRUE(readFile(archive_) == previous);
}

TEST_F(EndToEndTest, PermissionBitsSurviveAndNothingComesOutWorldWritable) {
  // What an installer must recreate as it was; set-user-ID, set-group-ID
  // and sticky bits are dropped.
  const struct {
    const char* name;
    // The mode set on disk, and the permission bits that must be in the archive: 04755 becomes
    // 0755 and 02750 becomes 0750.
    unsigned mode, stored;
    bool directory;
  } cases[] = {
      {"modes", 0755, 0755, true},
      {"modes/bin", 0750, 0750, true},
      {"modes/bin/run.sh", 0755, 0755, false},
      {"modes/conf.ini", 0640, 0640, false},
      {"modes/readme.txt", 0644, 0644, false},
      {"modes/key", 0600, 0600, false},
      {"modes/setuid", 04755, 0755, false},
      {"modes/shared", 02750, 0750, true},
      {"modes/shared/read-only.txt", 0444, 0444, false},
  };
  // Creation runs from the top down, and each directory's row stands before those of its content,
  // so that dir_.write() finds its folder made.
  for (const auto& c : cases) {
    if (c.directory)
      std::filesystem::create_directories(dir_.root() / c.name);
    else
      dir_.write(c.name, c.name);
  }
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it)  // directories after their content
    ASSERT_EQ(::chmod(dir_.path(it->name).c_str(), it->mode), 0) << it->name;

  File package(File::Create, archive_);
  package.insert(dir_.path("modes"));
  package.info()["k"] = "v";  // from a temporary file of mode 0600
  ASSERT_TRUE(package.close()) << dzip_last_error();

  const auto entries = vorn_testing::attributesWithZipfile(archive_);
  // One entry for each row and one for info.dat.
  ASSERT_EQ(entries.size(), sizeof cases / sizeof cases[0] + 1);
  for (const auto& c : cases) {
    const std::string name = std::string(c.name) + (c.directory ? "/" : "");
    ASSERT_EQ(entries.count(name), 1u) << name;
    const auto& entry = entries.at(name);
#if defined(_WIN32)
    // Windows has no modes: its entries are made by MS-DOS and hold the
    // attributes alone, read-only where the owner could not write.
    EXPECT_EQ(entry.system, 0) << name;
    EXPECT_EQ(entry.mode, 0u) << name;
#else
    EXPECT_EQ(entry.system, 3) << name;  // Unix
    // The mode holds the file type above the permission bits, 0040000 for a directory and 0100000
    // for a regular file: modes/conf.ini gives 0100640 and modes/bin 0040750.
    EXPECT_EQ(entry.mode, (c.directory ? 0040000u : 0100000u) | c.stored) << name;
#endif
    // The MS-DOS attributes are kept on both systems: 0x10 marks a directory, 0x01 a read-only
    // entry. Of the rows only modes/shared/read-only.txt (0444) lacks the owner's write bit 0200,
    // so it alone has 0x01.
    EXPECT_EQ(entry.dos, (c.directory ? 0x10u : 0u) | ((c.mode & 0200) == 0 ? 0x01u : 0u)) << name;
  }
#if defined(_WIN32)
  EXPECT_EQ(entries.at("info.dat").system, 0);
  EXPECT_EQ(entries.at("info.dat").mode, 0u);
  EXPECT_EQ(entries.at("info.dat").dos, 0u);
#else
  // The manifest gets 0644 whatever its temporary file had; with that file's 0600, other users
  // could not read it once extracted.
  EXPECT_EQ(entries.at("info.dat").mode, 0100644u);
#endif

  for (const Extractor extractor : {Extractor::kBsdtar, Extractor::kUnzip}) {
    const std::string out = dir_.path(std::string("x-") + nameOf(extractor));
    const auto extracted = vorn_testing::extractWith(extractor, archive_, out);
    ASSERT_EQ(extracted.status, 0) << nameOf(extractor) << ": " << extracted.output;
    const auto tree = vorn_testing::listExtracted(out);
    // The same number of paths as entries shows that the extractor neither skipped nor added one.
    // Directories stand in this map without the trailing slash they have in the archive's names.
    EXPECT_EQ(tree.size(), entries.size()) << nameOf(extractor);
#if defined(_WIN32)
    // From MS-DOS attributes the extractors make the modes themselves (the
    // umask of 000 gives every one write access): only read-only survives.
    for (const auto& c : cases)
      EXPECT_EQ((tree.at(c.name).mode & 0222) == 0, (c.mode & 0200) == 0)
          << nameOf(extractor) << " " << c.name;
    EXPECT_NE(tree.at("info.dat").mode & 0200, 0u) << nameOf(extractor);
#else
    for (const auto& c : cases)
      EXPECT_EQ(tree.at(c.name).mode, c.stored) << nameOf(extractor) << " " << c.name;
    EXPECT_EQ(tree.at("info.dat").mode, 0644u) << nameOf(extractor);
    for (const auto& entry : tree)
      EXPECT_EQ(entry.second.mode & 0002, 0u)
          << nameOf(extractor) << " made " << entry.first << " world-writable";
#endif
  }
}

TEST_F(EndToEndTest, DeflateWorkersGiveTheSameEntriesAsTheCallersThread) {
  // Sizes around the in-memory limit and more data than the workers' memory
  // budget, text and random bytes, an empty file.
  const std::size_t sizes[] = {0, 1, 5000, 3 << 20, 7 << 20, (8 << 20) + 1, 9 << 20, 200000};
  std::filesystem::create_directories(dir_.root() / "mixed");
  int n = 0;
  for (std::size_t size : sizes) {
    const std::string name = "mixed/f" + std::to_string(n++);
    // n has already moved on, so the files with odd numbers are random (f1, f3, f5, f7) and those
    // with even numbers are text (f0, f2, f4, f6).
    if (n % 2 == 0) {
      ASSERT_EQ(
          runCommand("head -c " + std::to_string(size) + " /dev/urandom > " + shellQuoted(dir_.path(name)))
              .status,
          0);
    } else {
      // Every line holds its own offset, so the text is not one repeated line. The loop may run
      // past the size, and substr() cuts it back to the exact length.
      std::string text;
      while (text.size() < size) text += "line " + std::to_string(text.size()) + " of some text\n";
      dir_.write(name, text.substr(0, size));
    }
  }
  std::string listings[2];
  // Round 0 uses the caller's thread without a password, round 1 six workers with one. Both write
  // to the same archive path, so the second replaces the first.
  for (int threaded = 0; threaded < 2; ++threaded) {
    File package(File::Create, archive_);
    package.threads(threaded ? 6 : 0);
    package.insert(dir_.path("mixed"));
    package.password(threaded ? "pw" : "");
    package.info()["k"] = "v";
    const bool written = package.close();
    ASSERT_TRUE(written) << dzip_last_error();
    const auto test = testWith7z(archive_, "pw");
    EXPECT_EQ(test.status, 0) << test.output;
    const std::string out = dir_.path(threaded ? "x1" : "x0");
    const auto extracted = runCommand("mkdir " + shellQuoted(out) + " && " + sevenZipProgram() +
                                      " x -ppw -o" + shellQuoted(out) + " " + shellQuoted(archive_));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(readFile(out + "/mixed/f" + std::to_string(i)),
                readFile(dir_.path("mixed/f" + std::to_string(i))))
          << "f" << i << (threaded ? " threaded" : "");
    // Only paths and sizes are compared, because encryption changes the method and the packed
    // size. The archive's own path line is the same in both, as the path is.
    listings[threaded] = runCommand(sevenZipProgram() + " l -slt -ppw " + shellQuoted(archive_) +
                                    " | grep -E '^(Path|Size) ='")
                             .output;
  }
  // The order counts as well: workers may finish in any order, but the entries must stand as the
  // single thread writes them.
  EXPECT_EQ(listings[0], listings[1]);
}

TEST_F(EndToEndTest, EntriesAreStoredWhenDeflateWouldNotMakeThemSmaller) {
  // In memory (up to 8 MiB) and streamed (larger), random and text, on the
  // caller's thread and on workers, plain and encrypted.
  const struct {
    const char* name;
    std::size_t size;
    bool random;
    // The expected outcome. Random bytes, no bytes and a single byte do not get smaller; the
    // numbered text lines do, at both sizes.
    bool stored;
  } files[] = {
      {"random-small", 100000, true, true},
      {"random-big", (9 << 20) + 7, true, true},
      {"text-small", 100000, false, false},
      {"text-big", (9 << 20) + 7, false, false},
      {"empty", 0, false, true},
      {"one-byte", 1, false, true},
  };
  for (const auto& f : files) {
    const std::string path = dir_.path(std::string("mixed/") + f.name);
    std::filesystem::create_directories(dir_.root() / "mixed");
    if (f.random) {
      ASSERT_EQ(
          runCommand("head -c " + std::to_string(f.size) + " /dev/urandom > " + shellQuoted(path)).status, 0);
    } else {
      std::string text;
      while (text.size() < f.size) text += "line " + std::to_string(text.size()) + " of some text\n";
      dir_.write(std::string("mixed/") + f.name, text.substr(0, f.size));
    }
  }
  for (int threaded = 0; threaded < 2; ++threaded) {
    for (const std::string password : {"", "pw"}) {
      const std::string what =
          std::string(threaded ? "threaded" : "caller's thread") + (password.empty() ? "" : ", encrypted");
      File package(File::Create, archive_);
      package.threads(threaded ? 4 : 0);
      package.insert(dir_.path("mixed"));
      package.password(password);
      const bool written = package.close();
      ASSERT_TRUE(written) << dzip_last_error();
      const std::string details =
          runCommand(sevenZipProgram() + " l -slt -ppw " + shellQuoted(archive_)).output;
      for (const auto& f : files) {
        const std::size_t block = details.find(std::string("Path = mixed/") + f.name + "\n");
        ASSERT_NE(block, std::string::npos) << details;
        // 7z ends an entry with a blank line. The cut keeps the method or size of a neighbouring
        // entry from satisfying the checks below.
        const std::string entry = details.substr(block, details.find("\n\n", block) - block);
        const std::string method =
            std::string(password.empty() ? "" : "AES-256 ") + (f.stored ? "Store" : "Deflate");
        EXPECT_NE(entry.find("\nMethod = " + method + "\n"), std::string::npos) << what << "\n" << entry;
        if (f.stored) {  // the data as it is, with AES's 28 bytes when encrypted
          // Encrypted, random-small takes 100028 bytes and the empty file 28: salt, password check
          // and authentication code are stored even with no data. Deflated files are left out,
          // since their size depends on the compressor.
          const std::size_t packed = f.size + (password.empty() ? 0 : 28);
          EXPECT_NE(entry.find("\nPacked Size = " + std::to_string(packed) + "\n"), std::string::npos)
              << what << "\n"
              << entry;
        }
      }
      const auto tested = testWith7z(archive_, "pw");
      EXPECT_EQ(tested.status, 0) << what << "\n" << tested.output;
      // The four rounds give x0, x0pw, x1 and x1pw; a name used twice would make the mkdir below
      // fail.
      const std::string out = dir_.path("x" + std::to_string(threaded) + password);
      // unzip cannot decrypt AES entries, so bsdtar takes the encrypted rounds.
      const std::string extract =
          password.empty()
              ? vorn_testing::unzipProgram() + " -q " + shellQuoted(archive_) + " -d " + shellQuoted(out)
              : bsdtarProgram() + " --passphrase pw -xf " + shellQuoted(archive_) + " -C " + shellQuoted(out);
      const auto extracted = runCommand("mkdir " + shellQuoted(out) + " && " + extract);
      ASSERT_EQ(extracted.status, 0) << what << "\n" << extracted.output;
      for (const auto& f : files)
        EXPECT_TRUE(readFile(out + "/mixed/" + f.name) == readFile(dir_.path(std::string("mixed/") + f.name)))
            << what << ": " << f.name;
    }
  }
}

TEST_F(EndToEndTest, APackageInsideTheTreeItPacksHoldsOnlyTheTree) {
  const std::string inside = dir_.path("tree/package.zip");
  std::uintmax_t firstSize = 0;
  // The first round finds no package in the tree; the next two find the one written before them,
  // which must not go into its own successor.
  for (int round = 0; round < 3; ++round) {
    File package(File::Create, inside);
    package.insert(tree_);
    package.info()["round"] = std::to_string(round);
    ASSERT_TRUE(package.close()) << dzip_last_error();
    if (round == 0) firstSize = std::filesystem::file_size(inside);
    // Sizes can be compared exactly because the manifest is "round:" and one digit each time. A
    // packed earlier package would make the archive grow from round to round.
    EXPECT_EQ(std::filesystem::file_size(inside), firstSize) << "round " << round;
  }
  const auto listing = vorn_testing::listWithZipfile(inside);
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_FALSE(listed(listing.output, "tree/package.zip")) << listing.output;
  EXPECT_TRUE(listed(listing.output, "tree/sub/b.txt")) << listing.output;
}

// The manifest's temporary file was made before the tree was listed, so a
// temporary directory inside the packed tree had it packed too, under a
// random name.
TEST_F(EndToEndTest, TheManifestsTemporaryFileIsNeverPackedWithTheTreeItIsIn) {
  std::filesystem::create_directories(dir_.root() / "tree/tmp");
  const vorn_testing::TemporaryDirectoryOverride temporary(dir_.path("tree/tmp"));
  File package(File::Create, archive_);
  package.insert(tree_);
  package.info()["k"] = "v";
  ASSERT_TRUE(package.close()) << package.lastError();
  const auto listing = vorn_testing::listWithZipfile(archive_);
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::string names;
  // Takes each line up to its tab, which is the name, and moves past the newline; a last line
  // without one ends the loop.
  for (std::size_t at = 0; at < listing.output.size();) {
    const std::size_t end = listing.output.find('\n', at);
    names += listing.output.substr(at, listing.output.find('\t', at) - at) + " ";
    at = end == std::string::npos ? listing.output.size() : end + 1;
  }
  // The temporary directory belongs to the tree and is packed, as an empty directory. The exact
  // list also fixes the order, with the manifest last.
  EXPECT_EQ(names, "tree/ tree/a.txt tree/empty/ tree/sub/ tree/sub/b.txt tree/tmp/ info.dat ");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.root() / "tree/tmp"));
}

// The working file beside the package as the writer adds "info.dat" to it.
struct ManifestAdd {
  std::filesystem::path folder;
  // Stays {0, 0} when the callback finds no working file, which the test tells apart from a real
  // identity.
  std::pair<std::uint64_t, std::uint64_t> workingFile{0, 0};
  int seen = 0;
};

// Runs inside close(), at the one moment when the working file can be seen under its temporary
// name. It records that file's identity, for the test to compare with the finished package.
// Reports without a name or for other entries are passed over.
void onInfoDat(const dzip_progress* progress, void* context) {
  auto& add = *static_cast<ManifestAdd*>(context);
  if (progress->entry_name == nullptr || std::string(progress->entry_name) != "info.dat") return;
  ++add.seen;
  for (const auto& entry : std::filesystem::directory_iterator(add.folder)) {
    const std::string name = entry.path().filename().string();
    // Names holding ".dzip-" are left out, even when they hold ".vorn-" too, so that another
    // working file beside this one cannot overwrite the identity.
    if (name.find(".vorn-") != std::string::npos && name.find(".dzip-") == std::string::npos)
      add.workingFile = vorn_testing::fileIdentity(entry.path().string());
  }
}

// Adding the manifest had libzip write the whole package again into a new
// file (a copy as large as the package). It is added where the package
// stands: the package is the very file the writer added "info.dat" to.
TEST_F(EndToEndTest, TheManifestIsAddedToThePackageWhereItStandsWithoutACopy) {
  for (const bool password : {false, true}) {
    ManifestAdd add{dir_.root() / "out"};
    // The callback gets a pointer to the local add, so it must be set before close() and removed
    // while add still exists.
    dzip_set_progress(onInfoDat, &add);
    File package(File::Create, archive_);
    package.insert(tree_);
    package.insert(loose_);
    if (password) package.password("pw");
    package.info().registryKey("R");
    const bool written = package.close();
    // Removed before the assertion on the result: a failed ASSERT leaves the test at once, and the
    // callback would stay set with a pointer to a dead local.
    dzip_set_progress(nullptr, nullptr);
    ASSERT_TRUE(written) << package.lastError();
    ASSERT_EQ(add.seen, 1);
    EXPECT_NE(add.workingFile.second, 0u) << "no working file while the manifest was added";
    // A rename keeps a file's identity, while a copy is a new file with another one, so equality
    // shows that the manifest went into the file that became the package.
    EXPECT_TRUE(add.workingFile == vorn_testing::fileIdentity(archive_)) << "the package is a copy";
    // Each working file took the next one's place (the writer's by an
    // exchange of names on Linux), and none is left beside the package.
    std::size_t beside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.root() / "out")) {
      EXPECT_EQ(entry.path().filename(), "package.zip") << entry.path();
      ++beside;
    }
    EXPECT_EQ(beside, 1u);
    EXPECT_EQ(testWith7z(archive_, password ? "pw" : "").status, 0);
    EXPECT_EQ(runCommand(bsdtarProgram() + " -xOf " + shellQuoted(archive_) + " info.dat").output,
              "registry-key:R\r\n");
    EXPECT_EQ(vorn_testing::readWithZipfile(archive_, "info.dat").output, "registry-key:R\r\n");
    // Python's zipfile cannot decrypt AES entries, so it reads a packed file only in the round
    // without a password. The manifest is plain in both.
    if (!password) {
      EXPECT_EQ(vorn_testing::readWithZipfile(archive_, "tree/sub/b.txt").output, std::string(50000, 'b'));
    }
  }
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
