// Packages that cannot be written, through File and the real writer: what
// is refused and why (lastError()), and that a refusal loses nothing: the
// earlier archive stays byte for byte, no working or temporary file is left,
// and the package keeps its state so it can be mended and closed again.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#if !defined(_WIN32)
#include "support/as_other_user.h"
#endif
#include "support/posix_only.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"
#include "support/temporary_directory_override.h"
#include "vorn/vorn.h"

// AddressSanitizer reserves terabytes of shadow memory up front, so a limit
// on the address space makes every allocation fail; the memory-limit tests
// cannot run under it.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_UNDER_ASAN 1
#endif
#endif

namespace nimbo_core_library {
namespace vorn {
namespace {

namespace fs = std::filesystem;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;

using vorn_testing::namesIn;

#if !defined(_WIN32)  // fork() and resource limits
// Runs `body` in a child process and returns its exit status, or -(signal)
// when it was killed by one (an abort from std::terminate gives -SIGABRT).
int inChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

// Lets this process's address space grow by at most `headroom` bytes beyond
// what it uses now.
bool limitAddressSpaceGrowth(std::uint64_t headroom) {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(statm >> pages)) return false;
  const std::uint64_t inUse = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(inUse + headroom);
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

#endif

// The reason for a temporary folder that cannot be used: the folder as the
// system names it, and the variable it came from.
std::string unusableTemporaryDirectory(const std::string& folder, const std::string& why) {
#if defined(_WIN32)
  return "the temporary directory '" + folder + "\\' named by TMP cannot be used: " + why;
#else
  return "the temporary directory '" + folder + "' named by TMPDIR cannot be used: " + why;
#endif
}

class PackageFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.root() / "tmp");
    fs::create_directories(dir_.root() / "out");
    tmp_ = std::make_unique<vorn_testing::TemporaryDirectoryOverride>(dir_.path("tmp"));
    item_ = dir_.write("in/item.txt", "the item\n");
    archive_ = dir_.path("out/package.zip");
    // A real earlier package, which every refusal must leave as it is.
    File earlier(File::Create, archive_);
    earlier.insert(dir_.write("in/earlier.txt", "the earlier package\n"));
    earlier.info()["earlier"] = "yes";
    ASSERT_TRUE(earlier.close()) << earlier.lastError();
    earlier_ = readFile(archive_);
  }

  // The earlier package byte for byte, nothing beside it, nothing in TMPDIR.
  void expectNothingTouched(const std::string& what) {
    EXPECT_TRUE(readFile(archive_) == earlier_) << what << ": the earlier package changed";
    EXPECT_EQ(namesIn(dir_.root() / "out"), std::vector<std::string>{"package.zip"}) << what;
    EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp")) << what;
  }

  vorn_testing::ScratchDir dir_;
  std::unique_ptr<vorn_testing::TemporaryDirectoryOverride> tmp_;
  std::string item_, archive_, earlier_;
};

