// The platform layer on the system it was built for: what each caller
// relies on and could not see break from its own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/crypto.h"
#include "platform/directory_listing.h"
#include "platform/entry_names.h"
#include "platform/entry_status.h"
#include "platform/file_identity.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/listed_file.h"
#include "platform/local_time.h"
#include "platform/open_file.h"
#include "platform/pages.h"
#include "platform/pattern.h"
#include "platform/printable_text.h"
#include "platform/process_text.h"
#include "platform/processors.h"
#include "platform/temporary_directory.h"
#include "platform/unique_file.h"
#include "support/native_names.h"
#include "support/scratch_dir.h"
#include "support/temporary_directory_override.h"
#include "support/time_zone_override.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::EntryKind;
using vorn_platform::EntryStatus;
using vorn_platform::ListedFileOpen;
using vorn_platform::NewFilePermissions;
using vorn_testing::readFile;

// The test framework builds a new fixture object for each test, so each one works in a scratch
// folder object of its own and can use plain names such as "file.txt" again.
class PlatformTest : public ::testing::Test {
 protected:
  vorn_testing::ScratchDir dir_;
};

// A stream's position with 64-bit offsets, to check seekFile() against.
std::int64_t positionOf(std::FILE* stream) {
#if defined(_WIN32)
  return ::_ftelli64(stream);
#else
  // off_t differs in width between builds; the cast gives callers one type to compare with. A
  // failure comes through as -1.
  return static_cast<std::int64_t>(::ftello(stream));
#endif
}

// --- createUniqueFile --------------------------------------------------------

TEST_F(PlatformTest, UniqueFileNeverOpensANameThatIsTaken) {
  // No random characters: the one name possible is taken the second time.
  const std::string name = dir_.path("fixed.tmp");
  // With no random characters the prefix and suffix are the whole name, which makes the outcome
  // predictable: the first call must succeed, and any later one can only draw the same name again.
  EXPECT_EQ(
      vorn_platform::createUniqueFile(dir_.path("fixed"), 0, ".tmp", NewFilePermissions::kOwnerOnly, nullptr),
      name);
  EXPECT_TRUE(fs::is_regular_file(name));
  EXPECT_EQ(fs::file_size(name), 0u);
  // The file gets content, so that a call that truncated or reused it would be found out by the
  // last comparison.
  dir_.write("fixed.tmp", "someone's data");

  std::FILE* stream = nullptr;
  // A call that succeeds may leave an old value in errno, so it is cleared before a call that is
  // meant to fail; the value checked afterwards then comes from that call.
  errno = 0;
  // Each of the up to 64 draws gives the taken name, so the call has to give up with EEXIST
  // instead of trying for ever, and must leave `stream` null.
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
  // Creating through the link would succeed and make "target" appear. The link itself has to count
  // as a taken name, which the missing target confirms below.
  EXPECT_EQ(vorn_platform::createUniqueFile(dir_.path("link"), 0, "", NewFilePermissions::kDefault, nullptr),
            "");
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(fs::exists(dir_.path("target")));
#endif
}

