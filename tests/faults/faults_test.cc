// Packages under faults: a full disk, a kill in the middle of a write, items
// changing underfoot, awkward archive paths, a failing manifest add.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dzip/dzip.h"
#if !defined(_WIN32)
#include "support/as_other_user.h"
#endif
#include "quillet/tempfile_allocator.h"
#include "support/child_process.h"
#include "support/posix_only.h"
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

using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;

namespace fs = std::filesystem;

bool sevenZipAccepts(const std::string& archive, const std::string& password = "") {
  return vorn_testing::testWith7z(archive, password).status == 0;
}

void writeRandom(const std::string& path, std::size_t bytes) {
  ASSERT_EQ(runCommand("head -c " + std::to_string(bytes) + " /dev/urandom > " + shellQuoted(path)).status,
            0);
}

using vorn_testing::namesIn;

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.root() / "tmp");
    tmp_ = std::make_unique<vorn_testing::TemporaryDirectoryOverride>(dir_.path("tmp"));
  }
  void TearDown() override {
    tmp_.reset();
    dzip_set_progress(nullptr, nullptr);
  }
  vorn_testing::ScratchDir dir_;
  std::unique_ptr<vorn_testing::TemporaryDirectoryOverride> tmp_;
};

// POSIX only, as the permissions below: a tmpfs mount and users, as this
// process can have them on Linux.
TEST_F(FaultTest, FullDiskFailsCloseAndLeavesNothing) {
  VORN_SKIP_ON_WINDOWS("mounts a small tmpfs from the test process, which only a Linux process can");
#if !defined(_WIN32)
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path small = dir_.root() / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  fs::create_directory(small / "tmp");
  tmp_->set((small / "tmp").string());
  const std::string big = dir_.path("big.bin");
  writeRandom(big, 3 << 20);  // random bytes do not compress below 1 MiB

  File package(File::Create, (small / "package.zip").string());
  package.insert(big);
  package.info()["k"] = "v";
  const bool written = package.close();
  const std::vector<std::string> left = namesIn(small);
  const bool tmpEmpty = fs::is_empty(small / "tmp");
  ::umount(small.c_str());
  EXPECT_FALSE(written);
  EXPECT_EQ(left, std::vector<std::string>{"tmp"});
  EXPECT_TRUE(tmpEmpty);
#endif
}

// Kills a writer at several points; the target must then hold nothing or a
// complete archive, and whatever else is left must carry the target's name.
// The next run to the same target then removes what the killed one left.
class KillTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    dir_.write("items/small.txt", "small");
    writeRandom(dir_.path("items/big.bin"), 24 << 20);
  }
  template <typename Start>
  void killAtSeveralPoints(Start start, const std::string& leftoverPrefix, const std::string& previous,
                           const std::string& manifest = "") {
    const std::string archive = dir_.path("out/package.zip");
    int killedBeforeTheEnd = 0;
    for (int delayMs : {0, 5, 20, 60, 150, 300, 600, 1000, 1600}) {
      fs::remove_all(dir_.root() / "out");
      fs::create_directory(dir_.root() / "out");
      if (!previous.empty()) dir_.write("out/package.zip", previous);
      vorn_testing::ChildProcess child = start(archive);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      if (child.killAndWait()) ++killedBeforeTheEnd;
      if (fs::exists(archive)) {
        const bool old = !previous.empty() && readFile(archive) == previous;
        EXPECT_TRUE(old || sevenZipAccepts(archive)) << "torn archive after " << delayMs << " ms";
        if (!old && !manifest.empty()) {
          EXPECT_EQ(vorn_testing::readWithZipfile(archive, "info.dat").output, manifest)
              << "a package without its manifest after " << delayMs << " ms";
        }
      }
      for (const std::string& name : namesIn(dir_.root() / "out")) {
        if (name != "package.zip") {
          EXPECT_EQ(name.rfind(leftoverPrefix, 0), 0u) << name;
        }
      }
      EXPECT_TRUE(start(archive).succeeds()) << "the run after a kill at " << delayMs << " ms";
      EXPECT_EQ(namesIn(dir_.root() / "out"), std::vector<std::string>{"package.zip"})
          << "left beside the package by the run killed at " << delayMs << " ms";
    }
    EXPECT_GT(killedBeforeTheEnd, 2) << "the writes were too quick to be interrupted";
  }
};

