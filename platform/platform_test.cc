// The platform layer on the system it was built for: what each caller
// relies on and could not see break from its own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "../tests/support/scratch_dir.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/pages.h"
#include "platform/processors.h"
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

// --- processors -----------------------------------------------------------------

#if defined(__linux__)
TEST(ProcessorsTest, FollowTheAffinityMaskNotTheMachine) {
  // In a child, so the test process keeps its own mask: pinned to one
  // processor, then to two where the machine has them.
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(vorn_platform::usableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
  for (std::size_t want : {std::size_t{1}, std::size_t{2}}) {
    if (allowed.size() < want) continue;
    const pid_t child = ::fork();
    if (child == 0) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < want; ++i) CPU_SET(allowed[i], &some);
      if (::sched_setaffinity(0, sizeof some, &some) != 0) ::_exit(2);
      ::_exit(vorn_platform::usableProcessors() == want ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << want << " processor(s)";
  }
}
#endif

// --- crypto ---------------------------------------------------------------------

std::string hex(const unsigned char* data, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(CryptoTest, Pbkdf2MatchesThePublishedVectors) {
  struct Vector {
    std::string password, salt;
    unsigned rounds;
    std::string key;  // hex
  };
  const Vector vectors[] = {
      // RFC 6070 (its 16,777,216-round case is left out for time).
      {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
      // RFC 3962: passwords of one SHA-1 block and longer (hashed first).
      {std::string(64, 'X'), "pass phrase equals block size", 1200,
       "139c30c0966bc32ba55fdbf212530ac9c5ec59f1a452f5cc9ad940fea0598ed1"},
      {std::string(65, 'X'), "pass phrase exceeds block size", 1200,
       "9ccad6d468770cd51b10e6a68721be611a8b4d282601db3b36be9246915ec82a"},
  };
  for (const Vector& v : vectors) {
    const vorn_platform::Pbkdf2HmacSha1 kdf(v.password);
    unsigned char key[64] = {};
    const std::size_t length = v.key.size() / 2;
    ASSERT_TRUE(kdf.derive(bytes(v.salt), v.salt.size(), v.rounds, key, length)) << v.key;
    EXPECT_EQ(hex(key, length), v.key) << v.password.size() << "-byte password, " << v.rounds << " rounds";
  }
}

TEST(CryptoTest, HmacSha1MatchesThePublishedVectorsGivenInPieces) {
  struct Vector {
    std::string key, data, digest;
  };
  const Vector vectors[] = {
      // RFC 2202, test cases 1, 2 and 6 (a key longer than a block).
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Vector& v : vectors) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, v.data.size()}) {
      vorn_platform::HmacSha1 hmac(bytes(v.key), v.key.size());
      ASSERT_TRUE(hmac.ok());
      for (std::size_t at = 0; at < v.data.size(); at += piece)
        hmac.update(bytes(v.data) + at, std::min(piece, v.data.size() - at));
      unsigned char digest[vorn_platform::HmacSha1::kDigestLength];
      ASSERT_TRUE(hmac.finish(digest));
      EXPECT_EQ(hex(digest, sizeof digest), v.digest) << v.data << " in pieces of " << piece;
    }
  }
}

TEST(CryptoTest, Aes256EncryptsEachBlockOnItsOwn) {
  // FIPS-197, appendix C.3, twice over and in place: equal blocks give equal
  // ciphertext, with nothing chained between them.
  unsigned char key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i);
  unsigned char blocks[32];
  for (int i = 0; i < 32; ++i) blocks[i] = static_cast<unsigned char>((i % 16) * 0x11);
  vorn_platform::Aes256 aes(key);
  ASSERT_TRUE(aes.ok());
  ASSERT_TRUE(aes.encryptBlocks(blocks, blocks, 2));
  EXPECT_EQ(hex(blocks, 32),
            "8ea2b7ca516745bfeafc49904b496089"
            "8ea2b7ca516745bfeafc49904b496089");
}

TEST(CryptoTest, SecureRandomFillsEveryByteAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    unsigned char salt[16];
    ASSERT_TRUE(vorn_platform::secureRandom(salt, sizeof salt));
    EXPECT_TRUE(seen.insert(hex(salt, sizeof salt)).second);
  }
  // Over 1,000 draws every byte position takes many values.
  std::set<unsigned char> first;
  for (const std::string& s : seen)
    first.insert(static_cast<unsigned char>(std::stoi(s.substr(0, 2), nullptr, 16)));
  EXPECT_GT(first.size(), 200u);
}

}  // namespace
