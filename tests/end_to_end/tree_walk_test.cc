// Trees as the file system holds them, through the real writer: every name
// stored as its bytes, flagged UTF-8 only where it is UTF-8 (libzip took
// surrogates and overlong forms for UTF-8 and failed the package with
// "Invalid argument"); paths past PATH_MAX, which failed with "File name too
// long", packed within a small descriptor limit; and FIFOs and sockets left
// out of a tree with a report, refused as items. Read back with Python's
// zipfile (raw names, bit 11 of both headers) and bsdtar.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/posix_only.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/temporary_directory_override.h"
#include "vorn/vorn.h"

namespace {

namespace fs = std::filesystem;
using nimbo_core_library::vorn::File;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::ScratchDir;
using vorn_testing::shellQuoted;

#if !defined(_WIN32)  // the names and trees below are POSIX ones
std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

// Each entry as Python's zipfile finds it: its raw name in hex, then bit 11
// of the central header's flags and of the local header's.
std::map<std::string, std::string> rawNames(const std::string& archive) {
  static const char kScript[] =
      "import struct, sys, zipfile\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  name = i.filename.encode('utf-8', 'surrogateescape') if i.flag_bits & 0x800 else "
      "i.filename.encode('cp437')\n"
      "  local = struct.unpack_from('<H', data, i.header_offset + 6)[0]\n"
      "  print(name.hex(), (i.flag_bits >> 11) & 1, (local >> 11) & 1)\n";
  const auto listed = vorn_testing::runZipfileScript(kScript, archive);
  EXPECT_EQ(listed.status, 0) << listed.output;
  std::map<std::string, std::string> names;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = listed.output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = listed.output.substr(start, end - start);
    const std::string::size_type space = line.find(' ');
    names[line.substr(0, space)] = line.substr(space + 1);
  }
  return names;
}

#endif

class TreeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.root() / "tmp");
    tmp_ = std::make_unique<vorn_testing::TemporaryDirectoryOverride>(dir_.path("tmp"));
  }
  ScratchDir dir_;
  std::unique_ptr<vorn_testing::TemporaryDirectoryOverride> tmp_;
};

TEST_F(TreeWalkTest, EveryNameIsStoredAsItsBytesFlaggedUtf8OnlyWhereItIsUtf8) {
  VORN_SKIP_ON_WINDOWS("names that are no text: Windows names are text of the code page");
#if !defined(_WIN32)
  const struct {
    const char* what;
    std::string name;
    bool flagged;  // UTF-8 beyond ASCII, which needs no flag
  } names[] = {
      {"ASCII", "plain.txt", false},
      {"UTF-8", "caf\xc3\xa9", true},
      {"UTF-8 of four bytes", "\xf0\x9f\x8e\x89", true},
      {"an encoded surrogate", "sur\xed\xa0\x80", false},
      {"a low surrogate", "low\xed\xb0\x80", false},
      {"an overlong slash", "over\xc0\xaf", false},
      {"an overlong NUL", "nul\xc0\x80", false},
      {"an overlong three bytes", "three\xe0\x80\xaf", false},
      {"past U+10FFFF", "big\xf4\x90\x80\x80", false},
      {"Latin-1", "caf\xe9", false},
      {"a stray continuation byte", "stray\x80", false},
      {"a sequence cut at the end", "cut\xc3", false},
      {"a control byte", "bell\x07", false},
  };
  std::map<std::string, std::string> expected;
  for (const auto& n : names) {
    dir_.write("t/" + n.name, n.what);
    dir_.write("t/d" + n.name + "/in", n.what);  // as a directory, too
    const std::string flag = n.flagged ? "1 1" : "0 0";
    expected[hex("t/" + n.name)] = flag;
    expected[hex("t/d" + n.name + "/")] = flag;
    expected[hex("t/d" + n.name + "/in")] = flag;
  }
  expected[hex("t/")] = "0 0";
  // With a password and a manifest, added by a second call, too.
  for (const bool encrypted : {false, true}) {
    const std::string archive = dir_.path(encrypted ? "e.zip" : "p.zip");
    File package(File::Create, archive);
    package.insert(dir_.path("t"));
    if (encrypted) {
      package.password("pw");
      package.info()["k"] = "v";
    }
    ASSERT_TRUE(package.close()) << package.lastError();
    std::map<std::string, std::string> found = rawNames(archive);
    if (encrypted) {
      EXPECT_EQ(found[hex("info.dat")], "0 0");
    }
    found.erase(hex("info.dat"));
    EXPECT_EQ(found, expected) << (encrypted ? "encrypted" : "plain");
  }
  // bsdtar restores every name, byte for byte, and its content.
  fs::create_directory(dir_.root() / "out");
  const auto extracted = runCommand(vorn_testing::bsdtarProgram() + " -xf " +
                                    shellQuoted(dir_.path("p.zip")) + " -C " + shellQuoted(dir_.path("out")));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  for (const auto& n : names) {
    EXPECT_EQ(readFile(dir_.path("out/t/" + n.name)), n.what) << n.what;
    EXPECT_EQ(readFile(dir_.path("out/t/d" + n.name + "/in")), n.what) << n.what;
  }
#endif
}

