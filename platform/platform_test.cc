// The platform layer on the system it was built for: what each caller
// relies on and could not see break from its own tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#include "../tests/support/native_names.h"
#include "../tests/support/scratch_dir.h"
#include "../tests/support/temporary_directory_override.h"
#include "platform/entry_names.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/open_file.h"
#include "platform/pages.h"
#include "platform/process_text.h"
#include "platform/temporary_directory.h"
#include "platform/unique_file.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::NewFilePermissions;
using vorn_testing::readFile;

class PlatformTest : public ::testing::Test {
 protected:
  vorn_testing::ScratchDir dir_;
};

// --- createUniqueFile --------------------------------------------------------

TEST_F(PlatformTest, UniqueFileNeverOpensANameThatIsTaken) {
  // No random characters: the one name possible is taken the second time.
  const std::string name = dir_.path("fixed.tmp");
  EXPECT_EQ(
      vorn_platform::createUniqueFile(dir_.path("fixed"), 0, ".tmp", NewFilePermissions::kOwnerOnly, nullptr),
      name);
  EXPECT_TRUE(fs::is_regular_file(name));
  EXPECT_EQ(fs::file_size(name), 0u);
  dir_.write("fixed.tmp", "someone's data");

  std::FILE* stream = nullptr;
  errno = 0;
  EXPECT_EQ(
      vorn_platform::createUniqueFile(dir_.path("fixed"), 0, ".tmp", NewFilePermissions::kDefault, &stream),
      "");
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(readFile(name), "someone's data");

#if !defined(_WIN32)
  // A link in the name's place is not followed, even one that points nowhere.
  fs::create_symlink(dir_.path("target"), dir_.path("link"));
  errno = 0;
  EXPECT_EQ(vorn_platform::createUniqueFile(dir_.path("link"), 0, "", NewFilePermissions::kDefault, nullptr),
            "");
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(fs::exists(dir_.path("target")));
#endif
}

TEST_F(PlatformTest, UniqueFileNamesHaveTheirShapeAndDiffer) {
  const std::string prefix = dir_.path("a.zip.dzip-");
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) {
    const std::string name =
        vorn_platform::createUniqueFile(prefix, 6, ".part", NewFilePermissions::kDefault, nullptr);
    ASSERT_EQ(name.size(), prefix.size() + 6 + 5) << name;
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    EXPECT_EQ(name.substr(prefix.size() + 6), ".part") << name;
    for (char c : name.substr(prefix.size(), 6))
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7')) << name;
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 100u);
}

TEST_F(PlatformTest, UniqueFileStreamWritesBinaryAndFailuresSetErrno) {
  std::FILE* stream = nullptr;
  const std::string name =
      vorn_platform::createUniqueFile(dir_.path("s-"), 6, "", NewFilePermissions::kDefault, &stream);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite("a\nb\r\n", 1, 5, stream), 5u);
  ASSERT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(readFile(name), "a\nb\r\n");  // no line-end translation on Windows

  stream = nullptr;
  errno = 0;
  EXPECT_EQ(vorn_platform::createUniqueFile(dir_.path("missing/s-"), 6, "", NewFilePermissions::kOwnerOnly,
                                            &stream),
            "");
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(stream, nullptr);
}

#if !defined(_WIN32)
TEST_F(PlatformTest, UniqueFileHonoursThePermissionsAskedFor) {
  const auto modeOf = [](const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
    return info.st_mode & 07777;
  };
  const mode_t old = ::umask(022);
  const std::string owner =
      vorn_platform::createUniqueFile(dir_.path("o-"), 6, "", NewFilePermissions::kOwnerOnly, nullptr);
  const std::string usual =
      vorn_platform::createUniqueFile(dir_.path("u-"), 6, "", NewFilePermissions::kDefault, nullptr);
  ::umask(0);
  const std::string open =
      vorn_platform::createUniqueFile(dir_.path("w-"), 6, "", NewFilePermissions::kDefault, nullptr);
  const std::string stillOwner =
      vorn_platform::createUniqueFile(dir_.path("p-"), 6, "", NewFilePermissions::kOwnerOnly, nullptr);
  ::umask(old);
  EXPECT_EQ(modeOf(owner), 0600u);
  EXPECT_EQ(modeOf(usual), 0644u);
  EXPECT_EQ(modeOf(open), 0666u);
  EXPECT_EQ(modeOf(stillOwner), 0600u);
}

