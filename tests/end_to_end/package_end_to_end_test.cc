// Packages built through File and the real archive writer, read back with
// 7z, bsdtar and Python's zipfile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "dzip/dzip.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

using vorn_testing::bsdtarProgram;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::sevenZipProgram;
using vorn_testing::shellQuoted;
using vorn_testing::testWith7z;

// True when one line of a zipfile listing names `name`.
bool listed(const std::string& listing, const std::string& name) {
  return ("\n" + listing).find("\n" + name + "\t") != std::string::npos;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = dir_.path("tree");
    dir_.write("tree/a.txt", "alpha\n");
    dir_.write("tree/sub/b.txt", std::string(50000, 'b'));
    std::filesystem::create_directories(dir_.root() / "tree/empty");
    loose_ = dir_.write("loose file.txt", "loose\n");
    archive_ = dir_.path("out/package.zip");
    std::filesystem::create_directories(dir_.root() / "out");
  }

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
  ASSERT_TRUE(package.close());

  const auto listing = vorn_testing::listWithZipfile(archive_);
  ASSERT_EQ(listing.status, 0) << listing.output;
  for (const char* name :
       {"tree/", "tree/a.txt", "tree/empty/", "tree/sub/", "tree/sub/b.txt", "loose file.txt", "info.dat"})
    EXPECT_TRUE(listed(listing.output, name)) << name << " in\n" << listing.output;

  const auto test = testWith7z(archive_);
  EXPECT_EQ(test.status, 0) << test.output;

  const auto extracted = dir_.path("x");
  const auto bsdtar = runCommand("mkdir " + shellQuoted(extracted) + " && " + bsdtarProgram() + " -xf " +
                                 shellQuoted(archive_) + " -C " + shellQuoted(extracted));
  ASSERT_EQ(bsdtar.status, 0) << bsdtar.output;
  EXPECT_EQ(readFile(extracted + "/tree/a.txt"), "alpha\n");
  EXPECT_EQ(readFile(extracted + "/tree/sub/b.txt"), std::string(50000, 'b'));
  EXPECT_EQ(readFile(extracted + "/loose file.txt"), "loose\n");
  EXPECT_TRUE(std::filesystem::is_directory(extracted + "/tree/empty"));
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
  EXPECT_NE(details.find("Path = tree/a.txt\nFolder = -\nSize = 6"), std::string::npos) << details;
  // Every file entry is AES-256; info.dat is the one plain deflated entry.
  std::size_t aes = 0;
  for (std::size_t at = 0; (at = details.find("Method = AES-256 Deflate", at)) != std::string::npos; ++at)
    ++aes;
  EXPECT_EQ(aes, 2u) << details;
  const auto manifestBlock = details.substr(details.find("Path = info.dat"));
  EXPECT_NE(manifestBlock.find("Encrypted = -"), std::string::npos) << manifestBlock;

  EXPECT_EQ(testWith7z(archive_, "correct horse").status, 0);
  const auto wrong = testWith7z(archive_, "wrong");
  EXPECT_NE(wrong.status, 0) << wrong.output;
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
  ASSERT_TRUE(package.close());
  EXPECT_EQ(readFile(archive_), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(testWith7z(archive_).status, 0);
  const auto none = vorn_testing::listWithZipfile(archive_);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.output, "");

  package.create(archive_);  // the old archive is replaced
  package.info();
  ASSERT_TRUE(package.close());
  const auto onlyManifest = vorn_testing::listWithZipfile(archive_);
  EXPECT_EQ(onlyManifest.status, 0) << onlyManifest.output;
  EXPECT_EQ(onlyManifest.output.substr(0, 9), "info.dat\t");
  EXPECT_EQ(onlyManifest.output.find('\n'), onlyManifest.output.size() - 1);
}

TEST_F(EndToEndTest, ReplacesAnOldArchiveAndStoresARepeatedPathOnce) {
  dir_.write("out/package.zip", "an old package");
  File package(File::Create, archive_);
  package.insert(loose_);
  package.insert(loose_);
  package.insert(dir_.root().string() + "/./loose file.txt");
  ASSERT_TRUE(package.close());
  const auto listing = vorn_testing::listWithZipfile(archive_);
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_TRUE(listed(listing.output, "loose file.txt"));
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
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
  EXPECT_NE(listing.output.find(std::string("dated.txt\t0\t8\t1\t") + stamp), std::string::npos)
      << listing.output;
#if !defined(_WIN32)
  EXPECT_NE(listing.output.find("gr\\xfc\\xdfe.txt\t2048\t"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("caf\\xe9.txt\t0\t"), std::string::npos) << listing.output;
#endif
}

TEST_F(EndToEndTest, DeflateWorkersGiveTheSameEntriesAsTheCallersThread) {
  // Sizes around the in-memory limit and more data than the workers' memory
  // budget, text and random bytes, an empty file.
  const std::size_t sizes[] = {0, 1, 5000, 3 << 20, 7 << 20, (8 << 20) + 1, 9 << 20, 200000};
  std::filesystem::create_directories(dir_.root() / "mixed");
  int n = 0;
  for (std::size_t size : sizes) {
    const std::string name = "mixed/f" + std::to_string(n++);
    if (n % 2 == 0) {
      ASSERT_EQ(
          runCommand("head -c " + std::to_string(size) + " /dev/urandom > " + shellQuoted(dir_.path(name)))
              .status,
          0);
    } else {
      std::string text;
      while (text.size() < size) text += "line " + std::to_string(text.size()) + " of some text\n";
      dir_.write(name, text.substr(0, size));
    }
  }
  std::string listings[2];
  for (int threaded = 0; threaded < 2; ++threaded) {
    dzip_set_threads(threaded ? 6 : 0);
    File package(File::Create, archive_);
    package.insert(dir_.path("mixed"));
    package.password(threaded ? "pw" : "");
    package.info()["k"] = "v";
    const bool written = package.close();
    dzip_set_threads(0);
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
    listings[threaded] = runCommand(sevenZipProgram() + " l -slt -ppw " + shellQuoted(archive_) +
                                    " | grep -E '^(Path|Size) ='")
                             .output;
  }
  EXPECT_EQ(listings[0], listings[1]);
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