#if !defined(_WIN32)
// `levels` directories of `component` below `root`, each made and entered
// by its name in the one above, as no path of that length can be given to
// the system; a file "f" in each holding its depth, a "side" directory
// holding a file beside every tenth, and a link at the bottom.
void makeDeepTree(const std::string& root, int levels, const std::string& component) {
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  for (int level = 0; level < levels; ++level) {
    const std::string depth = std::to_string(level);
    const int file = ::openat(at, "f", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, depth.data(), depth.size()), static_cast<ssize_t>(depth.size()));
    ::close(file);
    if (level % 10 == 0) {
      ASSERT_EQ(::mkdirat(at, "side", 0755), 0);
      const int side = ::openat(at, "side/x", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(side, 0);
      ::close(side);
    }
    ASSERT_EQ(::mkdirat(at, component.c_str(), 0755), 0);
    const int next = ::openat(at, component.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    ::close(at);
    at = next;
  }
  ASSERT_EQ(::symlinkat("f", at, "link"), 0);
  ::close(at);
}
#endif

TEST_F(TreeWalkTest, TreesDeeperThanAnyPathThatTheSystemTakesArePackedWithFewDescriptors) {
  VORN_SKIP_ON_WINDOWS("descriptor limits and openat(); Windows opens long paths through \\\\?\\");
#if !defined(_WIN32)
  // 300 levels of 20 bytes: the deepest path is past 6,000 bytes, where
  // PATH_MAX is 4,096.
  const std::string component(20, 'd');
  constexpr int kLevels = 300;
  makeDeepTree(dir_.path("deep"), kLevels, component);
  std::set<std::string> expected{"deep/"};
  std::string prefix = "deep/";
  for (int level = 0; level < kLevels; ++level) {
    expected.insert(prefix + "f");
    if (level % 10 == 0) expected.insert({prefix + "side/", prefix + "side/x"});
    prefix += component + "/";
    expected.insert(prefix);
  }
  expected.insert(prefix + "link");
  ASSERT_GT(prefix.size(), 6000u);

  // Within 24 descriptors, on one thread and on eight: the same bytes.
  std::string first;
  for (const unsigned threads : {0u, 8u}) {
    const std::string archive = dir_.path("deep-" + std::to_string(threads) + ".zip");
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit cap{24, 24};
      if (::setrlimit(RLIMIT_NOFILE, &cap) != 0) ::_exit(125);
      File package(File::Create, archive);
      package.threads(threads);
      package.insert(dir_.path("deep"));
      const bool written = package.close();
      if (!written) std::fprintf(stderr, "%s\n", package.lastError().c_str());
      ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << threads << " threads";
    if (first.empty())
      first = readFile(archive);
    else
      EXPECT_TRUE(readFile(archive) == first) << "the same bytes at any thread count";
  }
  const std::string archive = dir_.path("deep-0.zip");
  std::set<std::string> found;
  for (const auto& [name, flags] : rawNames(archive)) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < name.size(); i += 2)
      bytes += static_cast<char>(std::stoi(name.substr(i, 2), nullptr, 16));
    found.insert(bytes);
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(
      vorn_testing::readWithZipfile(archive, prefix.substr(0, prefix.size() - component.size() - 1) + "f")
          .output,
      std::to_string(kLevels - 1));
  const auto link = vorn_testing::readWithZipfile(archive, prefix + "link");
  EXPECT_EQ(link.output, "f");  // stored as the link it is
  const auto listed = runCommand(vorn_testing::bsdtarProgram() + " -tf " + shellQuoted(archive));
  ASSERT_EQ(listed.status, 0) << listed.output;
  EXPECT_EQ(static_cast<std::size_t>(std::count(listed.output.begin(), listed.output.end(), '\n')),
            expected.size());
#endif
}