TEST_F(PlatformTest, UniqueFileNamesHaveTheirShapeAndDiffer) {
  const std::string prefix = dir_.path("a.zip.dzip-");
  std::set<std::string> names;
  // The files stay in place during the loop, so a name drawn a second time is taken and must be
  // drawn again. That the 100 names differ thus follows from exclusive creation and does not rest
  // on the luck of drawing from 32^6 names.
  for (int i = 0; i < 100; ++i) {
    const std::string name =
        vorn_platform::createUniqueFile(prefix, 6, ".part", NewFilePermissions::kDefault, nullptr);
    // Six random characters and the five of ".part".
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

#if !defined(_WIN32)
TEST_F(PlatformTest, UniqueFilesBesideLongNamesFitTheNameLimit) {
  // The single "x" shifts the two-byte characters to odd offsets, so one of them fills bytes 237
  // and 238. A cut after 238 bytes would split it, and the name has to end after 237.
  std::string accented = "x";  // then 250 bytes of two-byte UTF-8 characters
  for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";
  // 255 bytes is the name limit of the file systems the tests run on.
  const struct {
    std::string file, marker, suffix;
    // The limit of 255 less what is always whole: ".dzip-" (6), the random characters (6) and
    // ".part" (5) leave 238. ".vorn-pack-" (11) with 6 random characters and no suffix also takes
    // 17, so it leaves the same.
    std::size_t kept;  // bytes of the file's name that the new name keeps
  } cases[] = {
      {std::string(221, 'a'), ".vorn-pack-", "", 221},           // fits as it is
      {std::string(238, 'b'), ".dzip-", ".part", 238},           // fits to the byte
      {std::string(239, 'c'), ".dzip-", ".part", 238},           // one byte over
      {std::string(250, 'd') + ".zip", ".dzip-", ".part", 238},  // a 254-byte name
      {std::string(255, 'e'), ".vorn-pack-", "", 238},
      {accented, ".dzip-", ".part", 237},  // byte 238 would split a character
  };
  for (const auto& c : cases) {
    std::FILE* stream = nullptr;
    const std::string path = vorn_platform::createUniqueFileBeside(dir_.path(c.file), c.marker, 6, c.suffix,
                                                                   NewFilePermissions::kDefault, &stream);
    // Checked before the name is looked at, because on failure the returned name is empty and
    // substr() below would throw.
    ASSERT_NE(stream, nullptr) << c.file.size() << " bytes: " << std::strerror(errno);
    std::fclose(stream);
    EXPECT_TRUE(fs::is_regular_file(path));
    const std::string name = fs::path(path).filename().string();
    // For the accented name this is 237 + 6 + 6 + 5 = 254, one byte under the limit; the other
    // names that are cut come out at exactly 255.
    EXPECT_EQ(name.size(), c.kept + c.marker.size() + 6 + c.suffix.size()) << name;
    EXPECT_EQ(name.substr(0, c.kept + c.marker.size()), c.file.substr(0, c.kept) + c.marker) << name;
    EXPECT_EQ(name.substr(name.size() - c.suffix.size()), c.suffix) << name;
  }
}
#else
TEST_F(PlatformTest, UniqueFilesBesideLongPathsFitThePathLimit) {
  // The ANSI calls take paths of at most MAX_PATH - 1 (259) characters.
  const std::string directory = fs::absolute(dir_.root()).string() + "\\";
  // Leaves at least 51 characters for the file's name at a length of 250, and keeps the
  // subtraction below, which is unsigned, from wrapping round.
  ASSERT_LT(directory.size(), 200u);
  for (const std::size_t length : {std::size_t{250}, std::size_t{259}}) {
    // Filled up so that the whole path is exactly `length` characters long: one path somewhat
    // below the limit and one right at it, neither with room for 17 more.
    const std::string file = directory + std::string(length - directory.size(), 'f');
    std::FILE* stream = nullptr;
    const std::string path = vorn_platform::createUniqueFileBeside(file, ".dzip-", 6, ".part",
                                                                   NewFilePermissions::kDefault, &stream);
    ASSERT_NE(stream, nullptr) << length << ": " << std::strerror(errno);
    std::fclose(stream);
    // Both lengths end at the limit. The marker, the random characters and the suffix take 17
    // characters, so the first 242 of the original path are kept and the rest of its name is cut
    // away.
    EXPECT_EQ(path.size(), 259u) << path;
    EXPECT_EQ(path.substr(0, path.size() - 17), file.substr(0, path.size() - 17)) << path;
    EXPECT_EQ(path.substr(path.size() - 17, 6), ".dzip-") << path;
    EXPECT_EQ(path.substr(path.size() - 5), ".part") << path;
  }
}
#endif

TEST_F(PlatformTest, UniqueFileStreamWritesBinaryAndFailuresSetErrno) {
  std::FILE* stream = nullptr;
  const std::string name =
      vorn_platform::createUniqueFile(dir_.path("s-"), 6, "", NewFilePermissions::kDefault, &stream);
  ASSERT_NE(stream, nullptr);
  // A lone '\n' and a "\r\n" are both in the data: in text mode Windows would put a '\r' before
  // each '\n' and make seven bytes of these five.
  ASSERT_EQ(std::fwrite("a\nb\r\n", 1, 5, stream), 5u);
  ASSERT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(readFile(name), "a\nb\r\n");  // no line-end translation on Windows

  stream = nullptr;
  errno = 0;
  // A missing folder is not cured by drawing another name, so the error has to be ENOENT as the
  // system gave it and not the EEXIST of names used up.
  EXPECT_EQ(vorn_platform::createUniqueFile(dir_.path("missing/s-"), 6, "", NewFilePermissions::kOwnerOnly,
                                            &stream),
            "");
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(stream, nullptr);
}

#if !defined(_WIN32)
TEST_F(PlatformTest, UniqueFileHonoursThePermissionsAskedFor) {
  // The mask drops the file type from st_mode and keeps the permission bits along with
  // set-user-ID, set-group-ID and sticky, so a stray special bit would fail the comparison too.
  const auto modeOf = [](const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
    return info.st_mode & 07777;
  };
  // The umask belongs to the whole process, so a known one is set and the old one put back before
  // the checks. With 022 the default 0666 becomes 0644.
  const mode_t old = ::umask(022);
  const std::string owner =
      vorn_platform::createUniqueFile(dir_.path("o-"), 6, "", NewFilePermissions::kOwnerOnly, nullptr);
  const std::string usual =
      vorn_platform::createUniqueFile(dir_.path("u-"), 6, "", NewFilePermissions::kDefault, nullptr);
  ::umask(0);
  const std::string open =
      vorn_platform::createUniqueFile(dir_.path("w-"), 6, "", NewFilePermissions::kDefault, nullptr);
  // With a umask of 0 nothing is masked off, so this file can be 0600 only because that mode was
  // asked for. The same check under 022 would leave open how much of the mode was the umask's
  // doing.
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
  // 0640 differs from the 0600 the new file is created with and from the usual 0644, so finding it
  // on the new file shows that it was copied.
  fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::FILE* stream = nullptr;
  const std::string replacement =
      vorn_platform::createUniqueFile(existing + ".", 6, "", NewFilePermissions::kOwnerOnly, &stream);
  ASSERT_NE(stream, nullptr);
  // Works on the open stream and not on a name, so it has to come before the fclose().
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
  // No file has this name; the call must cope with that and must not widen the 0600 the new file
  // was created with.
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
  // Deleting what is already gone is a failure with ENOENT, not a silent success.
  EXPECT_FALSE(vorn_platform::deleteFile(file));
  EXPECT_EQ(errno, ENOENT);

  const std::string directory = dir_.path("dir.zip");
  fs::create_directory(directory);  // empty: remove() would take it
  EXPECT_FALSE(vorn_platform::deleteFile(directory));
  EXPECT_TRUE(fs::is_directory(directory));

#if !defined(_WIN32)
  const std::string target = dir_.write("target", "kept");
  fs::create_symlink(target, dir_.path("link.zip"));
  // Deletes the link and not what it leads to: the target is still there with its content.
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
  // The first call moved `from` away, so there is nothing left to move. The failure must leave the
  // target as it is: a replacement that deleted the target first would lose it here.
  EXPECT_FALSE(vorn_platform::replaceFile(from, to));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(readFile(to), "new");
}

// --- 64-bit offsets -------------------------------------------------------------

TEST_F(PlatformTest, OffsetsAndSizesPastFourGiB) {
  // 5 GiB + 3 is past 2^32. An offset cut to 32 bits would come out as 1 GiB + 3, so a narrow type
  // anywhere on the way shows as a wrong position or size.
  constexpr std::int64_t kFar = (std::int64_t{5} << 30) + 3;  // a sparse file
  const std::string name = dir_.path("big.bin");
  std::FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  // Seeking past the end does not lengthen the file by itself. The one byte written there does,
  // which makes the size kFar + 1.
  ASSERT_EQ(vorn_platform::seekFile(out, kFar, SEEK_SET), 0);
  EXPECT_EQ(positionOf(out), kFar);
  ASSERT_EQ(std::fputc('z', out), 'z');
  EXPECT_EQ(positionOf(out), kFar + 1);
  ASSERT_EQ(std::fclose(out), 0);

  vorn_platform::FileStatus status;
  ASSERT_TRUE(vorn_platform::statFile(name, status));
  EXPECT_EQ(status.size, static_cast<std::uint64_t>(kFar + 1));
  const std::time_t now = std::time(nullptr);
  // A window instead of an exact time: a few seconds ahead for clocks that differ slightly, as on
  // a network file system, and ten minutes back for a slow run.
  EXPECT_LE(status.modified, now + 5);
  EXPECT_GE(status.modified, now - 600);

  std::FILE* in = std::fopen(name.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  // A negative offset from the end has to keep its sign: kFar + 1 - 1 is kFar, where the 'z' is.
  ASSERT_EQ(vorn_platform::seekFile(in, -1, SEEK_END), 0);
  EXPECT_EQ(positionOf(in), kFar);
  EXPECT_EQ(std::fgetc(in), 'z');
  std::fclose(in);

  errno = 0;
  EXPECT_FALSE(vorn_platform::statFile(dir_.path("missing"), status));
  EXPECT_EQ(errno, ENOENT);
}

// --- statEntry -----------------------------------------------------------------

EntryStatus statusOf(const std::string& path, bool followLink) {
  EntryStatus status;
  // An EXPECT, since the framework's ASSERT macros work only in functions that return void. After
  // a failure the test goes on with the status as it was initialised or as the call left it.
  EXPECT_TRUE(vorn_platform::statEntry(path, followLink, status)) << path << ": " << errno;
  return status;
}

TEST_F(PlatformTest, StatEntryTellsFilesFromDirectoriesWithTheirTimeAndIdentity) {
  const std::string file = dir_.write("file.txt", "12345");
  const std::string other = dir_.write("other.txt", "12345");
  const std::string directory = dir_.path("dir");
  fs::create_directory(directory);
  const std::time_t now = std::time(nullptr);
  // Neither path is a link, so following or not must make no difference.
  for (const bool follow : {true, false}) {
    const EntryStatus status = statusOf(file, follow);
    EXPECT_EQ(status.kind, EntryKind::kRegularFile);
    EXPECT_EQ(status.size, 5u);
    EXPECT_LE(status.modified, static_cast<std::int64_t>(now) + 5);
    EXPECT_GE(status.modified, static_cast<std::int64_t>(now) - 600);
    EXPECT_FALSE(status.readOnly);
    EXPECT_EQ(statusOf(directory, follow).kind, EntryKind::kDirectory);
  }
  EXPECT_TRUE(statusOf(file, false).identity == statusOf(file, true).identity);
  // The other file has the same content and size, so the identity cannot be drawn from either.
  EXPECT_FALSE(statusOf(file, false).identity == statusOf(other, false).identity);
  // Takes away the write bits alone. That the read bits stay is seen from the 0444 expected below
  // on POSIX.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(statusOf(file, false).readOnly);
#if defined(_WIN32)
  EXPECT_FALSE(statusOf(file, false).unixPermissions);
#else
  EXPECT_TRUE(statusOf(file, false).unixPermissions);
  EXPECT_EQ(statusOf(file, false).permissions, 0444u);
#endif
  EntryStatus missing;
  errno = 0;
  EXPECT_FALSE(vorn_platform::statEntry(dir_.path("missing"), false, missing));
  EXPECT_EQ(errno, ENOENT);
}

#if !defined(_WIN32)
TEST_F(PlatformTest, StatEntrySeesALinkOnlyWhenNotFollowingIt) {
  const std::string file = dir_.write("file.txt", "12345");
  ::chmod(file.c_str(), 04751);
  // The link's text is relative and eight bytes long. Not followed, the link reports the length of
  // that text as its size; followed, it reports the file.
  fs::create_symlink("file.txt", dir_.path("link"));
  fs::create_symlink("nowhere", dir_.path("dangling"));
  ::mkfifo(dir_.path("fifo").c_str(), 0600);

  EXPECT_EQ(statusOf(dir_.path("link"), false).kind, EntryKind::kLink);
  EXPECT_EQ(statusOf(dir_.path("link"), false).size, 8u);  // "file.txt"
  const EntryStatus followed = statusOf(dir_.path("link"), true);
  EXPECT_EQ(followed.kind, EntryKind::kRegularFile);
  // A followed link has the identity of its target, so a file reached through a link can be
  // recognised as the same file.
  EXPECT_TRUE(followed.identity == statusOf(file, false).identity);
  EXPECT_EQ(followed.permissions, 0751u);  // set-user-ID dropped
  EXPECT_EQ(statusOf(dir_.path("dangling"), false).kind, EntryKind::kLink);
  EntryStatus nothing;
  errno = 0;
  // The same dangling link is described just above when it is not followed. Followed, it leads to
  // nothing, and the call fails with ENOENT.
  EXPECT_FALSE(vorn_platform::statEntry(dir_.path("dangling"), true, nothing));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(statusOf(dir_.path("fifo"), false).kind, EntryKind::kOther);

  // Past 2038, also in a 32-bit build (touch(1) sets it, as this test's own
  // time_t may not reach it).
  ASSERT_EQ(std::system(("touch -h -d @4116038950 '" + dir_.path("link") + "'").c_str()), 0);
  // The option -h set the time of the link itself, so this reads the link's own time and not its
  // target's. The value is past 2^31 and would turn negative in a signed 32-bit type.
  EXPECT_EQ(statusOf(dir_.path("link"), false).modified, 4116038950);
  // A time before 1970 is negative and has to keep its sign: read as unsigned it would become a
  // date far in the future.
  ASSERT_EQ(std::system(("touch -d @-14182940 '" + file + "'").c_str()), 0);
  EXPECT_EQ(statusOf(file, false).modified, -14182940);
}
#endif

// --- listDirectory -------------------------------------------------------------

std::map<std::string, vorn_platform::DirectoryEntry> listingOf(const std::string& path,
                                                               bool followLink = false) {
  std::vector<vorn_platform::DirectoryEntry> entries;
  // The identity is asked for with the same `followLink` as the listing. With different values a
  // link would be compared with its target, and the listing refused as replaced.
  EXPECT_EQ(vorn_platform::listDirectory(path, statusOf(path, followLink).identity, followLink, entries),
            vorn_platform::DirectoryListing::kListed)
      << path;
  std::map<std::string, vorn_platform::DirectoryEntry> byName;
  // Directories are read in no fixed order, so the entries are keyed by name and the tests look
  // them up one by one.
  for (const auto& entry : entries) byName[entry.name] = entry;
  return byName;
}

TEST_F(PlatformTest, ListDirectoryDescribesEachEntryAsItIs) {
  dir_.write("d/file.txt", "12345");
  fs::create_directory(dir_.root() / "d/sub");
  const auto listing = listingOf(dir_.path("d"));
  // The file and the subfolder alone: "." and ".." are not reported as entries.
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing.at("file.txt").error, 0);
  EXPECT_EQ(listing.at("file.txt").status.kind, EntryKind::kRegularFile);
  EXPECT_EQ(listing.at("file.txt").status.size, 5u);
  // The identity in the listing has to equal the one statEntry() gives, because an identity from
  // either source may later be handed to openListedFile() or listDirectory() to be compared.
  EXPECT_TRUE(listing.at("file.txt").status.identity == statusOf(dir_.path("d/file.txt"), false).identity);
  EXPECT_EQ(listing.at("sub").status.kind, EntryKind::kDirectory);
}

TEST_F(PlatformTest, ListDirectoryRefusesWhatTookTheDirectorysPlace) {
  const std::string path = dir_.path("d");
  fs::create_directory(path);
  const vorn_platform::FileIdentity listed = statusOf(path, false).identity;
  std::vector<vorn_platform::DirectoryEntry> entries;
  // Renamed, not deleted: the listed directory stays in existence, so the file system cannot give
  // its inode number to the new directory of the same name and make the two look alike.
  fs::rename(path, dir_.path("moved"));
  fs::create_directory(path);  // another directory of the same name
  EXPECT_EQ(vorn_platform::listDirectory(path, listed, false, entries),
            vorn_platform::DirectoryListing::kReplaced);
  fs::remove(path);
  dir_.write("d", "a file now");
  EXPECT_EQ(vorn_platform::listDirectory(path, listed, false, entries),
            vorn_platform::DirectoryListing::kReplaced);
  fs::remove(path);
  errno = 0;
  // With nothing at the path there is no replacement to report: this is an ordinary failure, and
  // errno says why.
  EXPECT_EQ(vorn_platform::listDirectory(path, listed, false, entries),
            vorn_platform::DirectoryListing::kFailed);
  EXPECT_EQ(errno, ENOENT);
  // None of the three refused calls may have added an entry, not even when another directory could
  // be opened.
  EXPECT_TRUE(entries.empty());
}

#if !defined(_WIN32)
TEST_F(PlatformTest, ListDirectoryGivesLinksAsLinksWithTheirTargetText) {
  dir_.write("d/file.txt", "x");
  // readlink() cuts a text that does not fit its buffer and gives no error, so a long target comes
  // out whole only when the reading is repeated with more room. This one is 1,004 bytes.
  const std::string longTarget = std::string(1000, 'x') + "/end";  // longer than the first buffer
  const struct {
    const char* name;
    std::string target;
  } links[] = {{"to-file", "file.txt"},
               {"up", "../up/and/over"},
               {"absolute", "/etc/shadow"},
               {"dangling", "nowhere"},
               {"long", longTarget}};
  for (const auto& link : links) fs::create_symlink(link.target, dir_.path("d/") + link.name);
  ::mkfifo(dir_.path("d/fifo").c_str(), 0600);
  const auto listing = listingOf(dir_.path("d"));
  // Five links, the FIFO and the file.
  EXPECT_EQ(listing.size(), 7u);
  for (const auto& link : links) {
    // Stops the test when a name is missing; at() below would otherwise throw.
    ASSERT_EQ(listing.count(link.name), 1u) << link.name;
    EXPECT_EQ(listing.at(link.name).error, 0) << link.name;
    EXPECT_EQ(listing.at(link.name).status.kind, EntryKind::kLink) << link.name;
    // The target is the text stored in the link, neither resolved nor checked: "../up/and/over"
    // keeps its dots, and "nowhere" is given although nothing is there.
    EXPECT_EQ(listing.at(link.name).linkTarget, link.target) << link.name;
  }
  EXPECT_EQ(listing.at("fifo").status.kind, EntryKind::kOther);

  // A link in the directory's place is refused, unless it is to be followed.
  fs::create_directory_symlink(dir_.path("d"), dir_.path("d-link"));
  std::vector<vorn_platform::DirectoryEntry> entries;
  // The identity of the real directory. It matches what the link leads to, so the refusal below
  // can come only from the link.
  const vorn_platform::FileIdentity target = statusOf(dir_.path("d"), false).identity;
  EXPECT_EQ(vorn_platform::listDirectory(dir_.path("d-link"), target, false, entries),
            vorn_platform::DirectoryListing::kReplaced);
  EXPECT_EQ(listingOf(dir_.path("d-link"), true).size(), 7u);
}
#endif

// --- openListedFile ---------------------------------------------------------------

TEST_F(PlatformTest, OpenListedFileOpensOnlyTheFileThatWasListed) {
  const std::string file = dir_.write("listed.txt", "listed");
  // Fixes which file is meant before anything happens to it. Whatever is at the path later on is
  // compared with this.
  const vorn_platform::FileIdentity listed = statusOf(file, false).identity;
  std::FILE* stream = nullptr;
  ASSERT_EQ(vorn_platform::openListedFile(file, listed, false, &stream), ListedFileOpen::kOpened);
  char buffer[16] = {};
  // The count asked for is larger than the file, so six bytes also shows that nothing follows the
  // content.
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), 6u);
  EXPECT_STREQ(buffer, "listed");
  std::fclose(stream);

  // Another file renamed into its place, then a directory.
  const std::string other = dir_.write("other.txt", "other");
  ASSERT_TRUE(vorn_platform::replaceFile(other, file));
  stream = nullptr;
  // An ordinary, readable file is at the path, so it takes the comparison of identities to refuse
  // it.
  EXPECT_EQ(vorn_platform::openListedFile(file, listed, false, &stream), ListedFileOpen::kReplaced);
  EXPECT_EQ(stream, nullptr);
  fs::remove(file);
  errno = 0;
  // An empty place is reported as kFailed with errno and not as kReplaced, so a caller can tell a
  // file that vanished from one that was exchanged.
  EXPECT_EQ(vorn_platform::openListedFile(file, listed, false, &stream), ListedFileOpen::kFailed);
  EXPECT_EQ(errno, ENOENT);
  fs::create_directory(file);
  // A directory in the file's place counts as a replacement, not as an error of the open.
  EXPECT_EQ(vorn_platform::openListedFile(file, listed, false, &stream), ListedFileOpen::kReplaced);
  EXPECT_EQ(stream, nullptr);
}