TEST_F(PlatformTest, KeepPermissionsCopiesThoseOfTheFileBeingReplaced) {
  const std::string existing = dir_.write("archive.zip", "old");
  fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::FILE* stream = nullptr;
  const std::string replacement =
      vorn_platform::createUniqueFile(existing + ".", 6, "", NewFilePermissions::kOwnerOnly, &stream);
  ASSERT_NE(stream, nullptr);
  vorn_platform::keepPermissions(existing, stream);
  std::fclose(stream);
  struct stat info {};
  ASSERT_EQ(::stat(replacement.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // Nothing to keep: the new file stays as it was made.
  stream = nullptr;
  const std::string fresh =
      vorn_platform::createUniqueFile(dir_.path("new.zip."), 6, "", NewFilePermissions::kOwnerOnly, &stream);
  ASSERT_NE(stream, nullptr);
  vorn_platform::keepPermissions(dir_.path("new.zip"), stream);
  std::fclose(stream);
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}
#endif

// --- replaceFile, deleteFile, statFile ----------------------------------------

TEST_F(PlatformTest, DeleteFileRemovesFilesButNeverADirectory) {
  const std::string file = dir_.write("old.zip", "old");
  EXPECT_TRUE(vorn_platform::deleteFile(file));
  EXPECT_FALSE(fs::exists(file));
  errno = 0;
  EXPECT_FALSE(vorn_platform::deleteFile(file));
  EXPECT_EQ(errno, ENOENT);

  const std::string directory = dir_.path("dir.zip");
  fs::create_directory(directory);  // empty: remove() would take it
  EXPECT_FALSE(vorn_platform::deleteFile(directory));
  EXPECT_TRUE(fs::is_directory(directory));

#if !defined(_WIN32)
  const std::string target = dir_.write("target", "kept");
  fs::create_symlink(target, dir_.path("link.zip"));
  EXPECT_TRUE(vorn_platform::deleteFile(dir_.path("link.zip")));
  EXPECT_FALSE(fs::is_symlink(dir_.path("link.zip")));
  EXPECT_EQ(readFile(target), "kept");
#endif
}

TEST_F(PlatformTest, ReplaceFileTakesTheTargetsPlace) {
  const std::string from = dir_.write("new.part", "new");
  const std::string to = dir_.write("archive.zip", "old");
  EXPECT_TRUE(vorn_platform::replaceFile(from, to));
  EXPECT_EQ(readFile(to), "new");
  EXPECT_FALSE(fs::exists(from));
  errno = 0;
  EXPECT_FALSE(vorn_platform::replaceFile(from, to));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(readFile(to), "new");
}

// --- 64-bit offsets -------------------------------------------------------------

TEST_F(PlatformTest, OffsetsAndSizesPastFourGiB) {
  constexpr std::int64_t kFar = (std::int64_t{5} << 30) + 3;  // a sparse file
  const std::string name = dir_.path("big.bin");
  std::FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(vorn_platform::seekFile(out, kFar, SEEK_SET), 0);
  EXPECT_EQ(vorn_platform::tellFile(out), kFar);
  ASSERT_EQ(std::fputc('z', out), 'z');
  EXPECT_EQ(vorn_platform::tellFile(out), kFar + 1);
  ASSERT_EQ(std::fclose(out), 0);

  vorn_platform::FileStatus status;
  ASSERT_TRUE(vorn_platform::statFile(name, status));
  EXPECT_EQ(status.size, static_cast<std::uint64_t>(kFar + 1));
  const std::time_t now = std::time(nullptr);
  EXPECT_LE(status.modified, now + 5);
  EXPECT_GE(status.modified, now - 600);

  std::FILE* in = std::fopen(name.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(vorn_platform::seekFile(in, -1, SEEK_END), 0);
  EXPECT_EQ(vorn_platform::tellFile(in), kFar);
  EXPECT_EQ(std::fgetc(in), 'z');
  std::fclose(in);

  errno = 0;
  EXPECT_FALSE(vorn_platform::statFile(dir_.path("missing"), status));
  EXPECT_EQ(errno, ENOENT);
}

// --- copyFileStart ------------------------------------------------------------

TEST_F(PlatformTest, CopyFileStartLeavesBothStreamsWhereTheCopyByHandGoesOn) {
  std::string content;
  for (int i = 0; content.size() < (3u << 20); ++i) content += std::to_string(i) + ",";
  const std::string source = dir_.write("archive.zip", content);
  const std::size_t length = (1u << 20) + 17;

  std::FILE* from = std::fopen(source.c_str(), "rb");
  ASSERT_NE(from, nullptr);
  std::FILE* to = nullptr;
  const std::string copy =
      vorn_platform::createUniqueFile(source + ".", 6, ".part", NewFilePermissions::kDefault, &to);
  ASSERT_NE(to, nullptr);
  const std::int64_t inKernel = vorn_platform::copyFileStart(from, to, length);
  ASSERT_GE(inKernel, 0);
  ASSERT_LE(inKernel, static_cast<std::int64_t>(length));
  std::string rest(length - static_cast<std::size_t>(inKernel), '\0');
  ASSERT_EQ(std::fread(&rest[0], 1, rest.size(), from), rest.size());
  ASSERT_EQ(std::fwrite(rest.data(), 1, rest.size(), to), rest.size());
  ASSERT_GE(std::fputs("TAIL", to), 0);
  std::fclose(from);
  ASSERT_EQ(std::fclose(to), 0);
  EXPECT_TRUE(readFile(copy) == content.substr(0, length) + "TAIL") << "copied in the kernel: " << inKernel;
}

// --- pages -------------------------------------------------------------------------

TEST_F(PlatformTest, PagesAreWritableAndTheTailGoesBackAlone) {
  const std::size_t page = vorn_platform::pageSize();
  ASSERT_GT(page, 0u);
  ASSERT_EQ(page & (page - 1), 0u);
  auto* memory = static_cast<unsigned char*>(vorn_platform::mapPages(4 * page));
  ASSERT_NE(memory, nullptr);
  for (std::size_t i = 0; i < 4 * page; ++i) memory[i] = static_cast<unsigned char>(i);
  if (vorn_platform::unmapTail(memory, 4 * page, page)) {
#if !defined(_WIN32)
    // msync() fails with ENOMEM on a range that is no longer mapped.
    EXPECT_EQ(::msync(memory, page, MS_ASYNC), 0);
    errno = 0;
    EXPECT_NE(::msync(memory + page, page, MS_ASYNC), 0);
    EXPECT_EQ(errno, ENOMEM);
#endif
    EXPECT_EQ(memory[page - 1], static_cast<unsigned char>(page - 1));
    vorn_platform::unmapPages(memory, page);
  } else {
    EXPECT_EQ(memory[4 * page - 1], static_cast<unsigned char>(4 * page - 1));
    vorn_platform::unmapPages(memory, 4 * page);
  }
}

// --- names: paths, trees, entry names ----------------------------------------

// The sample names the code page has, as the library's 8-bit text, with
// their UTF-8.
std::vector<std::pair<std::string, std::string>> representableNames() {
  std::vector<std::pair<std::string, std::string>> names;
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    std::string native;
    if (vorn_testing::nativeFromUtf8(name.utf8, native)) names.push_back({native, name.utf8});
  }
  return names;
}

TEST_F(PlatformTest, ChildPathsJoinWithOneSeparator) {
  struct Case {
    std::string directory, name, expected;
  };
  std::vector<Case> cases = {
    {"", "a", "a"},
#if defined(_WIN32)
    {"dir", "a", "dir\\a"},
    {"dir\\", "a", "dir\\a"},
    {"dir/", "a", "dir/a"},
    {"C:", "a", "C:a"},
    {"C:\\", "a", "C:\\a"},
#else
    {"dir", "a", "dir/a"},
    {"dir/", "a", "dir/a"},
    {"/", "a", "/a"},
#endif
  };
  // A directory whose last character ends in the byte of '\\' in Shift-JIS
  // still takes a separator.
#if defined(_WIN32)
  const std::string separator = "\\";
#else
  const std::string separator = "/";
#endif
  for (const auto& name : representableNames())
    cases.push_back({name.first, "a", name.first + separator + "a"});
  for (const Case& c : cases)
    EXPECT_EQ(vorn_platform::childPath(c.directory, c.name), c.expected) << c.directory;
}

TEST_F(PlatformTest, AbsolutePathsNameTheirLastComponent) {
  // Each path, another that names the same place, and the last component.
  struct Case {
    std::string path, samePlace, last;
  };
  std::vector<Case> cases = {
    {dir_.path("a"), dir_.path("x/../a"), "a"},
    {dir_.path("a/"), dir_.path("./a/"), "a"},
    {dir_.path("a/b/../c"), dir_.path("a/c"), "c"},
    {dir_.path("a/./b"), dir_.path("a/b"), "b"},
#if defined(_WIN32)
    {"C:\\", "C:\\..", ""},
#else
    {"/", "/..", ""},
#endif
  };
  for (const auto& name : representableNames())
    cases.push_back(
        {dir_.root().string() + "/" + name.first, dir_.root().string() + "/x/../" + name.first, name.first});
  for (const Case& c : cases) {
    std::string absolute, last, again, alsoLast;
    ASSERT_TRUE(vorn_platform::absolutePath(c.path, absolute, last)) << c.path;
    EXPECT_EQ(last, c.last) << c.path;
    ASSERT_TRUE(vorn_platform::absolutePath(c.samePlace, again, alsoLast)) << c.samePlace;
    EXPECT_EQ(again, absolute) << c.samePlace;
    EXPECT_EQ(alsoLast, c.last) << c.samePlace;
  }
}

TEST_F(PlatformTest, EntryNamesAreTheUtf8OfTheNativeNames) {
  for (const auto& name : representableNames()) {
    std::string entry;
    ASSERT_TRUE(vorn_platform::entryNameFromNative(name.first + "/x.txt", entry));
    EXPECT_EQ(entry, name.second + "/x.txt");
    EXPECT_EQ(vorn_platform::entryNameForMessage(entry), name.first + "/x.txt");
  }
  std::string ascii;
  ASSERT_TRUE(vorn_platform::entryNameFromNative("tree/a b.txt", ascii));
  EXPECT_EQ(ascii, "tree/a b.txt");
}

TEST_F(PlatformTest, TreesListExamineOpenAndReplaceFilesOfEveryName) {
  // A folder of files named in each sample name, one of them nested past
  // 260 characters; every call finds them by their 8-bit names.
  std::string deep = "deep";
  while (deep.size() < 300) deep += "/" + std::string(60, 'd');
  const fs::path folder = dir_.root() / "tree";
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    fs::create_directories(folder / vorn_testing::pathFromUtf8(name.utf8));
    std::ofstream(folder / vorn_testing::pathFromUtf8(std::string(name.utf8) + ".txt"), std::ios::binary)
        << name.script;
  }
  fs::create_directories(folder / deep);
  const std::string tree = dir_.path("tree");

  std::vector<vorn_platform::DirectoryEntry> entries;
  ASSERT_TRUE(vorn_platform::listDirectory(tree, entries));
  EXPECT_EQ(entries.size(), 2 * std::size(vorn_testing::kSampleNames) + 1);
  std::set<std::string> listed;
  for (const auto& entry : entries)
    if (entry.representable) listed.insert(entry.name);
  for (const auto& name : representableNames()) {
    EXPECT_EQ(listed.count(name.first), 1u) << name.second;
    EXPECT_EQ(listed.count(name.first + ".txt"), 1u) << name.second;
  }

  for (const auto& name : representableNames()) {
    const std::string file = vorn_platform::childPath(tree, name.first + ".txt");
    vorn_platform::FileInfo info;
    ASSERT_TRUE(vorn_platform::examinePath(file, false, info)) << name.second;
    EXPECT_EQ(info.type, vorn_platform::FileType::kRegular);
    EXPECT_FALSE(info.link);
    ASSERT_TRUE(vorn_platform::examinePath(vorn_platform::childPath(tree, name.first), true, info));
    EXPECT_EQ(info.type, vorn_platform::FileType::kDirectory);

    // Created beside, written, replacing the file, deleted: all by name.
    std::FILE* stream = nullptr;
    const std::string fresh =
        vorn_platform::createUniqueFile(file + ".", 6, ".part", NewFilePermissions::kDefault, &stream);
    ASSERT_NE(stream, nullptr) << name.second;
    std::fputs("replaced", stream);
    std::fclose(stream);
    ASSERT_TRUE(vorn_platform::replaceFile(fresh, file)) << name.second;
    std::FILE* in = vorn_platform::openFile(file, "rb");
    ASSERT_NE(in, nullptr) << name.second;
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, in), 8u);
    std::fclose(in);
    EXPECT_STREQ(text, "replaced");
    vorn_platform::FileStatus status;
    ASSERT_TRUE(vorn_platform::statFile(file, status));
    EXPECT_EQ(status.size, 8u);
    EXPECT_TRUE(vorn_platform::deleteFile(file));
    ASSERT_TRUE(vorn_platform::examinePath(file, false, info));
    EXPECT_EQ(info.type, vorn_platform::FileType::kNone);
  }

  // Past MAX_PATH: the same calls.
  const std::string farFile = dir_.path("tree/" + deep) + "/far.txt";
  std::FILE* out = vorn_platform::openFile(farFile, "wb");
  ASSERT_NE(out, nullptr) << farFile.size();
  std::fputs("far", out);
  std::fclose(out);
  vorn_platform::FileInfo info;
  ASSERT_TRUE(vorn_platform::examinePath(farFile, true, info));
  EXPECT_EQ(info.size, 3u);
  ASSERT_TRUE(vorn_platform::listDirectory(dir_.path("tree/" + deep), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "far.txt");
  const std::string moved =
      vorn_platform::createUniqueFile(farFile + ".", 6, "", NewFilePermissions::kOwnerOnly, nullptr);
  ASSERT_FALSE(moved.empty());
  EXPECT_TRUE(vorn_platform::replaceFile(farFile, moved));
  EXPECT_TRUE(vorn_platform::deleteFile(moved));
  std::ifstream gone(vorn_platform::filesystemPath(farFile));
  EXPECT_FALSE(gone.is_open());
}

