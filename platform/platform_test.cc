// The platform layer on the system it was built for: what each caller
// relies on and could not see break from its own tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#include "../tests/support/scratch_dir.h"
#include "platform/file_identity.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/pages.h"
#include "platform/printable_text.h"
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

// --- fileIdentity ------------------------------------------------------------

TEST_F(PlatformTest, FileIdentityTellsTheSameFileFromAnother) {
  const std::string file = dir_.write("archive.zip", "zip");
  const std::string twin = dir_.write("twin.zip", "zip");  // same content, another file
  vorn_platform::FileIdentity a, again, other;
  ASSERT_TRUE(vorn_platform::fileIdentity(file, a));
  ASSERT_TRUE(vorn_platform::fileIdentity(dir_.path("./archive.zip"), again));
  ASSERT_TRUE(vorn_platform::fileIdentity(twin, other));
  EXPECT_EQ(a, again);
  EXPECT_NE(a, other);
#if !defined(_WIN32)
  // A link and a second name lead to the file itself.
  fs::create_symlink(file, dir_.path("link.zip"));
  fs::create_hard_link(file, dir_.path("hard.zip"));
  vorn_platform::FileIdentity viaLink, viaHardLink;
  ASSERT_TRUE(vorn_platform::fileIdentity(dir_.path("link.zip"), viaLink));
  ASSERT_TRUE(vorn_platform::fileIdentity(dir_.path("hard.zip"), viaHardLink));
  EXPECT_EQ(viaLink, a);
  EXPECT_EQ(viaHardLink, a);
#endif
  // A file written in its place under its name is another file.
  ASSERT_TRUE(vorn_platform::replaceFile(twin, file));
  vorn_platform::FileIdentity replaced;
  ASSERT_TRUE(vorn_platform::fileIdentity(file, replaced));
  EXPECT_EQ(replaced, other);
  errno = 0;
  EXPECT_FALSE(vorn_platform::fileIdentity(dir_.path("missing"), replaced));
  EXPECT_EQ(errno, ENOENT);
}

// --- printableText -------------------------------------------------------------

TEST(PrintableTextTest, ControlBytesAreEscapedAndTextIsKept) {
  const struct {
    std::string text, printed;
  } cases[] = {
    {"plain name.txt", "plain name.txt"},
    {"C:\\dir\\file", "C:\\dir\\file"},
    {"esc\x1b[31mred", "esc\\x1b[31mred"},
    {"bell\a tab\t lf\n cr\r", "bell\\x07 tab\\x09 lf\\x0a cr\\x0d"},
    {std::string("nul\0", 4) + "del\x7f", "nul\\x00del\\x7f"},
    {"\x01start", "\\x01start"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6"},  // UTF-8 kept
    {"latin-1 \xe9t\xe9", "latin-1 \xe9t\xe9"},  // bytes of another encoding above 0x9F kept
    {"already \\x1b escaped", "already \\x1b escaped"},
#if defined(_WIN32)
    // Code page text: 0x80-0x9F are characters (CP1252) or lead bytes (CP932).
    {"csi \x9b"
     "31m \xc2\x9b"
     "1m",
     "csi \x9b"
     "31m \xc2\x9b"
     "1m"},
#else
    // C1 controls: U+009B (CSI) in UTF-8, and a lone 0x9B as Latin-1
    // terminals read it.
    {"csi \xc2\x9b"
     "31m",
     "csi \\xc2\\x9b31m"},
    {"csi \x9b"
     "31m",
     "csi \\x9b31m"},
    {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},   // U+00A0 is not a control
    {"cut \xe2\x82", "cut \xe2\\x82"},  // a character cut short
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorn_platform::printableText(c.text), c.printed) << c.printed;
    EXPECT_EQ(vorn_platform::printableText(c.printed), c.printed) << "escaping twice: " << c.printed;
  }
}

}  // namespace