#if !defined(_WIN32)
struct LeftOutLog {
  std::vector<std::string> lines;  // "what source name"
};

void logLeftOut(const dzip_progress* progress, void* context) {
  if (progress->left_out_source == nullptr) return;
  EXPECT_EQ(progress->entry_name, nullptr);
  static_cast<LeftOutLog*>(context)->lines.push_back(
      std::string(progress->left_out_what) + " " + progress->left_out_source + " " + progress->left_out_name);
}

// A socket bound at `path`, left there when the socket is closed.
bool makeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}
#endif

TEST_F(TreeWalkTest, FifosAndSocketsAreLeftOutOfATreeWithAReportAndRefusedAsItems) {
  VORN_SKIP_ON_WINDOWS("FIFOs and sockets as POSIX makes them");
#if !defined(_WIN32)
  dir_.write("sp/a.txt", "a");
  dir_.write("sp/sub/b.txt", "b");
  ASSERT_EQ(::mkfifo(dir_.path("sp/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir_.path("sp/sub/fifo").c_str(), 0600), 0);
  // A short path: a socket's must fit sockaddr_un.
  const std::string socketPath = dir_.path("sp/sock");
  ASSERT_TRUE(makeSocket(socketPath)) << socketPath;

  LeftOutLog log;
  dzip_set_progress(logLeftOut, &log);
  const std::string archive = dir_.path("sp.zip");
  const std::string items = "\"" + dir_.path("sp") + "\"";
  ArchiveCommand record = vorn_testing::addItemsRecord(archive, items, 5, nullptr);
  ::alarm(60);  // a FIFO opened to be read would wait for a writer
  EXPECT_EQ(dzip(&record), DZIP_OK) << dzip_last_error();
  ::alarm(0);
  dzip_set_progress(nullptr, nullptr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"FIFO " + dir_.path("sp/fifo") + " sp/fifo",
                                                 "socket " + socketPath + " sp/sock",
                                                 "FIFO " + dir_.path("sp/sub/fifo") + " sp/sub/fifo"}));
  std::set<std::string> found;
  for (const auto& entry : rawNames(archive)) found.insert(entry.first);
  EXPECT_EQ(found, (std::set<std::string>{hex("sp/"), hex("sp/a.txt"), hex("sp/sub/"), hex("sp/sub/b.txt")}));

  // Named as items, each fails the call, naming it, and nothing is written.
  for (const std::string& item : {dir_.path("sp/fifo"), socketPath}) {
    const std::string other = dir_.path("other.zip");
    const std::string named = "\"" + item + "\"";
    ArchiveCommand refused = vorn_testing::addItemsRecord(other, named, 5, nullptr);
    ::alarm(60);
    EXPECT_EQ(dzip(&refused), DZIP_E_ITEM) << item;
    ::alarm(0);
    EXPECT_NE(std::string(dzip_last_error()).find(item + "': not a regular file"), std::string::npos)
        << dzip_last_error();
    EXPECT_FALSE(fs::exists(other));
  }
#endif
}

}  // namespace