TEST_F(PlatformTest, TemporaryDirectoryNamedInEverySampleName) {
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    const std::string folder = std::string("tmp-") + name.utf8;
    fs::create_directories(dir_.root() / vorn_testing::pathFromUtf8(folder));
    const vorn_testing::Utf8TemporaryDirectoryOverride tmp(dir_.root().string() + "/" + folder);
    std::string directory;
    ASSERT_TRUE(vorn_platform::temporaryDirectory(directory)) << name.script;
    // A text of the code page (its 8.3 form where the code page lacks a
    // character) that names the folder itself.
    const std::string file = vorn_platform::createUniqueFile(vorn_platform::childPath(directory, "t-"), 6, "",
                                                             NewFilePermissions::kOwnerOnly, nullptr);
    ASSERT_FALSE(file.empty()) << directory;
    EXPECT_FALSE(fs::is_empty(dir_.root() / vorn_testing::pathFromUtf8(folder))) << directory;
    EXPECT_TRUE(vorn_platform::deleteFile(file));
  }
}

TEST_F(PlatformTest, EnvironmentVariablesAndArguments) {
  std::string value = "untouched";
  EXPECT_EQ(vorn_platform::environmentVariable("VORN_PLATFORM_TEST_UNSET", value),
            vorn_platform::Variable::kUnset);
  vorn_testing::setEnv("VORN_PLATFORM_TEST_SET", "a value");
  EXPECT_EQ(vorn_platform::environmentVariable("VORN_PLATFORM_TEST_SET", value),
            vorn_platform::Variable::kSet);
  EXPECT_EQ(value, "a value");
  vorn_testing::unsetEnv("VORN_PLATFORM_TEST_SET");

  char program[] = "program";
  char argument[] = "an argument";
  char* argv[] = {program, argument, nullptr};
  std::vector<std::string> arguments;
  std::string error;
  ASSERT_TRUE(vorn_platform::commandLineArguments(2, argv, arguments, error)) << error;
  ASSERT_FALSE(arguments.empty());  // on Windows the test program's own command line
  EXPECT_FALSE(arguments[0].empty());
}

}  // namespace