TEST_F(KillTest, KilledLibraryWriteLeavesNothingOrACompleteArchive) {
  const std::string items = dir_.path("items");
  killAtSeveralPoints(
      [&](const std::string& archive) {
#if defined(_WIN32)
        // No fork(): a program that writes the same package through File.
        return vorn_testing::ChildProcess::started(VORN_PACKAGE_WRITER_PATH, {archive, items});
#else
        return vorn_testing::ChildProcess::forked([&] {
          File package(File::Create, archive);
          package.insert(items);
          package.info().addCommand("c", "a");
          return package.close() ? 0 : 1;
        });
#endif
      },
      "package.zip.vorn-", "", "action0:a\r\ncommand0:c\r\n");
}

#if !defined(_WIN32)
// Waits until a working file in `dir` holds at least `bytes`; false when
// none did within half a minute.
bool workingFileReached(const fs::path& dir, std::uintmax_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored))
      if (entry.path().filename().string().find(".vorn-") != std::string::npos &&
          entry.file_size(ignored) >= bytes)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}
#endif

// Built only along with the tool (VORN_BUILD_TOOLS), whose path CMake passes.
#if defined(VORN_PACK_PATH)
TEST_F(KillTest, KilledToolLeavesThePreviousPackageOrTheNewOne) {
  const std::string items = dir_.path("items");
  // The tool replaces only a package.
  File earlier(File::Create, dir_.path("previous.zip"));
  earlier.insert(dir_.path("items/small.txt"));
  ASSERT_TRUE(earlier.close());
  const std::string previous = readFile(dir_.path("previous.zip"));
  killAtSeveralPoints(
      [&](const std::string& archive) {
        return vorn_testing::ChildProcess::started(VORN_PACK_PATH, {"--quiet", "--manifest", archive, items});
      },
      "package.zip.vorn-", previous);
}

