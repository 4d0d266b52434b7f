// Packages that cannot be written, through File and the real writer: what
// is refused and why (lastError()), and that a refusal loses nothing: the
// earlier archive stays byte for byte, no working or temporary file is left,
// and the package keeps its state so it can be mended and closed again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "support/as_other_user.h"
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

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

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
    ASSERT_TRUE(earlier.close());
    earlier_ = readFile(archive_);
  }

  // The earlier package byte for byte, nothing beside it, nothing in TMPDIR.
  void expectNothingTouched(const std::string& what) {
    EXPECT_EQ(readFile(archive_), earlier_) << what;
    EXPECT_EQ(namesIn(dir_.root() / "out"), std::vector<std::string>{"package.zip"}) << what;
    EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp")) << what;
  }

  vorn_testing::ScratchDir dir_;
  std::unique_ptr<vorn_testing::TemporaryDirectoryOverride> tmp_;
  std::string item_, archive_, earlier_;
};

// A manifest far larger than the memory left: the destructor writes it as a
// stream, without building a second copy of it first.
TEST_F(PackageFailureTest, DestructorStreamsAHugeManifestUnderAMemoryLimit) {
#if defined(VORN_UNDER_ASAN)
  GTEST_SKIP() << "RLIMIT_AS cannot be used under AddressSanitizer";
#endif
  constexpr std::size_t kBig = 64u << 20;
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
}

// Out of memory inside the destructor's close(): the package is dropped,
// the process goes on, and nothing on disk was touched.
TEST_F(PackageFailureTest, DestructorDropsAPackageThatRunsOutOfMemory) {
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
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