// Each row spoils an otherwise good package (an item, a password, a manifest
// entry). close() must refuse it with its reason, touch nothing, and keep
// the package as it was, so that once mended it is written in full.
TEST_F(PackageFailureTest, RefusalsKeepTheEarlierPackageAndThePackageAsItWas) {
  const struct {
    const char* what;
    std::function<void(File&, vorn_testing::ScratchDir&)> spoil;
    std::string reason;               // lastError() after "ARCHIVE: "
    std::function<void(File&)> mend;  // null when the entry cannot be mended
    std::string mendedManifest;
  } cases[] = {
      {"an injected command line", [](File& p, auto&) { p.info()["title"] = "x\r\ncommand0:evil.exe"; },
       "the manifest entry 'title' cannot be stored: its value holds a line break, which would start another "
       "line",
       [](File& p) { p.info()["title"] = "x"; }, "good:C:\\setup.exe\r\ntitle:x\r\n"},
      {"a line feed in the registry key", [](File& p, auto&) { p.info().registryKey("HKLM\\App\n"); },
       "the manifest entry 'registry-key' cannot be stored: its value holds a line break, which would start "
       "another line",
       [](File& p) { p.info().registryKey("HKLM\\App"); },
       "good:C:\\setup.exe\r\nregistry-key:HKLM\\App\r\n"},
      {"a NUL in a command", [](File& p, auto&) { p.info().addCommand(std::string("run\0.exe", 8), "go"); },
       "the manifest entry 'command0' cannot be stored: its value holds a NUL byte, which would end the line "
       "for many readers",
       [](File& p) { p.info()["command0"] = "run.exe"; },
       "action0:go\r\ncommand0:run.exe\r\ngood:C:\\setup.exe\r\n"},
      {"a colon in a key", [](File& p, auto&) { p.info()["a:b"] = "x"; },
       "the manifest entry 'a:b' cannot be stored: its key holds a colon, which would end the key early",
       nullptr, ""},
      {"a quotation mark in an item",
       [](File& p, vorn_testing::ScratchDir& d) {
         // Both files exist: a list that split the name would pack them.
         d.write("in/a", "not this");
         d.write("in/b", "nor this");
         p.insert(d.write("in/a\" \"b", "trap"));
       },
       "cannot pack '" + dir_.path("in/a\" \"b") + "': a file name holding a quotation mark cannot be packed",
       nullptr, ""},
      // Refused by the writer only after the old package was gone, before.
      {"a file stored as info.dat beside the manifest",
       [](File& p, vorn_testing::ScratchDir& d) { p.insert(d.write("in/info.dat", "not the manifest")); },
       "cannot pack '" + dir_.path("in/info.dat") +
           "': it would be stored as 'info.dat', the name of the package's manifest, which is added beside "
           "it",
       nullptr, ""},
      {"an empty item", [](File& p, auto&) { p.insert(""); },
       "cannot pack an item with an empty name: it names no file", nullptr, ""},
      {"level 10", [](File& p, auto&) { p.compressionLevel(10); },
       "the compression level is 10, and must be 0 to 9", [](File& p) { p.compressionLevel(9); },
       "good:C:\\setup.exe\r\n"},
  };
  for (const auto& c : cases) {
    File package(File::Create, archive_);
    package.insert(item_);
    package.password("pw");
    File::Info& manifest = package.info();
    manifest["good"] = "C:\\setup.exe";
    c.spoil(package, dir_);

    EXPECT_FALSE(package.close()) << c.what;
    EXPECT_EQ(package.lastError(), archive_ + ": " + c.reason) << c.what;
    expectNothingTouched(c.what);
    EXPECT_EQ(&package.info(), &manifest) << c.what;
    if (!c.mend) continue;

    c.mend(package);
    ASSERT_TRUE(package.close()) << c.what << ": " << package.lastError();
    EXPECT_EQ(package.lastError(), "");
    EXPECT_EQ(vorn_testing::testWith7z(archive_, "pw").status, 0) << c.what;
    EXPECT_EQ(runCommand(vorn_testing::bsdtarProgram() + " -xOf " + shellQuoted(archive_) +
                         " --passphrase pw item.txt")
                  .output,
              "the item\n")
        << c.what;
    const auto text = vorn_testing::readWithZipfile(archive_, "info.dat");
    EXPECT_EQ(text.output, c.mendedManifest) << c.what;
    EXPECT_EQ(namesIn(dir_.root() / "out"), std::vector<std::string>{"package.zip"}) << c.what;
    EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp")) << c.what;
    // Back to the earlier package for the next row.
    dir_.write("out/package.zip", earlier_);
  }
}