TEST_F(KillTest, ToolStoppedBySignalMidWriteRemovesItsFilesAndExits128PlusTheSignal) {
  VORN_SKIP_ON_WINDOWS("sends signals to a child made with fork(), which Windows has neither of");
#if !defined(_WIN32)
  File earlier(File::Create, dir_.path("previous.zip"));
  earlier.insert(dir_.path("items/small.txt"));
  ASSERT_TRUE(earlier.close());
  const std::string previous = readFile(dir_.path("previous.zip"));
  const std::string items = dir_.path("items");
  const fs::path out = dir_.root() / "out";
  const std::string archive = (out / "package.zip").string();
  const std::string messages = dir_.path("stderr.txt");
  const struct {
    int number;
    const char* name;
  } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& signal : signals) {
    // As soon as the working file is there, and once the write is well on.
    for (const std::uintmax_t written :
         {std::uintmax_t{0}, std::uintmax_t{1} << 20, std::uintmax_t{8} << 20}) {
      const std::string when = std::string(signal.name) + " at " + std::to_string(written) + " bytes";
      fs::remove_all(out);
      fs::create_directory(out);
      dir_.write("out/package.zip", previous);
      const pid_t child = ::fork();
      if (child == 0) {
        if (!std::freopen(messages.c_str(), "w", stderr)) ::_exit(126);
        ::execl(VORN_PACK_PATH, VORN_PACK_PATH, "--set", "k=v", archive.c_str(), items.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      const bool midWrite = workingFileReached(out, written);
      ::kill(child, signal.number);
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(midWrite) << when << ": no working file grew to that size";
      ASSERT_TRUE(WIFEXITED(status)) << when;
      EXPECT_EQ(WEXITSTATUS(status), 128 + signal.number) << when;
      EXPECT_EQ(readFile(messages), "vorn-pack: stopped by " + std::string(signal.name) + "; " + archive +
                                        " is left as it was\n");
      EXPECT_EQ(namesIn(out), std::vector<std::string>{"package.zip"}) << when;
      EXPECT_TRUE(readFile(archive) == previous) << when;
      EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp")) << when;
    }
  }
#endif
}
#endif  // VORN_PACK_PATH

TEST_F(KillTest, ShutdownRemovesTheWorkingFilesOfRunningWritesAndStopsLaterOnes) {
  VORN_SKIP_ON_WINDOWS(
      "the shutdown is for good, so it runs in a child made with fork(), which Windows has not");
#if !defined(_WIN32)
  // In a child: the shutdown is for good.
  const std::string items = dir_.path("items");
  const fs::path out = dir_.root() / "out";
  fs::create_directory(out);
  const pid_t child = ::fork();
  if (child == 0) {
    bool written = true;
    std::thread writer([&] {
      File package(File::Create, (out / "package.zip").string());
      package.insert(items);
      written = package.close();
    });
    if (!workingFileReached(out, 1 << 20)) ::_exit(2);
    // As a tool stopped by a signal does: the writer's working files and the
    // package's own working file beside its path go.
    dzip_shutdown();
    TempfileAllocator::removeAllForShutdown();
    writer.join();
    if (written) ::_exit(3);
    if (!namesIn(out).empty()) ::_exit(4);
    // Later writes fail and create nothing, the empty archive's included.
    for (const char* item : {"items/small.txt", ""}) {
      File later(File::Create, (out / "later.zip").string());
      if (item[0] != '\0') later.insert(dir_.path(item));
      if (later.close()) ::_exit(5);
    }
    ::_exit(namesIn(out).empty() ? 0 : 6);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no working file, 3: written, 4: files left, 5: a later write, "
                                       "6: files left by later writes";
#endif
}

// A shutdown in the middle of a long write stops it, rather than letting it
// run on to fail at its end: the write reads no more than a little past
// where it was, at no worker threads and at several.
TEST_F(KillTest, ShutdownStopsAWriteInTheMiddle) {
  VORN_SKIP_ON_WINDOWS(
      "the shutdown is for good, so it runs in a child made with fork(), which Windows has not");
#if !defined(_WIN32)
  std::string text;
  for (unsigned n = 1; text.size() < (64u << 20); n = n * 1103515245u + 12345u)
    text += "entry" + std::to_string(n % 1000) + (n % 7 == 0 ? "\n" : " ");
  const std::string big = dir_.write("long/big.txt", text);
  for (const unsigned threads : {0u, 4u}) {
    const fs::path out = dir_.root() / ("out" + std::to_string(threads));
    fs::create_directory(out);
    const pid_t child = ::fork();
    if (child == 0) {
      // Every read the write makes, as a tool's hook hears of it.
      static std::atomic<std::uint64_t> read{0};
      dzip_set_progress([](const dzip_progress* progress, void*) { read = progress->bytes_done; }, nullptr);
      bool written = true;
      std::string error;
      std::thread writer([&] {
        File package(File::Create, (out / "package.zip").string());
        package.insert(big);
        package.compressionLevel(9);  // seconds of work
        package.threads(threads);
        written = package.close();
        error = package.lastError();
      });
      if (!workingFileReached(out, 1 << 20)) ::_exit(2);
      dzip_shutdown();
      const std::uint64_t atShutdown = read;
      writer.join();
      if (written) ::_exit(3);
      if (error.find("the writer was shut down") == std::string::npos) ::_exit(4);
      // What the workers had under way, a piece each, and no more.
      if (read > atShutdown + (std::uint64_t{threads} + 2) * (1u << 20)) ::_exit(5);
      ::_exit(namesIn(out).empty() ? 0 : 6);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << threads;
    EXPECT_EQ(WEXITSTATUS(status), 0) << threads
                                      << " threads; 2: no working file, 3: written, 4: another "
                                         "reason, 5: read on, 6: files left";
  }
#endif
}

TEST_F(FaultTest, ItemDeletedBeforeCloseFailsNamingIt) {
  const std::string item = dir_.write("gone.txt", "soon gone");
  File package(File::Create, dir_.path("package.zip"));
  package.insert(item);
  fs::remove(item);
  EXPECT_FALSE(package.close());
  EXPECT_NE(std::string(dzip_last_error()).find("gone.txt"), std::string::npos) << dzip_last_error();
  EXPECT_FALSE(fs::exists(dir_.path("package.zip")));
}

TEST_F(FaultTest, UnreadableItemFailsNamingIt) {
  VORN_SKIP_ON_WINDOWS(
      "POSIX permission bits and the user nobody (Windows has ItemLockedByAnotherProgramFailsNamingIt)");
#if !defined(_WIN32)
  const std::string item = dir_.write("work/secret.txt", "no access");
  const std::string archive = dir_.path("work/package.zip");
  tmp_->set(dir_.path("work"));
  const int status = vorn_testing::runUnprivileged(dir_.root(), [&] {
    ::chmod(item.c_str(), 0);
    File package(File::Create, archive);
    package.insert(item);
    if (package.close()) return 1;
    if (std::string(dzip_last_error()).find("secret.txt") == std::string::npos) return 2;
    if (std::string(dzip_last_error()).find("Permission denied") == std::string::npos) return 3;
    return fs::exists(archive) ? 4 : 0;
  });
  EXPECT_EQ(status, 0);
#endif
}

#if defined(_WIN32)
TEST_F(FaultTest, ItemLockedByAnotherProgramFailsNamingIt) {
  // Windows' counterpart of an unreadable file: one held open by another
  // program that shares it with no one.
  const std::string item = dir_.write("work/secret.txt", "no access");
  const std::string archive = dir_.path("work/package.zip");
  const std::wstring wide(item.begin(), item.end());
  HANDLE lock = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  File package(File::Create, archive);
  package.insert(item);
  const bool written = package.close();
  CloseHandle(lock);
  EXPECT_FALSE(written);
  EXPECT_NE(std::string(dzip_last_error()).find("secret.txt"), std::string::npos) << dzip_last_error();
  EXPECT_NE(std::string(dzip_last_error()).find("'" + item + "' is in use by another program"),
            std::string::npos)
      << dzip_last_error();
  EXPECT_FALSE(fs::exists(archive));
}
#endif

// The progress hook runs while a file is being read: a moment to change it.
struct Change {
  std::string path;
  bool grow;
  bool done = false;
  bool rewrite = false;  // in place, at the same size, in place of growing or shrinking
};

void changeOnce(const dzip_progress* progress, void* context) {
  auto& change = *static_cast<Change*>(context);
  if (change.done || progress->bytes_done == 0) return;
  change.done = true;
  if (change.rewrite) {
    // Later than the file's last change by more than the coarse clock's
    // step, which file change times follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::FILE* file = std::fopen(change.path.c_str(), "r+b");
    const std::string other(8 << 20, 'x');
    std::fwrite(other.data(), 1, other.size(), file);
    std::fclose(file);
  } else if (change.grow) {
    std::FILE* file = std::fopen(change.path.c_str(), "ab");
    std::fputs("more bytes", file);
    std::fclose(file);
  } else {
    fs::resize_file(change.path, 10);
  }
}

TEST_F(FaultTest, FileGrowingOrShrinkingWhilePackedFailsRatherThanStoringACutEntry) {
  // Large files are streamed, so they can change while they are read.
  for (const bool grow : {true, false}) {
    const std::string item = dir_.path("changing.bin");
    writeRandom(item, 12 << 20);
    Change change{item, grow};
    dzip_set_progress(changeOnce, &change);
    File package(File::Create, dir_.path("package.zip"));
    package.insert(item);
    EXPECT_FALSE(package.close()) << (grow ? "grow" : "shrink");
    dzip_set_progress(nullptr, nullptr);
    EXPECT_TRUE(change.done);
    EXPECT_NE(std::string(dzip_last_error()).find(grow ? "grew" : "shrank"), std::string::npos)
        << dzip_last_error();
    EXPECT_FALSE(fs::exists(dir_.path("package.zip")));
    EXPECT_EQ(namesIn(dir_.root()).size(), 2u) << "only tmp/ and the item remain";
  }
}

// A file rewritten in place at its size was stored with old and new bytes
// mixed, and no word: its change time tells it.
TEST_F(FaultTest, FileRewrittenInPlaceWhilePackedFailsNamingIt) {
  // Random bytes are stored, read by libzip; text is deflated in pieces.
  for (const bool text : {false, true}) {
    const std::string item = dir_.path("rewritten.bin");
    if (text)
      dir_.write("rewritten.bin", std::string(12 << 20, 't'));
    else
      writeRandom(item, 12 << 20);
    Change change{item, false};
    change.rewrite = true;
    dzip_set_progress(changeOnce, &change);
    File package(File::Create, dir_.path("package.zip"));
    package.insert(item);
    EXPECT_FALSE(package.close()) << (text ? "text" : "random");
    dzip_set_progress(nullptr, nullptr);
    EXPECT_TRUE(change.done);
    const std::string error = dzip_last_error();
    EXPECT_NE(error.find("rewritten.bin"), std::string::npos) << error;
    EXPECT_NE(error.find(": the file was changed while it was being packed"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir_.path("package.zip")));
    EXPECT_EQ(fs::file_size(item), std::uintmax_t{12} << 20);
  }
}

TEST_F(FaultTest, SmallFileChangedAfterItWasReadGivesAConsistentArchive) {
  // Small files are read whole before they are written: a later change
  // cannot tear the entry, which holds the content as it was read.
  for (const bool grow : {true, false}) {
    const std::string item = dir_.path("small.bin");
    writeRandom(item, 100000);
    const std::string before = readFile(item);
    Change change{item, grow};
    dzip_set_progress(changeOnce, &change);
    File package(File::Create, dir_.path("package.zip"));
    package.insert(item);
    const bool written = package.close();
    dzip_set_progress(nullptr, nullptr);
    if (!written) continue;  // failing is sound too
    ASSERT_TRUE(sevenZipAccepts(dir_.path("package.zip")));
    const auto extracted = runCommand(vorn_testing::bsdtarProgram() + " -xOf " +
                                      shellQuoted(dir_.path("package.zip")) + " small.bin");
    EXPECT_EQ(extracted.output, before) << (grow ? "grow" : "shrink");
  }
}

#if !defined(_WIN32)
// The progress hook runs once the first file of a tree has been read: a
// moment after the tree was listed and before the second file is opened.
struct Swap {
  std::function<void()> replace;
  bool done = false;
};

void swapOnce(const dzip_progress* progress, void* context) {
  auto& swap = *static_cast<Swap*>(context);
  if (swap.done || progress->bytes_done == 0) return;
  swap.done = true;
  swap.replace();
}
#endif

TEST_F(FaultTest, FileSwappedAfterItWasListedFailsTheItemWithoutFollowingOrWaiting) {
  VORN_SKIP_ON_WINDOWS("symbolic links and FIFOs as POSIX makes them, and alarm()");
#if !defined(_WIN32)
  const std::string secret = dir_.write("secret.txt", "SECRET-OF-SOMEONE-ELSE");
  const std::string fifo = dir_.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::function<void(const std::string&)> swapIn;
  } swaps[] = {
      {"a link to a file outside",
       [&](const std::string& b) { fs::remove(b), fs::create_symlink(secret, b); }},
      {"a FIFO", [](const std::string& b) { fs::remove(b), ::mkfifo(b.c_str(), 0600); }},
      {"a link to a FIFO", [&](const std::string& b) { fs::remove(b), fs::create_symlink(fifo, b); }},
      {"another file", [&](const std::string& b) { fs::rename(dir_.write("other", "other"), b); }},
      {"its directory for a link to one outside",
       [&](const std::string&) {
         fs::rename(dir_.path("tree"), dir_.path("tree-old"));
         fs::create_directory_symlink(fs::path(secret).parent_path() / "outside", dir_.path("tree"));
       }},
  };
  dir_.write("outside/b", "SECRET-OF-SOMEONE-ELSE");
  // Small files are read whole by the deflate jobs, large ones streamed.
  for (const std::size_t size : {std::size_t{1000}, std::size_t{9} << 20}) {
    for (const auto& swap : swaps) {
      const std::string what = std::string(swap.what) + ", " + std::to_string(size) + " bytes";
      fs::remove_all(dir_.root() / "tree");
      fs::remove_all(dir_.root() / "tree-old");
      dir_.write("tree/a", std::string(1000, 'a'));
      dir_.write("tree/b", std::string(size, 'b'));
      const std::string b = dir_.path("tree/b");
      Swap hook{[&] { swap.swapIn(b); }};
      dzip_set_progress(swapOnce, &hook);
      File package(File::Create, dir_.path("package.zip"));
      package.insert(dir_.path("tree"));
      ::alarm(60);  // an open that waited on the FIFO would end the test here
      const bool written = package.close();
      ::alarm(0);
      dzip_set_progress(nullptr, nullptr);
      EXPECT_TRUE(hook.done) << what;
      // Files are opened through the handle of the directory listed, which
      // a rename does not move: what is read there is the very file listed
      // (and the swap is refused where the handle has to be opened again).
      if (written && std::string(swap.what).rfind("its directory", 0) == 0) {
        const auto extracted = runCommand(vorn_testing::bsdtarProgram() + " -xOf " +
                                          shellQuoted(dir_.path("package.zip")) + " tree/b");
        EXPECT_TRUE(extracted.output == std::string(size, 'b')) << what;
        continue;
      }
      EXPECT_FALSE(written) << what;
      const std::string reason = dzip_last_error();
      EXPECT_NE(reason.find("tree/b"), std::string::npos) << what << ": " << reason;
      EXPECT_NE(reason.find("replaced"), std::string::npos) << what << ": " << reason;
      EXPECT_FALSE(fs::exists(dir_.path("package.zip"))) << what;
    }
  }
#endif
}

TEST_F(FaultTest, ArchivePathProblems) {
  const std::string item = dir_.write("item.txt", "item");

  // A directory in its place stays, and close() fails.
  fs::create_directory(dir_.path("dir.zip"));
  File package(File::Create, dir_.path("dir.zip"));
  package.insert(item);
  EXPECT_FALSE(package.close());
  EXPECT_TRUE(fs::is_directory(dir_.path("dir.zip")));

  // A missing parent directory: nothing is created.
  package.create(dir_.path("missing/package.zip"));
  package.insert(item);
  EXPECT_FALSE(package.close());
  EXPECT_FALSE(fs::exists(dir_.path("missing")));

  VORN_SKIP_ON_WINDOWS("the rest needs a dangling symbolic link and a folder read-only to the user nobody");
#if !defined(_WIN32)
  // A dangling link in its place is replaced by the archive.
  fs::create_symlink(dir_.path("nowhere.zip"), dir_.path("link.zip"));
  package.create(dir_.path("link.zip"));
  package.insert(item);
  EXPECT_TRUE(package.close());
  EXPECT_FALSE(fs::is_symlink(dir_.path("link.zip")));
  EXPECT_TRUE(sevenZipAccepts(dir_.path("link.zip")));
  EXPECT_FALSE(fs::exists(dir_.path("nowhere.zip")));

  // A read-only directory: nothing is written, and nothing is left.
  const std::string locked = dir_.path("locked");
  fs::create_directory(locked);
  dir_.write("locked/tmp/.keep", "");
  const int status = vorn_testing::runUnprivileged(dir_.root(), [&] {
    tmp_->set(locked + "/tmp");
    ::chmod(locked.c_str(), 0555);
    File readOnly(File::Create, locked + "/package.zip");
    readOnly.insert(item);
    if (readOnly.close()) return 1;
    return fs::exists(locked + "/package.zip") ? 2 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(namesIn(locked), std::vector<std::string>{"tmp"});
#endif
}

#if !defined(_WIN32)  // resource limits (setrlimit) in a child (fork())
// A limit on a child process's descriptors or address space, and what is
// left of that.
struct ResourceLimit {
  int resource;
  rlim_t limit;
  const char* name;
};
#endif

TEST_F(FaultTest, WorkerThreadsFallBackToFewerWhenResourcesRunShort) {
  VORN_SKIP_ON_WINDOWS(
      "resource limits (setrlimit) in a child made with fork(), which Windows has neither of");
#if !defined(_WIN32)
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers need address space and descriptors of their own (a pipe
  // to tell whether memory can be read), and report falsely without them.
  GTEST_SKIP() << "the sanitizers cannot run under these limits";
#endif
  // Enough files deflated in memory that 64 workers at once want more
  // descriptors, threads and memory than the limits leave; one file is
  // streamed.
  std::mt19937 random(7);
  for (int i = 0; i < 150; ++i) {
    std::string bytes(100000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    dir_.write("items/f" + std::to_string(i) + ".bin", bytes);
  }
  writeRandom(dir_.path("items/big.bin"), 10 << 20);
  const ResourceLimit limits[] = {{RLIMIT_NOFILE, 16, "16 descriptors"},
                                  {RLIMIT_AS, rlim_t{500000} << 10, "500,000 KiB of address space"}};
  for (const ResourceLimit& limit : limits) {
    const std::string archive = dir_.path("package.zip");
    fs::remove(archive);
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit cap{limit.limit, limit.limit};
      if (::setrlimit(limit.resource, &cap) != 0) ::_exit(125);
      File package(File::Create, archive);
      package.threads(64);
      package.insert(dir_.path("items"));
      package.info()["k"] = "v";
      const bool written = package.close();
      if (!written) std::fprintf(stderr, "%s\n", dzip_last_error());
      ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << limit.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << limit.name;
    EXPECT_TRUE(sevenZipAccepts(archive)) << limit.name;
    const auto extracted =
        runCommand(vorn_testing::bsdtarProgram() + " -xOf " + shellQuoted(archive) + " items/f149.bin");
    EXPECT_TRUE(extracted.output == readFile(dir_.path("items/f149.bin"))) << limit.name;
    EXPECT_EQ(namesIn(dir_.root()).size(), 3u) << "tmp/, items/ and the package only";
    EXPECT_TRUE(fs::is_empty(dir_.root() / "tmp"));
  }
#endif
}

TEST_F(FaultTest, ArchiveNamesUpToTheNameLimitAreWritten) {
  // The working file beside the archive adds 17 bytes to its name; it is cut
  // short where the name limit (255 bytes here) would not take them.
  const std::string item = dir_.write("item.txt", "item");
  for (const std::size_t length : {238u, 239u, 250u, 255u}) {
    const fs::path out = dir_.root() / ("out" + std::to_string(length));
    fs::create_directory(out);
    const std::string archive = (out / (std::string(length - 4, 'n') + ".zip")).string();
    File package(File::Create, archive);
    package.insert(item);
    package.info()["k"] = "v";  // a second write, beside the archive written first
    EXPECT_TRUE(package.close()) << length << ": " << dzip_last_error();
    EXPECT_TRUE(sevenZipAccepts(archive)) << length;
    EXPECT_EQ(namesIn(out), std::vector<std::string>{fs::path(archive).filename().string()}) << length;
  }
}

#if !defined(_WIN32)  // the shutdown is for good: a child of its own (fork())
// The manifest add fails once the archive itself is written (here the
// writer is shut down as it adds the manifest): nothing is left at the
// path, whose old archive was deleted first, and no working file beside it.
TEST_F(FaultTest, FailedManifestAddLeavesNothingAtThePathAndNoWorkingFile) {
  const std::string item = dir_.write("items/item.txt", "item");
  const fs::path out = dir_.root() / "out";
  fs::create_directory(out);
  dir_.write("out/package.zip", "previous package");
  const pid_t child = ::fork();
  if (child == 0) {
    dzip_set_progress(
        [](const dzip_progress* progress, void*) {
          if (progress->entry_name != nullptr && std::string(progress->entry_name) == "info.dat")
            dzip_shutdown();
        },
        nullptr);
    File package(File::Create, (out / "package.zip").string());
    package.insert(item);
    package.info()["k"] = "v";
    if (package.close()) ::_exit(1);
    if (package.lastError().find("cannot add the manifest") == std::string::npos) ::_exit(2);
    if (!namesIn(out).empty()) ::_exit(3);
    ::_exit(fs::is_empty(dir_.root() / "tmp") ? 0 : 4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another reason, 3: files left, 4: temporary file left";
}
#endif

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