#if !defined(_WIN32)
TEST_F(PlatformTest, OpenListedFileNeverFollowsALinkUnlessAskedAndNeverWaitsOnAFifo) {
  const std::string target = dir_.write("target.txt", "target");
  const vorn_platform::FileIdentity identity = statusOf(target, false).identity;
  const std::string link = dir_.path("link");
  fs::create_symlink(target, link);
  std::FILE* stream = nullptr;
  EXPECT_EQ(vorn_platform::openListedFile(link, identity, false, &stream), ListedFileOpen::kReplaced);
  // Once following is asked for, the identity compared is that of the file behind the link, so the
  // target's own identity matches.
  ASSERT_EQ(vorn_platform::openListedFile(link, identity, true, &stream), ListedFileOpen::kOpened);
  std::fclose(stream);

  // In a child, so that an open that waited for a writer could be stopped:
  // it must return at once, refused.
  const std::string fifo = dir_.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Matches the FIFO exactly, so the test cannot pass by a mismatch: the open has to notice that
  // this is no regular file.
  const vorn_platform::FileIdentity fifoIdentity = statusOf(fifo, false).identity;
  // Opening a FIFO for reading normally waits until a writer comes, and here none ever does. In
  // the child such a wait ends with the alarm's signal after 30 seconds, and the parent reports a
  // failure instead of hanging.
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(30);
    std::FILE* none = nullptr;
    ::_exit(vorn_platform::openListedFile(fifo, fifoIdentity, false, &none) == ListedFileOpen::kReplaced ? 0
                                                                                                         : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Both parts are needed: a child killed by the alarm did not exit by itself, and one that exited
  // with 1 got another answer than kReplaced.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
#endif

// --- local time ------------------------------------------------------------------

TEST_F(PlatformTest, LocalTimeGoesBothWaysPast2038) {
  for (const std::int64_t seconds :
       {std::int64_t{86400}, std::int64_t{981173107}, std::int64_t{2147483648}, std::int64_t{4116038950}}) {
    std::tm local{};
    ASSERT_TRUE(vorn_platform::localTimeOf(seconds, local)) << seconds;
    std::int64_t back = 0;
    // Goes back from the fields just made. Comparing the two ends needs no knowledge of the
    // machine's time zone, so this part runs in whichever one is set.
    ASSERT_TRUE(vorn_platform::instantOfLocalTime(local, back)) << seconds;
    EXPECT_EQ(back, seconds);
  }
  // In force until the end of the test. Only with a known zone can the single fields be compared
  // with fixed numbers.
  const vorn_testing::TimeZoneOverride zone("UTC0");
  std::tm local{};
  ASSERT_TRUE(vorn_platform::localTimeOf(4116038950, local));  // 2100-06-07 08:09:10 UTC
  EXPECT_EQ(local.tm_year, 200);
  EXPECT_EQ(local.tm_mon, 5);
  EXPECT_EQ(local.tm_mday, 7);
  EXPECT_EQ(local.tm_hour, 8);
  EXPECT_EQ(local.tm_min, 9);
  EXPECT_EQ(local.tm_sec, 10);
}

// --- copyFileStart ------------------------------------------------------------

TEST_F(PlatformTest, CopyFileStartLeavesBothStreamsWhereTheCopyByHandGoesOn) {
  std::string content;
  // Rising numbers, not one repeated byte: a copy that started at a wrong offset or left a piece
  // out would then differ from the source.
  for (int i = 0; content.size() < (3u << 20); ++i) content += std::to_string(i) + ",";
  const std::string source = dir_.write("archive.zip", content);
  // 1 MiB and 17 bytes: no multiple of a page or block, and well short of the 3 MiB source, so the
  // copy has to stop in the middle of the file.
  const std::size_t length = (1u << 20) + 17;

  std::FILE* from = std::fopen(source.c_str(), "rb");
  ASSERT_NE(from, nullptr);
  std::FILE* to = nullptr;
  const std::string copy =
      vorn_platform::createUniqueFile(source + ".", 6, ".part", NewFilePermissions::kDefault, &to);
  ASSERT_NE(to, nullptr);
  const std::int64_t inKernel = vorn_platform::copyFileStart(from, to, length);
  // Any count from 0 to `length` is right, as a system may copy just a part this way or nothing at
  // all. A negative result would be an error.
  ASSERT_GE(inKernel, 0);
  ASSERT_LE(inKernel, static_cast<std::int64_t>(length));
  // The remainder goes through the streams. If the call copied 1,048,576 bytes, 17 are left, and
  // they come out right only if both streams now stand just after the copied part.
  std::string rest(length - static_cast<std::size_t>(inKernel), '\0');
  ASSERT_EQ(std::fread(&rest[0], 1, rest.size(), from), rest.size());
  ASSERT_EQ(std::fwrite(rest.data(), 1, rest.size(), to), rest.size());
  // Lands directly after the copied start when the output stream's position is right; a gap or an
  // overlap shows in the final comparison.
  ASSERT_GE(std::fputs("TAIL", to), 0);
  std::fclose(from);
  ASSERT_EQ(std::fclose(to), 0);
  EXPECT_TRUE(readFile(copy) == content.substr(0, length) + "TAIL") << "copied in the kernel: " << inKernel;
}

// --- pages -------------------------------------------------------------------------

TEST_F(PlatformTest, PagesAreWritableAndTheTailGoesBackAlone) {
  const std::size_t page = vorn_platform::pageSize();
  ASSERT_GT(page, 0u);
  // Page sizes are powers of two, and rounding a size with a mask works only for those.
  ASSERT_EQ(page & (page - 1), 0u);
  auto* memory = static_cast<unsigned char*>(vorn_platform::mapPages(4 * page));
  ASSERT_NE(memory, nullptr);
  // Writes to each byte of the four pages, so a page that is not writable would stop the test
  // here. The values are the index cut to 8 bits.
  for (std::size_t i = 0; i < 4 * page; ++i) memory[i] = static_cast<unsigned char>(i);
  // A false result is allowed and means that nothing was given back. What has to be unmapped
  // afterwards depends on it: one page or all four.
  if (vorn_platform::unmapTail(memory, 4 * page, page)) {
#if !defined(_WIN32)
    // msync() fails with ENOMEM on a range that is no longer mapped.
    EXPECT_EQ(::msync(memory, page, MS_ASYNC), 0);
    errno = 0;
    // The page right after the kept one must be gone, while the msync() on the kept page succeeds:
    // the tail starts exactly at `page`.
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

// --- matchesPattern ------------------------------------------------------------

TEST(PatternTest, WildcardsMatchTheWholeTextOnEverySystem) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"*.o", "main.o", true},        {"*.o", "main.obj", false},
      {"*.o", "dir/main.o", true},  // '*' crosses '/'
      {"main.?", "main.c", true},     {"main.?", "main.cc", false},
      {"build", "build", true},       {"build", "build2", false},
      {"build", "a/build", false},                                // the whole text
      {"*", "anything at all", true}, {"a b*", "a b.txt", true},  // spaces are part of the pattern
      {"sub/*", "sub/x.txt", true},
  };
  // The pattern has to cover the text from its first to its last character: '?' stands for exactly
  // one, so "main.?" does not take "main.cc".
  for (const auto& c : cases)
    EXPECT_EQ(vorn_platform::matchesPattern(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
#if !defined(_WIN32)
  // fnmatch() only: sets and quoting.
  EXPECT_TRUE(vorn_platform::matchesPattern("[ab].txt", "b.txt"));
  EXPECT_FALSE(vorn_platform::matchesPattern("[ab].txt", "c.txt"));
  // The pattern is \*.txt once the C++ escape is undone: the backslash makes the star an ordinary
  // character, which matches the star in the text and not the "a" below.
  EXPECT_TRUE(vorn_platform::matchesPattern("\\*.txt", "*.txt"));
  EXPECT_FALSE(vorn_platform::matchesPattern("\\*.txt", "a.txt"));
  // Letter case counts with fnmatch() as it is used here.
  EXPECT_FALSE(vorn_platform::matchesPattern("*.TXT", "a.txt"));
#endif
}

// --- useUtcAsLocalTime -----------------------------------------------------------

TEST(LocalTimeTest, LocalTimeIsUtcAfterwards) {
  ASSERT_TRUE(vorn_platform::useUtcAsLocalTime());
  const std::time_t when = 946782245;  // 2000-01-02 03:04:05 UTC
  // The standard function, so the setting has to hold for code that knows nothing of the platform
  // layer. tm_year counts from 1900, which makes 2000 come out as 100.
  const std::tm* local = std::localtime(&when);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->tm_year, 100);
  EXPECT_EQ(local->tm_mday, 2);
  EXPECT_EQ(local->tm_hour, 3);
  EXPECT_EQ(local->tm_min, 4);
}

// --- fileIdentity ------------------------------------------------------------

TEST_F(PlatformTest, FileIdentityTellsTheSameFileFromAnother) {
  const std::string file = dir_.write("archive.zip", "zip");
  const std::string twin = dir_.write("twin.zip", "zip");  // same content, another file
  vorn_platform::FileIdentity a, again, other;
  ASSERT_TRUE(vorn_platform::fileIdentity(file, a));
  // Another spelling of the same path: the identity has to come from the file and not from the
  // text of its name.
  ASSERT_TRUE(vorn_platform::fileIdentity(dir_.path("./archive.zip"), again));
  ASSERT_TRUE(vorn_platform::fileIdentity(twin, other));
  EXPECT_EQ(a, again);
  EXPECT_NE(a, other);
#if !defined(_WIN32)
  // A link and a second name lead to the file itself.
  fs::create_symlink(file, dir_.path("link.zip"));
  // A hard link is a second name of equal rank, so the identity is shared; the symbolic link gives
  // the same one because fileIdentity() follows links.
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
  // The identity moved along with the twin when it was renamed, so the name "archive.zip" now
  // leads to the twin's identity.
  EXPECT_EQ(replaced, other);
  errno = 0;
  EXPECT_FALSE(vorn_platform::fileIdentity(dir_.path("missing"), replaced));
  EXPECT_EQ(errno, ENOENT);
}

// --- printableText -------------------------------------------------------------

TEST(PrintableTextTest, ControlBytesAreEscapedAndTextIsKept) {
  const struct {
    // Strings, since one row holds a null byte and gives its length; a literal alone would end at
    // the null. Other rows split a literal after a hex escape, because "\x9b31" would be read as
    // one long escape.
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
    // The escaped form has no control bytes left and a backslash is kept as it is, so a second
    // pass must change nothing. A message may thus be escaped more than once on its way out.
    EXPECT_EQ(vorn_platform::printableText(c.printed), c.printed) << "escaping twice: " << c.printed;
  }
}

// --- processors -----------------------------------------------------------------

#if defined(__linux__)
TEST(ProcessorsTest, FollowTheAffinityMaskNotTheMachine) {
  // In a child, so the test process keeps its own mask: pinned to one
  // processor, then to two where the machine has them.
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  // The mask may allow fewer processors than the machine has, for instance under taskset or in a
  // container, and the count has to follow the mask.
  EXPECT_EQ(vorn_platform::usableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
  std::vector<int> allowed;
  // The allowed numbers may have gaps, such as 2 and 5, so they are collected first; pinning to 0
  // and 1 could ask for processors this process may not use.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
  for (std::size_t want : {std::size_t{1}, std::size_t{2}}) {
    // With a single allowed processor the case of two cannot be set up and is passed over.
    if (allowed.size() < want) continue;
    const pid_t child = ::fork();
    if (child == 0) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < want; ++i) CPU_SET(allowed[i], &some);
      // Status 2 tells that the mask could not be set, apart from status 1 for a wrong count. In
      // both cases the parent's check fails.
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
    // The high half of the byte comes first, so 0x0c gives "0c", the order in which the published
    // vectors are written.
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

const unsigned char* bytes(const std::string& text) {
  // Points into `text` and is good only as long as that string lives unchanged, so it is to be
  // called on a named string whose pointer outlasts the call.
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(CryptoTest, Pbkdf2MatchesThePublishedVectors) {
  struct Vector {
    // Strings with a length of their own, as one vector has a null byte in both the password and
    // the salt.
    std::string password, salt;
    unsigned rounds;
    std::string key;  // hex
  };
  const Vector vectors[] = {
      // RFC 6070 (its 16,777,216-round case is left out for time).
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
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
    // Larger than the longest key in the table, which is 32 bytes.
    unsigned char key[64] = {};
    // Two hex digits for each byte, so the expected text also sets how much is derived. The
    // lengths run from 16 to 32 bytes: less than one 20-byte SHA-1 digest, exactly one, and more
    // than one, where a second block is needed and cut short.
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
    // The digest must not depend on how the data is split: byte by byte, in sevens and in one go
    // have to agree. The last size is the data's own length, so a vector with empty data would
    // make the step 0 and the loop below endless.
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
  // The bytes 00 to 1f, the 256-bit key of the published example.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i);
  unsigned char blocks[32];
  // Gives 00, 11, 22 up to ff, and then the same 16 bytes again as a second block.
  for (int i = 0; i < 32; ++i) blocks[i] = static_cast<unsigned char>((i % 16) * 0x11);
  vorn_platform::Aes256 aes(key);
  ASSERT_TRUE(aes.ok());
  // Input and output are the same buffer, so each block must be read before it is overwritten. The
  // 2 counts blocks, not bytes.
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
    // insert() tells whether the text was new. With 128 random bits a repeat among 1,000 draws is
    // practically impossible, so one would mean that the source is stuck or the buffer was not
    // filled.
    EXPECT_TRUE(seen.insert(hex(salt, sizeof salt)).second);
  }
  // Over 1,000 draws every byte position takes many values.
  std::set<unsigned char> first;
  // The first two hex digits are the first byte of a draw. About 251 of its 256 values can be
  // expected in 1,000 draws, so the bound of 200 leaves ample room for chance and still catches a
  // byte that hardly changes.
  for (const std::string& s : seen)
    first.insert(static_cast<unsigned char>(std::stoi(s.substr(0, 2), nullptr, 16)));
  EXPECT_GT(first.size(), 200u);
}

// --- names: paths, trees, entry names ----------------------------------------

// The sample names the code page has, as the library's 8-bit text, with
// their UTF-8.
// Lists `directory` as the writer does, by the identity statEntry() gives,
// into `entries` alone.
bool listAll(const std::string& directory, std::vector<vorn_platform::DirectoryEntry>& entries) {
  entries.clear();
  vorn_platform::EntryStatus status;
  // The status has to come first, as it supplies the identity the listing is checked against. Both
  // calls follow links, so that a link to a directory is compared by the directory behind it. When
  // the status fails, `entries` stays empty.
  return vorn_platform::statEntry(directory, true, status) &&
         vorn_platform::listDirectory(directory, status.identity, true, entries) ==
             vorn_platform::DirectoryListing::kListed;
}

// Pairs of the native 8-bit name and its UTF-8. Names that have no native form are left out, so
// how often the loops over the result run depends on the system's encoding.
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
  // An empty directory adds no separator, since "/a" would start at the root. One that already
  // ends in a separator gets no second, and "C:" gets none either: "C:a" counts from the current
  // folder of the drive, "C:\\a" from its root.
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
  // A name is the directory here, so the test for a closing separator has to go by whole
  // characters of the encoding and not by the last byte.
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
  // The test creates none of these files or folders, so ".." and "." have to be resolved from the
  // text alone. A root has no last component, and ".." above it stays at the root.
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
    // Two spellings of one place must give the very same text, as callers can then compare places
    // by comparing strings.
    EXPECT_EQ(again, absolute) << c.samePlace;
    EXPECT_EQ(alsoLast, c.last) << c.samePlace;
  }
}

TEST_F(PlatformTest, EntryNamesAreTheUtf8OfTheNativeNames) {
  for (const auto& name : representableNames()) {
    std::string entry;
    // The separator and the ASCII part have to pass through unchanged around the converted name.
    ASSERT_TRUE(vorn_platform::entryNameFromNative(name.first + "/x.txt", entry));
    EXPECT_EQ(entry, name.second + "/x.txt");
    // The way back: a message shows the name in the native encoding, just as the user's system
    // writes it.
    EXPECT_EQ(vorn_platform::entryNameForMessage(entry), name.first + "/x.txt");
  }
  std::string ascii;
  // Runs even where no sample name has a native form, so the plain case is tested on every system.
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
    // Each sample name gives a folder and a file with ".txt". Both are made from the UTF-8 through
    // std::filesystem, so they exist on disk even when the code page cannot express them.
    fs::create_directories(folder / vorn_testing::pathFromUtf8(name.utf8));
    std::ofstream(folder / vorn_testing::pathFromUtf8(std::string(name.utf8) + ".txt"), std::ios::binary)
        << name.script;
  }
  // `deep` has 309 characters: the 4 of "deep" and five components of 61 with their separators.
  // Each component is well within the limit for one name, so it is the whole path alone that is
  // long.
  fs::create_directories(folder / deep);
  const std::string tree = dir_.path("tree");

  std::vector<vorn_platform::DirectoryEntry> entries;
  ASSERT_TRUE(listAll(tree, entries));
  // A folder and a file for each sample name, and "deep". Entries whose name has no native form
  // are counted as well: they are reported, not dropped.
  EXPECT_EQ(entries.size(), 2 * std::size(vorn_testing::kSampleNames) + 1);
  std::set<std::string> listed;
  for (const auto& entry : entries) {
    // Such an entry cannot be reached by an 8-bit name, so it carries EILSEQ in place of a
    // description, and the listing as a whole still succeeds.
    if (!entry.representable) {
      EXPECT_EQ(entry.error, EILSEQ) << entry.name;
      continue;
    }
    listed.insert(entry.name);
    // Each entry is described through its name, as the writer reads it.
    EXPECT_EQ(entry.error, 0) << entry.name;
  }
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

    // Described, identified and opened as a listed file: all by name.
    vorn_platform::EntryStatus entryStatus;
    ASSERT_TRUE(vorn_platform::statEntry(file, false, entryStatus)) << name.second;
    EXPECT_EQ(entryStatus.kind, vorn_platform::EntryKind::kRegularFile);
    vorn_platform::FileIdentity identity;
    ASSERT_TRUE(vorn_platform::fileIdentity(file, identity)) << name.second;
    // Two separate calls by name must agree on the identity, because openListedFile() is then
    // given the one from statEntry().
    EXPECT_EQ(identity, entryStatus.identity);
    std::FILE* listedStream = nullptr;
    ASSERT_EQ(vorn_platform::openListedFile(file, entryStatus.identity, false, &listedStream),
              vorn_platform::ListedFileOpen::kOpened)
        << name.second;
    std::fclose(listedStream);
    vorn_platform::EntryStatus folderStatus;
    ASSERT_TRUE(vorn_platform::statEntry(vorn_platform::childPath(tree, name.first), false, folderStatus));
    EXPECT_EQ(folderStatus.kind, vorn_platform::EntryKind::kDirectory);

    // Created beside, written, replacing the file, deleted: all by name.
    std::FILE* stream = nullptr;
    const std::string fresh =
        vorn_platform::createUniqueFile(file + ".", 6, ".part", NewFilePermissions::kDefault, &stream);
    // The stream is written and closed before the rename below: Windows does not normally let a
    // file be renamed while it is open this way.
    ASSERT_NE(stream, nullptr) << name.second;
    std::fputs("replaced", stream);
    std::fclose(stream);
    ASSERT_TRUE(vorn_platform::replaceFile(fresh, file)) << name.second;
    std::FILE* in = vorn_platform::openFile(file, "rb");
    ASSERT_NE(in, nullptr) << name.second;
    char text[16] = {};
    // One byte less than the buffer is asked for, so a null remains at the end whatever is read.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, in), 8u);
    std::fclose(in);
    EXPECT_STREQ(text, "replaced");
    vorn_platform::FileStatus status;
    ASSERT_TRUE(vorn_platform::statFile(file, status));
    EXPECT_EQ(status.size, 8u);
    EXPECT_TRUE(vorn_platform::deleteFile(file));
    // Nothing at the path is an answer here, kNone with a true result, whereas statEntry() and
    // statFile() fail with ENOENT in the same case.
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
  ASSERT_TRUE(listAll(dir_.path("tree/" + deep), entries));
  // The listing has to replace the entries of "tree" from before; the single entry shows that
  // listAll() cleared them.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "far.txt");
  EXPECT_EQ(entries[0].error, 0);
  vorn_platform::EntryStatus farStatus;
  ASSERT_TRUE(vorn_platform::statEntry(farFile, false, farStatus));
  EXPECT_EQ(farStatus.size, 3u);
  std::FILE* beside = nullptr;
  const std::string besideName = vorn_platform::createUniqueFileBeside(farFile, ".dzip-", 6, ".part",
                                                                       NewFilePermissions::kDefault, &beside);
  ASSERT_NE(beside, nullptr) << std::strerror(errno);
  std::fclose(beside);
  EXPECT_TRUE(vorn_platform::deleteFile(besideName));
  // Creates an empty file at the target's name, so the rename that follows has to replace an
  // existing file at this length too.
  const std::string moved =
      vorn_platform::createUniqueFile(farFile + ".", 6, "", NewFilePermissions::kOwnerOnly, nullptr);
  ASSERT_FALSE(moved.empty());
  EXPECT_TRUE(vorn_platform::replaceFile(farFile, moved));
  EXPECT_TRUE(vorn_platform::deleteFile(moved));
  std::FILE* gone = vorn_platform::openFile(farFile, "rb");
  EXPECT_EQ(gone, nullptr);
  // Closes the stream when the check above has failed; the file then does not stay open while the
  // scratch folder is removed.
  if (gone != nullptr) std::fclose(gone);
}

TEST_F(PlatformTest, TemporaryDirectoryNamedInEverySampleName) {
  // Goes through all sample names, not just those with a native form, as the temporary directory
  // must have a usable name in either case.
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    const std::string folder = std::string("tmp-") + name.utf8;
    fs::create_directories(dir_.root() / vorn_testing::pathFromUtf8(folder));
    // Lives for one turn of the loop, so each turn sets the temporary directory anew.
    const vorn_testing::Utf8TemporaryDirectoryOverride tmp(dir_.root().string() + "/" + folder);
    std::string directory;
    ASSERT_TRUE(vorn_platform::temporaryDirectory(directory)) << name.script;
    // A text of the code page (its 8.3 form where the code page lacks a
    // character) that names the folder itself.
    const std::string file = vorn_platform::createUniqueFile(vorn_platform::childPath(directory, "t-"), 6, "",
                                                             NewFilePermissions::kOwnerOnly, nullptr);
    ASSERT_FALSE(file.empty()) << directory;
    // The folder is looked at by its Unicode name while the file was created by the 8-bit one.
    // Finding it not empty shows that both names mean the same folder, even where the 8-bit name
    // looks quite different.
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
  // The environment belongs to the whole process, so the variable is taken out again before other
  // tests run.
  vorn_testing::unsetEnv("VORN_PLATFORM_TEST_SET");

  // Writable arrays, since main() gets its arguments as char* and not const char*. The null
  // pointer at the end of the list below is not counted in the 2, just as in main().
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