// A temporary directory that cannot be used is found before the old archive
// is deleted: nothing is lost, and the same package closes once it is mended.
TEST_F(PackageFailureTest, UnusableTemporaryDirectoryIsRefusedBeforeTheOldArchiveIsDeleted) {
  dir_.write("not-a-directory", "");
  const struct {
    const char* what;
    std::string tmpdir;
    std::string reason;
  } cases[] = {
      {"missing", dir_.path("missing"),
       "cannot create the manifest's temporary file: " +
           unusableTemporaryDirectory(dir_.path("missing"), "No such file or directory")},
      {"a file", dir_.path("not-a-directory"),
       "cannot create the manifest's temporary file: " +
           unusableTemporaryDirectory(dir_.path("not-a-directory"), "Not a directory")},
  };
  for (const auto& c : cases) {
    File package(File::Create, archive_);
    package.insert(item_);
    package.info()["k"] = "v";
    tmp_->set(c.tmpdir);
    EXPECT_FALSE(package.close()) << c.what;
    EXPECT_EQ(package.lastError(), archive_ + ": " + c.reason) << c.what;
    tmp_->set(dir_.path("tmp"));
    expectNothingTouched(c.what);
    ASSERT_TRUE(package.close()) << package.lastError();
    EXPECT_EQ(vorn_testing::readWithZipfile(archive_, "info.dat").output, "k:v\r\n");
    dir_.write("out/package.zip", earlier_);
  }

  VORN_SKIP_ON_WINDOWS(
      "the rest needs a folder read-only to the user nobody, as POSIX permission bits make it");
#if !defined(_WIN32)
  // A directory the user cannot write to (as nobody, when run as root).
  const std::string locked = dir_.path("locked");
  fs::create_directory(locked);
  const int status = vorn_testing::runUnprivileged(dir_.root(), [&] {
    ::chmod(locked.c_str(), 0555);
    tmp_->set(locked);
    File package(File::Create, archive_);
    package.info()["k"] = "v";
    if (package.close()) return 1;
    const std::string expected = archive_ +
                                 ": cannot create the manifest's temporary file: cannot create a file in '" +
                                 locked + "': Permission denied";
    if (package.lastError() != expected) return std::fprintf(stderr, "%s\n", package.lastError().c_str()), 2;
    return readFile(archive_) == earlier_ ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
  expectNothingTouched("unwritable temporary directory");
#endif
}

// A temporary file that cannot be written in full (here: over the file size
// limit) is not handed on, and costs nothing either.
TEST_F(PackageFailureTest, ManifestTooLargeForItsTemporaryFileIsRefusedBeforeTheOldArchiveIsDeleted) {
  VORN_SKIP_ON_WINDOWS(
      "a file size limit (setrlimit) in a child made with fork(), which Windows has neither of");
#if !defined(_WIN32)
  const int status = inChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 256 << 10;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    File package(File::Create, archive_);
    package.insert(item_);
    package.info()["big"] = std::string(1 << 20, 'v');
    if (package.close()) return 1;
    const std::string& error = package.lastError();
    const std::string start = archive_ + ": cannot write the manifest's temporary file '" + dir_.path("tmp/");
    if (error.rfind(start, 0) != 0 || error.find("': File too large") != error.size() - 17)
      return std::fprintf(stderr, "%s\n", error.c_str()), 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  expectNothingTouched("file size limit");
#endif
}

// After the old archive is deleted the package is reset, whatever the
// outcome; the reason names the package and carries the writer's own.
TEST_F(PackageFailureTest, FailuresPastTheDeletionSayWhyAndLeaveNoPartialArchive) {
  // A missing item: the writer fails and leaves no archive.
  File package(File::Create, archive_);
  package.insert(dir_.path("in/missing"));
  package.info()["k"] = "v";
  EXPECT_FALSE(package.close());
  EXPECT_EQ(package.lastError(),
            archive_ + ": cannot read '" + dir_.path("in/missing") + "': No such file or directory");
  EXPECT_TRUE(namesIn(dir_.root() / "out").empty());
  EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp"));

  // Success clears the reason.
  package.create(archive_);
  package.insert(item_);
  EXPECT_TRUE(package.close());
  EXPECT_EQ(package.lastError(), "");
}

// A package whose folder is missing, or is a file, is refused before the
// old archive is deleted, in words that name the folder.
TEST_F(PackageFailureTest, PackageInAFolderThatIsNotThereSaysSo) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_.root() / "out");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"nodir/package.zip", "the folder 'nodir' does not exist"},
      {"package.zip/package.zip", "'package.zip' is not a folder"},
  };
  for (const auto& c : cases) {
    File package(File::Create, c.path);
    package.insert(item_);
    package.info()["k"] = "v";
    EXPECT_FALSE(package.close()) << c.path;
    EXPECT_EQ(package.lastError(), c.path + ": " + c.reason);
  }
  fs::current_path(before);
  expectNothingTouched("a missing folder");
}

TEST_F(PackageFailureTest, DirectoryInTheArchivesPlaceIsNotDeleted) {
  const std::string directory = dir_.path("out/dir.zip");
  fs::create_directory(directory);
  File package(File::Create, directory);
  package.insert(item_);
  package.info()["k"] = "v";
  EXPECT_FALSE(package.close());
  EXPECT_EQ(package.lastError(), directory + ": cannot delete the old archive: Is a directory");
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(fs::is_empty(directory));
  EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp"));
}

