// What is at a path, seen with or without following a link there: its kind,
// size, modification and change times, permissions and identity. The one way every
// library and the tool ask it. Names are 8-bit texts: bytes on POSIX, the
// process's ANSI code page on Windows, where the call below is the wide one
// and paths of any length work. Thread-safe: nothing is kept between calls.
#ifndef VORN_PLATFORM_FILE_STATUS_H_
#define VORN_PLATFORM_FILE_STATUS_H_

#include <cerrno>
#include <cstdint>
#include <string>

namespace vorn_platform {

enum class FileKind : unsigned char {
  kRegularFile,
  kDirectory,
  kLink,   // a symbolic link; on Windows also a junction (any name-surrogate reparse point)
  kOther,  // a FIFO, a socket, a device
};

// Which file a path names: two paths name the same file when their
// identities are equal, whatever links or names lead there. The device and
// the file number on it: st_dev and st_ino on POSIX, the volume serial
// number and the file index on Windows (zero for a device there, which has
// neither).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;

  bool operator==(const FileIdentity& other) const { return device == other.device && file == other.file; }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : file < other.file;
  }
};

// Fields ordered by size: a writer call holds one per entry.
struct FileStatus {
  std::uint64_t size = 0;  // in bytes, past 4 GiB on 32-bit systems too; of a link: its target's length
  // Whole seconds since 1970-01-01 00:00:00 UTC (negative before), past 2038
  // also where time_t has 32 bits.
  std::int64_t modified = 0;
  // When the file last changed, in the finest steps the system keeps, to be
  // compared only with another such stamp: st_ctim in nanoseconds on POSIX
  // (a write, a truncation, a change of mode or links), the last write time
  // in 100-nanosecond steps on Windows.
  std::int64_t changed = 0;
  FileIdentity identity;  // which file it is, whatever name it has
  // True where the file system keeps Unix permission bits (POSIX): then
  // `permissions` holds st_mode & 0777, the set-user-ID, set-group-ID and
  // sticky bits dropped. False on Windows, whose one such bit is `readOnly`.
  std::uint32_t permissions = 0;
  FileKind kind = FileKind::kOther;
  bool unixPermissions = true;
  bool readOnly = false;  // on POSIX: the owner has no write permission
};

// Whether a link at the path itself is followed to what it points to, or
// described as a link.
enum class FollowLink { kNo, kYes };

// Describes what is at `path`. False with errno set: nothingThere(errno)
// when nothing is there (also when a followed link points nowhere), EILSEQ
// on Windows when the path is not valid text of the code page.
bool statPath(const std::string& path, FollowLink follow, FileStatus& status);

// Whether the errno of a failed statPath() says that nothing is at the
// path: ENOENT, or ENOTDIR when a component on the way is not a directory.
inline bool nothingThere(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_FILE_STATUS_H_