// A long path used to push the reason past the end of a fixed buffer.
TEST_F(PackageFailureTest, LongPathsDoNotHideTheReason) {
  std::string missing = dir_.path("in");
  while (missing.size() < 3000) missing += "/" + std::string(200, 'm');
  File package(File::Create, archive_);
  package.insert(missing);
  EXPECT_FALSE(package.close());
  EXPECT_EQ(package.lastError(), archive_ + ": cannot read '" + missing + "': No such file or directory");
}

// TMPDIR may be relative, even to a directory whose name begins with a
// quotation mark: the manifest's temporary file is handed to the writer by
// its absolute path, which a bare item list cannot mistake for quoted items.
TEST_F(PackageFailureTest, RelativeTemporaryDirectoryBeginningWithAQuotationMarkWorks) {
  VORN_SKIP_ON_WINDOWS("a folder named with a quotation mark, which no Windows name may hold");
  fs::create_directory(dir_.root() / "\"x");
  const fs::path before = fs::current_path();
  fs::current_path(dir_.root());
  tmp_->set("\"x");
  File package(File::Create, archive_);
  package.insert(item_);
  package.info()["k"] = "v";
  const bool written = package.close();
  fs::current_path(before);
  ASSERT_TRUE(written) << package.lastError();
  EXPECT_EQ(vorn_testing::readWithZipfile(archive_, "info.dat").output, "k:v\r\n");
  EXPECT_TRUE(fs::is_empty(dir_.root() / "\"x"));
}

// A manifest far larger than the memory left: the destructor writes it as a
// stream, without building a second copy of it first.
TEST_F(PackageFailureTest, DestructorStreamsAHugeManifestUnderAMemoryLimit) {
  VORN_SKIP_ON_WINDOWS(
      "an address-space limit (setrlimit) in a child made with fork(), which Windows has neither of");
#if !defined(_WIN32)
#if defined(VORN_UNDER_ASAN)
  GTEST_SKIP() << "RLIMIT_AS cannot be used under AddressSanitizer";
#endif
  constexpr std::size_t kBig = 32u << 20;
  const int status = inChild([&] {
    {
      File package(File::Create, archive_);
      package.insert(item_);
      package.info()["big"] = std::string(kBig, 'v');
      if (!limitAddressSpaceGrowth(kBig / 2)) return 2;
    }  // the destructor closes the package
    return 0;
  });
  ASSERT_EQ(status, 0) << "the child ended with " << status;
  static const char kCheck[] =
      "import sys, zipfile\n"
      "d = zipfile.ZipFile(sys.argv[1]).read('info.dat')\n"
      "print(len(d), d == b'big:' + b'v' * int(sys.argv[2]) + b'\\r\\n')\n";
  const auto checked = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kCheck) + " " +
                                  shellQuoted(archive_) + " " + std::to_string(kBig));
  EXPECT_EQ(checked.output, std::to_string(kBig + 6) + " True\n");
  EXPECT_EQ(vorn_testing::testWith7z(archive_).status, 0);
  EXPECT_EQ(namesIn(dir_.root() / "out"), std::vector<std::string>{"package.zip"});
  EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp"));
#endif
}

// Out of memory inside the destructor's close(): the package is dropped,
// the process goes on, and nothing on disk was touched.
TEST_F(PackageFailureTest, DestructorDropsAPackageThatRunsOutOfMemory) {
  VORN_SKIP_ON_WINDOWS(
      "an address-space limit (setrlimit) in a child made with fork(), which Windows has neither of");
#if !defined(_WIN32)
#if defined(VORN_UNDER_ASAN)
  GTEST_SKIP() << "RLIMIT_AS cannot be used under AddressSanitizer";
#endif
  const int status = inChild([&] {
    {
      File package(File::Create, archive_);
      // 64 items of 1 MiB: listing them needs 64 MiB more.
      for (int i = 0; i < 64; ++i) package.insert(std::string(1u << 20, 'a' + i % 26));
      package.info()["k"] = "v";
      if (!limitAddressSpaceGrowth(16u << 20)) return 2;
    }
    return 0;
  });
  EXPECT_EQ(status, 0) << "the child ended with " << status;
  expectNothingTouched("out of memory in the destructor");
#endif
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
